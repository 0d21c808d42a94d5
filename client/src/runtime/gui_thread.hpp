#pragma once

#include <QMetaObject>
#include <QObject>
#include <utility>

namespace client::runtime {

// Runs `work` on the thread of `context` (the GUI thread), after the work posted before it:
// results of background work reach update one at a time, in the order they arrive.
template <class Work>
void post_to(QObject* context, Work work) {
  QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

}  // namespace client::runtime

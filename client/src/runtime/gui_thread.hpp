#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <functional>
#include <utility>

namespace client::runtime {

// Runs `work` on the thread of `context` (the GUI thread), after the work posted before it:
// results of background work reach update one at a time, in the order they arrive.
template <class Work>
void post_to(QObject* context, Work work) {
  QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

// Runs work on the GUI thread after the work posted before it; any thread may call it.
using Post = std::function<void(std::function<void()>)>;

// The post for widgets that run without a program (their tests): a queued call on the
// application object.
inline Post post_to_application() {
  return [](std::function<void()> work) {
    if (auto* app = QCoreApplication::instance()) post_to(app, std::move(work));
  };
}

}  // namespace client::runtime

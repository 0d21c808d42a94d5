#pragma once

#include <QObject>

#include "dispatch.hpp"

class QKeyEvent;

namespace client::runtime {

// The keyboard subscription: watches every key event of the application and turns the
// shortcuts into messages. Tab never reaches Qt's own focus chain: focus moves only through
// the FocusNext and FocusPrevious messages.
class KeyboardFilter : public QObject {
 public:
  explicit KeyboardFilter(ui::Dispatch dispatch, QObject* parent = nullptr);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ui::Dispatch dispatch_;
};

}  // namespace client::runtime

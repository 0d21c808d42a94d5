#pragma once

#include <QObject>
#include <functional>

class QKeyEvent;

namespace client::runtime {

// Whether a key code is Tab, with or without Shift (Qt reports Shift+Tab as Backtab).
bool is_tab(int key);

// Watches every key event of the application and offers each press and release once, at the
// focus widget, to `on_key`. Tab never reaches Qt's own focus chain: the focus moves only when
// the program says so.
class KeyboardFilter : public QObject {
 public:
  // `captured_by_input`: the focused text input takes the key for itself (typing, Enter, editing
  // keys). Returns whether the key was used; a used key goes no further.
  using OnKey = std::function<bool(const QKeyEvent& event, bool captured_by_input)>;

  explicit KeyboardFilter(OnKey on_key, QObject* parent = nullptr);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  OnKey on_key_;
};

}  // namespace client::runtime

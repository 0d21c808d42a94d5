#pragma once

#include <QObject>
#include <functional>

namespace client::runtime {

// Watches the application's user input (keys, text from input methods, mouse buttons, touch,
// drops)
// and, before Qt hands an event to a widget, has the view brought in line with the model when
// the model changed since the last render. So a widget never reacts to the user from a state
// older than the model: a key typed right after Enter lands in the input as the model left it,
// and a click after a screen change reaches the screen that is now shown.
class InputGate : public QObject {
 public:
  // `behind`: whether the model changed since the last render; `catch_up`: renders now.
  InputGate(std::function<bool()> behind, std::function<void()> catch_up,
            QObject* parent = nullptr);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<bool()> behind_;
  std::function<void()> catch_up_;
};

// Whether `type` is user input that may make a widget send a message.
bool is_user_input(int type);

}  // namespace client::runtime

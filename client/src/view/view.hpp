#pragma once

#include <QWidget>
#include <string_view>
#include <vector>

#include "core/state.hpp"
#include "runtime/gui_thread.hpp"
#include "view/ui_dispatch.hpp"

class QLabel;
class QLineEdit;
class QStackedLayout;

namespace client::view {

class ChatView;
class LoginView;
class ModalView;

// The window's content: one persistent widget tree per screen, brought in line with the State
// after every update.
class View : public QWidget {
 public:
  // Work that ends on other threads (decoded pictures) comes back to the GUI thread through
  // `post`.
  explicit View(Dispatch dispatch, QWidget* parent = nullptr,
                runtime::Post post = runtime::post_to_application());

  // Shows the dialog when open, else the screen the State names (the login form by default).
  void render(const core::State& state);

  // The focus operations walk the text inputs of the shown screen in widget-tree order,
  // without wrap-around: past either end no input has the focus.
  void focus_next();
  void focus_previous();
  // Focuses the shown screen's text input named `id`, its text selected when asked; an input
  // of a screen not shown is left alone.
  void focus(std::string_view id, bool select_all = false);

  std::vector<QLineEdit*> text_inputs() const;

 private:
  void step_focus(int direction);
  ChatView& chat();  // made when first shown
  ModalView& modal();

  Dispatch dispatch_;
  runtime::Post post_;
  QStackedLayout* pages_;
  LoginView* login_;
  QLabel* waiting_;
  ChatView* chat_ = nullptr;
  ModalView* modal_ = nullptr;
};

}  // namespace client::view

#include "view/view.hpp"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStackedLayout>
#include <algorithm>

#include "core/exact_texts.hpp"
#include "view/chat_view.hpp"
#include "view/login_view.hpp"
#include "view/modal_view.hpp"
#include "view/widgets.hpp"

namespace client::view {

View::View(Dispatch dispatch, QWidget* parent, runtime::Post post)
    : QWidget(parent), dispatch_(std::move(dispatch)), post_(std::move(post)) {
  // The view itself holds the focus whenever no text input does, so that Qt never hands it to
  // the first input on its own.
  setFocusPolicy(Qt::ClickFocus);
  // No screen sets a minimum or maximum on the window: a screen wider than the window (the
  // dialog's fixed 400) is cut off at the window's edge instead of holding the window open.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  // The login form and the waiting notice now; the chat screen and the dialog when first shown,
  // so that the window's first frame does not wait for their widgets.
  login_ = new LoginView(dispatch_, this);
  waiting_ = new QLabel(QString::fromUtf8(core::exact::waiting_text), this);
  waiting_->setAlignment(Qt::AlignCenter);

  pages_ = new QStackedLayout(this);
  pages_->setContentsMargins(0, 0, 0, 0);
  pages_->addWidget(login_);
  pages_->addWidget(waiting_);
}

ChatView& View::chat() {
  if (chat_ == nullptr) {
    chat_ = new ChatView(dispatch_, this, post_);
    pages_->addWidget(chat_);
  }
  return *chat_;
}

ModalView& View::modal() {
  if (modal_ == nullptr) {
    modal_ = new ModalView(dispatch_, this);
    pages_->addWidget(modal_);
  }
  return *modal_;
}

void View::render(const core::State& state) {
  QWidget* page = login_;
  if (state.modal) {
    modal().render(*state.modal);
    page = modal_;
  } else if (state.screen == core::Screen::Chat) {
    chat().render(state);
    page = chat_;
  } else if (state.screen == core::Screen::Waiting) {
    page = waiting_;
  } else {
    login_->render(state.auth);
  }
  if (pages_->currentWidget() != page) {
    const bool had_focus = isAncestorOf(QApplication::focusWidget());
    pages_->setCurrentWidget(page);
    // A new screen starts with no input focused; Qt would hand the focus to the next input.
    if (had_focus) setFocus(Qt::OtherFocusReason);
  }
}

std::vector<QLineEdit*> View::text_inputs() const {
  QWidget* page = pages_->currentWidget();
  if (page == login_) return login_->text_inputs();
  if (page == chat_) return chat_->text_inputs();
  if (page == modal_) return modal_->text_inputs();
  return {};
}

void View::step_focus(int direction) {
  const auto inputs = text_inputs();
  if (inputs.empty()) return;
  const auto focused = std::find(inputs.begin(), inputs.end(), QApplication::focusWidget());
  if (focused == inputs.end()) {
    (direction > 0 ? inputs.front() : inputs.back())->setFocus(Qt::OtherFocusReason);
    return;
  }
  const auto index = (focused - inputs.begin()) + direction;
  if (index < 0 || index >= static_cast<std::ptrdiff_t>(inputs.size())) {
    setFocus(Qt::OtherFocusReason);  // past the end: no input keeps the focus
    return;
  }
  inputs[static_cast<std::size_t>(index)]->setFocus(Qt::OtherFocusReason);
}

void View::focus_next() {
  step_focus(+1);
}
void View::focus_previous() {
  step_focus(-1);
}

void View::focus(std::string_view id, bool select_all) {
  const QString name = to_qt(id);
  for (QLineEdit* input : text_inputs()) {
    if (input->objectName() != name) continue;
    input->setFocus(Qt::OtherFocusReason);
    if (select_all) input->selectAll();
    return;
  }
}

}  // namespace client::view

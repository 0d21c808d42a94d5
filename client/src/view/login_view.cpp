/*
 * Builds the login form and ties it to state kept outside the widgets. Typing, Return and clicks
 * are turned into AuthMessage values and handed to dispatch_; the handlers change no widget
 * themselves. Control comes back through render, which writes the given texts into the fields and
 * decides whether the button is enabled.
 */
#include "view/login_view.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/exact_texts.hpp"
#include "view/theme.hpp"
#include "view/widget_names.hpp"
#include "view/widgets.hpp"

namespace client::view {

LoginView::LoginView(Dispatch dispatch, QWidget* parent)
    : QWidget(parent), dispatch_(std::move(dispatch)) {
  auto* column = new QWidget(this);
  column->setMaximumWidth(320);
  // Maximum keeps the column from growing taller than its size hint, so spare height goes to the
  // stretches around it.
  column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);

  auto* title = new QLabel(QString::fromUtf8(core::exact::login_title), column);
  title->setFont(theme::font(24));
  title->setFixedHeight(theme::whole_line_height(24));  // a line of 1.3 x 24, as all text
  username_ = make_text_input(QString::fromUtf8(core::exact::username_placeholder), column);
  username_->setObjectName(QString::fromLatin1(widget_name::username_field));
  password_ = make_text_input(QString::fromUtf8(core::exact::password_placeholder), column);
  password_->setObjectName(QString::fromLatin1(widget_name::password_field));
  password_->setEchoMode(QLineEdit::Password);
  submit_ = make_button(QString::fromUtf8(core::exact::login_button), column);
  submit_->setObjectName(QString::fromLatin1(widget_name::login_button));

  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  layout->addWidget(title, 0, Qt::AlignLeft);
  layout->addWidget(username_);
  layout->addWidget(password_);
  layout->addWidget(submit_, 0, Qt::AlignLeft);

  // Centred both ways; the column grows to its 320 as the fields fill it.
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  // The column outweighs the two stretches 1000 to 1 but stops at 320, so in a view 1000 wide
  // about 340 is left on each side.
  row->addWidget(column, 1000);
  row->addStretch(1);
  auto* centre = new QVBoxLayout(this);
  centre->setContentsMargins(0, 0, 0, 0);
  centre->addStretch(1);
  centre->addLayout(row);
  centre->addStretch(1);

  // textEdited fires for the user's edits and not for setText, so a text written by program does
  // not come back as a message.
  connect(username_, &QLineEdit::textEdited, this, [this](const QString& text) {
    dispatch_(core::msg::AuthMessage{core::login_message::UsernameChanged{from_qt(text)}});
  });
  connect(password_, &QLineEdit::textEdited, this, [this](const QString& text) {
    dispatch_(core::msg::AuthMessage{core::login_message::PasswordChanged{from_qt(text)}});
  });
  // Return here sends a message of its own, while Return in the password field and the button
  // share Submit.
  connect(username_, &QLineEdit::returnPressed, this,
          [this] { dispatch_(core::msg::AuthMessage{core::login_message::UsernameSubmitted{}}); });
  connect(password_, &QLineEdit::returnPressed, this,
          [this] { dispatch_(core::msg::AuthMessage{core::login_message::Submit{}}); });
  connect(submit_, &QPushButton::clicked, this,
          [this] { dispatch_(core::msg::AuthMessage{core::login_message::Submit{}}); });
}

void LoginView::render(const core::AuthComponent& auth) {
  set_text(*username_, auth.username);
  set_text(*password_, auth.password);
  // Without both texts the button has no action and shows it.
  submit_->setEnabled(!auth.username.empty() && !auth.password.empty());
}

}  // namespace client::view

/*
 * Builds the dialog for creating a channel and ties it to state kept outside it. Typing, Return
 * and the two buttons are sent through dispatch_ as ModalMessage values; the handlers neither
 * close the dialog nor change its text. render is the way back, writing the state's name into the
 * field.
 */
#include "view/modal_view.hpp"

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

ModalView::ModalView(Dispatch dispatch, QWidget* parent)
    : QWidget(parent), dispatch_(std::move(dispatch)) {
  auto* box = new QWidget(this);
  box->setFixedWidth(400);

  auto* title = new QLabel(QString::fromUtf8(core::exact::dialog_title), box);
  title->setFont(theme::font(24));
  title->setFixedHeight(theme::whole_line_height(24));  // a line of 1.3 x 24, as all text
  name_ = make_text_input(QString::fromUtf8(core::exact::channel_name_placeholder), box);
  // Both buttons stay local: box owns them as their parent, and nothing needs them after the
  // constructor.
  auto* cancel = make_button(QString::fromUtf8(core::exact::cancel_button), box);
  auto* create = make_button(QString::fromUtf8(core::exact::create_button), box);
  name_->setObjectName(QString::fromLatin1(widget_name::channel_name_field));
  cancel->setObjectName(QString::fromLatin1(widget_name::cancel_button));
  create->setObjectName(QString::fromLatin1(widget_name::create_button));

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  buttons->addWidget(cancel, 0, Qt::AlignVCenter);
  buttons->addWidget(create, 0, Qt::AlignVCenter);
  // The trailing stretch takes the spare width, so the buttons stay together at the left.
  buttons->addStretch();

  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(30, 30, 30, 30);
  column->setSpacing(20);
  column->addWidget(title);
  column->addWidget(name_);
  column->addLayout(buttons);

  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->addWidget(box, 0, Qt::AlignLeft | Qt::AlignTop);
  page->addStretch();

  // Emitted for the user's edits but not for setText, so a name written by program is not
  // dispatched again.
  connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
    dispatch_(
        core::msg::ModalMessage{core::create_channel_modal::ChannelNameChanged{from_qt(text)}});
  });
  // Return does the same as the Create button, and neither checks the name here, so Create can be
  // sent with an empty one.
  connect(name_, &QLineEdit::returnPressed, this,
          [this] { dispatch_(core::msg::ModalMessage{core::create_channel_modal::Create{}}); });
  connect(create, &QPushButton::clicked, this,
          [this] { dispatch_(core::msg::ModalMessage{core::create_channel_modal::Create{}}); });
  connect(cancel, &QPushButton::clicked, this,
          [this] { dispatch_(core::msg::ModalMessage{core::create_channel_modal::Cancel{}}); });
}

void ModalView::render(const core::CreateChannelModal& modal) {
  set_text(*name_, modal.name);
}

}  // namespace client::view

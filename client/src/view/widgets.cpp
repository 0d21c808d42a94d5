#include "widgets.hpp"

namespace client::ui {

QLineEdit* make_text_input(const QString& placeholder, QWidget* parent) {
  auto* field = new QLineEdit(parent);
  field->setPlaceholderText(placeholder);
  field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return field;
}

QPushButton* make_button(const QString& label, QWidget* parent) {
  auto* button = new QPushButton(label, parent);
  button->setFocusPolicy(Qt::NoFocus);
  button->setAutoDefault(false);
  return button;
}

}  // namespace client::ui

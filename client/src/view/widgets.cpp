#include "view/widgets.hpp"

namespace client::view {

QLineEdit* make_text_input(const QString& placeholder, QWidget* parent) {
  auto* field = new QLineEdit(parent);
  field->setPlaceholderText(placeholder);
  // The placeholder is the only label a field has; screen readers read it as the name.
  field->setAccessibleName(placeholder);
  field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return field;
}

QPushButton* make_button(const QString& label, QWidget* parent) {
  auto* button = new QPushButton(label, parent);
  button->setFocusPolicy(Qt::NoFocus);
  button->setAutoDefault(false);
  return button;
}

}  // namespace client::view

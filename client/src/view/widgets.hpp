#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include <string>
#include <string_view>

namespace client::view {

inline QString to_qt(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string from_qt(const QString& text) {
  return text.toStdString();
}

// Renders never emit messages: a text is set only when it differs (so the cursor and the
// selection survive), and widgets report user edits through textEdited, which setText does
// not trigger.
inline void set_text(QLineEdit& field, std::string_view text) {
  const QString wanted = to_qt(text);
  if (field.text() != wanted) field.setText(wanted);
}

// A text input in the house look: fills its parent's width; the style gives the padding 5.
QLineEdit* make_text_input(const QString& placeholder, QWidget* parent);

// A button that never takes the keyboard focus: only the text inputs do.
QPushButton* make_button(const QString& label, QWidget* parent);

}  // namespace client::view

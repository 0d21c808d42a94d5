/*
 * Takes the first installed of three emoji fonts and builds a short ordered list of families
 * around it, asking about the system only through `installed`.
 */
#include "view/font_families.hpp"

namespace client::view {

QStringList font_families(const QString& family,
                          const std::function<bool(const QString&)>& installed) {
  // Linux, Windows, macOS.
  static const char* const emoji_fonts[] = {"Noto Color Emoji", "Segoe UI Emoji",
                                            "Apple Color Emoji"};
  QString emoji;
  for (const char* name : emoji_fonts) {
    if (installed(QString::fromLatin1(name))) {
      emoji = QString::fromLatin1(name);
      break;
    }
  }
  // With no emoji font, or one that is already the default, the family stands alone.
  if (emoji.isEmpty() || family == emoji) return {family};

  const QString dejavu = QStringLiteral("DejaVu Sans");
  const QString vera = QStringLiteral("Bitstream Vera Sans");
  if (family == dejavu && installed(vera)) return {vera, emoji, dejavu};
  return {family, emoji};
}

}  // namespace client::view

/*
 * Builds the four button looks as plain values and converts a look into the variant map the QML
 * views read. secondaryButtonStyle starts from the primary look, and the other builders start from
 * ButtonStyle's default fields.
 */
#include "app/style.h"

namespace orv {

QVariantMap ButtonStyle::toVariant() const {
  // An invalid fill becomes a null QVariant rather than an invalid colour, so QML receives no fill
  // value at all.
  return {{QStringLiteral("fill"), fill.isValid() ? QVariant(fill) : QVariant()},
          {QStringLiteral("foreground"), foreground},
          {QStringLiteral("flat"), flat},
          {QStringLiteral("radius"), radius},
          {QStringLiteral("paddingHorizontal"), paddingHorizontal},
          {QStringLiteral("paddingVertical"), paddingVertical},
          {QStringLiteral("textSize"), textSize}};
}

ButtonStyle primaryButtonStyle() {
  ButtonStyle s;
  s.fill = QColor(0x00, 0x62, 0xFF);
  s.foreground = Qt::white;
  s.radius = 8;
  s.paddingHorizontal = 24;
  s.paddingVertical = 12;
  return s;
}

ButtonStyle secondaryButtonStyle() {
  // Keeps every field of the primary look and changes only the corner radius.
  ButtonStyle s = primaryButtonStyle();
  s.radius = 15;
  return s;
}

ButtonStyle primaryTextButtonStyle(const QColor& themePrimary) {
  ButtonStyle s;
  s.flat = true;
  s.foreground = themePrimary;
  s.paddingHorizontal = 16;
  s.paddingVertical = 8;
  s.textSize = 16;
  return s;
}

ButtonStyle simpleButtonStyle() {
  ButtonStyle s;
  s.fill = QColor(0x44, 0x8A, 0xFF);
  s.foreground = Qt::white;
  s.radius = 8;
  s.paddingHorizontal = 20;
  s.paddingVertical = 12;
  s.textSize = 16;
  return s;
}

}  // namespace orv

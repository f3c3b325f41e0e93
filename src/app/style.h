#pragma once

#include <QColor>
#include <QObject>
#include <QVariantMap>

namespace orv {

// One button look: fill, foreground, corner radius, inner spacing and text size. A radius or
// text size of 0 means the theme's default; an invalid fill means a flat text button.
struct ButtonStyle {
  QColor fill;
  QColor foreground;
  bool flat = false;
  int radius = 0;
  int paddingHorizontal = 0;
  int paddingVertical = 0;
  int textSize = 0;

  // The form QML reads: fill, foreground, flat, radius, paddingHorizontal, paddingVertical,
  // textSize.
  QVariantMap toVariant() const;
};

ButtonStyle primaryButtonStyle();
ButtonStyle secondaryButtonStyle();
ButtonStyle primaryTextButtonStyle(const QColor& themePrimary);
ButtonStyle simpleButtonStyle();

// The shared looks for QML: each call returns a fresh value.
class Style : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  Q_INVOKABLE QVariantMap primary() const { return primaryButtonStyle().toVariant(); }
  Q_INVOKABLE QVariantMap secondary() const { return secondaryButtonStyle().toVariant(); }
  Q_INVOKABLE QVariantMap primaryText(const QColor& themePrimary) const {
    return primaryTextButtonStyle(themePrimary).toVariant();
  }
  Q_INVOKABLE QVariantMap simple() const { return simpleButtonStyle().toVariant(); }
};

}  // namespace orv

/*
 * Declares VPNApp, a QObject whose constant properties give QML the window title, theme colours,
 * theme animation length and initial route, together with window size constants and the static
 * route registration.
 */
#pragma once

#include <QColor>
#include <QObject>
#include <QRect>
#include <QSize>

namespace orv {

struct AppContext;
class Navigator;

// The application's configuration: title, theme, locale and the route table.
class VPNApp : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QColor seedColor READ seedColor CONSTANT)
  Q_PROPERTY(QColor lightTint READ lightTint CONSTANT)
  Q_PROPERTY(int themeAnimationMs READ themeAnimationMs CONSTANT)
  Q_PROPERTY(QString initialRoute READ initialRoute CONSTANT)

 public:
  static constexpr QSize kMinimumSize{650, 1000};
  // Has the same width and height as kMinimumSize, placed at 100, 100.
  static constexpr QRect kInitialFrame{100, 100, 650, 1000};

  using QObject::QObject;
  QString title() const { return QStringLiteral("Orvalis"); }
  QColor seedColor() const { return QColor(0x67, 0x3A, 0xB7); }
  QColor lightTint() const { return QColor(0xED, 0xE7, 0xF6); }
  int themeAnimationMs() const { return 200; }
  QString initialRoute() const { return QStringLiteral("/"); }
  // Unlike the getters above, locale has no Q_PROPERTY, so QML cannot read it as a property.
  QString locale() const { return QStringLiteral("en_US"); }

  // Fills the navigator's route table for this run.
  static void registerRoutes(AppContext& app);
};

}  // namespace orv

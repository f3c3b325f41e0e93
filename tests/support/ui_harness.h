#pragma once

// Loads the real views offscreen over a test application, and finds, clicks and types into
// items by objectName the way a user would.

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <memory>

#include "app/style.h"
#include "app/vpn_app.h"

namespace orv {
struct AppContext;
}

namespace orv::test {

class UiHarness {
 public:
  // Loads Main.qml over app; the caller pushes the first screen.
  explicit UiHarness(AppContext& app);
  ~UiHarness();

  QQuickWindow* window() const { return window_; }
  QQmlApplicationEngine& engine() { return engine_; }

  // The visible item with this objectName (views of screens below the top are hidden), or
  // nullptr.
  QQuickItem* find(const QString& objectName) const;
  // Every item with this objectName that is visible.
  QList<QQuickItem*> findAll(const QString& objectName) const;
  // Clicks the centre of a visible item.
  void click(QQuickItem* item);
  // Focuses a text field with a click and types text into it, key by key.
  void type(QQuickItem* field, const QString& text);
  // Renders the window to an image (offscreen).
  QImage grab() const;

 private:
  VPNApp vpnApp_;
  Style style_;
  QQmlApplicationEngine engine_;
  QQuickWindow* window_ = nullptr;
};

// Sets the Material style once per process; call before creating any engine.
void useMaterialStyle();

}  // namespace orv::test

#pragma once

#include "app/screen_state.h"

namespace orv {

// Stands in for a route whose screen is not built yet: shows the route name.
class PlaceholderScreenState : public ScreenState {
  Q_OBJECT
  Q_PROPERTY(QString route READ name CONSTANT)
 public:
  PlaceholderScreenState(AppContext& app, QString route)
      : ScreenState(app), route_(std::move(route)) {}
  QString viewSource() const override { return QStringLiteral("qrc:/qml/PlaceholderScreen.qml"); }
  QString name() const override { return route_; }

 private:
  QString route_;
};

}  // namespace orv

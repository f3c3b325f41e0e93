#pragma once

// Screens that are pushed as pages built with arguments rather than by route name. The sign-in
// screen and the dashboard open the connection screen through makeConnectPage(), so neither
// depends on the connection screen's own unit; VPNApp::registerRoutes installs the real
// factory with setConnectPageFactory(). Until one is installed (and in tests that install none)
// a stand-in page shows the record it was opened for.

#include <functional>
#include <memory>

#include "app/screen_state.h"
#include "core/json.h"

namespace orv {

// Builds ConnectPage: server is the Server record the screen is opened for; connectOnOpen
// asks it to stop any tunnel and connect to server once it shows.
using ConnectPageFactory =
    std::function<std::shared_ptr<ScreenState>(AppContext& app, Json server, bool connectOnOpen)>;

// Replaces the factory for the rest of the run; an empty function restores the stand-in.
void setConnectPageFactory(ConnectPageFactory factory);
std::shared_ptr<ScreenState> makeConnectPage(AppContext& app, Json server, bool connectOnOpen);

// The stand-in: names the server and the flag it was given.
class PlaceholderConnectPage : public ScreenState {
  Q_OBJECT
  Q_PROPERTY(QString serverText READ serverText CONSTANT)
  Q_PROPERTY(bool connectOnOpen READ connectOnOpen CONSTANT)
 public:
  PlaceholderConnectPage(AppContext& app, Json server, bool connectOnOpen)
      : ScreenState(app), server_(std::move(server)), connectOnOpen_(connectOnOpen) {}
  QString viewSource() const override {
    return QStringLiteral("qrc:/qml/PlaceholderConnectPage.qml");
  }
  QString name() const override { return QStringLiteral("ConnectPage"); }

  const Json& server() const { return server_; }
  bool connectOnOpen() const { return connectOnOpen_; }
  QString serverText() const { return renderAsText(server_); }

 private:
  Json server_;
  bool connectOnOpen_;
};

}  // namespace orv

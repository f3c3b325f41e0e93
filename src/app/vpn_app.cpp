#include "app/vpn_app.h"

#include "app/app_context.h"
#include "app/navigator.h"
#include "app/pages.h"
#include "screens/connect_page.h"
#include "screens/dashboard.h"
#include "screens/login_screen.h"
#include "screens/placeholder_screen.h"
#include "screens/settings.h"
#include "screens/splash_screen.h"

namespace orv {

void VPNApp::registerRoutes(AppContext& app) {
  Navigator& nav = app.navigator;
  // The route lambdas capture app by reference, so the AppContext must stay alive as long as these
  // routes can be built.
  nav.registerRoute(QStringLiteral("/"),
                    [&app] { return ScreenState::create<SplashScreenState>(app); });
  nav.registerRoute(QStringLiteral("/login"),
                    [&app] { return ScreenState::create<LoginScreenState>(app); });
  nav.registerRoute(QStringLiteral("/dashboard"),
                    [&app] { return ScreenState::create<DashboardScreenState>(app); });
  nav.registerRoute(QStringLiteral("/settings"),
                    [&app] { return ScreenState::create<SettingsScreenState>(app); });
  // Receives app as an argument on each call instead of capturing it, and converts the
  // ConnectPageState pointer to the ScreenState pointer the factory type requires.
  setConnectPageFactory([](AppContext& app, Json server, bool connectOnOpen) {
    return std::shared_ptr<ScreenState>(
        ScreenState::create<ConnectPageState>(app, std::move(server), connectOnOpen));
  });
}

}  // namespace orv

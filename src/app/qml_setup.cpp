#include "app/qml_setup.h"

#include <QQmlContext>
#include <QQmlEngine>

#include "app/app_context.h"
#include "app/messenger.h"
#include "app/navigator.h"
#include "app/style.h"
#include "app/vpn_app.h"

namespace orv {

void exposeToQml(QQmlEngine& engine, AppContext& app, VPNApp& vpnApp, Style& style) {
  QQmlContext* root = engine.rootContext();
  root->setContextProperty(QStringLiteral("navigator"), &app.navigator);
  root->setContextProperty(QStringLiteral("messenger"), &app.messenger);
  root->setContextProperty(QStringLiteral("vpnApp"), &vpnApp);
  root->setContextProperty(QStringLiteral("buttonStyles"), &style);
}

}  // namespace orv

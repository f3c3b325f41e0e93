/*
 * Starts the program: loads and checks the deployment settings found beside the executable, builds
 * the shared services into one AppContext, registers the routes, exposes everything to QML, loads
 * the main window and pushes the first route. A settings error exits with 2, and a main window
 * that QML fails to create exits with 1.
 */
#include <QDir>
#include <QGuiApplication>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <cstdio>

#include "app/app_context.h"
#include "app/messenger.h"
#include "app/navigator.h"
#include "app/qml_setup.h"
#include "app/style.h"
#include "app/vpn_app.h"
#include "core/api_service.h"
#include "core/deployment_settings.h"
#include "core/preference_store.h"
#include "platform/posix_platform.h"

int main(int argc, char* argv[]) {
  QGuiApplication::setOrganizationName(QStringLiteral("Orvalis"));
  QGuiApplication::setApplicationName(QStringLiteral("Orvalis"));
  QGuiApplication qtApp(argc, argv);
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  QQuickStyle::setStyle(QStringLiteral("Material"));

  // Every deployment constant is checked before anything is shown: a bad one would otherwise
  // surface only as a failed sign-in.
  const auto loaded = orv::DeploymentSettings::load(
      QDir(QCoreApplication::applicationDirPath())
          .filePath(QLatin1String(orv::DeploymentSettings::kFileName)));
  // A failed load prints its own error text and exits with 2, which keeps it apart from the exit
  // code 1 used below for a window that did not load.
  if (!loaded) {
    std::fprintf(stderr, "%s\n", qUtf8Printable(loaded.error()));
    return 2;
  }
  const orv::DeploymentSettings deployment = loaded.value();

  orv::VPNApp vpnApp;
  orv::SystemPlatform platform;
  platform.setWindowTitle(vpnApp.title());
  platform.setWindowMinimumSize(orv::VPNApp::kMinimumSize);
  platform.setWindowFrame(orv::VPNApp::kInitialFrame);

  orv::Navigator navigator;
  orv::Messenger messenger(platform.clock());
  orv::PreferenceStore prefs(orv::PreferenceStore::defaultFilePath(), platform.vault());
  orv::ApiService api(deployment, platform.clock());
  orv::AppContext app{platform, navigator, messenger, prefs, deployment, api};
  // Routes must be registered before any push, because Navigator::make looks each route up by name
  // and an unknown one only logs a warning and yields no screen.
  orv::VPNApp::registerRoutes(app);
  orv::Style style;

  QQmlApplicationEngine engine;
  orv::exposeToQml(engine, app, vpnApp, style);
  engine.load(QUrl(QStringLiteral("qrc:/qml/Main.qml")));
  if (engine.rootObjects().isEmpty()) return 1;
  // The window is attached only once QML has created it, and the first route is pushed after that,
  // so the first screen's initState runs with the window already attached.
  platform.attachWindow(qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst()));
  navigator.push(vpnApp.initialRoute());
  return QGuiApplication::exec();
}

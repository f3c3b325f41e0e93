#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QtTest>
#include <csignal>
#include <cstdlib>

#include "app/vpn_app.h"
#include "screens/settings.h"
#include "support/services_fixture.h"
#include "support/ui_harness.h"
#include "support/xvfb_session.h"

using namespace orv;
using namespace orv::test;

namespace {

// The demo account's services, as the local billing server sends them.
Json demoServices() {
  QFile file(QStringLiteral(ORV_SOURCE_DIR "/tools/billing-sim/demo-data.json"));
  if (!file.open(QIODevice::ReadOnly)) return Json::array();
  const Result<Json> data = parseJson(file.readAll());
  if (!data) return Json::array();
  return (*data)["accounts"][0]["services"];
}

QString outDir() {
  const QString dir = QStringLiteral(ORV_BINARY_DIR "/screenshots");
  QDir().mkpath(dir);
  return dir;
}

// Most pixels of a rendered screen are the white page; a broken view is a single colour.
void saveShot(const QImage& shot, const QString& name) {
  QVERIFY(!shot.isNull());
  QVERIFY(!isBlank(shot));
  QVERIFY(shot.save(outDir() + "/" + name));
  qInfo().noquote() << "saved" << outDir() + "/" + name;
}

}  // namespace

// The account screen and the services page drawn by OpenGL on a real X server, where
// Material's elevation shows, saved for a person to look at.
class AccountScreenshotsTest : public QObject {
  Q_OBJECT
 private slots:
  void settingsAndServicesPage() {
    const Json services = demoServices();
    QVERIFY(services.is_array() && services.size() >= 2);
    ServicesFixture f;
    VPNApp::registerRoutes(f.app.ctx);
    f.app.navigator.registerRoute(QStringLiteral("/dashboard"), [&f] {
      return ScreenState::create<PlaceholderScreenState>(f.app.ctx, QStringLiteral("/dashboard"));
    });
    f.replyWith(services);
    f.replyWith(services);
    UiHarness ui(f.app.ctx);
    QVERIFY(ui.window());
    f.app.navigator.push(QStringLiteral("/dashboard"));
    f.app.navigator.push(QStringLiteral("/settings"));
    QVERIFY(f.waitForLoads(1));
    QTRY_COMPARE(ui.find("expiryDateCardValue")->property("text").toString(),
                 QStringLiteral("4th Mar, 2025"));
    saveShot(ui.grab(), "settings.png");

    ui.click(ui.find("manageServicesTap"));
    QTRY_VERIFY(ui.find("serviceCard1"));
    saveShot(ui.grab(), "manage-services.png");
  }
};

int main(int argc, char** argv) {
  // A private X server first, so that the application connects to it as its display.
  int fds[2];
  if (pipe(fds) != 0) return 2;
  const pid_t xvfb = fork();
  if (xvfb == 0) {
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1100x24", "-nolisten",
           "tcp", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string display;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') display += c;
  close(fds[0]);
  if (display.empty()) {
    std::fprintf(stderr, "Xvfb did not start (is it installed?)\n");
    return 1;
  }
  setenv("DISPLAY", (":" + display).c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);

  int status;
  {
    QGuiApplication app(argc, argv);
    AccountScreenshotsTest test;
    status = QTest::qExec(&test, argc, argv);
  }
  kill(xvfb, SIGTERM);
  waitpid(xvfb, nullptr, 0);
  return status;
}

#include "test_account_screenshots.moc"

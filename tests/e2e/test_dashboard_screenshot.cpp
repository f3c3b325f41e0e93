// The All Locations tab during a search, drawn by the real views in a real X window with
// 5,000 servers in 100 countries, saved under the build folder for a person to look at.

#include <QBuffer>
#include <QDir>
#include <QSignalSpy>
#include <QtTest>

#include "core/preference_store.h"
#include "screens/dashboard.h"
#include "support/scripted_billing.h"
#include "support/test_app.h"
#include "support/ui_harness.h"
#include "support/xvfb_session.h"

using namespace orv;
using namespace orv::test;

namespace {

const char* kChildVariable = "ORV_DASHBOARD_SHOT";

// A small two-band flag as a data address, so the cards show images without a network.
std::string flagAddress(int country) {
  QImage image(48, 32, QImage::Format_RGB32);
  image.fill(QColor::fromHsv((country * 37) % 360, 160, 220));
  for (int y = 16; y < 32; ++y)
    for (int x = 0; x < 48; ++x) image.setPixel(x, y, QColor(Qt::white).rgb());
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return "data:image/png;base64," + png.toBase64().toStdString();
}

QByteArray serverMap() {
  Json map = Json::object();
  for (int c = 0; c < 100; ++c) {
    const std::string flag = flagAddress(c);
    Json list = Json::array();
    for (int s = 0; s < 50; ++s) {
      const int n = c * 50 + s;
      list.push_back(
          {{"Name", "Server " + std::to_string(n)},
           {"IP", "10." + std::to_string(n / 256) + "." + std::to_string(n % 256) + ".1"},
           {"hostname", "c" + std::to_string(c) + "-s" + std::to_string(n) + ".vpn.test"},
           {"country", "C" + std::to_string(c)},
           {"Flag", flag}});
    }
    map["Country " + std::to_string(c)] = std::move(list);
  }
  return QByteArray::fromStdString(map.dump());
}

}  // namespace

class DashboardScreenshotTest : public QObject {
  Q_OBJECT
 private slots:
  void allLocationsDuringSearch() {
    const QString out = QStringLiteral(ORV_BINARY_DIR "/screenshots/dashboard-search.png");
    if (qEnvironmentVariableIsSet(kChildVariable)) {
      drawAndSave(qEnvironmentVariable(kChildVariable));
      return;
    }
    // The test runs offscreen; the picture is drawn by a second run of this program on a
    // private X server, where Material draws as it does for users.
    XvfbSession x;
    QVERIFY2(x.ok(), qPrintable(x.error()));
    QDir().mkpath(QFileInfo(out).path());
    QFile::remove(out);
    const QString failed = runDrawingPass(x, "allLocationsDuringSearch", kChildVariable, out);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    const QImage shot(out);
    QVERIFY(!isBlank(shot));
    QCOMPARE(shot.size(), QSize(650, 1000));
    qInfo().noquote() << "screenshot:" << out;
  }

 private:
  void drawAndSave(const QString& path) {
    useMaterialStyle();
    TestApp app;
    ScriptedBilling billing(app);
    billing.setServers(serverMap());
    billing.replies["getvpndetails"] = R"({"result":"success","data":{"id":1}})";
    QVERIFY(QCoro::waitFor(app.prefs.writeSignIn("demo@orvalis.test", "pw", "1")).ok());
    QVERIFY(QCoro::waitFor(app.prefs.writeText(prefkeys::kSelectedService, R"({"pid":"1"})")).ok());
    QVERIFY(
        QCoro::waitFor(app.prefs.writeText(prefkeys::kVpnServer, R"({"IP":"10.0.25.1"})")).ok());
    UiHarness ui(app.ctx);
    QVERIFY(QTest::qWaitForWindowExposed(ui.window()));
    auto state = ScreenState::create<DashboardScreenState>(app.ctx);
    QSignalSpy finished(state.get(), &DashboardScreenState::loadingFinished);
    app.navigator.push(state);
    QVERIFY(finished.wait(30000));
    settle();
    ui.click(ui.find("tabAllLocations"));
    ui.type(ui.find("searchField"), "Server 25");
    QCOMPARE(state->searchQuery(), QStringLiteral("server 25"));
    // The flags decode on a worker thread: wait until every card in view shows its image.
    QTRY_VERIFY(!ui.findAll("serverFlagImage").isEmpty());
    QTRY_VERIFY([&] {
      for (QQuickItem* image : ui.findAll("serverFlagImage"))
        if (image->property("status").toInt() != 1) return false;  // Image.Ready
      return true;
    }());
    // The tab bar's underline slides to the chosen tab: wait until it is there.
    auto* tabList = qvariant_cast<QQuickItem*>(ui.find("dashboardTabs")->property("contentItem"));
    QVERIFY(tabList);
    QTRY_VERIFY([&] {
      auto* highlight = qvariant_cast<QQuickItem*>(tabList->property("highlightItem"));
      auto* current = qvariant_cast<QQuickItem*>(tabList->property("currentItem"));
      return highlight && current && qAbs(highlight->x() - current->x()) < 0.5;
    }());
    QVERIFY(ui.grab().save(path));
  }
};

QTEST_MAIN(DashboardScreenshotTest)
#include "test_dashboard_screenshot.moc"

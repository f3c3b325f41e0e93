/*
 * Drives the connection screen's real QML view over the fake platform that ConnectFixture
 * provides, checking what it shows while idle, connecting and connected, and where its cards,
 * support button and menu lead. ViewFixture adds a UiHarness and a ConnectPageState to that
 * fixture: show registers placeholder screens for the routes the page can reach, pushes the page
 * and draws a frame. Every tap is followed by render, so assertions always read the view after it
 * has caught up with the new state. The tunnel moves forward through text passed to feed and
 * through the test clock, and two states are saved as screenshots under the build directory.
 */
#include <QDir>
#include <QtTest>

#include "screens/placeholder_screen.h"
#include "support/connect_page_fixture.h"
#include "support/ui_harness.h"

using namespace orv;
using namespace orv::test;

namespace {

// Holds the harness and the page on top of the app, engines and messages that ConnectFixture
// supplies.
struct ViewFixture : ConnectFixture {
  std::unique_ptr<UiHarness> ui;
  std::shared_ptr<ConnectPageState> page;

  // The default record supplies the name and address that the idle checks expect in serverName and
  // serverIp.
  void show(Json server = serverRecord("Berlin", "203.0.113.11")) {
    for (const char* route : {"/login", "/dashboard", "/settings"}) {
      const QString name = QString::fromLatin1(route);
      app.navigator.registerRoute(name, [this, name] {
        return ScreenState::create<PlaceholderScreenState>(app.ctx, name);
      });
    }
    ui = std::make_unique<UiHarness>(app.ctx);
    page = ScreenState::create<ConnectPageState>(app.ctx, std::move(server), false);
    app.navigator.push(page);
    render();
  }
  // Draws a frame: the view reports its first frame and lays out what changed.
  void render() {
    // Lets pending state changes reach the QML before the frame is drawn.
    settle();
    ui->grab();
    settle();
  }
  // A name with no item gives "<hidden>", so a test can assert that a label is absent with a plain
  // string compare, as with connectedFor while idle.
  QString text(const char* name) const {
    QQuickItem* item = ui->find(QString::fromLatin1(name));
    return item ? item->property("text").toString() : QStringLiteral("<hidden>");
  }
  void save(const QString& file) {
    // The directory is created when missing; the result of save is not checked, so a screenshot
    // that cannot be written does not fail the test.
    const QString dir = QStringLiteral(ORV_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    ui->grab().save(dir + QLatin1Char('/') + file);
  }
  // Pending work is drained first, then the page and the navigator stack are released, and the
  // harness whose views show them goes last.
  ~ViewFixture() {
    drain();
    page.reset();
    app.navigator.clear();
    ui.reset();
  }
};

}  // namespace

// The connection screen's view over the fake platform: what it shows in each state and what
// its taps reach.
class ConnectPageViewTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { useMaterialStyle(); }

  void idleConnectingConnected() {
    ViewFixture f;
    f.show();
    QCOMPARE(f.text("serverName"), QStringLiteral("Berlin"));  // the first frame was drawn
    QCOMPARE(f.text("serverIp"), QStringLiteral("203.0.113.11"));
    QCOMPARE(f.text("stateLine"), QStringLiteral("TAP TO CONNECT"));
    QCOMPARE(f.text("connectedFor"), QStringLiteral("<hidden>"));
    QVERIFY(!f.ui->find("progressRing"));
    QQuickItem* control = f.ui->find("connectControl");
    QVERIFY(control);
    // The control is 130 wide, while the ring that replaces nothing but surrounds it while
    // connecting is 160.
    QCOMPARE(control->width(), 130.0);
    QVERIFY(f.ui->find("powerIcon"));
    QCOMPARE(control->property("color").value<QColor>(), QColor("white"));
    QQuickItem* ripple = f.ui->find("rippleView");
    QCOMPARE(ripple->property("rings").toInt(), 3);
    QCOMPARE(ripple->property("cycleMs").toInt(), 1800);
    QCOMPARE(ripple->property("delayMs").toInt(), 300);
    // While idle the ripple has no extent; once connected it runs between 60 and 80.
    QCOMPARE(ripple->property("maxRadius").toReal(), 0.0);
    QCOMPARE(f.text("recentCardText"), QStringLiteral("No recent location available"));
    QCOMPARE(f.text("smartCardText"), QStringLiteral("No smart server selected."));
    QCOMPARE(f.text("supportButton"), QStringLiteral("Get Support"));
    // All three tap areas show the pointing hand, so the cards and the power control read as
    // clickable.
    for (const char* area : {"recentCardArea", "smartCardArea", "connectControlArea"})
      QCOMPARE(f.ui->find(area)->cursor().shape(), Qt::PointingHandCursor);

    f.ui->click(f.ui->find("connectControlArea"));
    f.render();
    // The tap has started one engine on the fake platform.
    QVERIFY(f.engine());
    QCOMPARE(f.text("stateLine"), QStringLiteral("CONNECTING..."));
    QQuickItem* ring = f.ui->find("progressRing");
    QVERIFY(ring);
    QCOMPARE(ring->width(), 160.0);
    f.save("connect-connecting.png");
    // A second tap while connecting changes nothing.
    f.ui->click(f.ui->find("connectControlArea"));
    f.render();
    // Still exactly one engine: the second tap started no new one.
    QCOMPARE(f.engines().size(), 1);

    // Once this line has been fed the page counts as connected; 3000 ms on the clock then shows as
    // 0:00:03 in hours, minutes and seconds.
    f.feed("Initialization Sequence Completed\n");
    f.app.clock().advance(3000);
    f.render();
    QCOMPARE(f.text("stateLine"), QStringLiteral("TAP TO DISCONNECT"));
    QCOMPARE(f.text("connectedFor"), QStringLiteral("Connected for: 0:00:03"));
    QVERIFY(!f.ui->find("progressRing"));
    QVERIFY(f.ui->find("checkIcon"));
    QCOMPARE(f.ui->find("connectControl")->property("color").value<QColor>(), QColor("#4CAF50"));
    QCOMPARE(ripple->property("minRadius").toReal(), 60.0);
    QCOMPARE(ripple->property("maxRadius").toReal(), 80.0);
    f.save("connect-connected.png");

    f.ui->click(f.ui->find("connectControlArea"));
    f.render();
    QCOMPARE(f.text("stateLine"), QStringLiteral("TAP TO CONNECT"));
    // The page returns to its idle line at once and posts a disconnecting message.
    QVERIFY(f.messages().contains(QStringLiteral("Disconnecting...")));
  }

  void cardsSupportAndMenu() {
    ViewFixture f;
    // One stored server, Zurich, with an empty flag address; it is what the smart card goes on to
    // show.
    f.app.prefs.writeText(prefkeys::kServersByCountry,
                          "{\"Swiss\":[{\"Name\":\"Zurich\",\"IP\":\"1.2.3.4\",\"Flag\":\"\"}]}");
    // The record has no Name, so the title falls back to "Unnamed Server".
    f.show(Json{{"IP", "203.0.113.11"}, {"ovpn", kDemoOvpn}});
    QCOMPARE(f.text("serverName"), QStringLiteral("Unnamed Server"));
    QCOMPARE(f.text("smartCardText"), QStringLiteral("Zurich\n1.2.3.4"));
    QVERIFY(f.ui->find("flagIcon"));  // no address: the icon stands in
    // The flag appeared only once the smart server was known: the text still starts beside it.
    QQuickItem* smartText = f.ui->find("smartCardText");
    QQuickItem* smartFlag = nullptr;
    // The smart card's flag is the icon whose grandparent is the text's parent; the check below
    // wants the text's left edge at or beyond the flag's right edge.
    for (QQuickItem* icon : f.ui->findAll("flagIcon"))
      if (icon->parentItem()->parentItem() == smartText->parentItem()) smartFlag = icon;
    QVERIFY(smartFlag);
    QVERIFY(smartText->mapToScene({0, 0}).x() >=
            smartFlag->mapToScene({smartFlag->width(), 0}).x());

    f.ui->click(f.ui->find("supportButton"));
    f.render();
    // Exactly one open call reached the platform, carrying the support address built from the
    // deployment's billing base.
    QCOMPARE(f.app.platform.callsStartingWith("open "),
             QStringList{"open http://127.0.0.1:9/clients/supporttickets.php"});

    f.ui->click(f.ui->find("recentCardArea"));
    f.render();
    // With no recent location the recent card's tap leaves the stack as it was.
    QCOMPARE(f.app.navigator.describe(), QStringList{"ConnectPage"});

    f.ui->click(f.ui->find("smartCardArea"));
    f.render();
    // The smart card asks for confirmation first; Cancel leaves the stack untouched.
    QCOMPARE(f.text("dialogTitle"), QStringLiteral("Switch to Smart Location?"));
    f.ui->click(f.ui->find("dialogCancel"));
    f.render();
    QCOMPARE(f.app.navigator.describe(), QStringList{"ConnectPage"});

    f.ui->click(f.ui->find("menuButton"));
    f.render();
    f.ui->click(f.ui->find("menu_refresh"));
    f.render();
    // Refreshing from the menu pushes the dashboard above the page and shows a message; the back
    // button pops it again.
    QCOMPARE(f.app.navigator.describe(), (QStringList{"ConnectPage", "/dashboard"}));
    QCOMPARE(f.app.messenger.text(), QStringLiteral("Refreshing VPN Servers..."));
    f.ui->click(f.ui->find("backButton"));
    f.render();
    QCOMPARE(f.app.navigator.describe(), QStringList{"ConnectPage"});
  }
};

QTEST_MAIN(ConnectPageViewTest)
#include "test_connect_page_view.moc"

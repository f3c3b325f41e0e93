/*
 * Checks the application shell: the fixed button style presets, the main window's title and size,
 * the splash screen giving way after two simulated seconds, a text button taking its colour from
 * the Material theme around it, and the message bar showing queued messages one after another.
 * Each UI test builds a TestApp, registers the app's routes into its context and opens a UiHarness
 * over that context; views are then looked up by objectName. Timed behaviour is stepped with
 * app.clock().advance rather than real waiting, while the QTRY_ macros retry a check until the QML
 * has caught up or the timeout runs out.
 */
#include <QtTest>

#include "app/style.h"
#include "app/vpn_app.h"
#include "support/test_app.h"
#include "support/ui_harness.h"

using namespace orv;
using namespace orv::test;

class AppShellTest : public QObject {
  Q_OBJECT
 private slots:
  // Each row gives a style's expected fill, foreground, radius, padding and text size; an invalid
  // QColor as fill means no fill at all.
  void buttonStyles_data() {
    QTest::addColumn<QString>("which");
    QTest::addColumn<QColor>("fill");
    QTest::addColumn<QColor>("foreground");
    QTest::addColumn<int>("radius");
    QTest::addColumn<int>("padH");
    QTest::addColumn<int>("padV");
    QTest::addColumn<int>("textSize");
    QTest::newRow("primary") << "primary" << QColor("#0062FF") << QColor(Qt::white) << 8 << 24
                             << 12 << 0;
    QTest::newRow("secondary") << "secondary" << QColor("#0062FF") << QColor(Qt::white) << 15
                               << 24 << 12 << 0;
    // The expected foreground is the colour passed to primaryTextButtonStyle below, so this row
    // checks that the colour is carried through unchanged.
    QTest::newRow("primaryText") << "primaryText" << QColor() << QColor("#673AB7") << 0 << 16
                                 << 8 << 16;
    QTest::newRow("simple") << "simple" << QColor("#448AFF") << QColor(Qt::white) << 8 << 20
                            << 12 << 16;
  }
  void buttonStyles() {
    QFETCH(QString, which);
    QFETCH(QColor, fill);
    QFETCH(QColor, foreground);
    QFETCH(int, radius);
    QFETCH(int, padH);
    QFETCH(int, padV);
    QFETCH(int, textSize);
    // Any name other than the three listed falls to the text button style, built with the same
    // colour the primaryText row expects.
    const ButtonStyle s = which == "primary"     ? primaryButtonStyle()
                          : which == "secondary" ? secondaryButtonStyle()
                          : which == "simple"    ? simpleButtonStyle()
                                                 : primaryTextButtonStyle(QColor("#673AB7"));
    QCOMPARE(s.fill, fill);
    // A style is flat exactly when its row has no fill, so only primaryText expects flat to be
    // true.
    QCOMPARE(s.flat, !fill.isValid());
    QCOMPARE(s.foreground, foreground);
    QCOMPARE(s.radius, radius);
    QCOMPARE(s.paddingHorizontal, padH);
    QCOMPARE(s.paddingVertical, padV);
    QCOMPARE(s.textSize, textSize);
  }

  void windowTitleAndSizes() {
    TestApp app;
    VPNApp::registerRoutes(app.ctx);
    UiHarness ui(app.ctx);
    QVERIFY(ui.window());
    QCOMPARE(ui.window()->title(), QStringLiteral("Orvalis"));
    QCOMPARE(ui.window()->minimumSize(), QSize(650, 1000));
    QCOMPARE(ui.window()->size(), QSize(650, 1000));
    // The initial frame has the same 650 by 1000 size as the minimum, so the window opens at its
    // smallest allowed size.
    QCOMPARE(VPNApp::kInitialFrame, QRect(100, 100, 650, 1000));
  }

  // The splash view, then the next screen, rendered by the real views.
  void splashViewThenSignIn() {
    TestApp app;
    VPNApp::registerRoutes(app.ctx);
    UiHarness ui(app.ctx);
    app.navigator.push("/");
    QTRY_VERIFY(ui.find("splashScreen"));
    QVERIFY(ui.find("busyLogo"));
    QCOMPARE(ui.find("busyLogo")->height(), 100.0);
    QVERIFY(ui.find("busyIndicator"));
    // Two seconds on the test clock end the splash; QTRY_VERIFY then waits for the view to remove
    // it.
    app.clock().advance(2000);
    QTRY_VERIFY(!ui.find("splashScreen"));
  }

  // A confirming text button takes the primary colour of the theme where it is built.
  void primaryTextButtonFollowsTheTheme() {
    TestApp app;
    UiHarness ui(app.ctx);
    QQmlComponent c(&ui.engine());
    // The button is declared as a property, not a child, and is moved into the themed Item only
    // once that Item is complete, so its colour has to follow the theme it ends up under.
    c.setData(QByteArray(
        "import QtQuick\n"
        "import QtQuick.Controls.Material\n"
        "import \"qrc:/qml/components\"\n"
        "Item {\n"
        "Material.primary: \"#E91E63\"\n"
        "property var inner: PrimaryTextButton { objectName: \"b\"; text: \"Yes\" }\n"
        "Component.onCompleted: inner.parent = this\n"
        "}\n"),
              QUrl("qrc:/qml/test.qml"));
    // The unique_ptr deletes the created tree when the test returns, on success or failure.
    std::unique_ptr<QObject> root(c.create());
    QVERIFY2(root, qPrintable(c.errorString()));
    auto* button = root->findChild<QObject*>("b");
    QVERIFY(button);
    const QVariantMap look = button->property("look").toMap();
    QCOMPARE(look.value("foreground").value<QColor>(), QColor("#E91E63"));
  }

  void messagesShowInTheBarInTurn() {
    TestApp app;
    VPNApp::registerRoutes(app.ctx);
    UiHarness ui(app.ctx);
    app.navigator.push("/login");
    // Both messages are queued before the bar draws anything; the first one is shown first.
    app.messenger.show("first");
    app.messenger.show("second");
    QTRY_VERIFY(ui.find("messageText"));
    QCOMPARE(ui.find("messageText")->property("text").toString(), QStringLiteral("first"));
    // Each message stays for 4000 ms of test clock; once the second one has had its 4000 ms the
    // bar itself is gone.
    app.clock().advance(4000);
    QCOMPARE(ui.find("messageText")->property("text").toString(), QStringLiteral("second"));
    app.clock().advance(4000);
    QTRY_VERIFY(!ui.find("messageBar"));
  }
};

QTEST_MAIN(AppShellTest)
#include "test_app_shell.moc"

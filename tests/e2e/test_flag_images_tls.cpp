// The views load server flags over HTTPS from a server whose certificate comes from the
// deployment's own CA (as billing-sim's does in the demo): they must trust that CA as the
// billing API does, and nothing more.

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtTest>

#include "app/qml_setup.h"
#include "app/style.h"
#include "app/vpn_app.h"
#include "support/billing_sim_process.h"
#include "support/test_app.h"

#ifndef ORV_BILLING_SIM_PATH
#error "tests/CMakeLists.txt passes the billing-sim binary as ORV_BILLING_SIM_PATH"
#endif

using namespace orv;
using namespace orv::test;

class FlagImagesTlsTest : public QObject {
  Q_OBJECT

  QTemporaryDir certs_;
  BillingSimProcess sim_{QStringLiteral(ORV_BILLING_SIM_PATH)};

 private slots:
  void initTestCase() {
    QCOMPARE(QProcess::execute("sh", {QStringLiteral(ORV_SOURCE_DIR "/tools/billing-sim/make-certs.sh"),
                                      certs_.path()}),
             0);
    QVERIFY2(sim_.start({"--data", billingSimDataFile(), "--cert", certs_.filePath("server.crt"),
                         "--key", certs_.filePath("server.key")}),
             sim_.errors().constData());
    QCOMPARE(sim_.base.scheme(), "https");
  }

  void flagLoadsOnlyWithTheDeploymentCa_data() {
    QTest::addColumn<bool>("withCa");
    QTest::addColumn<int>("status");  // Image.status
    QTest::addColumn<QString>("code");  // a flag of its own: loaded images are cached per run
    QTest::newRow("deployment CA") << true << 1 << "de";       // Image.Ready
    QTest::newRow("system roots only") << false << 3 << "fr";  // Image.Error
  }
  void flagLoadsOnlyWithTheDeploymentCa() {
    QFETCH(bool, withCa);
    QFETCH(int, status);
    QFETCH(QString, code);
    TestApp app;
    if (withCa) app.deployment.caCertificates = certs_.filePath("ca.crt");
    VPNApp vpnApp;
    Style style;
    QQmlEngine engine;
    exposeToQml(engine, app.ctx, vpnApp, style);
    QQmlComponent component(&engine);
    const QString url = sim_.base.toString() + QStringLiteral("/flags/") + code + QStringLiteral(".png");
    component.setData(("import QtQuick\nImage { source: \"" + url + "\" }").toUtf8(), QUrl());
    std::unique_ptr<QObject> image(component.create());
    QVERIFY2(image, qPrintable(component.errorString()));
    const auto settled = [&] {
      const int s = image->property("status").toInt();
      return s == 1 || s == 3;  // Ready or Error
    };
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 20000);
    QCOMPARE(image->property("status").toInt(), status);
    if (withCa) QVERIFY(image->property("sourceSize").toSize().width() > 0);
  }
};

QTEST_MAIN(FlagImagesTlsTest)
#include "test_flag_images_tls.moc"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "support/staged_program.h"
#include "support/xvfb_session.h"

using namespace orv::test;

// The real program in a real X window: the splash first, then the sign-in screen. Both frames
// are saved under the build folder for a person to look at.
class ScreenshotTest : public QObject {
  Q_OBJECT
 private slots:
  void splashThenSignIn() {
    XvfbSession x;
    QVERIFY2(x.ok(), qPrintable(x.error()));

    // A fresh user: own HOME, so no stored sign-in forwards past the form.
    QTemporaryDir home;
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", x.display());
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("HOME", home.path());
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.remove("XDG_DATA_HOME");
    env.remove("XDG_CONFIG_HOME");
    QTemporaryDir install;
    const QString program = stageProgram(install, QStringLiteral(ORV_BINARY_DIR "/src/orvalis"));
    QVERIFY(!program.isEmpty());
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(program, {});
    QVERIFY2(app.waitForStarted(10000), qPrintable(app.errorString()));

    const QString outDir = QStringLiteral(ORV_BINARY_DIR "/screenshots");
    QDir().mkpath(outDir);
    const QRect frame(100, 100, 650, 1000);  // where the program asks its window to be
    const QColor splashTint("#EDE7F6");

    QImage splash, signIn;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 30000 && signIn.isNull() && app.state() == QProcess::Running) {
      const QImage shot = x.capture().copy(frame);
      if (!isBlank(shot)) {
        const double tint = shareOfColour(shot, splashTint);
        if (splash.isNull() && tint > 0.8) splash = shot;
        else if (!splash.isNull() && tint < 0.2) signIn = shot;
      }
      QTest::qWait(50);
    }
    app.kill();
    app.waitForFinished(5000);

    QVERIFY2(!splash.isNull(), "the splash view was never on screen");
    QVERIFY2(!signIn.isNull(), "the splash view was never replaced");
    QVERIFY(splash.save(outDir + "/splash.png"));
    QVERIFY(signIn.save(outDir + "/sign-in.png"));
    QVERIFY(!isBlank(splash));
    QVERIFY(!isBlank(signIn));
    qInfo().noquote() << "screenshots in" << outDir;
  }
};

QTEST_MAIN(ScreenshotTest)
#include "test_screenshot.moc"

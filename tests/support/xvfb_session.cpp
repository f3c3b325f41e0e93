/*
 * Starts a private Xvfb server that picks its own display, reads the chosen display number from
 * the server's output, and stops the server on destruction. Tests use the session to take
 * screenshots of its root window with the import tool and to rerun one of their own test functions
 * as a child process drawing on that display. isBlank and shareOfColour then judge the screenshots
 * by sampling every second pixel in each direction. The session has to outlive each capture and
 * drawing run, since its destructor ends the server.
 */
#include "support/xvfb_session.h"

#include <QColor>
#include <QCoreApplication>

namespace orv::test {

XvfbSession::XvfbSession() {
  // -displayfd lets the server pick a free display and tell us which.
  server_.setProgram(QStringLiteral("Xvfb"));
  // -displayfd 1 makes Xvfb write the display number it chose to its standard output; the screen
  // is 1280 by 1200 at 24-bit depth, and -nolisten tcp leaves only local connections.
  server_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("1280x1200x24"),
                        QStringLiteral("-nolisten"), QStringLiteral("tcp")});
  server_.start();
  if (!server_.waitForStarted(10000)) {
    error_ = QStringLiteral("Xvfb did not start: ") + server_.errorString();
    return;
  }
  QByteArray out;
  while (!out.contains('\n') && server_.waitForReadyRead(10000)) out += server_.readAllStandardOutput();
  const QByteArray number = out.trimmed();
  if (number.isEmpty()) {
    error_ = QStringLiteral("Xvfb did not report a display: ") +
             QString::fromLocal8Bit(server_.readAllStandardError());
    return;
  }
  // Output "99\n" is trimmed to "99" and gives the display ":99".
  display_ = QLatin1Char(':') + QString::fromLatin1(number);
}

XvfbSession::~XvfbSession() {
  server_.terminate();
  // A server that ignores the terminate request for 5 seconds is killed.
  if (!server_.waitForFinished(5000)) server_.kill();
}

QImage XvfbSession::capture() const {
  QProcess grab;
  grab.start(QStringLiteral("import"), {QStringLiteral("-display"), display_,
                                        QStringLiteral("-window"), QStringLiteral("root"),
                                        QStringLiteral("png:-")});
  // A timeout or a non-zero exit gives a null image, which isBlank treats as blank and
  // shareOfColour scores as 0.
  if (!grab.waitForFinished(10000) || grab.exitCode() != 0) return {};
  return QImage::fromData(grab.readAllStandardOutput(), "PNG");
}

QString runDrawingPass(const XvfbSession& x, const QString& testFunction, const char* variable,
                       const QString& value, int timeoutMs) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), x.display());
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QString::fromLatin1(variable), value);
  // The leak switch is appended to whatever options the parent already had, so the child keeps the
  // other sanitizer settings.
  env.insert(QStringLiteral("ASAN_OPTIONS"),
             env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
  QProcess child;
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::ForwardedChannels);
  // The child is this same test executable, given only the test function name, so QtTest runs that
  // one function.
  child.start(QCoreApplication::applicationFilePath(), {testFunction});
  if (!child.waitForFinished(timeoutMs)) {
    child.kill();
    child.waitForFinished(5000);
    return QStringLiteral("the drawing run did not end");
  }
  if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
    return QStringLiteral("the drawing run failed (exit code %1)").arg(child.exitCode());
  return {};
}

bool isBlank(const QImage& image) {
  if (image.isNull()) return true;
  const QImage img = image.convertToFormat(QImage::Format_RGB32);
  const QRgb first = img.pixel(0, 0);
  // Only every second pixel of every second row is read, a quarter of the image, so a difference
  // confined to odd rows or columns is not seen.
  for (int y = 0; y < img.height(); y += 2)
    for (int x = 0; x < img.width(); x += 2)
      if (img.pixel(x, y) != first) return false;
  return true;
}

double shareOfColour(const QImage& image, QColor colour) {
  if (image.isNull()) return 0;
  const QImage img = image.convertToFormat(QImage::Format_RGB32);
  qint64 hits = 0, total = 0;
  for (int y = 0; y < img.height(); y += 2) {
    for (int x = 0; x < img.width(); x += 2) {
      const QColor c = QColor::fromRgb(img.pixel(x, y));
      ++total;
      // Colours match when the summed channel differences are under 12: (105, 103, 102) against
      // (100, 100, 100) differs by 10 and counts, while (106, 103, 104) differs by 13 and does
      // not.
      if (qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green()) +
              qAbs(c.blue() - colour.blue()) < 12)
        ++hits;
    }
  }
  // A zero-sized image samples nothing, and the guard returns 0 instead of dividing by zero.
  return total ? double(hits) / double(total) : 0;
}

}  // namespace orv::test

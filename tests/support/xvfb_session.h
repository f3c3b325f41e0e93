#pragma once

// A private X server (Xvfb) for tests and benchmarks that run the real program in a real
// window, and screenshots of it.

#include <QImage>
#include <QProcess>
#include <QString>

namespace orv::test {

class XvfbSession {
 public:
  XvfbSession();
  ~XvfbSession();
  bool ok() const { return !display_.isEmpty(); }
  QString display() const { return display_; }  // ":N"
  QString error() const { return error_; }
  // The whole screen, or a null image when the capture failed.
  QImage capture() const;

 private:
  QProcess server_;
  QString display_;
  QString error_;
};

// Runs one test function of this test program again as a drawing run in a real window on x:
// QT_QPA_PLATFORM=xcb, and variable=value in its environment so that the run knows it is the
// drawing one. LeakSanitizer is off in that run only: Mesa's GL driver keeps bytes in modules it
// unloads before the check can name them (the logic drawn is leak-checked by the other tests).
// Its output is forwarded. Returns an empty text when it ended with 0, else what went wrong.
QString runDrawingPass(const XvfbSession& x, const QString& testFunction, const char* variable,
                       const QString& value, int timeoutMs = 300000);

// True when every pixel of the image has the same colour (or the image is null).
bool isBlank(const QImage& image);
// The share of pixels within a small distance of colour.
double shareOfColour(const QImage& image, QColor colour);

}  // namespace orv::test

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

// True when every pixel of the image has the same colour (or the image is null).
bool isBlank(const QImage& image);
// The share of pixels within a small distance of colour.
double shareOfColour(const QImage& image, QColor colour);

}  // namespace orv::test

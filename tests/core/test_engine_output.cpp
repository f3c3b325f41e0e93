/*
 * Checks two parsers of engine output. classifyEngineChunk scans one chunk of log text for fixed,
 * case-sensitive markers. It returns one hit per marker found, each with the marker text, the
 * message to show and whether to stop the engine. checkAdapterOutput takes an adapter listing and
 * its exit code and reports whether a TAP adapter and a connected medium both appear.
 */
#include <QTest>

#include "core/engine_output.h"

using orv::checkAdapterOutput;
using orv::classifyEngineChunk;
using orv::MarkerHit;

namespace {

const QString kAuth = QStringLiteral("AUTH_FAILED");
const QString kCommand = QStringLiteral("ERROR: command failed:");
const QString kOffload =
    QStringLiteral("Attempting to send data packet while data channel offload is in use");
const QString kDcoBusy =
    QStringLiteral("All ovpn-dco adapters on this system are currently in use or disabled");
const QString kFatal = QStringLiteral("Exiting due to fatal error");
const QString kUp = QStringLiteral("Initialization Sequence Completed");

// Shown for both the offload marker and the DCO-busy marker.
const QString kMaxLogins =
    QStringLiteral("Maximum login attempts reached. Wait a few minutes or contact support.");

// Drops the message and the stop flag, so the several-marker rows compare only which markers came
// back and in what order.
QStringList markers(const QList<MarkerHit>& hits) {
  QStringList out;
  for (const MarkerHit& hit : hits) out << hit.marker;
  return out;
}

}  // namespace

class TestEngineOutput : public QObject {
  Q_OBJECT

 private slots:
  void eachMarker_data() {
    QTest::addColumn<QString>("chunk");
    QTest::addColumn<QString>("marker");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("stop");
    QTest::newRow("auth") << "2025-01-01 10:00:00 AUTH: Received control message: AUTH_FAILED\n"
                          << kAuth << "Authentication failed" << true;
    QTest::newRow("command") << "ERROR: command failed: netsh interface ip set address\r\n"
                             << kCommand << "Failed to connect to VPN. Retry again." << true;
    // Markers are found anywhere inside the chunk, with other text on both sides.
    QTest::newRow("offload") << "x " + kOffload + " y" << kOffload << kMaxLogins << true;
    QTest::newRow("dco busy") << kDcoBusy << kDcoBusy << kMaxLogins << true;
    QTest::newRow("fatal") << "Exiting due to fatal error\n"
                           << kFatal << "Exiting due to fatal error. Retry again." << true;
    // Of the six markers, only this one does not ask to stop the engine.
    QTest::newRow("up") << "Mon Jan 1 Initialization Sequence Completed\n"
                        << kUp << "VPN connection established successfully." << false;
  }

  void eachMarker() {
    QFETCH(QString, chunk);
    QFETCH(QString, marker);
    QFETCH(QString, message);
    QFETCH(bool, stop);
    const QList<MarkerHit> expected{{marker, message, stop}};
    QCOMPARE(classifyEngineChunk(chunk), expected);
  }

  // Each chunk is scanned on its own, so a marker split across two chunks is found in neither.
  // Matching also needs exact case, the colon and single spaces.
  void noMarker_data() {
    QTest::addColumn<QString>("chunk");
    QTest::newRow("empty") << "";
    QTest::newRow("ordinary line") << "TLS: Initial packet from [AF_INET]10.0.0.1:1194\n";
    QTest::newRow("lower case") << "auth_failed initialization sequence completed";
    QTest::newRow("first half of a split marker") << "...AUTH_";
    QTest::newRow("second half of a split marker") << "FAILED\n";
    QTest::newRow("command without colon") << "ERROR: command failed";
    QTest::newRow("marker with extra space") << "Initialization  Sequence Completed";
  }

  void noMarker() {
    QFETCH(QString, chunk);
    QVERIFY(classifyEngineChunk(chunk).isEmpty());
  }

  // Several markers in one chunk are all reported, in table order whatever their order in
  // the text; a marker repeated in the chunk counts once.
  void severalMarkers_data() {
    QTest::addColumn<QString>("chunk");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("auth then fatal") << kAuth + "\n" + kFatal + "\n" << QStringList{kAuth, kFatal};
    QTest::newRow("fatal before auth in text") << kFatal + "\n" + kAuth + "\n"
                                               << QStringList{kAuth, kFatal};
    QTest::newRow("fatal then up") << kFatal + "\n" + kUp << QStringList{kFatal, kUp};
    QTest::newRow("up twice") << kUp + "\n" + kUp + "\n" << QStringList{kUp};
    // All six markers, written in reverse table order, still come back in table order: auth,
    // command, offload, DCO busy, fatal, up.
    QTest::newRow("all six") << kUp + kFatal + kDcoBusy + kOffload + kCommand + kAuth
                             << QStringList{kAuth, kCommand, kOffload, kDcoBusy, kFatal, kUp};
  }

  void severalMarkers() {
    QFETCH(QString, chunk);
    QFETCH(QStringList, found);
    QCOMPARE(markers(classifyEngineChunk(chunk)), found);
  }

  // The TAP description and the connected line need not belong to the same adapter section. In the
  // first row the TAP adapter is disconnected and a different adapter is connected, yet the result
  // is up.
  void adapter_data() {
    const QString tap = QStringLiteral(
        "Ethernet adapter Ethernet 2:\r\n"
        "   Media State . . . . . . . . . . . : Media disconnected\r\n"
        "   Description . . . . . . . . . . . : TAP-Windows Adapter V9\r\n");
    const QString connected = QStringLiteral(
        "Ethernet adapter Ethernet:\r\n"
        "   Media State . . . . . . . . . . . : Media connected\r\n");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("up");
    QTest::newRow("both texts") << 0 << tap + connected << true;
    QTest::newRow("both in one section")
        << 0
        << "   Media State . . . . . . . . . . . : Media connected\r\n"
           "   Description . . . . . . . . . . . : TAP-Windows Adapter V9\r\n"
        << true;
    QTest::newRow("connected without TAP") << 0 << connected << false;
    QTest::newRow("TAP without connected") << 0 << tap << false;
    // The dotted run before the colon must match exactly; a shorter run is not recognised.
    QTest::newRow("fewer dots") << 0 << "TAP-Windows Adapter Media State . . : Media connected"
                                << false;
    // Any non-zero exit code, negative included, gives false whatever the text says.
    QTest::newRow("failed run") << 1 << tap + connected << false;
    QTest::newRow("negative exit code") << -1 << tap + connected << false;
    QTest::newRow("empty") << 0 << "" << false;
  }

  void adapter() {
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(bool, up);
    QCOMPARE(checkAdapterOutput(exitCode, output), up);
  }
};

QTEST_GUILESS_MAIN(TestEngineOutput)
#include "test_engine_output.moc"

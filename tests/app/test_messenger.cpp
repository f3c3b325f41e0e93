/*
 * Checks the message queue in Messenger against a fake clock. A message stays for four seconds,
 * counted from when it actually appears, and later messages wait their turn. When the queue drains
 * the text is empty, and shown() keeps the whole history.
 */
#include <QtTest>

#include "app/messenger.h"
#include "support/fake_platform.h"

using namespace orv;
using namespace orv::test;

class MessengerTest : public QObject {
  Q_OBJECT
 private slots:
  void eachMessageShowsForFourSecondsInTurn() {
    FakeClock clock;
    Messenger m(clock);
    m.show("Disconnecting...");
    clock.advance(2000);
    // This message arrives at two seconds, so it waits until the first one's 4000 ms run out.
    m.show("Disconnected from VPN");
    QCOMPARE(m.text(), QStringLiteral("Disconnecting..."));
    clock.advance(1999);
    QCOMPARE(m.text(), QStringLiteral("Disconnecting..."));
    clock.advance(1);
    QCOMPARE(m.text(), QStringLiteral("Disconnected from VPN"));
    clock.advance(3999);
    QCOMPARE(m.text(), QStringLiteral("Disconnected from VPN"));
    clock.advance(1);
    QCOMPARE(m.text(), QString());
    QVERIFY(!m.showing());
    QCOMPARE(m.shown(), (QStringList{"Disconnecting...", "Disconnected from VPN"}));
  }

  void aMessageAfterTheQueueEmptiedShowsAtOnce() {
    FakeClock clock;
    Messenger m(clock);
    m.show("a");
    // Advancing well past four seconds empties the queue, so b waits behind nothing and its own
    // four seconds start now.
    clock.advance(10000);
    m.show("b");
    QCOMPARE(m.text(), QStringLiteral("b"));
    clock.advance(4000);
    QVERIFY(!m.showing());
  }
};

QTEST_GUILESS_MAIN(MessengerTest)
#include "test_messenger.moc"

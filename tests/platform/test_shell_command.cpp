/*
 * Tests how a program and its arguments are quoted into one command line for a POSIX shell and for
 * cmd.exe. The POSIX form is handed to the real /bin/sh running printf, which prints each argument
 * bracketed on its own line, so any splitting, expansion, redirection or dropped argument shows up
 * as a mismatch. The cmd.exe form cannot be run here, so it and the two single-argument quoters
 * are compared with fixed expected strings in data-driven rows.
 */
#include <QProcess>
#include <QtTest>

#include "platform/shell_command.h"

using namespace orv;

// Arguments that a shell would split, expand or redirect if they were not quoted.
static const QStringList kHostileArgs = {
    QStringLiteral("plain"),
    QStringLiteral("with space"),
    QStringLiteral("it's \"quoted\""),
    QStringLiteral("a&b|c>d<e"),
    QStringLiteral("100% %PATH% $HOME ${HOME} `id` $(id)"),
    QStringLiteral("x; rm -rf /tmp/nothing"),
    QStringLiteral("Zürich Привет 東京"),
    QStringLiteral(""),
    QStringLiteral("trailing\\"),
    QStringLiteral("C:\\Program Files\\Orvalis\\data\\bin"),
};

class ShellCommandTest : public QObject {
  Q_OBJECT
 private slots:
  // The real /bin/sh must hand every argument to the program unchanged and whole.
  void posixQuotingSurvivesTheRealShell() {
    // printf reuses its format for every remaining argument, so each hostile argument becomes
    // exactly one bracketed line, and the empty one becomes "[]".
    const QString line = shellCommandLine(ShellFamily::Posix, QStringLiteral("printf"),
                                          QStringList{QStringLiteral("[%s]\\n")} + kHostileArgs);
    QProcess sh;
    sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), line});
    QVERIFY(sh.waitForFinished(10000));
    QCOMPARE(sh.exitCode(), 0);
    QStringList expected;
    for (const QString& a : kHostileArgs) expected << QLatin1Char('[') + a + QLatin1Char(']');
    // SkipEmptyParts only drops the piece after the final newline; the empty argument still
    // arrives as the non-empty line "[]", so losing it would shorten the list.
    QCOMPARE(QString::fromUtf8(sh.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
             expected);
  }

  void posixQuote_data() {
    QTest::addColumn<QString>("arg");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("safe") << "/usr/sbin/openvpn" << "/usr/sbin/openvpn";
    // An empty argument must become a pair of quotes; left bare, the shell would drop it
    // altogether.
    QTest::newRow("empty") << "" << "''";
    QTest::newRow("space") << "a b" << "'a b'";
    // Nothing escapes inside single quotes, so a quote closes the quoting, adds an escaped quote
    // and reopens: it's becomes 'it'\''s'.
    QTest::newRow("single quote") << "it's" << "'it'\\''s'";
    QTest::newRow("dollar") << "$HOME" << "'$HOME'";
    QTest::newRow("non-ascii") << "café" << "'café'";
  }
  void posixQuote() {
    QFETCH(QString, arg);
    QFETCH(QString, quoted);
    QCOMPARE(orv::posixQuote(arg), quoted);
  }

  // cmd.exe cannot run here, so the Windows form is checked against hand-derived lines:
  // every metacharacter is caret-escaped (so cmd.exe neither splits, redirects nor expands
  // %VAR%), and what cmd.exe passes on splits back into the original argument.
  void cmdQuote_data() {
    QTest::addColumn<QString>("arg");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("safe") << "--disable-dco" << "--disable-dco";
    // cmd.exe would act on bare quotes, so even the empty argument's pair of double quotes is
    // caret-escaped.
    QTest::newRow("empty") << "" << "^\"^\"";
    QTest::newRow("space") << "C:\\Program Files\\a.ovpn" << "^\"C:\\Program Files\\a.ovpn^\"";
    QTest::newRow("percent") << "100%PATH%" << "100^%PATH^%";
    QTest::newRow("ampersand pipe") << "a&b|c" << "a^&b^|c";
    QTest::newRow("redirects parens") << "(a)<b>" << "^(a^)^<b^>";
    QTest::newRow("quote") << "say \"hi\"" << "^\"say \\^\"hi\\^\"^\"";
    // The one backslash before the quote is doubled and one more escapes the quote, giving three
    // backslashes before ^", so the argument splits back to a\"b.
    QTest::newRow("backslash before quote") << "a\\\"b" << "^\"a\\\\\\^\"b^\"";
    QTest::newRow("trailing backslash with space") << "d ir\\" << "^\"d ir\\\\^\"";
    // The caret itself is escaped to ^^ and the bang gets its own caret, giving ^^^!.
    QTest::newRow("caret bang") << "^!" << "^^^!";
    // $ and ; mean nothing to cmd.exe, so they pass without carets.
    QTest::newRow("dollar semicolon") << "$x;y" << "$x;y";
    QTest::newRow("non-ascii") << "Zürich" << "Zürich";
  }
  void cmdQuote() {
    QFETCH(QString, arg);
    QFETCH(QString, quoted);
    QCOMPARE(orv::cmdQuote(arg), quoted);
  }

  void commandLineQuotesProgramAndArguments() {
    // Only the path with a space gets quoted; the bare words stay as they are.
    QCOMPARE(shellCommandLine(ShellFamily::Cmd, QStringLiteral("openvpn"),
                              {QStringLiteral("--config"), QStringLiteral("C:\\T m\\1.ovpn")}),
             QStringLiteral("openvpn --config ^\"C:\\T m\\1.ovpn^\""));
    QCOMPARE(shellCommandLine(ShellFamily::Posix, QStringLiteral("/opt/o v/openvpn"),
                              {QStringLiteral("--config"), QStringLiteral("/tmp/1.ovpn")}),
             QStringLiteral("'/opt/o v/openvpn' --config /tmp/1.ovpn"));
  }
};

QTEST_GUILESS_MAIN(ShellCommandTest)
#include "test_shell_command.moc"

/*
 * Tests the POSIX platform layer against the real file system and real processes. It covers
 * creation of private directories and private files with their modes and their refusal of links,
 * deletion, and processes that are either streamed through a shell or run to completion. Coroutine
 * calls are driven to their end by a blocking helper. Modes are read with lstat, so a link's own
 * mode is seen rather than its target's. Streamed processes emit output chunks followed by a
 * single end signal, which the tests watch with connections and signal spies.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <qcoro/qcorotask.h>

#include "platform/posix_platform.h"

using namespace orv;

namespace {

// Runs the event loop until the QCoro task finishes, so the test slots can stay plain functions.
template <typename T>
T await(QCoro::Task<T>&& task) {
  return QCoro::waitFor(std::move(task));
}

// Keeps only the permission bits. If lstat fails, st stays zeroed and the result is 0.
mode_t modeOf(const QString& path) {
  struct stat st {};
  ::lstat(QFile::encodeName(path).constData(), &st);
  return st.st_mode & 0777;
}

}  // namespace

class SystemPlatformTest : public QObject {
  Q_OBJECT
 private slots:
  void privateDirectoryIsCreatedClosedToOthers() {
    QTemporaryDir base;
    auto dir = ensurePrivateDirectory(base.path(), "orv");
    QVERIFY2(dir.ok(), qPrintable(dir.error()));
    QCOMPARE(modeOf(*dir), mode_t(0700));
    // A second call on the directory it already made, still at 0700, succeeds.
    QVERIFY(ensurePrivateDirectory(base.path(), "orv").ok());  // again: accepted as it is
  }

  void privateDirectoryRefusesLinksAndOpenFolders() {
    QTemporaryDir base;
    QDir(base.path()).mkdir("elsewhere");
    // The link points at a real directory, yet a link in place of the private directory must be
    // refused.
    QFile::link(base.filePath("elsewhere"), base.filePath("link"));
    QVERIFY(!ensurePrivateDirectory(base.path(), "link").ok());

    QDir(base.path()).mkdir("open");
    ::chmod(QFile::encodeName(base.filePath("open")).constData(), 0777);
    QVERIFY(!ensurePrivateDirectory(base.path(), "open").ok());
  }

  void privateFileIsOwnerOnlyExclusiveAndNeverFollowsLinks() {
    SystemPlatform platform;
    QTemporaryDir dir;
    const QString path = dir.filePath("auth.txt");
    QVERIFY(await(platform.createPrivateFile(path, "user\npass")).ok());
    QCOMPARE(modeOf(path), mode_t(0600));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("user\npass"));

    // Creation is exclusive: a second call on an existing path fails.
    QVERIFY(!await(platform.createPrivateFile(path, "again")).ok());  // exists already

    const QString target = dir.filePath("target");
    const QString link = dir.filePath("link");
    // The link dangles. The refusal, together with the target still being absent, shows that the
    // call neither follows the link nor creates what it points to.
    QFile::link(target, link);
    QVERIFY(!await(platform.createPrivateFile(link, "secret")).ok());
    QVERIFY(!QFile::exists(target));
  }

  void deleteOfMissingFileIsNoError() {
    SystemPlatform platform;
    QTemporaryDir dir;
    // Deleting a file that does not exist counts as success.
    QVERIFY(platform.deleteFile(dir.filePath("missing")).ok());
    QVERIFY(await(platform.writeFile(dir.filePath("x"), "1")).ok());
    QVERIFY(platform.deleteFile(dir.filePath("x")).ok());
    QVERIFY(!QFile::exists(dir.filePath("x")));
  }

  // A program started through the shell sees its working directory and the extra variable,
  // receives its arguments whole, and its output arrives as chunks followed by the end.
  void shellProcessStreamsOutputAndEnds() {
    SystemPlatform platform;
    QTemporaryDir dir;
    ProcessCommand command;
    command.program = QStringLiteral("/bin/sh");
    // With sh -c, the word after the script becomes $0. Printing it literally shows that the
    // platform's shell quoting passed it as one argument with the $( ) unexpanded.
    command.arguments = {QStringLiteral("-c"),
                         QStringLiteral("pwd; echo \"$ORV_X\"; printf '%s\\n' \"$0\""),
                         QStringLiteral("one arg; $(not run)")};
    command.workingDirectory = dir.path();
    command.extraEnvironment = {{QStringLiteral("ORV_X"), QStringLiteral("extra value")}};
    command.throughShell = true;
    auto started = await(platform.start(command));
    QVERIFY2(started.ok(), qPrintable(started.error()));
    auto process = *started;
    QByteArray output;
    connect(process.get(), &Process::outputChunk, this,
            [&output](const QByteArray& c) { output += c; });
    QSignalSpy ended(process.get(), &Process::outputEnded);
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 10000);
    QVERIFY(process->outputHasEnded());
    // Compared with the canonical path, since the shell reports the working directory with links
    // resolved.
    QCOMPARE(QString::fromUtf8(output),
             QDir(dir.path()).canonicalPath() + "\nextra value\none arg; $(not run)\n");
  }

  // The caller subscribes a turn of the event loop after the start; a program that has said
  // everything and ended by then must still deliver its output, then the end.
  void outputBeforeTheSubscriberIsKept() {
    SystemPlatform platform;
    ProcessCommand command;
    command.program = QStringLiteral("printf");
    command.arguments = {QStringLiteral("early bird")};
    command.throughShell = true;
    auto started = await(platform.start(command));
    QVERIFY(started.ok());
    auto process = *started;
    // Nothing is connected until the output has ended, so the chunks and the end must be held and
    // then delivered to the late subscriber.
    QTRY_VERIFY_WITH_TIMEOUT(process->outputHasEnded(), 10000);
    QByteArray output;
    bool endedAfterOutput = false;
    connect(process.get(), &Process::outputChunk, this,
            [&output](const QByteArray& c) { output += c; });
    connect(process.get(), &Process::outputEnded, this,
            [&] { endedAfterOutput = output == "early bird"; });
    QTRY_VERIFY_WITH_TIMEOUT(endedAfterOutput, 10000);
  }

  void startOfMissingProgramStillEndsOutput() {
    SystemPlatform platform;
    ProcessCommand command;
    command.program = QStringLiteral("/nonexistent/openvpn");
    command.throughShell = true;
    auto started = await(platform.start(command));
    // Through a shell, a missing program is reported by the already started shell, so the start
    // succeeds and only the end of output follows.
    QVERIFY(started.ok());  // the shell itself starts; it then reports the missing program
    QSignalSpy ended((*started).get(), &Process::outputEnded);
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 10000);
  }

  void runReturnsExitCodeAndOutputs() {
    SystemPlatform platform;
    ProcessCommand command;
    command.program = QStringLiteral("/bin/sh");
    command.arguments = {QStringLiteral("-c"), QStringLiteral("echo out; echo err >&2; exit 3")};
    // run collects standard output and standard error separately, together with the exit code.
    const RunResult r = await(platform.run(command));
    QCOMPARE(r.exitCode, 3);
    QCOMPARE(r.output, QByteArray("out\n"));
    QCOMPARE(r.errorOutput, QByteArray("err\n"));

    command.program = QStringLiteral("/nonexistent/ip");
    // A program that cannot be started at all gives exit code -1.
    QCOMPARE(await(platform.run(command)).exitCode, -1);
  }
};

QTEST_GUILESS_MAIN(SystemPlatformTest)
#include "test_system_platform.moc"

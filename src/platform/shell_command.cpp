/*
 * Joins a program and its arguments into one command line for a shell, quoting each word by the
 * rules of the chosen family. For cmd.exe the word is first quoted as the C runtime splits
 * arguments, then every metacharacter gets a caret.
 */
#include "platform/shell_command.h"

namespace orv {

ShellFamily hostShellFamily() {
#ifdef Q_OS_WIN
  return ShellFamily::Cmd;
#else
  return ShellFamily::Posix;
#endif
}

QString posixQuote(const QString& arg) {
  static const QString kSafe = QStringLiteral("@%+=:,./-_");
  bool safe = !arg.isEmpty();
  for (QChar c : arg) {
    if (!(c.unicode() < 0x80 && (c.isLetterOrNumber() || kSafe.contains(c)))) {
      safe = false;
      break;
    }
  }
  if (safe) return arg;
  QString quoted = arg;
  // Inside single quotes only the quote itself is special, so each ' becomes '\'' (close, escaped
  // quote, reopen); for example, it's becomes 'it'\''s'.
  quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
  return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

namespace {

// The rules of CommandLineToArgvW / the Microsoft C runtime.
QString argvQuote(const QString& arg) {
  static const QString kNeedsQuotes = QStringLiteral(" \t\n\v\"");
  bool needs = arg.isEmpty();
  for (QChar c : arg) {
    if (kNeedsQuotes.contains(c)) {
      needs = true;
      break;
    }
  }
  if (!needs) return arg;
  QString out = QStringLiteral("\"");
  int backslashes = 0;
  for (QChar c : arg) {
    if (c == QLatin1Char('\\')) {
      ++backslashes;
      continue;
    }
    if (c == QLatin1Char('"')) {
      // Backslashes are literal unless a quote follows, so before an embedded quote they are
      // doubled and one more escapes the quote: two backslashes and a quote become five
      // backslashes and the quote.
      out += QString(backslashes * 2 + 1, QLatin1Char('\\'));
    } else {
      out += QString(backslashes, QLatin1Char('\\'));
    }
    backslashes = 0;
    out += c;
  }
  // Trailing backslashes are doubled so that they do not escape the closing quote.
  out += QString(backslashes * 2, QLatin1Char('\\'));
  out += QLatin1Char('"');
  return out;
}

}  // namespace

QString cmdQuote(const QString& arg) {
  static const QString kMeta = QStringLiteral("()%!^\"<>&|");
  const QString argv = argvQuote(arg);
  QString out;
  out.reserve(argv.size() * 2);
  for (QChar c : argv) {
    if (kMeta.contains(c)) out += QLatin1Char('^');
    out += c;
  }
  return out;
}

QString shellCommandLine(ShellFamily family, const QString& program, const QStringList& args) {
  auto quote = family == ShellFamily::Cmd ? cmdQuote : posixQuote;
  QStringList parts{quote(program)};
  for (const QString& a : args) parts << quote(a);
  return parts.join(QLatin1Char(' '));
}

}  // namespace orv

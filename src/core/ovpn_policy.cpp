#include "core/ovpn_policy.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <optional>

namespace orv {

namespace {

// The engine reads a line into a buffer of 256 bytes and an inline-block line into 255
// (with its line feed); a longer line comes in as two, and the second would be read as a
// directive of its own, or as an early end of a block. A margin keeps us clear of both.
constexpr qsizetype kLongestLine = 250;

// The engine keeps at most this many words of a line.
constexpr qsizetype kMostWords = 16;

using Words = QList<QByteArray>;

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '\0';
}

// The engine's own splitting of a line into words. A line it cannot split (an open quote, a
// backslash before an ordinary character) never becomes a directive there: the engine
// stops on it or skips it. It gives no words here either.
Words splitLine(const QByteArray& line) {
  enum State { Initial, Unquoted, Quoted, SingleQuoted };
  State state = Initial;
  bool backslash = false;
  QByteArray word;
  Words words;
  for (qsizetype i = 0; i <= line.size(); ++i) {
    const char in = i < line.size() ? line[i] : '\0';
    char out = '\0';
    bool done = false;
    if (!backslash && in == '\\' && state != SingleQuoted) {
      backslash = true;
    } else {
      if (state == Initial) {
        if (!isSpace(in)) {
          if (in == ';' || in == '#') break;  // comment to the end of the line
          if (!backslash && in == '"') {
            state = Quoted;
          } else if (!backslash && in == '\'') {
            state = SingleQuoted;
          } else {
            out = in;
            state = Unquoted;
          }
        }
      } else if (state == Unquoted) {
        if (!backslash && isSpace(in))
          done = true;
        else
          out = in;
      } else if (state == Quoted) {
        if (!backslash && in == '"')
          done = true;
        else
          out = in;
      } else if (in == '\'') {
        done = true;
      } else {
        out = in;
      }
      if (done) {
        words.append(word);
        word.clear();
        state = Initial;
      }
      if (backslash && out != '\0' && !(out == '\\' || out == '"' || isSpace(out))) return {};
      backslash = false;
    }
    if (out != '\0') word.append(out);
    if (words.size() >= kMostWords) break;
  }
  if (state != Initial) return {};
  return words;
}

QString refusal(const char* what, const QString& directive) {
  return QStringLiteral(
             "This server's configuration asks the VPN engine to %1 (%2) and was refused.")
      .arg(QLatin1String(what), directive);
}

// C's atoi, which is how the engine reads the level.
long long leadingNumber(const QByteArray& text) {
  qsizetype i = 0;
  while (i < text.size() && isSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 1000; ++i)
    value = value * 10 + (text[i] - '0');
  return negative ? -value : value;
}

std::optional<QString> checkDirective(const QByteArray& name, const Words& args, bool isInline) {
  static const QSet<QByteArray> kRunsPrograms = {"up",
                                                 "down",
                                                 "route-up",
                                                 "route-pre-down",
                                                 "ipchange",
                                                 "tls-verify",
                                                 "client-connect",
                                                 "client-disconnect",
                                                 "client-crresponse",
                                                 "learn-address",
                                                 "auth-user-pass-verify",
                                                 "tls-crypt-v2-verify",
                                                 "iproute",
                                                 "dns-updown",
                                                 "win-sys"};
  static const QSet<QByteArray> kLoadsCode = {"plugin", "engine", "providers", "pkcs11-providers"};
  static const QSet<QByteArray> kNamesFiles = {"config",
                                               "cd",
                                               "chroot",
                                               "log",
                                               "log-append",
                                               "status",
                                               "writepid",
                                               "replay-persist",
                                               "tmp-dir",
                                               "genkey",
                                               "tls-export-cert",
                                               "ifconfig-pool-persist",
                                               "client-config-dir",
                                               "capath",
                                               "auth-gen-token-secret"};
  // Options whose argument is a file to read, unless their content comes inline.
  static const QSet<QByteArray> kReadsFileArgument = {"ca",
                                                      "cert",
                                                      "key",
                                                      "extra-certs",
                                                      "tls-auth",
                                                      "tls-crypt",
                                                      "tls-crypt-v2",
                                                      "dh",
                                                      "crl-verify",
                                                      "pkcs12",
                                                      "secret",
                                                      "auth-user-pass",
                                                      "http-proxy-user-pass",
                                                      "askpass"};

  const QString shown = QString::fromUtf8(name);
  if (kRunsPrograms.contains(name)) return refusal("run a program", shown);
  if (name == "script-security" && !args.isEmpty() && leadingNumber(args[0]) >= 2)
    return refusal("allow running programs", shown + u' ' + QString::fromUtf8(args[0]));
  if (kLoadsCode.contains(name)) return refusal("load outside code", shown);
  if (kNamesFiles.contains(name)) return refusal("use a file on this computer", shown);
  if (kReadsFileArgument.contains(name) && !isInline && !args.isEmpty() &&
      !(name == "dh" && args[0] == "none"))
    return refusal("use a file on this computer", shown);
  if (name == "http-proxy" && args.size() >= 3 && args[2] != "auto" && args[2] != "auto-nct" &&
      args[2] != "stdin")
    return refusal("use a file on this computer", shown);
  if (name == "socks-proxy" && args.size() >= 3 && args[2] != "stdin")
    return refusal("use a file on this computer", shown);
  if (name == "management" || name.startsWith("management-"))
    return refusal("accept control from outside", shown);
  if (name == "daemon") return refusal("run in the background", shown);
  return std::nullopt;
}

Status checkLines(const QList<QByteArray>& lines) {
  for (qsizetype i = 0; i < lines.size(); ++i) {
    Words words = splitLine(lines[i]);
    if (words.isEmpty()) continue;
    if (words[0].size() >= 3 && words[0].startsWith("--")) words[0] = words[0].mid(2);

    bool isInline = false;
    QList<QByteArray> content;
    const QByteArray& first = words[0];
    if (words.size() == 1 && first.startsWith('<') && first.endsWith('>') && first.size() >= 2) {
      // <tag> on a line of its own: the lines up to </tag> are the argument of "tag".
      const QByteArray tag = first.mid(1, first.size() - 2);
      const QByteArray close = "</" + tag + ">";
      qsizetype end = i + 1;
      while (end < lines.size() && !lines[end].trimmed().startsWith(close)) ++end;
      if (end >= lines.size()) {
        return Status::failure(
            QStringLiteral("This server's configuration has a <%1> block without its end and "
                           "was refused.")
                .arg(QString::fromUtf8(tag)));
      }
      content = lines.mid(i + 1, end - i - 1);
      words = {tag};
      isInline = true;
      i = end;
    }

    // "setenv opt X" is X, with errors turned into warnings.
    while (words.size() >= 3 && words[0] == "setenv" && words[1] == "opt") words.remove(0, 2);

    const QByteArray name = words.takeFirst();
    if (auto refused = checkDirective(name, words, isInline)) return Status::failure(*refused);
    if (isInline && name == "connection") {
      if (Status inner = checkLines(content); !inner) return inner;
    }
  }
  return success();
}

}  // namespace

Status ovpnPolicyCheck(const QString& text) {
  QByteArray bytes = text.toUtf8();
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
  QList<QByteArray> lines = bytes.split('\n');
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (lines[i].size() > kLongestLine) {
      return Status::failure(
          QStringLiteral("This server's configuration has a line longer than the VPN engine "
                         "reads (line %1) and was refused.")
              .arg(i + 1));
    }
    // The engine handles lines as C strings: nothing after a NUL byte exists for it.
    if (const qsizetype nul = lines[i].indexOf('\0'); nul >= 0) lines[i].truncate(nul);
  }
  return checkLines(lines);
}

}  // namespace orv

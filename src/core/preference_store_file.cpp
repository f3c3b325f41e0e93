/*
 * Reads and writes the plain preferences file for the store: load turns a top-level JSON object
 * into a list of members, and save writes that list back as one object. Strings and integers that
 * fit a signed 64-bit value become typed members; any other value is carried as its JSON text and
 * written back unchanged. Save builds its output from per-member byte strings that SerialCache
 * keeps until a member's generation changes, and replaces the file through QSaveFile, so readers
 * see either the old or the new whole file.
 */
#include "core/preference_store_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "core/json.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace orv::prefs_file {
namespace {

Member memberFrom(const std::string& name, const Json& value) {
  Member m;
  m.name = QString::fromStdString(name);
  if (value.is_string()) {
    m.kind = Member::Kind::Text;
    m.text = QString::fromStdString(value.get_ref<const std::string&>());
  } else if (value.is_number_integer() && !value.is_number_unsigned()) {
    m.kind = Member::Kind::Int;
    m.number = value.get<qint64>();
  } else if (value.is_number_unsigned() && value.get<quint64>() <= quint64(INT64_MAX)) {
    m.kind = Member::Kind::Int;
    m.number = qint64(value.get<quint64>());
  } else {
    // Floats, booleans, null, arrays, objects and unsigned values too large for qint64 land here.
    m.kind = Member::Kind::Other;
    m.raw = toJsonText(value).toUtf8();
  }
  return m;
}

void appendEscaped(QByteArray& out, const QByteArray& utf8) {
  static const char kHex[] = "0123456789abcdef";
  out.reserve(out.size() + utf8.size() + 2);
  out.append('"');
  const char* begin = utf8.constData();
  const char* run = begin;
  const char* end = begin + utf8.size();
  for (const char* p = begin; p != end; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    // Bytes that need no escape, every UTF-8 byte at or above 0x80 included, stay in the current
    // run and are copied later in one append.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(run, p - run);
    run = p + 1;
    switch (c) {
      case '"': out.append("\\\"", 2); break;
      case '\\': out.append("\\\\", 2); break;
      case '\n': out.append("\\n", 2); break;
      case '\r': out.append("\\r", 2); break;
      case '\t': out.append("\\t", 2); break;
      case '\b': out.append("\\b", 2); break;
      case '\f': out.append("\\f", 2); break;
      default: {
        const char esc[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(esc, 6);
      }
    }
  }
  // Copies the run after the last escaped byte, or the whole value when nothing was escaped.
  out.append(run, end - run);
  out.append('"');
}

#ifdef Q_OS_UNIX
// The rename is durable only once the folder itself reaches the disk.
void syncFolder(const QString& folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that cannot be opened is skipped; the new file is already in place.
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}
#endif

}  // namespace

QByteArray quoted(const QString& text) {
  QByteArray out;
  appendEscaped(out, text.toUtf8());
  return out;
}

// A save cut short by a crash can leave QSaveFile's temporary file ("<name>.XXXXXX") behind.
void removeStaleTemporaries(const QString& path) {
  const QFileInfo info(path);
  QDir folder = info.absoluteDir();
  const QStringList stale =
      folder.entryList({info.fileName() + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden);
  for (const QString& name : stale) folder.remove(name);
}

Result<Loaded> load(const QString& path, const QString& stamp) {
  Loaded loaded;
  removeStaleTemporaries(path);
  QFile file(path);
  // No file yet is a success with no members, as on a first start.
  if (!file.exists()) return loaded;
  if (!file.open(QIODevice::ReadOnly)) {
    return Result<Loaded>::failure(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
  }
  const QByteArray bytes = file.readAll();
  file.close();
  auto parsed = parseJson(bytes);
  // Valid JSON that is not an object, such as an array, is set aside like text that does not
  // parse.
  if (parsed.ok() && parsed->is_object()) {
    loaded.members.reserve(int(parsed->size()));
    for (auto it = parsed->begin(); it != parsed->end(); ++it) {
      loaded.members.append(memberFrom(it.key(), it.value()));
    }
    return loaded;
  }
  const QString aside = path + QStringLiteral(".unreadable-") + stamp;
  // When the rename fails, load fails, so open fails and no save can replace the file.
  if (!QFile::rename(path, aside)) {
    return Result<Loaded>::failure(
        QStringLiteral("%1 does not parse and cannot be renamed aside").arg(path));
  }
  loaded.setAsideTo = aside;
  return loaded;
}

const QByteArray& SerialCache::serialized(const Member& member) {
  // operator[] inserts an empty entry for a new name; empty bytes mark it as never serialized,
  // since a serialized member always holds at least its quoted name and a colon.
  Entry& entry = entries_[member.name];
  if (!entry.bytes.isEmpty() && entry.generation == member.generation) return entry.bytes;
  QByteArray out = quoted(member.name);
  out.append(':');
  switch (member.kind) {
    case Member::Kind::Text: appendEscaped(out, member.text.toUtf8()); break;
    case Member::Kind::Int: out.append(QByteArray::number(member.number)); break;
    case Member::Kind::Other: out.append(member.raw); break;
  }
  entry.generation = member.generation;
  entry.bytes = std::move(out);
  return entry.bytes;
}

void SerialCache::retainOnly(const QList<Member>& members) {
  // Entries of removed members are dropped so the cache does not keep bytes for keys that are
  // gone.
  if (entries_.size() <= members.size()) {
    bool allPresent = true;
    for (auto it = entries_.cbegin(); it != entries_.cend() && allPresent; ++it) {
      allPresent = std::any_of(members.cbegin(), members.cend(),
                               [&](const Member& m) { return m.name == it.key(); });
    }
    if (allPresent) return;
  }
  QHash<QString, Entry> kept;
  for (const Member& m : members) {
    auto it = entries_.find(m.name);
    if (it != entries_.end()) kept.insert(m.name, it.value());
  }
  entries_ = std::move(kept);
}

Result<qint64> save(const QString& path, const QList<Member>& members, SerialCache& cache) {
  const QString folder = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(folder)) {
    return Result<qint64>::failure(QStringLiteral("cannot create the folder %1").arg(folder));
  }
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    return Result<qint64>::failure(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
  }
  // The owner-only permissions apply to the new file that commit puts in place.
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  qint64 total = 0;
  auto put = [&](const QByteArray& bytes) {
    if (file.write(bytes) != bytes.size()) return false;
    total += bytes.size();
    return true;
  };
  bool ok = put(QByteArrayLiteral("{"));
  for (qsizetype i = 0; ok && i < members.size(); ++i) {
    if (i > 0) ok = put(QByteArrayLiteral(","));
    // Members are written in list order, joined by commas inside one object.
    if (ok) ok = put(cache.serialized(members[i]));
  }
  if (ok) ok = put(QByteArrayLiteral("}"));
  // Pruned even after a failed write, since the kept entries still match their members.
  cache.retainOnly(members);
  if (!ok) {
    const QString why = file.errorString();
    // Cancelling makes QSaveFile discard its temporary file and leave the old file untouched.
    file.cancelWriting();
    return Result<qint64>::failure(QStringLiteral("cannot write %1: %2").arg(path, why));
  }
  if (!file.commit()) {
    return Result<qint64>::failure(QStringLiteral("cannot replace %1: %2").arg(path, file.errorString()));
  }
#ifdef Q_OS_UNIX
  syncFolder(folder);
#endif
  // The byte count written; onSaved in the store only checks whether the save succeeded.
  return total;
}

}  // namespace orv::prefs_file

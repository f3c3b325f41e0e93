#pragma once

// The plain preferences file: one JSON object, read whole and replaced whole. These functions
// run on the store's worker thread; they touch no state of the event thread.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include "core/result.h"

namespace orv::prefs_file {

// One member of the file, in file order. Our members carry the key prefix in name; members of
// anybody else are kept as they were read.
struct Member {
  enum class Kind { Text, Int, Other };
  QString name;
  Kind kind = Kind::Other;
  QString text;       // Kind::Text
  qint64 number = 0;  // Kind::Int
  QByteArray raw;     // Kind::Other: compact JSON of the value as read
  quint64 generation = 0;  // changes with every change of the value; keys the serialized cache
};

struct Loaded {
  QList<Member> members;
  // Set when the file did not parse and was renamed aside to this path.
  QString setAsideTo;
};

// Reads and parses the file. A missing file is an empty object. A file that does not parse (or
// is not an object) is renamed to "<path>.unreadable-<UTC time>" and reads as empty. A file
// that cannot be read or renamed is an error.
Result<Loaded> load(const QString& path, const QString& stamp);

// Serialized members by name and generation, so that unchanged values (a server list of tens
// of megabytes) are not escaped again on every write. Used from one thread at a time.
class SerialCache {
 public:
  const QByteArray& serialized(const Member& member);
  // Forgets members that are no longer in the file.
  void retainOnly(const QList<Member>& members);

 private:
  struct Entry {
    quint64 generation = 0;
    QByteArray bytes;  // "name":value
  };
  QHash<QString, Entry> entries_;
};

// Replaces the file atomically (temporary file, flush to disk, rename), creating its folder.
// Returns the number of bytes written.
Result<qint64> save(const QString& path, const QList<Member>& members, SerialCache& cache);

// JSON string literal (with quotes) of text, compact.
QByteArray quoted(const QString& text);

}  // namespace orv::prefs_file

/*
 * Keeps every preference in memory and persists it in the background: plain keys as members of one
 * JSON file, the two protected keys in the credential vault. Impl is shared by the public
 * coroutines and by work in flight. File saves run on a one-thread pool and report back to the
 * event thread through onSaved, while vault operations go through a queue that runVault drains one
 * at a time. Each change bumps a counter and a member generation, so a save covers every change
 * made before it started and unchanged members reuse their cached bytes. open must succeed before
 * any write, remove or clear is accepted.
 */
#include "core/preference_store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <deque>
#include <qcoro/qcorofuture.h>

#include "core/preference_store_completion.h"
#include "core/preference_store_file.h"

namespace orv {

using prefs_detail::CompletionPtr;
using prefs_detail::completed;
using prefs_detail::makeCompletion;
using prefs_detail::wait;
using Member = prefs_file::Member;

namespace {

void say(const QString& line) { qWarning().noquote() << QStringLiteral("Preference store: ") + line; }

// Gives the text a protected key's member carries when it is moved to the vault: a number becomes
// its decimal digits and any other JSON value its JSON text.
QString valueAsText(const Member& m) {
  switch (m.kind) {
    case Member::Kind::Text: return m.text;
    case Member::Kind::Int: return QString::number(m.number);
    case Member::Kind::Other: return QString::fromUtf8(m.raw);
  }
  return {};
}

// Checks in the order given, so a caller lists first the status it wants reported first; an empty
// list gives success.
Status firstFailure(std::initializer_list<Status> all) {
  for (const Status& s : all)
    if (!s.ok()) return s;
  return success();
}

// Strict Base64 (standard alphabet, required "=" fill), then strict UTF-8.
Result<std::optional<QString>> decodeAccount(const std::optional<QString>& stored, const QString& key) {
  // An absent key stays absent rather than becoming an error.
  if (!stored) return std::optional<QString>();
  const QString& text = *stored;
  const auto bad = [&](const char* what) {
    return Result<std::optional<QString>>::failure(QStringLiteral("%1 is not valid %2").arg(key, QLatin1String(what)));
  };
  // Refusing anything above 0x7F here means toLatin1 below only ever sees ASCII.
  for (QChar c : text)
    if (c.unicode() > 0x7F) return bad("Base64");
  const QByteArray ascii = text.toLatin1();
  // Unpadded text such as "YQ" has length 2 and fails here; "YQ==" passes.
  if (ascii.size() % 4 != 0) return bad("Base64");
  // "YR==" carries a non-zero padding bit; whatever it decodes to, re-encoding cannot give "YR=="
  // back, so the check below refuses it.
  auto decoded = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
  // Re-encoding must give the same text: rejects stray fill and non-zero padding bits.
  if (!decoded || decoded.decoded.toBase64() != ascii) return bad("Base64");
  // Stateless decodes the whole array in one call; ConvertInitialBom keeps a leading byte-order
  // mark as a U+FEFF character instead of dropping it.
  QStringDecoder utf8(QStringDecoder::Utf8,
                      QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  QString out = utf8(decoded.decoded);
  // Invalid or truncated UTF-8 sequences set hasError, and the decoded text is discarded.
  if (utf8.hasError()) return bad("UTF-8");
  return std::optional<QString>(std::move(out));
}

}  // namespace

bool isProtectedKey(const QString& key) {
  return key == prefkeys::kVpnPassword || key == prefkeys::kVpnDetails;
}

const QStringList& allKeys() {
  using namespace prefkeys;
  static const QStringList keys{kVpnEmail,        kVpnPassword,      kVpnUserId,   kSelectedService,
                                kVpnDetails,      kServersByCountry, kVpnConnected, kVpnConnectedTime,
                                kVpnServer,       kRecentServer,     kSmartServer, kRecentConnectedServer};
  return keys;
}

// Holds all the store's state; coroutines and queued save results keep a shared or weak pointer to
// it, so it can outlive the PreferenceStore that created it.
struct PreferenceStore::Impl : std::enable_shared_from_this<Impl> {
  Impl(QString p, CredentialVault& v) : path(std::move(p)), vault(v) {
    // One thread: loads and saves run one after another, in the order they were started.
    pool.setMaxThreadCount(1);
    // An expiry of -1 keeps the single worker thread alive between saves instead of letting it
    // exit.
    pool.setExpiryTimeout(-1);
  }
  // Blocks until a load or save already on the pool finishes; a save result queued after this
  // finds the weak pointer expired and is dropped.
  ~Impl() { pool.waitForDone(); }

  QString path;
  CredentialVault& vault;
  QThreadPool pool;
  // Shared with each save task so the worker can use it even after the Impl is gone; only saves
  // touch it, and the one-thread pool runs them one at a time.
  std::shared_ptr<prefs_file::SerialCache> cache = std::make_shared<prefs_file::SerialCache>();

  bool isOpen = false;
  bool opening = false;
  // Lets calls to open that overlap a load in progress await that load's result.
  CompletionPtr openDone;

  QList<Member> members;           // the plain file, in file order
  QHash<QString, QString> secrets;  // the protected keys present
  // Each loaded member and each change through memberFor takes the next number, so a member's
  // generation tells the serial cache whether its bytes are stale.
  quint64 nextGeneration = 1;

  // The plain file: every change counts one; a save writes everything changed so far.
  quint64 changes = 0;
  // Highest change number covered by a finished save, whether that save succeeded or failed.
  quint64 savedUpTo = 0;
  bool saving = false;
  Status lastSave = success();
  // Each waiter holds the change number it needs saved; onSaved releases those at or below the
  // finished save's number.
  std::vector<std::pair<quint64, CompletionPtr>> saveWaiters;

  // The vault: operations run one at a time, in order.
  struct VaultOp {
    enum class Kind { Write, Remove, Barrier } kind;
    QString key;
    QString value;
    CompletionPtr done;
  };
  std::deque<VaultOp> vaultOps;
  // True while runVault is draining the queue, so a new op joins the queue instead of starting a
  // second drainer.
  bool vaultBusy = false;

  int indexOf(const QString& key) const {
    const QString name = kKeyPrefix + key;
    for (qsizetype i = 0; i < members.size(); ++i)
      if (members[i].name == name) return int(i);
    // -1 when the key has no member; callers check it before indexing.
    return -1;
  }

  // Finds or appends the member and gives it a fresh generation; clearing raw and text drops the
  // old value, and the caller sets kind and value.
  Member& memberFor(const QString& key) {
    int i = indexOf(key);
    if (i < 0) {
      members.append(Member{});
      members.last().name = kKeyPrefix + key;
      i = int(members.size() - 1);
    }
    Member& m = members[i];
    m.generation = nextGeneration++;
    m.raw.clear();
    m.text.clear();
    return m;
  }

  // --- plain file ---------------------------------------------------------------------------

  CompletionPtr requestSave() {
    // Each call counts as one change; the returned completion fires when a save that includes it
    // finishes.
    ++changes;
    return waitForSaved(changes);
  }

  CompletionPtr waitForSaved(quint64 upTo) {
    // Before any write, changes and savedUpTo are both 0, so a waiter completes at once with
    // lastSave. While a save runs, even an already covered number waits for that save's result.
    if (upTo <= savedUpTo && !saving) return completed(lastSave);
    auto c = makeCompletion();
    saveWaiters.emplace_back(upTo, c);
    if (!saving) startSave();
    return c;
  }

  void startSave() {
    saving = true;
    // The save covers every change counted so far, since the snapshot taken below includes them
    // all.
    const quint64 upTo = changes;
    std::weak_ptr<Impl> weak = weak_from_this();
    // The lambda captures its own copy of the member list, so edits made on the event thread
    // afterwards go to the next save; with only a weak pointer, a pending save does not keep the
    // Impl alive.
    pool.start([snapshot = members, file = path, cache = cache, weak, upTo] {
      // Saving yields to the event thread where the system honours thread priorities.
      QThread::currentThread()->setPriority(QThread::LowPriority);
      Result<qint64> result = prefs_file::save(file, snapshot, *cache);
      // The result is applied on the event thread; a store gone by then is left alone.
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [weak, upTo, result] {
            if (auto d = weak.lock()) d->onSaved(upTo, result);
          },
          Qt::QueuedConnection);
    });
  }

  void onSaved(quint64 upTo, const Result<qint64>& result) {
    auto keepAlive = shared_from_this();
    saving = false;
    // savedUpTo advances on failure too, so waiters for these changes get the failure and are not
    // kept for a retry.
    savedUpTo = upTo;
    lastSave = result.ok() ? success() : Status::failure(result.error());
    if (!result.ok()) say(QStringLiteral("could not save the preferences: ") + result.error());
    std::vector<CompletionPtr> done;
    // Waiters are moved out before any is completed, since a resumed coroutine may write again and
    // add to saveWaiters.
    for (auto it = saveWaiters.begin(); it != saveWaiters.end();) {
      if (it->first <= upTo) {
        done.push_back(it->second);
        it = saveWaiters.erase(it);
      } else {
        ++it;
      }
    }
    // Worked case: a save started with upTo 3 while two writes raised changes to 5; waiters 4 and
    // 5 stay and this starts a save with upTo 5. Starting it before completing the waiters sets
    // saving, so writes from resumed coroutines join that save instead of starting another.
    if (changes > upTo) startSave();
    for (auto& c : done) c->complete(lastSave);
  }

  // Drops a protected key's value left in the plain file (a move that the vault refused at
  // open): a newer value or a removal supersedes it.
  CompletionPtr dropLeftover(const QString& key) {
    const int i = indexOf(key);
    // nullptr tells the caller there is no file save to await.
    if (i < 0) return nullptr;
    members.removeAt(i);
    return requestSave();
  }

  // --- vault --------------------------------------------------------------------------------

  CompletionPtr enqueueVault(VaultOp::Kind kind, QString key, QString value = {}) {
    auto c = makeCompletion();
    vaultOps.push_back(VaultOp{kind, std::move(key), std::move(value), c});
    if (!vaultBusy) {
      vaultBusy = true;
      runVault(shared_from_this());
    }
    return c;
  }

  // Takes the shared pointer by value so the Impl stays alive across each vault await, even after
  // the store itself is destroyed.
  static QCoro::Task<> runVault(std::shared_ptr<Impl> d) {
    while (!d->vaultOps.empty()) {
      // Taken off the queue before awaiting, so ops enqueued during the await line up behind it in
      // order.
      VaultOp op = std::move(d->vaultOps.front());
      d->vaultOps.pop_front();
      // A Barrier makes no vault call and completes with success once every op queued before it
      // has finished.
      Status s = success();
      if (op.kind == VaultOp::Kind::Write) {
        s = co_await d->vault.write(op.key, op.value);
        if (!s) {
          say(QStringLiteral("the credential vault did not store %1 (%2); it is kept in memory "
                             "for this run only")
                  .arg(op.key, s.error()));
        }
      } else if (op.kind == VaultOp::Kind::Remove) {
        s = co_await d->vault.remove(op.key);
        if (!s) {
          say(QStringLiteral("the credential vault did not remove %1 (%2)").arg(op.key, s.error()));
        }
      }
      op.done->complete(s);
    }
    d->vaultBusy = false;
  }

  // --- open ---------------------------------------------------------------------------------

  QFuture<Result<prefs_file::Loaded>> startLoad() {
    // The UTC time of the load names the copy of a file that does not parse.
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    // Runs on the same one-thread pool as saves, so reading never overlaps a write of the file.
    return QtConcurrent::run(&pool, [file = path, stamp] { return prefs_file::load(file, stamp); });
  }

  static QCoro::Task<Status> load(std::shared_ptr<Impl> d) {
    // Built outside the coroutine: g++ 12 mishandles temporaries inside co_await expressions.
    QFuture<Result<prefs_file::Loaded>> reading = d->startLoad();
    Result<prefs_file::Loaded> loaded = co_await reading;
    // A failed load leaves isOpen false and the members untouched, so open can be called again.
    if (!loaded) {
      say(QStringLiteral("could not open the preferences: ") + loaded.error());
      co_return Status::failure(loaded.error());
    }
    if (!loaded->setAsideTo.isEmpty()) {
      say(QStringLiteral("%1 could not be parsed; it was renamed to %2 and the store starts empty")
              .arg(d->path, loaded->setAsideTo));
    }
    d->members = std::move(loaded.value().members);
    for (Member& m : d->members) m.generation = d->nextGeneration++;
    d->secrets.clear();

    bool fileChanged = false;
    static const QString kProtected[] = {prefkeys::kVpnPassword, prefkeys::kVpnDetails};
    // A key found in the plain file is not read from the vault; the file's value is the one used
    // for this run.
    for (const QString& key : kProtected) {
      const int i = d->indexOf(key);
      if (i >= 0) {
        // Left in the plain file by an earlier version: move it into the vault.
        const QString value = valueAsText(d->members[i]);
        d->secrets.insert(key, value);
        const Status s = co_await d->vault.write(key, value);
        if (s) {
          d->members.removeAt(d->indexOf(key));
          fileChanged = true;
        } else {
          say(QStringLiteral("could not move %1 into the credential vault (%2); it is used for "
                             "this run and the move is tried again at the next start")
                  .arg(key, s.error()));
        }
        continue;
      }
      // A read error and an absent entry both leave the key out of secrets.
      auto r = co_await d->vault.read(key);
      if (!r) {
        say(QStringLiteral("could not read %1 from the credential vault (%2); it reads as absent")
                .arg(key, r.error()));
      } else if (r->has_value()) {
        d->secrets.insert(key, **r);
      }
    }
    // Set before the rewrite, so the save and any later write go through as in an open store.
    d->isOpen = true;
    // Removes the moved keys from the file; open returns success whatever this save gives, and a
    // key still on disk is moved again at the next load.
    if (fileChanged) co_await wait(d->requestSave());
    co_return success();
  }

  Status notOpen(const QString& what) const {
    say(QStringLiteral("%1 before the store is open").arg(what));
    return Status::failure(QStringLiteral("the preference store is not open"));
  }
};

PreferenceStore::PreferenceStore(QString filePath, CredentialVault& vault, QObject* parent)
    : QObject(parent), d_(std::make_shared<Impl>(std::move(filePath), vault)) {}

PreferenceStore::~PreferenceStore() = default;

QString PreferenceStore::defaultFilePath() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
         QStringLiteral("/preferences.json");
}

QString PreferenceStore::filePath() const { return d_->path; }

bool PreferenceStore::isOpen() const { return d_->isOpen; }

QCoro::Task<Status> PreferenceStore::open() {
  auto d = d_;
  if (d->isOpen) co_return success();
  // A call made during a load waits for that load's result instead of loading a second time.
  if (d->opening) co_return co_await wait(d->openDone);
  d->opening = true;
  auto done = d->openDone = makeCompletion();
  const Status s = co_await Impl::load(d);
  // Cleared before completing, so after a failure a waiter or a new call can start a fresh load.
  d->opening = false;
  done->complete(s);
  co_return s;
}

std::optional<QString> PreferenceStore::readText(const QString& key) const {
  // Protected keys come only from secrets, never from a leftover member in the file.
  if (isProtectedKey(key)) {
    auto it = d_->secrets.constFind(key);
    if (it == d_->secrets.cend()) return std::nullopt;
    return it.value();
  }
  const int i = d_->indexOf(key);
  // A key stored as an integer or another JSON value reads as absent here.
  if (i < 0 || d_->members[i].kind != Member::Kind::Text) return std::nullopt;
  return d_->members[i].text;
}

std::optional<qint64> PreferenceStore::readInt(const QString& key) const {
  if (isProtectedKey(key)) return std::nullopt;
  const int i = d_->indexOf(key);
  if (i < 0 || d_->members[i].kind != Member::Kind::Int) return std::nullopt;
  return d_->members[i].number;
}

QCoro::Task<Status> PreferenceStore::writeText(QString key, QString value) {
  auto d = d_;
  if (!d->isOpen) co_return d->notOpen(QStringLiteral("write of ") + key);
  if (isProtectedKey(key)) {
    // Memory changes before any await, so readText sees the new value even when the caller never
    // awaits.
    d->secrets.insert(key, value);
    CompletionPtr file = d->dropLeftover(key);
    CompletionPtr vault = d->enqueueVault(Impl::VaultOp::Kind::Write, key, std::move(value));
    // Awaited in turn; firstFailure reports the vault's status ahead of the file's.
    const Status v = co_await wait(vault);
    Status f = success();
    if (file) f = co_await wait(file);
    co_return firstFailure({v, f});
  }
  // memberFor keeps an existing member in its place, so the member order of the file is kept.
  Member& m = d->memberFor(key);
  m.kind = Member::Kind::Text;
  m.text = std::move(value);
  co_return co_await wait(d->requestSave());
}

QCoro::Task<Status> PreferenceStore::writeInt(QString key, qint64 value) {
  auto d = d_;
  if (!d->isOpen) co_return d->notOpen(QStringLiteral("write of ") + key);
  if (isProtectedKey(key)) {
    co_return Status::failure(QStringLiteral("%1 holds text, not an integer").arg(key));
  }
  Member& m = d->memberFor(key);
  m.kind = Member::Kind::Int;
  m.number = value;
  co_return co_await wait(d->requestSave());
}

QCoro::Task<Status> PreferenceStore::remove(QString key) {
  auto d = d_;
  if (!d->isOpen) co_return d->notOpen(QStringLiteral("removal of ") + key);
  if (isProtectedKey(key)) {
    d->secrets.remove(key);
    CompletionPtr file = d->dropLeftover(key);
    CompletionPtr vault = d->enqueueVault(Impl::VaultOp::Kind::Remove, key);
    const Status v = co_await wait(vault);
    Status f = success();
    if (file) f = co_await wait(file);
    co_return firstFailure({v, f});
  }
  const int i = d->indexOf(key);
  // An absent key changes nothing, so no save is requested; the call still waits for pending saves
  // and returns their status.
  if (i < 0) co_return co_await wait(d->waitForSaved(d->changes));
  d->members.removeAt(i);
  co_return co_await wait(d->requestSave());
}

QCoro::Task<Status> PreferenceStore::clear() {
  auto d = d_;
  if (!d->isOpen) co_return d->notOpen(QStringLiteral("clear"));
  const auto before = d->members.size();
  // Only members with our prefix go; members of anybody else stay in the file.
  d->members.removeIf([](const Member& m) { return m.name.startsWith(kKeyPrefix); });
  d->secrets.clear();
  CompletionPtr file =
      d->members.size() != before ? d->requestSave() : d->waitForSaved(d->changes);
  // Both vault keys are removed even when secrets held neither, each queued behind earlier vault
  // ops.
  CompletionPtr password = d->enqueueVault(Impl::VaultOp::Kind::Remove, prefkeys::kVpnPassword);
  CompletionPtr details = d->enqueueVault(Impl::VaultOp::Kind::Remove, prefkeys::kVpnDetails);
  // All three are awaited before reporting, so a failed file save does not skip the vault
  // removals.
  const Status f = co_await wait(file);
  const Status p = co_await wait(password);
  const Status v = co_await wait(details);
  co_return firstFailure({f, p, v});
}

QCoro::Task<Status> PreferenceStore::persisted() {
  auto d = d_;
  // Does not check isOpen: before open, changes is 0 and this completes at once with the initial
  // success.
  CompletionPtr file = d->waitForSaved(d->changes);
  // Completes only after every vault op queued before it, marking every earlier write or removal
  // as done.
  CompletionPtr vault = d->enqueueVault(Impl::VaultOp::Kind::Barrier, QString());
  const Status f = co_await wait(file);
  const Status v = co_await wait(vault);
  co_return firstFailure({f, v});
}

Result<std::optional<QString>> PreferenceStore::readAccountEmail() const {
  return decodeAccount(readText(prefkeys::kVpnEmail), prefkeys::kVpnEmail);
}

Result<std::optional<QString>> PreferenceStore::readAccountPassword() const {
  return decodeAccount(readText(prefkeys::kVpnPassword), prefkeys::kVpnPassword);
}

QCoro::Task<Status> PreferenceStore::writeSignIn(QString email, QString password, QString userId) {
  const auto base64 = [](const QString& text) {
    // UTF-8 first, then Base64: the password "ab" is stored as "YWI=", which readAccountPassword
    // turns back into "ab".
    return QString::fromLatin1(text.toUtf8().toBase64());
  };
  QString encodedEmail = base64(email.trimmed());
  QString encodedPassword = base64(password);
  // Awaited one after another; each result is kept and the next write runs whatever it was.
  const Status e = co_await writeText(prefkeys::kVpnEmail, std::move(encodedEmail));
  const Status p = co_await writeText(prefkeys::kVpnPassword, std::move(encodedPassword));
  const Status u = co_await writeText(prefkeys::kVpnUserId, std::move(userId));
  co_return firstFailure({e, p, u});
}

}  // namespace orv

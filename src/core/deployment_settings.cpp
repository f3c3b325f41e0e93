/*
 * Loads the deployment settings from a JSON file, checks every field, and stops at the first
 * problem, returning an error that names the file and, where one is at fault, the field. load
 * rejects unreadable files, invalid JSON, anything that is not an object, and unknown names. It
 * then reads each field through Reader, which shares one error slot with load: a nullopt from a
 * read either set that slot or found an optional field absent. The address getters derive fixed
 * paths from the billing base address.
 */
#include "core/deployment_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSslCertificate>
#include <QStandardPaths>
#include <nlohmann/json.hpp>

namespace orv {
namespace {

using Json = nlohmann::ordered_json;

// Every top-level name must appear here; a field read by load but missing from this list makes any
// file that holds it fail.
constexpr const char* kKnownFields[] = {"billingBaseAddress", "resellerId",         "accessKey",
                                        "signingSecret",      "flagServiceAddress", "engineDir",
                                        "caCertificates"};

bool isLoopbackHost(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  QHostAddress address;
  return address.setAddress(host) && address.isLoopback();
}

// Returns true for empty text; each UTF-16 unit is tested separately, so a character outside the
// accepted ranges makes the whole text fail.
bool allAscii(const QString& text, bool (*accept)(char16_t)) {
  for (QChar c : text) {
    if (!accept(c.unicode())) return false;
  }
  return true;
}

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isLetterOrDigit(char16_t c) {
  return isDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
// Letters, digits and punctuation: what a secret can hold without quoting or white space.
bool isPrintable(char16_t c) { return c >= 0x21 && c <= 0x7E; }

// Reads fields of one parsed object and formats problems with the file path; it holds a reference
// to root, so it must not outlive that object.
class Reader {
 public:
  Reader(QString path, const Json& root) : path_(std::move(path)), root_(root) {}

  // For example, path deployment.json and field accessKey give "deployment.json: field "accessKey"
  // " followed by the given text.
  Error problem(const char* field, const QString& what) const {
    return Error{QStringLiteral("%1: field \"%2\" %3").arg(path_, QLatin1String(field), what)};
  }

  // The member as text; nullopt with `error` set when it is absent (and required) or not text.
  std::optional<QString> text(const char* field, bool required, std::optional<Error>& error) const {
    const auto it = root_.find(field);
    // A JSON null counts as absent. For an optional field, error is left untouched, which is how
    // callers tell an absent field from a wrong one.
    if (it == root_.end() || it->is_null()) {
      if (required) error = problem(field, QStringLiteral("is missing"));
      return std::nullopt;
    }
    if (!it->is_string()) {
      error = problem(field, QStringLiteral("must be a JSON string"));
      return std::nullopt;
    }
    return QString::fromStdString(it->get<std::string>());
  }

  // A web address of scheme and host (and port), or with withPath also a path.
  std::optional<QUrl> address(const char* field, bool withPath, std::optional<Error>& error) const {
    // Address fields are always required; when the field is missing, text has already set error.
    const auto raw = text(field, true, error);
    if (!raw) return std::nullopt;
    // StrictMode makes the URL invalid on malformed input instead of repairing it, so such text
    // fails the isValid check below.
    const QUrl url(*raw, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.isRelative()) {
      error =
          problem(field, QStringLiteral("must be an absolute web address such as https://host"));
      return std::nullopt;
    }
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("https") &&
        !(scheme == QLatin1String("http") && isLoopbackHost(url.host()))) {
      error =
          problem(field, QStringLiteral("must start with https:// (http:// is accepted only for "
                                        "127.0.0.1, ::1 and localhost)"));
      return std::nullopt;
    }
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment() ||
        (!withPath && !url.path().isEmpty() && url.path() != QLatin1String("/"))) {
      error =
          problem(field, withPath ? QStringLiteral("must not hold a user, query or fragment")
                                  : QStringLiteral("must be only a scheme and a host (and port)"));
      return std::nullopt;
    }
    QUrl clean = url;
    if (!withPath) clean.setPath(QString());
    return clean;
  }

 private:
  QString path_;
  const Json& root_;
};

// Replaces any path of base; the billing base address has none, because address() clears it.
QUrl withPath(const QUrl& base, const QString& path) {
  QUrl url = base;
  url.setPath(path);
  return url;
}

}  // namespace

QUrl DeploymentSettings::apiEndpoint() const {
  return withPath(billingBaseAddress, QStringLiteral("/clients/includes/vpnapi/api2.php"));
}

QUrl DeploymentSettings::purchasePage() const {
  return withPath(billingBaseAddress, QStringLiteral("/clients/"));
}

QUrl DeploymentSettings::supportPage() const {
  return withPath(billingBaseAddress, QStringLiteral("/clients/supporttickets.php"));
}

// Looks only in the listed folders and returns the folder of the first openvpn found, for example
// /usr/sbin for /usr/sbin/openvpn. When none is found, /usr/sbin is returned anyway.
QString DeploymentSettings::defaultEngineDir() {
  // openvpn usually lives in sbin, which is not on every user's PATH.
  const QString found = QStandardPaths::findExecutable(
      QStringLiteral("openvpn"),
      {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin"), QStringLiteral("/sbin"),
       QStringLiteral("/usr/bin"), QStringLiteral("/usr/local/bin"),
       QStringLiteral("/opt/homebrew/sbin")});
  if (!found.isEmpty()) return QFileInfo(found).absolutePath();
  return QStringLiteral("/usr/sbin");
}

// The checks run in a fixed order and stop at the first failure, so a file with several problems
// reports only one.
Result<DeploymentSettings> DeploymentSettings::load(const QString& path) {
  using R = Result<DeploymentSettings>;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return R::failure(
        QStringLiteral("%1: cannot read the file (%2)").arg(path, file.errorString()));
  }
  const QByteArray bytes = file.readAll();
  // With exceptions turned off, a parse error yields a discarded value instead of throwing.
  const Json root = Json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
  if (root.is_discarded())
    return R::failure(QStringLiteral("%1: the file is not valid JSON").arg(path));
  if (!root.is_object()) {
    return R::failure(QStringLiteral("%1: the file must hold one JSON object").arg(path));
  }
  // Runs before any value check, so an unknown name is reported even when other fields are wrong
  // too.
  for (const auto& [name, value] : root.items()) {
    if (std::find(std::begin(kKnownFields), std::end(kKnownFields), name) ==
        std::end(kKnownFields)) {
      // A misspelt name would otherwise leave its setting silently at the default.
      return R::failure(QStringLiteral("%1: field \"%2\" is not a known setting")
                            .arg(path, QString::fromStdString(name)));
    }
  }

  const Reader reader(path, root);
  // One slot shared by all reads. A nullopt from a required read always leaves it set, which the
  // dereferences below rely on.
  std::optional<Error> error;
  DeploymentSettings s;

  const auto base = reader.address("billingBaseAddress", false, error);
  if (!base) return *error;
  s.billingBaseAddress = *base;

  const auto reseller = reader.text("resellerId", true, error);
  if (!reseller) return *error;
  // size() counts UTF-16 units, and each must be 0 to 9, so a 7-character text holding a digit of
  // another script fails.
  if (reseller->size() != 7 || !allAscii(*reseller, isDigit)) {
    return reader.problem("resellerId", QStringLiteral("must be 7 decimal digits"));
  }
  s.resellerId = *reseller;

  const auto key = reader.text("accessKey", true, error);
  if (!key) return *error;
  // Exactly 12 units, each from 0-9, a-z or A-Z.
  if (key->size() != 12 || !allAscii(*key, isLetterOrDigit)) {
    return reader.problem("accessKey", QStringLiteral("must be 12 ASCII letters and digits"));
  }
  s.accessKey = *key;

  const auto secret = reader.text("signingSecret", true, error);
  if (!secret) return *error;
  // The length is checked first: a 13- or 15-character secret fails before its characters are
  // looked at.
  if (secret->size() != 14 || !allAscii(*secret, isPrintable)) {
    return reader.problem("signingSecret",
                          QStringLiteral("must be 14 printable ASCII signs (no spaces)"));
  }
  s.signingSecret = *secret;

  const auto flags = reader.address("flagServiceAddress", true, error);
  if (!flags) return *error;
  s.flagServiceAddress = *flags;

  // Optional: an absent or null field returns nullopt without setting error, so checking error
  // catches only a value that is not a string.
  const auto engine = reader.text("engineDir", false, error);
  if (error) return *error;
  // A present but blank value, for example "  ", is refused rather than replaced by the default;
  // only an absent or null field gets defaultEngineDir().
  if (engine && engine->trimmed().isEmpty()) {
    return reader.problem("engineDir", QStringLiteral("must name a folder when present"));
  }
  s.engineDir = engine ? *engine : defaultEngineDir();

  const auto ca = reader.text("caCertificates", false, error);
  if (error) return *error;
  // An empty string is treated like an absent field.
  if (ca && !ca->isEmpty()) {
    // A relative path is read beside deployment.json, wherever the program was started from.
    const QString caPath = QFileInfo(path).absoluteDir().absoluteFilePath(*ca);
    // isFile also rejects a folder of that name.
    if (!QFileInfo(caPath).isFile()) {
      return reader.problem("caCertificates", QStringLiteral("names a file that does not exist"));
    }
    // FixedString reads caPath literally, so wildcard characters in the name are not expanded. The
    // file must hold at least one PEM certificate; the loaded list itself is not kept.
    if (QSslCertificate::fromPath(caPath, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString)
            .isEmpty()) {
      return reader.problem("caCertificates",
                            QStringLiteral("names a file without a PEM certificate"));
    }
    // Stores the absolute path, so later reads of the file do not depend on the working directory.
    s.caCertificates = caPath;
  }
  return s;
}

}  // namespace orv

#include "app/qml_setup.h"

#include <QNetworkAccessManager>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>
#include <memory>

#include "app/app_context.h"
#include "app/messenger.h"
#include "app/navigator.h"
#include "app/style.h"
#include "app/vpn_app.h"
#include "core/tls_trust.h"

namespace orv {

namespace {

// The views load images (server flags) over HTTPS too: they trust what the billing API trusts.
class TrustingNetworkAccessManager : public QNetworkAccessManager {
 public:
  TrustingNetworkAccessManager(QList<QSslCertificate> certificates, QObject* parent)
      : QNetworkAccessManager(parent), certificates_(std::move(certificates)) {}

 protected:
  QNetworkReply* createRequest(Operation op, const QNetworkRequest& original,
                               QIODevice* data) override {
    QNetworkRequest request(original);
    applyTrust(request, certificates_);
    return QNetworkAccessManager::createRequest(op, request, data);
  }

 private:
  const QList<QSslCertificate> certificates_;
};

// Called from the engine's loader threads; holds only a constant list.
class TrustingNetworkFactory : public QQmlNetworkAccessManagerFactory {
 public:
  explicit TrustingNetworkFactory(QList<QSslCertificate> certificates)
      : certificates_(std::move(certificates)) {}
  QNetworkAccessManager* create(QObject* parent) override {
    return new TrustingNetworkAccessManager(certificates_, parent);
  }

 private:
  const QList<QSslCertificate> certificates_;
};

// The engine does not own its factory: this child of the engine does, and goes only after the
// engine's own teardown.
class FactoryHolder : public QObject {
 public:
  FactoryHolder(std::unique_ptr<QQmlNetworkAccessManagerFactory> factory, QObject* parent)
      : QObject(parent), factory_(std::move(factory)) {}

 private:
  std::unique_ptr<QQmlNetworkAccessManagerFactory> factory_;
};

}  // namespace

void exposeToQml(QQmlEngine& engine, AppContext& app, VPNApp& vpnApp, Style& style) {
  QQmlContext* root = engine.rootContext();
  root->setContextProperty(QStringLiteral("navigator"), &app.navigator);
  root->setContextProperty(QStringLiteral("messenger"), &app.messenger);
  root->setContextProperty(QStringLiteral("vpnApp"), &vpnApp);
  root->setContextProperty(QStringLiteral("buttonStyles"), &style);
  if (QList<QSslCertificate> trusted = trustedCertificates(app.deployment); !trusted.isEmpty()) {
    auto factory = std::make_unique<TrustingNetworkFactory>(std::move(trusted));
    engine.setNetworkAccessManagerFactory(factory.get());
    new FactoryHolder(std::move(factory), &engine);
  }
}

}  // namespace orv

#pragma once

// A connection screen over the fake platform: the stored VPN details, a server record with a
// configuration the engine may run, and quick access to the processes the screen started.

#include <memory>

#include "core/json.h"
#include "core/preference_store.h"
#include "screens/connect_page.h"
#include "support/test_app.h"

namespace orv::test {

inline const char kVpnUser[] = "demo-vpn-user";
inline const char kVpnPassword[] = "Demo-Vpn-Pass-1";
inline const char kDemoOvpn[] =
    "client\ndev tun\nproto udp\nremote 127.0.0.1 1194\nnobind\nremote-cert-tls server\n";

inline Json serverRecord(const char* name, const char* ip, const char* ovpn = kDemoOvpn) {
  Json s = Json::object();
  s["Name"] = name;
  s["IP"] = ip;
  s["Flag"] = "https://flags.example/de.png";
  s["ovpn"] = ovpn;
  return s;
}

inline Json vpnDetails(qint64 id = 5501) {
  Json d = Json::object();
  d["id"] = id;
  d["username"] = kVpnUser;
  d["password"] = kVpnPassword;
  return d;
}

struct ConnectFixture {
  TestApp app;

  ConnectFixture() { app.prefs.writeText(prefkeys::kVpnDetails, toJsonText(vpnDetails())); }

  // Pushes a connection screen and lets its first frame be drawn.
  std::shared_ptr<ConnectPageState> open(Json server, bool connectOnOpen = false) {
    auto page = ScreenState::create<ConnectPageState>(app.ctx, std::move(server), connectOnOpen);
    app.navigator.push(page);
    settle();
    page->firstFrameShown();
    settle();
    return page;
  }

  // A screen for the Berlin server, connecting.
  std::shared_ptr<ConnectPageState> connecting(Json server = serverRecord("Berlin",
                                                                          "203.0.113.11")) {
    auto page = open(std::move(server));
    page->tapControl();
    settle();
    return page;
  }

  // The engines started so far (the task killer's starts are processes too).
  QList<std::shared_ptr<FakeProcess>> engines() const {
    QList<std::shared_ptr<FakeProcess>> out;
    for (const auto& p : app.platform.processes)
      if (p->command.program.endsWith(QLatin1String("/openvpn"))) out << p;
    return out;
  }
  std::shared_ptr<FakeProcess> engine() const {
    const auto all = engines();
    return all.isEmpty() ? nullptr : all.last();
  }
  int killerStarts() const {
    return app.platform.callsStartingWith(QStringLiteral("start pkill")).size();
  }
  QString authPath() const { return app.platform.temp + QStringLiteral("/auth.txt"); }
  bool authFileExists() const { return app.platform.files.contains(authPath()); }
  bool keysRecordTunnel() const {
    return app.prefs.readText(prefkeys::kVpnConnected).has_value() ||
           app.prefs.readInt(prefkeys::kVpnConnectedTime).has_value() ||
           app.prefs.readText(prefkeys::kVpnServer).has_value();
  }
  // Every message shown so far or waiting for its turn.
  QStringList messages() const { return app.messenger.shown() + app.messenger.queued(); }
  void feed(const QByteArray& bytes) {
    engine()->feed(bytes);
    settle();
  }
  // Lets every pending wait of the screens run to its end, so no coroutine is left suspended.
  void drain() {
    app.clock().advance(ConnectPageState::kConnectLimitMs + 1000);
    settle();
  }
};

}  // namespace orv::test

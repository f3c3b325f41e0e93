#include <QTest>

#include "core/ovpn_policy.h"

using orv::ovpnPolicyCheck;

namespace {

// What a provider's client configuration usually looks like.
const QString kTypical = QStringLiteral(
    "\xEF\xBB\xBF# Orvalis test server\r\n"
    "client\r\n"
    "dev tun\r\n"
    "proto udp\r\n"
    "remote vpn1.example.net 1194\r\n"
    "remote 203.0.113.7 443 tcp\r\n"
    "resolv-retry infinite\r\n"
    "nobind\r\n"
    "persist-key\r\n"
    "persist-tun\r\n"
    "remote-cert-tls server\r\n"
    "verify-x509-name \"CN=vpn1.example.net\" subject\r\n"
    "cipher AES-256-GCM\r\n"
    "data-ciphers AES-256-GCM:AES-128-GCM:CHACHA20-POLY1305\r\n"
    "auth SHA256\r\n"
    "auth-user-pass\r\n"
    "auth-nocache\r\n"
    "key-direction 1\r\n"
    "script-security 1\r\n"
    "setenv CLIENT_NAME orvalis\r\n"
    "dh none\r\n"
    "verb 3\r\n"
    "; inline material below\r\n"
    "<ca>\r\n-----BEGIN CERTIFICATE-----\r\nMIIB up /bin/sh\r\n-----END "
    "CERTIFICATE-----\r\n</ca>\r\n"
    "<cert>\r\n-----BEGIN CERTIFICATE-----\r\nAAAA\r\n-----END CERTIFICATE-----\r\n</cert>\r\n"
    "<key>\r\n-----BEGIN PRIVATE KEY-----\r\nBBBB\r\n-----END PRIVATE KEY-----\r\n</key>\r\n"
    "<tls-auth>\r\n-----BEGIN OpenVPN Static key V1-----\r\nlog /tmp/x\r\n"
    "-----END OpenVPN Static key V1-----\r\n</tls-auth>\r\n");

QString refusal(const QString& what, const QString& directive) {
  return QStringLiteral(
             "This server's configuration asks the VPN engine to %1 (%2) and was refused.")
      .arg(what, directive);
}

}  // namespace

class TestOvpnPolicy : public QObject {
  Q_OBJECT

 private slots:
  void accepted_data() {
    QTest::addColumn<QString>("config");
    QTest::newRow("typical client") << kTypical;
    QTest::newRow("empty") << "";
    QTest::newRow("comments only") << "# up /bin/sh\n; plugin evil.so\n   # down x\n";
    QTest::newRow("comment after words") << "remote host 1194 # up /bin/sh\n";
    QTest::newRow("refused word as an argument") << "remote up 1194\nverify-x509-name log name\n";
    QTest::newRow("script-security 0 and 1") << "script-security 0\nscript-security 1\n";
    // A closing quote ends the word: the engine reads "u" and "p", not "up".
    QTest::newRow("quote ends a word") << "\"u\"p x\n";
    QTest::newRow("hash inside a word") << "remote host#up 1194\n";
    QTest::newRow("other letter case is another option") << "UP /bin/sh\nPlugin x\n";
    QTest::newRow("up-restart and down-pre alone") << "up-restart\ndown-pre\nup-delay\n";
    QTest::newRow("http-proxy without auth file") << "http-proxy proxy.example 8080\n"
                                                     "http-proxy proxy.example 8080 auto ntlm\n"
                                                     "http-proxy p 80 auto-nct\n";
    QTest::newRow("socks-proxy without auth file") << "socks-proxy 127.0.0.1 1080\n";
    QTest::newRow("askpass without file") << "askpass\n";
    QTest::newRow("inline connection block")
        << "<connection>\nremote a.example 1194 udp\n</connection>\n"
           "<connection>\n  remote b.example 443 tcp\n  </connection>\n";
    QTest::newRow("inline proxy credentials")
        << "<http-proxy-user-pass>\nu\np\n</http-proxy-user-pass>\n";
    QTest::newRow("unknown inline block") << "<foo>\nup /bin/sh\n</foo>\n";
    QTest::newRow("words after a block tag are not a block")
        << "<ca> x\nremote host\n";  // the engine rejects "<ca>" as an option; no block
    QTest::newRow("bad backslash: the engine rejects the line") << "u\\p /bin/sh\n";
    QTest::newRow("open quote: the engine rejects the line") << "\"up /bin/sh\n";
    QTest::newRow("after NUL nothing counts") << QString::fromUtf8("remote host\0up /bin/sh\n", 23);
    QTest::newRow("line of 250 bytes") << "# " + QString(248, u'x') + "\n";
  }

  void accepted() {
    QFETCH(QString, config);
    const auto result = ovpnPolicyCheck(config);
    QVERIFY2(result.ok(), qPrintable(result.error()));
  }

  void refused_data() {
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("message");
    const QString program = QStringLiteral("run a program");
    const QString code = QStringLiteral("load outside code");
    const QString file = QStringLiteral("use a file on this computer");

    QTest::newRow("up") << "client\nup /bin/sh\n" << refusal(program, "up");
    for (const char* name :
         {"down", "route-up", "route-pre-down", "ipchange", "tls-verify", "client-connect",
          "client-disconnect", "client-crresponse", "learn-address", "auth-user-pass-verify",
          "tls-crypt-v2-verify", "iproute", "dns-updown", "win-sys"}) {
      QTest::addRow("%s", name) << QStringLiteral("%1 C:\\\\evil.bat\n").arg(name)
                                << refusal(program, name);
    }
    QTest::newRow("script-security 2") << "script-security 2\n"
                                       << refusal("allow running programs", "script-security 2");
    QTest::newRow("script-security 3 system")
        << "script-security 3 system\n"
        << refusal("allow running programs", "script-security 3");
    QTest::newRow("script-security read like atoi")
        << "script-security 02x\n"
        << refusal("allow running programs", "script-security 02x");
    for (const char* name : {"plugin", "engine", "providers", "pkcs11-providers"})
      QTest::addRow("%s", name) << QStringLiteral("%1 evil\n").arg(name) << refusal(code, name);
    for (const char* name :
         {"config", "cd", "chroot", "log", "log-append", "status", "writepid", "replay-persist",
          "tmp-dir", "genkey", "tls-export-cert", "ifconfig-pool-persist", "client-config-dir",
          "capath", "auth-gen-token-secret"})
      QTest::addRow("%s", name) << QStringLiteral("%1 x\n").arg(name) << refusal(file, name);
    for (const char* name :
         {"ca", "cert", "key", "extra-certs", "tls-auth", "tls-crypt", "tls-crypt-v2", "dh",
          "crl-verify", "pkcs12", "secret", "auth-user-pass", "http-proxy-user-pass", "askpass"})
      QTest::addRow("%s with a file", name)
          << QStringLiteral("%1 C:\\\\Windows\\\\win.ini\n").arg(name) << refusal(file, name);
    QTest::newRow("http-proxy with auth file") << "http-proxy proxy 8080 creds.txt\n"
                                               << refusal(file, "http-proxy");
    QTest::newRow("socks-proxy with auth file") << "socks-proxy proxy 1080 creds.txt\n"
                                                << refusal(file, "socks-proxy");
    QTest::newRow("management") << "management 127.0.0.1 7505\n"
                                << refusal("accept control from outside", "management");
    QTest::newRow("management-external-key")
        << "management-external-key\n"
        << refusal("accept control from outside", "management-external-key");
    QTest::newRow("daemon") << "daemon\n" << refusal("run in the background", "daemon");

    // Spellings the engine reads as the same directive.
    QTest::newRow("leading dashes") << "--up x\n" << refusal(program, "up");
    QTest::newRow("indented") << " \t up x\n" << refusal(program, "up");
    QTest::newRow("CRLF") << "client\r\nup x\r\n" << refusal(program, "up");
    QTest::newRow("quoted name") << "\"up\" x\n" << refusal(program, "up");
    QTest::newRow("single-quoted name") << "'plugin' x\n" << refusal(code, "plugin");
    QTest::newRow("escaped space in argument") << "up C:\\\\Program\\ Files\\\\x.bat\n"
                                               << refusal(program, "up");
    QTest::newRow("setenv opt") << "setenv opt up x\n" << refusal(program, "up");
    QTest::newRow("setenv opt twice") << "setenv opt setenv opt up x\n" << refusal(program, "up");
    QTest::newRow("after a byte-order mark") << "\xEF\xBB\xBFup x\n" << refusal(program, "up");
    QTest::newRow("last line without newline") << "client\nup x" << refusal(program, "up");
    QTest::newRow("after a block") << "<ca>\nAAAA\n</ca>\nup x\n" << refusal(program, "up");
    QTest::newRow("block names the directive") << "<up>\n/bin/sh\n</up>\n"
                                               << refusal(program, "up");
    QTest::newRow("dashed block tag") << "--<config>\nx\n</config>\n" << refusal(file, "config");
    QTest::newRow("inside a connection block")
        << "<connection>\nremote a 1\nhttp-proxy p 80 creds.txt\n</connection>\n"
        << refusal(file, "http-proxy");
    QTest::newRow("block inside a connection block")
        << "<connection>\n<up>\nx\n</up>\n</connection>\n"
        << refusal(program, "up");
    // The engine ends a block at the first line that starts with the end tag, whatever
    // follows it on that line.
    QTest::newRow("end tag with trailing text") << "<ca>\nAAAA\n</ca> trailing\nup x\n</ca>\n"
                                                << refusal(program, "up");

    QTest::newRow("block without end")
        << "<ca>\nAAAA\nup x\n"
        << "This server's configuration has a <ca> block without its end and was refused.";
    QTest::newRow("line of 251 bytes")
        << "client\n# " + QString(249, u'x') + "\n"
        << "This server's configuration has a line longer than the VPN engine reads (line 2) and "
           "was refused.";
    QTest::newRow("long line counted in UTF-8")
        << "# " + QString(125, QChar(0x00E9)) + "\n"
        << "This server's configuration has a line longer than the VPN engine reads (line 1) and "
           "was refused.";
  }

  void refused() {
    QFETCH(QString, config);
    QFETCH(QString, message);
    const auto result = ovpnPolicyCheck(config);
    QVERIFY(!result.ok());
    QCOMPARE(result.error(), message);
  }
};

QTEST_GUILESS_MAIN(TestOvpnPolicy)
#include "test_ovpn_policy.moc"

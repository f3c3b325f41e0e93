#pragma once

// The OpenVPN configuration of a server comes from the billing server and is handed to an
// engine that the user's machine runs with high privileges. Before anything is written or
// started, it is read the way the engine reads it, and refused when it asks for more than a
// tunnel: running programs, loading code, or touching files and ports on this computer.

#include <QString>

#include "core/result.h"

namespace orv {

// success() when the configuration holds nothing refused; otherwise an error whose message
// names the directive and can be shown to the user as it is.
//
// Refused:
// - running programs: up, down, route-up, route-pre-down, ipchange, tls-verify,
//   client-connect, client-disconnect, client-crresponse, learn-address,
//   auth-user-pass-verify, tls-crypt-v2-verify, iproute, dns-updown, win-sys (the folder
//   whose netsh and route the engine runs), and script-security 2 or 3;
// - loading code: plugin, engine, providers, pkcs11-providers;
// - files and folders named by the server: config, cd, chroot, log, log-append, status,
//   writepid, replay-persist, tmp-dir, genkey, tls-export-cert, ifconfig-pool-persist,
//   client-config-dir, capath, auth-gen-token-secret, and the key and credential options
//   (ca, cert, key, extra-certs, tls-auth, tls-crypt, tls-crypt-v2, dh other than "none",
//   crl-verify, pkcs12, secret, auth-user-pass, http-proxy-user-pass, askpass) when they are
//   given a file name; their inline <tag> blocks are fine, and so are auth-user-pass and
//   askpass without an argument. http-proxy and socks-proxy are refused with an
//   authentication file, but not with "auto", "auto-nct" or "stdin";
// - control of the engine from outside: management and every management-* option, daemon.
//
// Read as the engine reads: one directive per line, an optional leading "--", "#" and ";"
// comments, "..." and '...' quoting and backslash escapes, "setenv opt" prefixes, a UTF-8
// byte-order mark. An inline <tag>...</tag> block is the directive "tag"; the contents of a
// <connection> block are checked as directives too. Lines over 250 bytes are refused, since
// the engine reads long lines in pieces that this reading would not see, and so is a block
// without its closing tag.
Status ovpnPolicyCheck(const QString& text);

}  // namespace orv

#pragma once

class QQmlEngine;

namespace orv {

struct AppContext;
class VPNApp;
class Style;

// Makes the application objects reachable from the views of one engine.
void exposeToQml(QQmlEngine& engine, AppContext& app, VPNApp& vpnApp, Style& style);

}  // namespace orv

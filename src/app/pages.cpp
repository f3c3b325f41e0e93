/*
 * Keeps one connection-page factory for the whole process in a function-local static, and builds
 * connection pages through it, falling back to PlaceholderConnectPage while the stored function is
 * empty.
 */
#include "app/pages.h"

namespace orv {
namespace {

ConnectPageFactory& installedFactory() {
  static ConnectPageFactory factory;
  return factory;
}

}  // namespace

void setConnectPageFactory(ConnectPageFactory factory) { installedFactory() = std::move(factory); }

std::shared_ptr<ScreenState> makeConnectPage(AppContext& app, Json server, bool connectOnOpen) {
  if (const auto& factory = installedFactory())
    return factory(app, std::move(server), connectOnOpen);
  return ScreenState::create<PlaceholderConnectPage>(app, std::move(server), connectOnOpen);
}

}  // namespace orv

#pragma once

namespace orv {

class Platform;
class Navigator;
class Messenger;
class PreferenceStore;
struct DeploymentSettings;
class ApiService;

// What every screen reaches: the operating-system seam, the navigation stack, the short
// messages, the preference store, the deployment settings and the billing API. One per
// program run, or per test.
struct AppContext {
  Platform& platform;
  Navigator& navigator;
  Messenger& messenger;
  PreferenceStore& prefs;
  const DeploymentSettings& deployment;
  ApiService& api;
};

}  // namespace orv

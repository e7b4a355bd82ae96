// The module's C entry points: an isolate on a virtual clock, a binding on the
// embedder's window, the embedder as the platform messenger's host, the app's
// entry routine and the app's asset folder.
#include "dockui/embedder.h"

#include <memory>
#include <string>
#include <vector>

#include "dockui/app_assets/app_assets.h"
#include "dockui/embedder_host/embedder_host.h"
#include "dockui/shell/deployment/deployment.h"
#include "dockui/shell/host/root/start.h"
#include "platform/toolkit/runtime/clock.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/widgets/binding.h"

namespace {

using dockui::embedder_host::EmbedderHost;

struct App {
  std::shared_ptr<toolkit::VirtualClock> clock = std::make_shared<toolkit::VirtualClock>();
  std::unique_ptr<toolkit::Isolate> isolate;
  std::unique_ptr<toolkit::Binding> binding;
  std::unique_ptr<toolkit::Binding::InstanceScope> scope;
  std::unique_ptr<EmbedderHost> host;
  toolkit::Future<void> started;
};

std::unique_ptr<App>& TheApp() {
  static auto* app = new std::unique_ptr<App>();
  return *app;
}

}  // namespace

extern "C" {

int dockui_start(void* host, dockui_host_message_fn on_message, double width, double height) {
  if (TheApp() != nullptr) return -1;
  auto app = std::make_unique<App>();
  app->isolate = std::make_unique<toolkit::Isolate>(app->clock, "default-isolate");
  app->binding = std::make_unique<toolkit::Binding>(toolkit::Window({width, height}, 1.0));
  app->scope = std::make_unique<toolkit::Binding::InstanceScope>(*app->binding);
  app->host = std::make_unique<EmbedderHost>(host, on_message);
  toolkit::PlatformMessenger::ForCurrentIsolate().attachHost(app->host.get());
  app->started = dockui::shell::rilkFeatures();
  // The assets gathered beside the module, set once start-up's logging is up
  // and before the first frame draws any of them.
  dockui::UseAppAssetFolder(dockui::AppAssetFolder());
  TheApp() = std::move(app);
  return 0;
}

void dockui_reply(int64_t reply_id, const uint8_t* data, size_t size) {
  if (TheApp() != nullptr) TheApp()->host->reply(reply_id, data, size);
}

int dockui_send(const char* channel, const uint8_t* data, size_t size, dockui_reply_fn on_reply, void* context) {
  if (TheApp() == nullptr) return -1;
  return dockui::embedder_host::SendToApp(channel, data, size, on_reply, context);
}

void dockui_advance(int64_t millis) {
  if (TheApp() == nullptr) return;
  TheApp()->binding->pump(toolkit::Milliseconds(millis));
}

int dockui_tap(double x, double y) {
  if (TheApp() == nullptr) return -1;
  // The window's pixel ratio is 1: physical and logical pixels are one.
  TheApp()->binding->tap(toolkit::Offset(x, y));
  return 0;
}

int dockui_render_png(const char* path) {
  if (TheApp() == nullptr) return -1;
  try {
    TheApp()->binding->renderImage().writePng(path);
    return 0;
  } catch (const std::exception& e) {
    toolkit::Logger::Get("embedder").severe(std::string("The frame was not written: ") + e.what());
    return -1;
  }
}

void dockui_stop(void) {
  std::unique_ptr<App> app = std::move(TheApp());
  if (app == nullptr) return;
  toolkit::PlatformMessenger::ForCurrentIsolate().attachHost(nullptr);
  // The app's agents live to the end of the process, as on the device: the
  // isolate is left in place rather than torn down under them. It stays
  // reachable (a stopped app is kept, never destroyed), so that it is not
  // mistaken for a leak.
  static auto* stopped = new std::vector<std::unique_ptr<App>>();
  stopped->push_back(std::move(app));
}

const char* dockui_agents(void) {
  static auto* text = new std::string();
  try {
    *text = dockui::shell::DescribeAgents();
    return text->c_str();
  } catch (const std::exception& e) {
    toolkit::Logger::Get("embedder").severe(std::string("The agents were not listed: ") + e.what());
    return nullptr;
  }
}

}  // extern "C"

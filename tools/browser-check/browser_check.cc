// browser_check <out_dir> <asset_dir>: the blocked-site page as the browser
// window shows it while family settings turn websites off, at 1280 × 800 in
// the light and the dark theme, written to <out_dir>/browser_blocked_light.png
// and <out_dir>/browser_blocked_dark.png for a person to look at. Pictures are
// read from <asset_dir> (the app's gathered assets).
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "dockui/browser/pages/browser_blocked_view.h"
#include "dockui/presenter/theme.h"
#include "platform/toolkit/isolate.h"
#include "platform/toolkit/localization/asset_bundle.h"
#include "platform/toolkit/widgets/binding.h"

namespace {

namespace presenter = dockui::presenter;

// Renders the page in `mode` to `path`; false (with a message) on failure.
bool Render(const ferrane::Ref<presenter::TLThemeMode>& mode, const std::string& path) {
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  toolkit::Binding binding(toolkit::Window({1280, 800}, 1.0));
  toolkit::Binding::InstanceScope instance(binding);
  // No controller: the buttons are drawn as they are, and nothing listens.
  binding.attachRoot(toolkit::Make<presenter::InheritedTheme>(
      presenter::TLTheme(mode), toolkit::Make<dockui::browser::pages::BrowserBlockedWidget>(nullptr)));
  binding.pump();
  // Let the picture load and the buttons' enable fades finish.
  for (int frame = 0; frame < 60; ++frame) {
    isolate.runUntilIdle();
    binding.pump(toolkit::Milliseconds(16));
  }
  try {
    binding.renderImage(toolkit::Color(0xFFFFFFFF)).writePng(path);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "browser_check: %s\n", e.what());
    return false;
  }
  std::printf("wrote %s\n", path.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: browser_check <out_dir> <asset_dir>\n");
    return 2;
  }
  toolkit::RootAssetBundle::SetAssetFolder(argv[2]);
  const std::string out = argv[1];
  const bool light = Render(presenter::lightThemeMode(), out + "/browser_blocked_light.png");
  const bool dark = Render(presenter::darkThemeMode(), out + "/browser_blocked_dark.png");
  return light && dark ? 0 : 1;
}

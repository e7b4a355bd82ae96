// browser_check <out_dir> <asset_dir>: the browser window's own pages at
// 1280 × 800 in the light and the dark theme, for a person to look at: the
// blocked-site page as it shows while family settings turn websites off
// (<out_dir>/browser_blocked_{light,dark}.png), the report menu
// (report_menu_{light,dark}.png) and the confirmation of a report of a page
// that promotes terrorism (report_confirm_{light,dark}.png). Pictures are
// read from <asset_dir> (the app's gathered assets).
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include <functional>

#include "dockui/browser/pages/browser_blocked_view.h"
#include "dockui/browser/pages/report_views.h"
#include "dockui/presenter/theme.h"
#include "platform/toolkit/isolate.h"
#include "platform/toolkit/localization/asset_bundle.h"
#include "platform/toolkit/widgets/binding.h"

namespace {

namespace presenter = dockui::presenter;

// Renders the page that `page` makes in `mode` to `path`; false (with a
// message) on failure.
bool Render(const std::function<toolkit::ComponentRef()>& page, const ferrane::Ref<presenter::TLThemeMode>& mode,
            const std::string& path) {
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  toolkit::Binding binding(toolkit::Window({1280, 800}, 1.0));
  toolkit::Binding::InstanceScope instance(binding);
  // No controller: the buttons are drawn as they are, and nothing listens.
  binding.attachRoot(toolkit::Make<presenter::InheritedTheme>(presenter::TLTheme(mode), page()));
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
  namespace bp = dockui::browser::pages;
  struct Page {
    std::string name;
    std::function<toolkit::ComponentRef()> make;
  };
  const Page pages[] = {
      {"browser_blocked", [] { return toolkit::Make<bp::BrowserBlockedWidget>(nullptr); }},
      {"report_menu", [] { return toolkit::Make<bp::ReportMenuWidget>(nullptr); }},
      {"report_confirm",
       [] {
         return toolkit::Make<bp::ReportConfirmWidget>(nullptr,
                                                          ::logs::proto::orrindale::smart_display_web::PROMOTES_TERRORISM);
       }},
  };
  bool ok = true;
  for (const auto& page : pages) {
    ok = Render(page.make, presenter::lightThemeMode(), out + "/" + page.name + "_light.png") && ok;
    ok = Render(page.make, presenter::darkThemeMode(), out + "/" + page.name + "_dark.png") && ok;
  }
  return ok ? 0 : 1;
}

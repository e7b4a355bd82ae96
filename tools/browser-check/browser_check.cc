// browser_check <out_dir> <asset_dir>: the browser window's own pages at
// 1280 × 800 in the light and the dark theme, for a person to look at: the
// blocked-site page as it shows while family settings turn websites off
// (<out_dir>/browser_blocked_{light,dark}.png), the report menu
// (report_menu_{light,dark}.png) and the confirmation of a report of a page
// that promotes terrorism (report_confirm_{light,dark}.png), and the browser
// screen around a loaded page: its header (browser_window_page_*), zoomed to
// 125 % with the zoom menu open (browser_window_zoom_*) and reading aloud with
// the player overlay up (browser_window_read_aloud_*). The page itself is the
// page engine's to paint, so its area stays empty here. Pictures are read
// from <asset_dir> (the app's gathered assets).
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include <functional>

#include "dockui/browser/pages/browser_blocked_view.h"
#include "dockui/browser/pages/report_views.h"
#include "dockui/browser/view/browser_view.h"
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

namespace bw = ::orrindale::ferrane::tidelantern::system::browser_window;

// A loaded https page with every header button ready, changed by `change`.
toolkit::ComponentRef BrowserScreen(const std::function<void(bw::BrowserModel&)>& change) {
  ferrane::Ref<bw::BrowserModel> model;
  bw::BrowserModel& m = *model.mutate();
  m.set_url("https://www.example.com/harbour/lights");
  m.set_title("Harbour lights");
  m.set_showheader(true);
  m.set_cangoback(true);
  m.set_zoomlevel(1.0f);
  m.set_zoomiconstate(bw::ICON_READY);
  m.set_loadingstate(::orrindale::ferrane::services::web_view::FINISHED);
  m.mutable_readaloud()->set_readaloudiconstate(bw::ICON_READY);
  m.mutable_readaloud()->set_playbackstatus(bw::ReadAloudSubmodel::IDLE);
  change(m);
  model.freeze();
  return dockui::browser::buildBrowserScreen(model, nullptr);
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
      {"browser_window_page", [] { return BrowserScreen([](bw::BrowserModel&) {}); }},
      {"browser_window_zoom",
       [] {
         return BrowserScreen([](bw::BrowserModel& m) {
           m.set_zoomlevel(1.25f);
           m.set_showzoommenu(true);
         });
       }},
      {"browser_window_read_aloud",
       [] {
         return BrowserScreen([](bw::BrowserModel& m) {
           bw::ReadAloudSubmodel* readAloud = m.mutable_readaloud();
           readAloud->set_playbackstatus(bw::ReadAloudSubmodel::PLAYING);
           readAloud->set_playeroverlaystatus(bw::ReadAloudSubmodel::EXPANDED);
           readAloud->set_ispreloaded(true);
           readAloud->set_disableminimization(true);
           readAloud->set_positionms(75000);
           readAloud->set_durationms(200000);
           readAloud->set_playbackrate(1.0f);
         });
       }},
  };
  bool ok = true;
  for (const auto& page : pages) {
    ok = Render(page.make, presenter::lightThemeMode(), out + "/" + page.name + "_light.png") && ok;
    ok = Render(page.make, presenter::darkThemeMode(), out + "/" + page.name + "_dark.png") && ok;
  }
  return ok ? 0 : 1;
}

// toolkit_web_check OUT.png
//
// Shows a 1280 × 800 frame: a title text above a web view that loads a page
// from a loopback server through the headless engine, and writes the frame
// to OUT.png. Prints what happened; exits non-zero on a failure. Prints one
// skip line and exits 0 when the engine is not installed.
#include <cstdio>
#include <optional>
#include <string>

#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/testing/loopback_server.h"
#include "platform/toolkit/webview/web_engine.h"
#include "platform/toolkit/webview/web_view.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"

namespace {

using namespace toolkit;
using namespace toolkit::webview;

// The paragraph starts as "static text" and the script replaces it, so reading it back shows
// whether the script ran. In the script, \\' reaches the page as \', which keeps the apostrophe
// from ending the JavaScript string.
constexpr const char* kPage =
    "<!doctype html><title>Loopback page</title>"
    "<body style='margin:0;font-family:sans-serif;background:#e8f0fe'>"
    "<div style='background:#1a73e8;color:white;padding:24px;font-size:32px'>Served over loopback</div>"
    "<p style='padding:24px;font-size:20px' id='p'>static text</p>"
    "<script>document.getElementById('p').textContent = 'This paragraph was written by the page\\'s script.'</script>"
    "</body>";

// Works in stages that each need the one before: serve the page, attach the view, wait for its
// controller, load the URL, query the page, then draw. A stage that fails or runs out of time
// prints its reason and returns 1.
int Run(const std::string& out) {
  Isolate isolate(std::make_shared<VirtualClock>());
  toolkit::testing::LoopbackServer server;
  // The route is in place before the URL is loaded, so the first request already finds the page.
  server.route("GET", "/", toolkit::testing::Answer{.headers = {{"Content-Type", "text/html; charset=utf-8"}},
                                                    .chunks = {kPage}});
  const std::string url = "http://localhost:" + std::to_string(server.port()) + "/";

  Binding binding(Window({1280, 800}, 1.0));
  Binding::InstanceScope scope(binding);
  // Filled in by the view's callbacks, which capture these three by reference, and polled by the
  // waits below. The controller stays empty until the view reports that it was created.
  std::optional<WebViewController> controller;
  bool finished = false;
  std::optional<WebResourceError> error;
  // Expanded gives the web view all the height left under the title, and kStretch gives it the
  // full width.
  binding.attachRoot(Make<DecoratedBox>(
      BoxDecoration{.color = Color(0xFFFFFFFF)},
      Make<Column>(Column::Args{
          .crossAxisAlignment = CrossAxisAlignment::kStretch,
          .children = {
              Make<Padding>(EdgeInsets::All(24),
                            Text::Make("Web view check", TextStyle{.color = Color(0xFF202124), .fontSize = 40})),
              Make<Expanded>(Make<PlatformWebView>(PlatformWebView::Params{
                  .onWebViewCreated = [&](WebViewController c) { controller.emplace(c); },
                  .javascriptMode = JavascriptMode::kUnrestricted,
                  .onPageFinished = [&](const std::string&) { finished = true; },
                  .onWebResourceError = [&](const WebResourceError& e) { error = e; },
              })),
          }})));
  binding.pump();
  // Applies to each of the three waits separately, not to the run as a whole.
  const Duration limit = Seconds(60);
  if (!isolate.runUntil([&] { return controller.has_value(); }, limit)) {
    std::printf("toolkit web view: no controller within 60 s\n");
    return 1;
  }
  auto load = controller->loadUrl(url);
  // The wait ends on a finished page, a resource error, a failed load or the time limit, but only
  // a finished page counts as success. A resource error reported along with a finished page is
  // therefore tolerated. The message prefers the load's own error, then the resource error, and
  // says time-out when there is neither.
  if (!isolate.runUntil([&] { return finished || error || load.hasError(); }, limit) || !finished) {
    std::printf("toolkit web view: the page did not load: %s\n",
                load.hasError() ? load.error().text().c_str() : error ? error->description.c_str() : "time-out");
    return 1;
  }
  // All three requests start before the wait, so they share one time limit. They come after the
  // page has finished, so the title and the script's text are there to be read.
  auto title = controller->getTitle();
  auto text = controller->evaluateJavascript("document.getElementById('p').textContent");
  auto shot = controller->refreshSnapshot();
  if (!isolate.runUntil([&] { return title.isCompleted() && text.isCompleted() && shot.isCompleted(); }, limit) ||
      title.hasError() || text.hasError() || shot.hasError()) {
    std::printf("toolkit web view: the page did not answer\n");
    return 1;
  }
  // Draws a new frame after the snapshot has been refreshed, so that the picture can include the
  // loaded page.
  binding.pump();
  binding.renderImage(Color(0xFFFFFFFF)).writePng(out);
  std::printf("toolkit web view: loaded %s (title \"%s\"), the page's script wrote %s\n", url.c_str(),
              title.value().c_str(), text.value().c_str());
  std::printf("toolkit web view: 1280 x 800 frame written to %s\n", out.c_str());
  ShutDownWebEngine();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: toolkit_web_check OUT.png\n");
    return 2;
  }
  // Tested before Run, which cannot work without the engine. Exit code 0 keeps a machine without
  // it from counting as a failure.
  if (WebEngineBinary().empty()) {
    std::printf("toolkit web view: chromium-headless-shell not found, skipped\n");
    return 0;
  }
  // Turns an exception from setup, rendering or writing the file into one printed line and exit
  // code 1.
  try {
    return Run(argv[1]);
  } catch (const std::exception& e) {
    std::printf("toolkit web view: failed: %s\n", e.what());
    return 1;
  }
}

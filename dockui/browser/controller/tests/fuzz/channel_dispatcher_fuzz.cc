// The page scripts' channel dispatchers (the browser window utilities' and
// read aloud's) under arbitrary channel names and message texts, as a page
// could post them. The first byte chooses the dispatcher (bit 1) and the
// channel: with bit 0 clear, one of the dispatcher's own channels (the bits
// above); with it set, the text up to the first line break. The rest is the
// message.
//
// Every message must be answered without an error escaping to the isolate:
// with an ArgumentError (unknown channel, not a JSON object, a payload of
// another form, a resolver name the page would not make), or with a resolver
// name that is empty or of the page's form, which is all that ever reaches a
// script the app evaluates.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "dockui/browser/controller/browser_window_utils.h"
#include "dockui/browser/read_aloud/read_aloud_service.h"
#include "platform/toolkit/runtime/isolate.h"

namespace {

using ::ferrane::web_view::IsResolverName;
using ::ferrane::web_view::JavascriptChannelDispatcher;
using ::ferrane::web_view::JavascriptChannelMessageResponse;

class IgnoringListener final : public dockui::browser::PageScrollListener {
 public:
  toolkit::Future<void> onNewPageYOffset(double) override { return toolkit::MakeFuture(); }
  toolkit::Future<void> onNewPageScrollPercent(double) override { return toolkit::MakeFuture(); }
};

struct World {
  toolkit::Isolate isolate{std::make_shared<toolkit::VirtualClock>()};
  std::shared_ptr<::ferrane::IsolateInternalBroker> root;
  std::shared_ptr<IgnoringListener> listener = std::make_shared<IgnoringListener>();
  std::shared_ptr<dockui::browser::BrowserWindowUtilsWebViewBridgeImpl> bridge;
  std::shared_ptr<dockui::browser::ReadAloudService> readAloud;
  std::shared_ptr<JavascriptChannelDispatcher> dispatchers[2];

  World() {
    isolate.setUncaughtErrorHandler([](const toolkit::AsyncError&) { std::abort(); });
    root = ::ferrane::IsolateInternalBroker::Create(nullptr);
    auto broker = root->getOrCreateBroker(::ferrane::MakeAgentProvider("agent:browser_window"));
    bridge = dockui::browser::BrowserWindowUtilsWebViewBridgeImpl::create(broker, listener);
    dispatchers[0] = dockui::browser::createEmbeddedJs(
                         dockui::browser::bw::BrowserWindowUtilsWebViewBridgeClient::fromHandle(broker, bridge->handle()))
                         ->channelDispatcher();
    // Without callbacks every report of the page does nothing.
    readAloud = dockui::browser::ReadAloudService::create(broker, {});
    dispatchers[1] = dockui::browser::createEmbeddedJs(
                         dockui::browser::bw::ReadAloudWebViewBridgeClient::fromHandle(broker, readAloud->handle()))
                         ->channelDispatcher();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* world = new World();
  if (size == 0) return 0;
  std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::shared_ptr<JavascriptChannelDispatcher>& dispatcher = world->dispatchers[(data[0] >> 1) & 1];
  const std::vector<std::string> channels = dispatcher->allChannels();
  std::string channel = channels[(data[0] >> 2) % channels.size()];
  if (data[0] & 1) {
    const size_t end = rest.find('\n');
    channel = rest.substr(0, end);
    rest = end == std::string::npos ? "" : rest.substr(end + 1);
  }
  auto answered = dispatcher->callMethod(channel, rest);
  world->isolate.runUntilIdle();
  if (!answered.isCompleted()) std::abort();
  if (answered.hasError()) {
    if (toolkit::ErrorAs<toolkit::ArgumentError>(answered.error().error) == nullptr) std::abort();
    return 0;
  }
  const JavascriptChannelMessageResponse& response = answered.value();
  if (!response.resolvePromiseName.empty() && !IsResolverName(response.resolvePromiseName)) std::abort();
  return 0;
}

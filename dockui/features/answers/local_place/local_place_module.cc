/*
 * Wires the local place agent into the app. initAgent only packs its clients into a lifecycle
 * callback; when that runs, it creates the agent with the map settings of that moment, wraps it in
 * a handler and registers the handler step by step. The settings are one process-wide object, read
 * from the deployment on first use and replaceable through SetPlaceMapSettings.
 */
#include "dockui/features/answers/local_place/local_place_module.h"

#include <utility>

#include "dockui/activities/activity/activity_proxy.h"
#include "dockui/features/answers/local_place/map_settings.h"
#include "dockui/presenter/utils/register.h"

namespace dockui::features::answers::local_place {

namespace internal {
// The map pages hold no script of the app.
struct NoPageAccessor : ferrane::LifecycleHost {};
}  // namespace internal

namespace {

using internal::NoPageAccessor;

// Built on the first call and never deleted, so references to it stay valid even while the process
// shuts down.
MapPageSettings& Settings() {
  static auto* settings = new MapPageSettings(MapPageSettingsFromDeployment());
  return *settings;
}

// What the lifecycle callback's start leaves: the agent and its handler, for the app's life.
struct Running {
  std::shared_ptr<PlaceAgent> agent;
  std::shared_ptr<protocol::InvokeHandler> handler;
};

}  // namespace

// Overwrites the shared object in place, so a reference obtained earlier from PlaceMapSettings()
// sees the new values too.
void SetPlaceMapSettings(MapPageSettings settings) { Settings() = std::move(settings); }
const MapPageSettings& PlaceMapSettings() { return Settings(); }

TrustedWebViewMaker TrustedWebViewsOf(std::shared_ptr<browser::web_view::TLWebViewFactory> factory) {
  // The returned maker holds a share of the factory, which keeps it alive as long as the maker can
  // be called.
  return [factory](ferrane::Ref<ferrane::web_view::wv::WebViewSettings> settings) {
    return factory->createTrustedWebView<NoPageAccessor>(std::move(settings))
        .then([](const std::shared_ptr<browser::web_view::TLWebViewProxy<NoPageAccessor>>& proxy) {
          // Widens the typed proxy to the plain WebViewProxy, so callers needn't know the page
          // accessor type.
          return std::shared_ptr<ferrane::web_view::WebViewProxy>(proxy);
        });
  };
}

// A coroutine that takes its arguments by value: they are kept in its frame and stay valid across
// the awaits, when the caller's own copies may be gone.
toolkit::Future<void> RegisterPlaceHandler(
    std::shared_ptr<ferrane::Broker> broker,
    ::orrindale::ferrane::tidelantern::system::services::liborrindale::AppletInvokeDispatcherServiceClient applets,
    ::orrindale::ferrane::tidelantern::system::services::liborrindale::ClientOpDispatcherServiceClient clientOps,
    std::shared_ptr<protocol::InvokeHandler> handler) {
  toolkit::Future<void> applet = presenter::registerAppletHandler(applets, kLocalPlaceApplet, broker, handler);
  // Each registration is awaited before the next call is made, which is what keeps the order
  // fixed.
  co_await applet;
  auto list = presenter::registerClientOpHandler(broker, kShowLocalPlaceListOp, clientOps, 1, handler);
  co_await list;
  auto place = presenter::registerClientOpHandler(broker, kShowLocalPlaceOp, clientOps, 1, handler);
  co_await place;
}

std::shared_ptr<ferrane::LifecycleCallback> LocalPlaceModule::initAgent(
    std::shared_ptr<ferrane::Broker> broker, ExecutionClient execution,
    std::shared_ptr<activities::activity::ActivityManagerProxy> activityManager,
    ::orrindale::ferrane::tidelantern::system::services::liborrindale::AppletInvokeDispatcherServiceClient applets,
    BrowserWindowClient browserWindow,
    ::orrindale::ferrane::tidelantern::system::services::liborrindale::ClientOpDispatcherServiceClient clientOps,
    KnowledgeAnswersClient knowledgeAnswers, SkeinClient skein, GeoMetadataClient geoMetadata,
    std::shared_ptr<browser::web_view::TLWebViewFactory> webViewFactory) {
  // Created outside the callback and captured by it, so the agent and handler stored here live on
  // after the start has finished, as long as the callback is held.
  auto running = std::make_shared<Running>();
  // Captures by copy, because initAgent has returned by the time this runs.
  return ferrane::lifecycleCallback([=] {
    running->agent = PlaceAgent::create(PlaceAgentServices{
        .activityManager = activityManager,
        .execution = execution,
        .browserWindow = browserWindow,
        .knowledgeAnswers = knowledgeAnswers,
        .skein = skein,
        .geoMetadata = geoMetadata,
        .webViews = TrustedWebViewsOf(webViewFactory),
        .mapPages = PlaceMapSettings()});
    // The agent has to exist first, and the handler has to be stored before registration begins.
    // The returned future completes after the last registration.
    running->handler = std::make_shared<protocol::InvokeHandler>(running->agent);
    return RegisterPlaceHandler(broker, applets, clientOps, running->handler);
  });
}

}  // namespace dockui::features::answers::local_place

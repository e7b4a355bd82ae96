// dockui/features/answers/local_place/local_place_module.h
//
// LocalPlaceModule: how the local place agent's generated injection makes its
// one export, the lifecycle callback. When it runs it makes the PlaceAgent
// over the agent's clients, wraps it in an InvokeHandler and registers that
// handler, in this order, for the applet "local_place", "ui.SHOW_LOCAL_PLACE_LIST"
// (version 1) and "ui.SHOW_LOCAL_PLACE" (version 1).
//
// The map pages' hosts and key are the deployment's settings (see
// map_settings.h) unless SetPlaceMapSettings() replaces them; the key has no
// built-in value.
#pragma once

#include <memory>

#include "dockui/activities/activity/activity_proxy.h"
#include "dockui/browser/web_view/tl_web_view.h"
#include "dockui/client/views.h"
#include "dockui/framework/lifecycle.h"
#include "dockui/features/answers/local_place/place_agent.h"
#include "orrindale/ferrane/services/web_view/service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/activity/activity.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/applet_invoke_dispatcher.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/client_op_dispatcher.ferrane.h"

namespace dockui::features::answers::local_place {

void SetPlaceMapSettings(MapPageSettings settings);
const MapPageSettings& PlaceMapSettings();

// The agent's web views: the app's trusted web views, with no script embedded
// and no channel into the app.
TrustedWebViewMaker TrustedWebViewsOf(std::shared_ptr<browser::web_view::TLWebViewFactory> factory);

// Registers `handler` for the applet and the two operations, in that order.
[[nodiscard]] toolkit::Future<void> RegisterPlaceHandler(
    std::shared_ptr<ferrane::Broker> broker,
    ::orrindale::ferrane::tidelantern::system::services::liborrindale::AppletInvokeDispatcherServiceClient applets,
    ::orrindale::ferrane::tidelantern::system::services::liborrindale::ClientOpDispatcherServiceClient clientOps,
    std::shared_ptr<protocol::InvokeHandler> handler);

struct LocalPlaceModule {
  static std::shared_ptr<ferrane::LifecycleCallback> initAgent(
      std::shared_ptr<ferrane::Broker> broker, ExecutionClient execution,
      std::shared_ptr<activities::activity::ActivityManagerProxy> activityManager,
      ::orrindale::ferrane::tidelantern::system::services::liborrindale::AppletInvokeDispatcherServiceClient applets,
      BrowserWindowClient browserWindow,
      ::orrindale::ferrane::tidelantern::system::services::liborrindale::ClientOpDispatcherServiceClient clientOps,
      KnowledgeAnswersClient knowledgeAnswers, SkeinClient skein, GeoMetadataClient geoMetadata,
      std::shared_ptr<browser::web_view::TLWebViewFactory> webViewFactory);
};

}  // namespace dockui::features::answers::local_place

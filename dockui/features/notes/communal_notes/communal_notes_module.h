// dockui/features/notes/communal_notes/communal_notes_module.h
//
// CommunalNotesModule: how the notes agent's generated injection makes its one
// export, the agent's lifecycle callback. Its start makes the activity manager
// proxy, then the Dispatcher (with the card manager of the home tiles), and
// registers the dispatcher for the applet "communal_notes"; its dispose
// disposes the dispatcher, which stops the periodic sync.
#pragma once

#include <memory>
#include <optional>

#include "dockui/client/views.h"
#include "dockui/framework/lifecycle.h"
#include "orrindale/ferrane/tidelantern/system/activity/activity.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/experiments/experiments.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/home_view_state/home_view_state.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/applet_invoke_dispatcher.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/orrindale_execution_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/tts_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/tabbed_home/tabbed_home.ferrane.h"

namespace dockui::features::notes::communal_notes {

// The applet the notes agent serves.
inline constexpr char kCommunalNotesApplet[] = "communal_notes";

struct CommunalNotesModule {
  static std::shared_ptr<ferrane::LifecycleCallback> initAgent(
      std::shared_ptr<ferrane::Broker> broker,
      ::orrindale::ferrane::tidelantern::system::services::liborrindale::OrrindaleExecutionServiceClient execution,
      ::orrindale::ferrane::tidelantern::system::services::liborrindale::AppletInvokeDispatcherServiceClient applets,
      ::orrindale::ferrane::tidelantern::system::activity::ActivityManagerServiceClient activityManager,
      ::orrindale::ferrane::tidelantern::system::services::experiments::RilkExperimentsServiceClient experiments,
      ::orrindale::ferrane::tidelantern::system::services::home_view_state::HomeViewStateServiceClient homeViewState,
      std::optional<::orrindale::ferrane::tidelantern::system::tabbed_home::TabbedHomeServiceClient> tabbedHome,
      ::orrindale::ferrane::tidelantern::system::services::liborrindale::TtsServiceClient tts,
      std::shared_ptr<ferrane::client::ViewsService> views);
};

}  // namespace dockui::features::notes::communal_notes

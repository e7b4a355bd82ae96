// The deployment's tables: every (agent, export unit) registration in
// registration order, and every view type with its factory.
//
// Every agent is one row, e.g.
//   Agent(my_agent::agentId(), {"my_agent", "my_agent_impl"}, "my_agent", &my_agent::exportInterfaces),
// with the generated header of the agent's injector library included below and
// the library linked by dockui_shell_deployment; its views' factories go into
// their slots of ViewFactorySlots(). The agent's other units load as inner
// libraries: each load makes its own agent-scope injector and yields nothing.
// (A registration marked standIn would yield its manifest entry's records;
// every agent is built now.)
#include <string>
#include <utility>
#include <vector>

#include "dockui/shell/deployment/deployment.h"
#include "dockui/shell/deployment/further_unit.interface_exports.ferrane.h"
#include "dockui/activities/activity/activity.interface_exports.ferrane.h"
#include "dockui/activities/conversation/conversation.interface_exports.ferrane.h"
#include "dockui/activities/display_context/display_context.interface_exports.ferrane.h"
#include "dockui/client/http/http.interface_exports.ferrane.h"
#include "dockui/features/notes/communal_notes/communal_notes.interface_exports.ferrane.h"
#include "dockui/features/notes/communal_notes/note_views.view_types.ferrane.h"
#include "dockui/features/answers/answer_shelves/answer_shelves.interface_exports.ferrane.h"
#include "dockui/features/cards/shopping_list/shopping_list.interface_exports.ferrane.h"
#include "dockui/features/cards/shopping_list/shopping_list_views.view_types.ferrane.h"
#include "dockui/features/cards/visual_punt/visual_punt.interface_exports.ferrane.h"
#include "dockui/features/cards/communication/communication.interface_exports.ferrane.h"
#include "dockui/features/cards/communication/vossiter_confirmation_views.view_types.ferrane.h"
#include "dockui/features/cards/visual_punt/visual_punt_views.view_types.ferrane.h"
#include "dockui/features/answers/knowledge_answers/knowledge_views.view_types.ferrane.h"
#include "dockui/features/answers/knowledge_answers/knowledge_answers.interface_exports.ferrane.h"
#include "dockui/features/answers/local_place/place_views.view_types.ferrane.h"
#include "dockui/features/answers/local_place/local_place.interface_exports.ferrane.h"
#include "dockui/presenter/widgets.geo_attributions/geo_metadata_fetcher.interface_exports.ferrane.h"
#include "dockui/client/skein_portal_service_proxy_agent.interface_exports.ferrane.h"
#include "dockui/client/skein_service.interface_exports.ferrane.h"
#include "dockui/client/web_view/skein_plugin_impl/agent.interface_exports.ferrane.h"
#include "dockui/shell/host/applet_invoke.interface_exports.ferrane.h"
#include "dockui/shell/host/client_op_dispatcher.interface_exports.ferrane.h"
#include "dockui/shell/bridge/conversation_sync.interface_exports.ferrane.h"
#include "dockui/shell/services/experiments.interface_exports.ferrane.h"
#include "dockui/shell/services/home_view_state.interface_exports.ferrane.h"
#include "dockui/shell/services/locale.interface_exports.ferrane.h"
#include "dockui/shell/services/logging.interface_exports.ferrane.h"
#include "dockui/shell/bridge/orrindale_execution.interface_exports.ferrane.h"
#include "dockui/shell/host/root/root.interface_exports.ferrane.h"
#include "dockui/shell/host/root/root.view_types.ferrane.h"
#include "dockui/shell/services/screen_touch.interface_exports.ferrane.h"
#include "dockui/shell/services/system_readiness.interface_exports.ferrane.h"
#include "dockui/shell/services/theme.interface_exports.ferrane.h"
#include "dockui/shell/bridge/tts_service.interface_exports.ferrane.h"
#include "dockui/shell/services/user.interface_exports.ferrane.h"
#include "dockui/shell/bridge/user_interaction.interface_exports.ferrane.h"
#include "dockui/shell/host/vorel_connection.interface_exports.ferrane.h"
#include "dockui/shell/host/vorel_url_handler.interface_exports.ferrane.h"
#include "dockui/client/web_view/skein_plugin_impl/agent.view_types.ferrane.h"
#include "dockui/client/zembla/zembla_view.view_types.ferrane.h"
#include "dockui/browser/web_view/web_view_types.view_types.ferrane.h"
#include "dockui/presenter/system.activity.presenter/presenter_agent.interface_exports.ferrane.h"
#include "dockui/presenter/system.activity.presenter/presenter_agent.view_types.ferrane.h"
#include "dockui/features/cards/reminders/reminders.interface_exports.ferrane.h"
#include "dockui/features/cards/reminders/reminders_views.view_types.ferrane.h"
#include "dockui/browser/family_settings/family_settings.interface_exports.ferrane.h"
#include "dockui/browser/service/browser_window.interface_exports.ferrane.h"
#include "dockui/browser/pages/browser_blocked_views.view_types.ferrane.h"
#include "dockui/browser/pages/report_views.view_types.ferrane.h"
#include "dockui/browser/view/browser_view.view_types.ferrane.h"
#include "dockui/browser/send_to_phone/send_to_phone_views.view_types.ferrane.h"
#include "dockui/features/cards/media_browse/media_browse.interface_exports.ferrane.h"
#include "dockui/features/cards/media_browse/media_browse_views.view_types.ferrane.h"
#include "dockui/features/cards/image_search/image_search.interface_exports.ferrane.h"
#include "dockui/features/cards/image_search/search_results_views.view_types.ferrane.h"
#include "dockui/features/cards/image_search/detail_views.view_types.ferrane.h"
#include "dockui/features/cards/fallback/fallback.interface_exports.ferrane.h"
#include "dockui/features/cards/fallback/fallback_views.view_types.ferrane.h"
#include "dockui/features/cards/dialog_progression/dialog_progression.interface_exports.ferrane.h"
#include "dockui/features/cards/dialog_progression/dialog_progression_views.view_types.ferrane.h"

namespace dockui::shell {

namespace {

// The units of a built agent: `main` yields `exports`, the others nothing
// (each through an injector of its own).
std::vector<UnitRegistration> Agent(const ferrane::AgentId& agent, const std::vector<std::string>& units,
                                    const std::string& main, ferrane::LibraryExports exports) {
  // The rows keep the order of `units`, one row for each name, so a name given twice makes two
  // rows and an empty list makes none. All rows share the agent's id and differ in the unit name,
  // the main flag and the exports. The communal_notes agent, for example, has four units and gets
  // four rows: communal_notes with the agent's own exports, then dispatcher,
  // note_detail_controller and note_list_controller with those of further_unit. A further unit is
  // added by adding its name to the list and leaving the other arguments as they are.
  std::vector<UnitRegistration> rows;
  // The main unit may stand anywhere in the list, because it is found by name and not by position.
  // knowledge_answers is the fourth of its agent's five names; visual_punt comes after
  // visual_punt_service_impl, and user_service after user_service_impl. The order of the list
  // still matters to callers, since it becomes the order of the agent's rows in
  // UnitRegistrations(): moving a name moves its row.
  for (const std::string& unit : units) {
    // The comparison is exact, so `main` has to be spelled as it is in `units`. A `main` that
    // matches no unit raises no error: all rows come out as further units, and the `exports`
    // argument is left unused. The calls in UnitRegistrations() each name a main unit that occurs
    // once in their list, which gives every agent one main row. Renaming a main unit therefore
    // means changing both arguments of its call together.
    const bool isMain = unit == main;
    // The flag and the exports are both derived from isMain, so a row marked main is also the one
    // that carries the agent's own exports; keep them tied when changing either. `exports` is
    // copied into the row, not moved, because the loop goes on after the main unit. The two arms
    // of the conditional need a common type, so further_unit::exportInterfaces has to fit
    // ferrane::LibraryExports just as the agents' own functions do. Designated initializers must
    // follow the order in which UnitRegistration declares its fields, or the code does not
    // compile.
    rows.push_back(UnitRegistration{
        .agent = agent.id(), .unit = unit, .main = isMain, .standIn = false, .exports = isMain ? exports : &further_unit::exportInterfaces});
  }
  // The main row is not brought to the front, so a reader that wants it has to test the `main`
  // flag and not take the first row. For the user agent, the first row is user_service_impl with
  // main false, and the second is user_service with main true.
  return rows;
}

}  // namespace

// The table is built on the first call, and later calls return the same vector. The vector is
// const and is not freed, so callers may keep the reference, or pointers to single rows, for the
// life of the process. Initialization of a function-local static is thread-safe: threads that
// arrive during the first call wait until it is done. That first call also runs each listed
// agentId(), and none of them may call back into this function, because entering a static's
// initializer again while it runs is undefined behavior.
const std::vector<UnitRegistration>& UnitRegistrations() {
  // The lambda is called on the spot, which lets the static be const although filling it takes a
  // loop. Only the pointer is a static; the vector behind it comes from new and has no matching
  // delete, so no destructor runs at exit and code that runs during shutdown can still read the
  // rows. If building throws, the static counts as not initialized, and the next call starts the
  // build again.
  static const auto* registrations = [] {
    // One inner vector for each agent, in registration order. Braced elements are evaluated from
    // left to right, so the agentId() calls follow the written order as well. A new agent goes
    // where it should register, which need not be the end. Each entry takes its agentId() and its
    // exportInterfaces from the same namespace. The compiler does not check that pairing, because
    // Agent() accepts any id with any exports: a mixed pair would register one agent's exports
    // under another agent's id.
    const std::vector<std::vector<UnitRegistration>> agents = {
      Agent(ferrane::client::skein_portal_service_proxy_agent::agentId(), {"skein_portal_service_proxy_agent"},
          "skein_portal_service_proxy_agent", &ferrane::client::skein_portal_service_proxy_agent::exportInterfaces),
      Agent(dockui::features::answers::answer_shelves::answer_shelves_agent::agentId(), {"answer_shelves"}, "answer_shelves",
          &dockui::features::answers::answer_shelves::answer_shelves_agent::exportInterfaces),
      Agent(dockui::features::notes::communal_notes::communal_notes_agent::agentId(), {"communal_notes", "dispatcher",
          "note_detail_controller", "note_list_controller"}, "communal_notes",
          &dockui::features::notes::communal_notes::communal_notes_agent::exportInterfaces),
      Agent(dockui::features::cards::communication::communication_agent::agentId(), {"communication",
          "communication_applet_invoke_handler"}, "communication",
          &dockui::features::cards::communication::communication_agent::exportInterfaces),
      Agent(dockui::features::cards::dialog_progression::dialog_progression_agent::agentId(),
          {"dialog_progression", "dialog_progression_controller"}, "dialog_progression",
          &dockui::features::cards::dialog_progression::dialog_progression_agent::exportInterfaces),
      Agent(dockui::features::cards::fallback::fallback_agent::agentId(), {"fallback", "fallback_controller", "fallback_dispatcher"},
          "fallback", &dockui::features::cards::fallback::fallback_agent::exportInterfaces),
      Agent(dockui::features::cards::image_search::image_search_agent::agentId(), {"image_search"}, "image_search",
          &dockui::features::cards::image_search::image_search_agent::exportInterfaces),
      Agent(dockui::features::answers::knowledge_answers::knowledge_answers_agent::agentId(),
          {"knowledge_entity_view_controller_impl", "knowledge_list_view_controller_impl",
          "property_answer_view_controller_impl", "knowledge_answers", "knowledge_agent"}, "knowledge_answers",
          &dockui::features::answers::knowledge_answers::knowledge_answers_agent::exportInterfaces),
      Agent(dockui::features::answers::local_place::local_place_agent::agentId(), {"local_place",
          "html_view_controller_impl", "immersive_image_view_controller_impl", "place_detail_view_controller_impl",
          "place_list_view_controller_impl", "place_agent"}, "local_place",
          &dockui::features::answers::local_place::local_place_agent::exportInterfaces),
      Agent(dockui::features::cards::media_browse::media_browse_agent::agentId(), {"media_browse",
          "media_browser_client_op_handler"}, "media_browse", &dockui::features::cards::media_browse::media_browse_agent::exportInterfaces),
      Agent(dockui::features::cards::reminders::reminders_agent::agentId(), {"reminders", "reminders_impl"}, "reminders",
          &dockui::features::cards::reminders::reminders_agent::exportInterfaces),
      Agent(dockui::features::cards::shopping_list::shopping_list_agent::agentId(), {"shopping_list", "shopping_list_controller_impl"},
          "shopping_list", &dockui::features::cards::shopping_list::shopping_list_agent::exportInterfaces),
      Agent(dockui::features::cards::visual_punt::visual_punt_agent::agentId(), {"visual_punt_service_impl", "visual_punt"},
          "visual_punt", &dockui::features::cards::visual_punt::visual_punt_agent::exportInterfaces),
      Agent(dockui::shell::experiments_agent::agentId(), {"rilk_experiments_agent"}, "rilk_experiments_agent",
          &dockui::shell::experiments_agent::exportInterfaces),
      Agent(dockui::shell::home_view_state_agent::agentId(), {"home_view_state"}, "home_view_state",
          &dockui::shell::home_view_state_agent::exportInterfaces),
      Agent(dockui::shell::logging_agent::agentId(), {"logging"}, "logging",
          &dockui::shell::logging_agent::exportInterfaces),
      Agent(dockui::shell::root_agent::agentId(), {"root_view_provider"}, "root_view_provider",
          &dockui::shell::root_agent::exportInterfaces),
      Agent(dockui::shell::system_readiness_agent::agentId(), {"system_readiness"}, "system_readiness",
          &dockui::shell::system_readiness_agent::exportInterfaces),
      Agent(dockui::shell::theme_agent::agentId(), {"theme_service_agent"}, "theme_service_agent",
          &dockui::shell::theme_agent::exportInterfaces),
      Agent(dockui::shell::vorel_connection_agent::agentId(), {"vorel_connection"}, "vorel_connection",
          &dockui::shell::vorel_connection_agent::exportInterfaces),
      Agent(dockui::shell::vorel_url_handler_agent::agentId(), {"vorel_url_handler"}, "vorel_url_handler",
          &dockui::shell::vorel_url_handler_agent::exportInterfaces),
      Agent(dockui::activities::activity::activity_agent::agentId(),
          {"activity_agent", "activity_manager", "activity_mode_policy", "activity_timer", "activity_tutorial_op_handler",
           "conversation_participant", "device_idle_state_provider"},
          "activity_agent", &dockui::activities::activity::activity_agent::exportInterfaces),
      Agent(dockui::presenter::presenter_agent::agentId(), {"presenter_agent", "activity_presenter_service_impl"},
          "presenter_agent", &dockui::presenter::presenter_agent::exportInterfaces),
      Agent(dockui::activities::conversation::conversation_agent::agentId(), {"conversation",
          "conversation_manager_service"}, "conversation",
          &dockui::activities::conversation::conversation_agent::exportInterfaces),
      Agent(dockui::activities::display_context::display_context_agent::agentId(),
          {"display_context", "display_context_manager"}, "display_context",
          &dockui::activities::display_context::display_context_agent::exportInterfaces),
      Agent(dockui::browser::service::browser_window_agent::agentId(), {"browser_window",
          "browser_blocked_controller_impl", "browser_controller_impl", "interceptor",
          "report_confirm_controller_impl", "report_menu_controller_impl", "send_to_phone_confirm_controller_impl",
          "send_to_phone_helper", "send_to_phone_prompt_controller_impl", "send_to_phone_qr_controller_impl"},
          "browser_window", &dockui::browser::service::browser_window_agent::exportInterfaces),
      Agent(dockui::browser::family_settings::family_settings_agent::agentId(), {"family_settings_service"},
          "family_settings_service", &dockui::browser::family_settings::family_settings_agent::exportInterfaces),
      Agent(dockui::shell::applet_invoke_agent::agentId(), {"applet_invoke_dispatcher_service",
          "applet_invoke_dispatcher_service_impl"}, "applet_invoke_dispatcher_service",
          &dockui::shell::applet_invoke_agent::exportInterfaces),
      Agent(dockui::shell::orrindale_execution_agent::agentId(), {"orrindale_execution_service",
          "orrindale_execution_service_impl"}, "orrindale_execution_service",
          &dockui::shell::orrindale_execution_agent::exportInterfaces),
      Agent(dockui::shell::client_op_dispatcher_agent::agentId(), {"client_op_dispatcher_service",
          "client_op_dispatcher_service_impl"}, "client_op_dispatcher_service",
          &dockui::shell::client_op_dispatcher_agent::exportInterfaces),
      Agent(dockui::shell::conversation_sync_agent::agentId(), {"conversation_sync_service",
          "conversation_sync_service_impl"}, "conversation_sync_service",
          &dockui::shell::conversation_sync_agent::exportInterfaces),
      Agent(dockui::shell::tts_service_agent::agentId(), {"tts_service", "tts_service_impl"}, "tts_service",
          &dockui::shell::tts_service_agent::exportInterfaces),
      Agent(dockui::shell::user_interaction_agent::agentId(), {"user_interaction_service",
          "user_interaction_service_impl"}, "user_interaction_service",
          &dockui::shell::user_interaction_agent::exportInterfaces),
      Agent(dockui::shell::locale_agent::agentId(), {"locale_service", "locale_service_impl"}, "locale_service",
          &dockui::shell::locale_agent::exportInterfaces),
      Agent(dockui::shell::screen_touch_agent::agentId(), {"screen_touch_event_service",
          "screen_touch_event_service_impl"}, "screen_touch_event_service",
          &dockui::shell::screen_touch_agent::exportInterfaces),
      Agent(dockui::shell::user_agent::agentId(), {"user_service_impl", "user_service"}, "user_service",
          &dockui::shell::user_agent::exportInterfaces),
      Agent(dockui::presenter::geo_metadata_fetcher::agentId(), {"fetch_geo_metadata"}, "fetch_geo_metadata",
          &dockui::presenter::geo_metadata_fetcher::exportInterfaces),
      Agent(ferrane::client::skein_service_agent::agentId(), {"skein_service", "skein_service_impl"}, "skein_service",
          &ferrane::client::skein_service_agent::exportInterfaces),
      Agent(ferrane::http::vantle_io::agentId(), {"http_service"}, "http_service",
          &ferrane::http::vantle_io::exportInterfaces),
      Agent(ferrane::web_view::skein_plugin_impl::agentId(), {"agent"}, "agent",
          &ferrane::web_view::skein_plugin_impl::exportInterfaces),
    };
    // The flat list that callers get. The grouping by agent exists only while the table is being
    // built: `agents` is a local of the lambda and is destroyed when it returns, so the rows have
    // to be copied out of it and not referred to. Afterwards an agent's rows can be told by their
    // `agent` value, and they lie next to each other because each agent has a single entry above.
    auto* rows = new std::vector<UnitRegistration>();
    // Appending at the end keeps both orders, that of the agents and that of the units within each
    // agent. The single row of skein_portal_service_proxy_agent gets index 0, answer_shelves gets
    // 1, the four communal_notes rows get 2 to 5, and the two communication rows get 6 and 7. An
    // insertion near the top therefore shifts the index of all rows after it. The vector may move
    // its rows as it grows, so a pointer to a row is lasting only once this loop is done.
    for (const auto& agent : agents) rows->insert(rows->end(), agent.begin(), agent.end());
    // The vector is still writable here; storing the pointer in `registrations`, which points to
    // const, ends that. Any sorting or filtering of the rows would have to happen before this
    // return, while no caller can hold a reference to them yet.
    return rows;
  }();
  // Gives out the shared vector and not a copy, so the address of a row is the same for all
  // callers and can be compared or kept.
  return *registrations;
}

// A view's name does not identify a slot. TLWebViewView is listed twice, under local_place and
// under browser_window, with the same source strings and the same factory, so the agent's name is
// what tells the two apart; a change to that factory has to be made in both rows. The file part is
// not unique either: DetailView and TabbedListView both have "view" and differ in the package
// string before it. The agent's name need not equal a unit name: RootView has "root", while that
// agent's unit above is "root_view_provider".
const std::vector<ViewFactorySlot>& ViewFactorySlots() {
  // A null factory is a view not built yet.
  static const auto* slots = new std::vector<ViewFactorySlot>{
      // communal_notes
      {"NoteDetailView", "orrindale.ferrane.tidelantern.features.communal_notes",
       "src/note_detail_view", "communal_notes", &dockui::features::notes::communal_notes::noteDetailViewFactory},
      {"NoteListView", "orrindale.ferrane.tidelantern.features.communal_notes",
       "src/note_list_view", "communal_notes", &dockui::features::notes::communal_notes::noteListViewFactory},
      // communication
      {"VossiterConfirmationCardView", "orrindale.ferrane.tidelantern.features.communication",
       "src/views/vossiter_confirmation_card_view", "communication",
       &dockui::features::cards::communication::vossiterConfirmationCardViewFactory},
      // dialog_progression
      {"DialogProgressionView", "orrindale.ferrane.tidelantern.features.dialog_progression",
       "src/dialog_progression_view", "dialog_progression", &dockui::features::cards::dialog_progression::dialogProgressionViewFactory},
      // fallback
      {"FallbackView", "orrindale.ferrane.tidelantern.features.fallback", "src/fallback_view", "fallback",
       &dockui::features::cards::fallback::fallbackViewFactory},
      // image_search
      {"ImageSearchDetailListView", "orrindale.ferrane.tidelantern.features.image_search",
       "src/detail_list_view", "image_search", &dockui::features::cards::image_search::imageSearchDetailListViewFactory},
      {"SearchResultsView", "orrindale.ferrane.tidelantern.features.image_search",
       "src/search_result_view", "image_search", &dockui::features::cards::image_search::results_views::searchResultsViewFactory},
      // knowledge_answers
      {"KnowledgeEntityView", "orrindale.ferrane.tidelantern.features.knowledge_answers",
       "src/knowledge_entity/knowledge_entity_view", "knowledge_answers",
       &dockui::features::answers::knowledge_answers::knowledgeEntityViewFactory},
      {"KnowledgeListView", "orrindale.ferrane.tidelantern.features.knowledge_answers",
       "src/knowledge_list/knowledge_list_view", "knowledge_answers",
       &dockui::features::answers::knowledge_answers::knowledgeListViewFactory},
      {"PropertyAnswerView", "orrindale.ferrane.tidelantern.features.knowledge_answers",
       "src/property_answer/property_answer_view", "knowledge_answers",
       &dockui::features::answers::knowledge_answers::propertyAnswerViewFactory},
      {"ZemblaView", "orrindale.ferrane.services.zembla.impl",
       "zembla_view", "knowledge_answers", &ferrane::zembla::zembla_view::zemblaViewFactory},
      // local_place: the place views' declaring files are "<name>.vantle"
      // sources, so their ids end in ".vantle" (the id drops only the file's
      // extension); the shorter file names without it name no view the place
      // agent's controllers push.
      {"HtmlView", "orrindale.ferrane.tidelantern.features.local_place", "src/html_view.vantle", "local_place",
       &dockui::features::answers::local_place::htmlViewFactory},
      {"ImmersiveImageView", "orrindale.ferrane.tidelantern.features.local_place",
       "src/immersive_image_view.vantle", "local_place", &dockui::features::answers::local_place::immersiveImageViewFactory},
      {"PlaceDetailView", "orrindale.ferrane.tidelantern.features.local_place",
       "src/place_detail_view.vantle", "local_place", &dockui::features::answers::local_place::placeDetailViewFactory},
      {"PlaceListView", "orrindale.ferrane.tidelantern.features.local_place",
       "src/place_list_view.vantle", "local_place", &dockui::features::answers::local_place::placeListViewFactory},
      {"TLWebViewView", "orrindale.ferrane.tidelantern.system.web_view", "src/view", "local_place",
       &dockui::browser::web_view::tLWebViewViewFactory},
      // media_browse
      {"MediaBrowseView", "orrindale.ferrane.tidelantern.features.media_browse",
       "src/media_browse_view", "media_browse", &dockui::features::cards::media_browse::mediaBrowseViewFactory},
      // reminders
      {"DetailView", "orrindale.ferrane.tidelantern.features.reminders.detail", "view", "reminders",
       &dockui::features::cards::reminders::detailViewFactory},
      {"TabbedListView", "orrindale.ferrane.tidelantern.features.reminders.tabbed_list",
       "view", "reminders", &dockui::features::cards::reminders::tabbedListViewFactory},
      // shopping_list
      {"ShoppingListView", "orrindale.ferrane.tidelantern.features.shopping_list",
       "src/widget/shopping_list_view", "shopping_list", &dockui::features::cards::shopping_list::shoppingListViewFactory},
      // visual_punt
      {"VisualPuntView", "orrindale.ferrane.tidelantern.features.visual_punt",
       "src/visual_punt_view", "visual_punt", &dockui::features::cards::visual_punt::visualPuntViewFactory},
      // root
      {"RootView", "orrindale.ferrane.tidelantern.platform.corvane.root", "src/root_view", "root",
       &dockui::shell::root_agent::rootViewFactory},
      // presenter_agent
      {"ActivityPresenterView", "orrindale.ferrane.tidelantern.system.activity.presenter",
       "src/activity_presenter_view", "presenter_agent", &dockui::presenter::presenter_agent::activityPresenterViewFactory},
      // browser_window
      {"TLWebViewView", "orrindale.ferrane.tidelantern.system.web_view", "src/view", "browser_window",
       &dockui::browser::web_view::tLWebViewViewFactory},
      {"BrowserBlockedView", "orrindale.ferrane.tidelantern.system.services.browser_window",
       "src/browser_blocked_view", "browser_window", &dockui::browser::pages::browserBlockedViewFactory},
      {"BrowserView", "orrindale.ferrane.tidelantern.system.services.browser_window",
       "src/browser_view", "browser_window", &dockui::browser::view::browserViewFactory},
      {"ReportConfirmView", "orrindale.ferrane.tidelantern.system.services.browser_window",
       "src/report_confirm_view", "browser_window", &dockui::browser::pages::report::reportConfirmViewFactory},
      {"ReportMenuView", "orrindale.ferrane.tidelantern.system.services.browser_window",
       "src/report_menu_view", "browser_window", &dockui::browser::pages::report::reportMenuViewFactory},
      {"SendToPhoneConfirmView", "orrindale.ferrane.tidelantern.system.services.browser_window",
       "src/send_to_phone_confirm_view", "browser_window",
       &dockui::browser::send_to_phone::sendToPhoneConfirmViewFactory},
      {"SendToPhonePromptView", "orrindale.ferrane.tidelantern.system.services.browser_window",
       "src/send_to_phone_prompt_view", "browser_window",
       &dockui::browser::send_to_phone::sendToPhonePromptViewFactory},
      {"SendToPhoneQrView", "orrindale.ferrane.tidelantern.system.services.browser_window",
       "src/send_to_phone_qr_view", "browser_window", &dockui::browser::send_to_phone::sendToPhoneQrViewFactory},
      // agent
      {"WebViewImpl", "orrindale.ferrane.services.web_view.skein_plugin_impl",
       "src/web_view_impl", "agent", &ferrane::web_view::skein_plugin_impl::webViewImplFactory},
  };
  // As with the registrations, the vector is built once, kept for the life of the process and
  // shared by all callers. It needs no lambda, since its rows are written out flat. Building it
  // only takes the addresses of the factories, so no view is made by reading the table. Each slot
  // listed now has a factory, but a reader still has to allow for a null one, because the table
  // uses null for a view without a factory. Nothing here looks for duplicate rows: a slot entered
  // twice simply appears twice.
  return *slots;
}

}  // namespace dockui::shell

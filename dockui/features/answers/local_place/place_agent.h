// dockui/features/answers/local_place/place_agent.h
//
// PlaceAgent: shows answers about local places. It receives
// "ui.SHOW_LOCAL_PLACE_LIST", "ui.SHOW_LOCAL_PLACE" and the applet
// "local_place" through an InvokeHandler and shows
// - a carousel of places (PlaceListView), updated in place when the carousel
//   is on screen and the new list shares at least a fifth of its distinct
//   places with it, else in a new activity;
// - one place's details (PlaceDetailView), updated in place for the place it
//   shows (equal, non-empty featureIds: the earlier map image and street view
//   and the hero URL are kept), on top of the visible carousel for a place of
//   it, else in a new activity;
// - the place's photos full-screen (ImmersiveImageView), merging photo
//   metadata only while the detail still shows the model it was asked for;
// - the map and the street view (HtmlView) in a trusted web view.
// A selection in a property list (address, opening hours, phone) becomes a
// property answer of the knowledge answers agent; a DIRECTIONS list only runs
// the place's select action. One selection, map or street-view request at a
// time: carousel taps and map or street-view requests while the busy flag is
// set are dropped. A select action sets it until the voice service's answer
// moves on: a new list or BACK on the detail releases it (its query returning
// does not). A property answer holds it until the answer ends, a map or
// street-view request until its page is pushed. Every failure releases it
// (a failed select query or detail push, a failed answer, a page that could
// not be built or pushed), as does a map request whose activity is gone.
//
// Empty argument bytes give the default result and show nothing; another
// packed type logs "Unexpected protobufType: <type>" (INFO); failures of the
// list and detail flows fail invoke(). Map pages need https font and script
// hosts: a setting that is not https turns the map and street view off, with
// a SEVERE line at creation. Logs on "place_agent".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "dockui/activities/activity/activity_proxy.h"
#include "dockui/features/answers/local_place/map_page.h"
#include "dockui/features/answers/local_place/place_controllers.h"
#include "dockui/protocol/invoke_handler.h"
#include "orrindale/ferrane/services/skein_service/proto/skein_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/features/knowledge_answers/knowledge_answers_interfaces.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/browser_window/browser_window_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/orrindale_execution_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/widgets/geo_attributions/geo_metadata.ferrane.h"

namespace dockui::features::answers::local_place {

inline constexpr char kLocalPlaceApplet[] = "local_place";
inline constexpr char kShowLocalPlaceListOp[] = "ui.SHOW_LOCAL_PLACE_LIST";
inline constexpr char kShowLocalPlaceOp[] = "ui.SHOW_LOCAL_PLACE";
inline constexpr int kMapVeType = 69628;
inline constexpr int kStreetViewVeType = 89456;
inline constexpr char kContributionPolicyPath[] = "/contributionpolicy/answer/7422880";

using ExecutionClient = ::orrindale::ferrane::tidelantern::system::services::liborrindale::OrrindaleExecutionServiceClient;
using BrowserWindowClient = ::orrindale::ferrane::tidelantern::system::browser_window::BrowserWindowServiceClient;
using KnowledgeAnswersClient =
    ::orrindale::ferrane::tidelantern::features::knowledge_answers::KnowledgeAnswersServiceClient;
using SkeinClient = ::orrindale::ferrane::services::skein_service::proto::SkeinServiceClient;
using GeoMetadataClient = ::orrindale::ferrane::tidelantern::widgets::geo_attributions::GeoMetadataServiceClient;
using ClientOpContext = ::orrindale::ferrane::tidelantern::system::services::liborrindale::ClientOpContext;

struct PlaceAgentServices {
  std::shared_ptr<activities::activity::ActivityManagerProxy> activityManager;
  ExecutionClient execution;
  BrowserWindowClient browserWindow;
  KnowledgeAnswersClient knowledgeAnswers;
  SkeinClient skein;
  GeoMetadataClient geoMetadata;
  TrustedWebViewMaker webViews;
  MapPageSettings mapPages;
  // The maker's support host ("https://host") of the contribution policy page.
  std::string supportHost = "https://support.orrindale.invalid";
};

class PlaceAgent final : public protocol::InvokeObject,
                         public PlaceDetailActions,
                         public std::enable_shared_from_this<PlaceAgent> {
 public:
  static std::shared_ptr<PlaceAgent> create(PlaceAgentServices services);

  toolkit::Future<ferrane::Ref<::orrindale::api::ClientOpResult>> invoke(::orrindale::api::Protobuf argument,
                                                                        ClientOpContext context) override;

  // PlaceDetailActions.
  toolkit::Future<void> executeInteractiveElement(InteractiveElement element) override;
  void onDisplayedImageChange(int index) override;
  toolkit::Future<void> onViewContributionPolicy() override;
  toolkit::Future<void> showImmersiveImages(ShowLocalPlaceArgs place) override;
  toolkit::Future<void> showImmersiveMap(ShowLocalPlaceArgs place) override;
  toolkit::Future<void> showImmersiveStreetView(ShowLocalPlaceArgs place) override;

  // From the list controller: a carousel selection with the list operation's context.
  toolkit::Future<void> onPlaceSelected(lp::PlaceItemModel item, ClientOpContext context);
  // From the detail controller: BACK.
  toolkit::Future<void> onDetailViewBackSwipe();

  // What the agent shows (for its tests).
  const std::shared_ptr<activities::activity::ActivityProxy>& currentActivity() const { return currentActivity_; }
  const std::shared_ptr<ListModel>& listModel() const { return listModel_; }
  const std::shared_ptr<DetailModel>& detailModel() const { return detailModel_; }
  const std::optional<presenter::LimitedActivityViewProxy>& detailView() const { return detailView_; }
  const std::optional<presenter::LimitedActivityViewProxy>& immersiveView() const { return immersiveView_; }
  bool itemSelectionDisabled() const { return itemSelectionDisabled_; }
  bool mapPagesEnabled() const { return mapPagesEnabled_; }

  explicit PlaceAgent(PlaceAgentServices services);

 private:
  // Holds the busy flag for one request; releases it when destroyed, unless
  // another request took the flag meanwhile.
  class BusyHold;
  // Sets the busy flag for a new request and answers the request's number;
  // releaseBusy(number) clears it unless a later request set it since.
  uint64_t setBusy();
  void releaseBusy(uint64_t generation);

  bool isListOnScreen() const;
  bool isListUnrelated(const ShowLocalPlaceListArgs& list) const;
  std::optional<ShowLocalPlaceListArgs::Item> findItemInList(const ShowLocalPlaceArgs& place) const;
  void removeDetailViews();
  void cleanupResources();
  void onActivityLifecycleUpdated();
  bool canPush() const;
  std::shared_ptr<BusyHold> holdBusy();

  static toolkit::Future<void> InvokeListView(std::shared_ptr<PlaceAgent> self, std::string bytes, bool listOnScreen,
                                              ClientOpContext context);
  static toolkit::Future<void> InvokeDetailView(std::shared_ptr<PlaceAgent> self, std::string bytes,
                                                bool listOnScreen, ClientOpContext context);
  static toolkit::Future<void> CreateNewActivity(std::shared_ptr<PlaceAgent> self);
  static toolkit::Future<void> CreateDetailView(std::shared_ptr<PlaceAgent> self, ShowLocalPlaceArgs place,
                                                ClientOpContext context, std::string heroUrl);
  static toolkit::Future<void> OnPlaceSelected(std::shared_ptr<PlaceAgent> self, lp::PlaceItemModel item,
                                               ClientOpContext context);
  static toolkit::Future<void> RunSelectAction(std::shared_ptr<PlaceAgent> self, InteractiveElement element,
                                               uint64_t generation);
  static toolkit::Future<void> ShowAnswerFor(std::shared_ptr<PlaceAgent> self, ShowLocalPlaceArgs place);
  static toolkit::Future<void> ShowPage(std::shared_ptr<PlaceAgent> self, ShowLocalPlaceArgs place, bool streetView);
  static toolkit::Future<void> ShowImmersiveImages(std::shared_ptr<PlaceAgent> self, ShowLocalPlaceArgs place);
  static toolkit::Future<void> FetchMetadata(std::shared_ptr<PlaceAgent> self, ShowLocalPlaceArgs place,
                                             std::shared_ptr<DetailModel> detail, ferrane::Ref<lp::SlideshowModel> asked);
  static toolkit::Future<void> RequestFocus(std::shared_ptr<activities::activity::ActivityProxy> activity);

  PlaceAgentServices services_;
  bool mapPagesEnabled_ = true;
  std::shared_ptr<activities::activity::ActivityProxy> currentActivity_;
  toolkit::ListenerRef activityListener_;
  std::shared_ptr<PlaceListViewProxy> listView_;
  std::shared_ptr<ListModel> listModel_;
  std::optional<presenter::LimitedActivityViewProxy> detailView_;
  std::shared_ptr<DetailModel> detailModel_;
  std::optional<presenter::LimitedActivityViewProxy> immersiveView_;
  // The shown map or street-view page's controller: its view holds it only
  // weakly, and it owns the page's web view and follows its loads.
  std::shared_ptr<HtmlViewControllerImpl> pageController_;
  std::optional<toolkit::Future<void>> pendingInteraction_;
  bool itemSelectionDisabled_ = false;
  uint64_t busyGeneration_ = 0;
};

}  // namespace dockui::features::answers::local_place

// dockui/features/cards/image_search/search_results_controller.h
//
// SearchResultsControllerImpl: the controller of the first screen of a web
// image search (SearchResultsView), made by the views service around the new
// view's proxy.
// - At construction it sets the model (the argument's images as entries
//   without parent, its featureTreeRef; both first-shown indexes 0) and the
//   screen navigation callback: NEXT and SCROLL_RIGHT send ScrollRight,
//   PREVIOUS and SCROLL_LEFT send ScrollLeft, each once the view has connected,
//   and answer true when the command completed; every other control (BACK too)
//   answers false and sends nothing.
// - OpenImageDetail(i) opens the detail list over the model's images at page
//   i on this controller's activity, with the browser window and HTTP clients,
//   heroTransitionDestination false, and updateFirstShownImage as the
//   detail list's page-shown callback; it answers once the list is pushed.
// - updateFirstShownImage(i) moves the carousel's first-shown card to i (only
//   when it differs), so that coming back from the detail list shows the image
//   last seen.
//
// The detail list is opened through a DetailListOpener, so that the list's
// own push function is the one place that knows how to make it. Without an
// opener, OpenImageDetail logs a warning on "image_search" and does nothing.
//
// Example:
//   auto controller = views->createViewController<SearchResultsModel, SearchResultsControllerImpl,
//                                                 SearchResultsCommandsClient>(
//       results_views::searchResultsViewDescriptor, [&](auto proxy) {
//         return std::make_shared<SearchResultsControllerImpl>(proxy, parts, args);
//       });
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "dockui/activities/activity/activity_proxy.h"
#include "dockui/activities/activity/activity_view_proxy.h"
#include "orrindale/api/client_op/ui.pb.h"
#include "orrindale/ferrane/services/http/http.ferrane.h"
#include "orrindale/ferrane/tidelantern/features/image_search/proto/image_search.pb.h"
#include "orrindale/ferrane/tidelantern/features/image_search/proto/image_search_interfaces.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/browser_window/browser_window_service.ferrane.h"

namespace dockui::features::cards::image_search {

namespace isproto = ::orrindale::ferrane::tidelantern::features::image_search::proto;

inline constexpr char kImageSearchLogger[] = "image_search";

using BrowserWindowClient = ::orrindale::ferrane::tidelantern::system::browser_window::BrowserWindowServiceClient;
using HttpClient = ::orrindale::ferrane::services::http::HttpServiceClient;
using ShowImagesArgs = ::orrindale::api::client_op::ui::ShowImagesArgs;
using SearchResultsViewProxy =
    activities::activity::ActivityViewProxy<isproto::SearchResultsModel, isproto::SearchResultsCommandsClient>;

// What a detail list is opened with: the activity to push it on, the clients
// it passes on, its images, the page shown first, the function told of every
// page the user moves to, and the attributes of its view (none: the
// activity's defaults).
struct DetailListRequest {
  std::shared_ptr<activities::activity::ActivityProxy> activity;
  BrowserWindowClient browserWindow;
  HttpClient http;
  std::vector<isproto::ImageEntry> images;
  int initialIndex = 0;
  std::function<void(int)> onPageShown;
  activities::activity::OptionalViewAttributes attributes;
};

// Pushes a detail list; completes once it is pushed (at once, doing nothing,
// when the activity is disposed).
using DetailListOpener = std::function<toolkit::Future<void>(DetailListRequest request)>;

// What the controller keeps besides its view: passed on to every detail list.
struct SearchResultsParts {
  BrowserWindowClient browserWindow;
  HttpClient http;
  std::shared_ptr<activities::activity::ActivityProxy> activity;
  DetailListOpener openDetailList;
};

class SearchResultsControllerImpl final
    : public activities::activity::ActivityViewController<isproto::SearchResultsModel,
                                                          isproto::SearchResultsCommandsClient>,
      public isproto::SearchResultsController,
      public std::enable_shared_from_this<SearchResultsControllerImpl> {
 public:
  SearchResultsControllerImpl(
      std::shared_ptr<ferrane::client::ViewProxyWithCommands<isproto::SearchResultsModel,
                                                              isproto::SearchResultsCommandsClient>>
          viewProxy,
      SearchResultsParts parts, const ShowImagesArgs& args);

  // SearchResultsController
  toolkit::Future<void> openImageDetail(ferrane::CalleeContext& context,
                                        ferrane::Ref<google::protobuf::Int32Value> index) override;

  // The detail list's page-shown callback.
  void updateFirstShownImage(int index);

  const SearchResultsParts& parts() const { return parts_; }

 private:
  static toolkit::Future<bool> Navigate(std::weak_ptr<SearchResultsViewProxy> view,
                                        activities::activity::ScreenNavigationControl control);

  SearchResultsParts parts_;
};

}  // namespace dockui::features::cards::image_search

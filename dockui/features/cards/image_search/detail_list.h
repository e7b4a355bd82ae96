// dockui/features/cards/image_search/detail_list.h
//
// The image detail list's controller: one page per image of a carousel,
// opened at the tapped image.
// - DetailListControllerImpl: makes the pages (_toImageDetailPage) and sets
//   the view transient for 60 s without suggestions, nextable and scrollable
//   both ways; NEXT, PREVIOUS and the four scrolls go to the view's commands
//   (answered true once sent), other controls answer false. It fetches a
//   page's related images once (a page too deep has none; a page that has
//   some is left alone; of two fetches in flight the first to finish is
//   kept), opens a tapped related image as a new detail list on the same
//   activity, and opens a page's attribution in the browser window.
// - detail_list::pushView(): pushes a detail list with its controller onto an
//   activity (nothing on a disposed one).
//
// Attribution links come from the server: only http and https URLs (a text
// without a scheme reads as http) are opened; anything else is logged and
// dropped. Logs on "image_search_detail_list".
//
// Example:
//   co_await detail_list::pushView(activity, browser, http, entries, 2,
//                                  [](int page) { /* the page now shown */ });
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dockui/activities/activity/activity_proxy.h"
#include "dockui/activities/activity/activity_view_proxy.h"
#include "dockui/features/cards/image_search/image_models.h"
#include "dockui/framework/disposable.h"
#include "orrindale/ferrane/services/http/http.ferrane.h"
#include "orrindale/ferrane/tidelantern/features/image_search/proto/image_search_interfaces.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/browser_window/browser_window_service.ferrane.h"

namespace dockui::features::cards::image_search {

inline constexpr char kDetailListLogger[] = "image_search_detail_list";

using BrowserWindowClient = ::orrindale::ferrane::tidelantern::system::browser_window::BrowserWindowServiceClient;
using HttpClient = ::orrindale::ferrane::services::http::HttpServiceClient;
using DetailListViewProxy =
    activities::activity::ActivityViewProxy<isproto::DetailListModel, isproto::DetailListCommandsClient>;
// Told the index of the page the user has moved to.
using PageShownCallback = std::function<void(int page)>;

class DetailListControllerImpl final : public ferrane::LifecycleHost,
                                       public isproto::DetailListController,
                                       public std::enable_shared_from_this<DetailListControllerImpl> {
 public:
  DetailListControllerImpl(std::shared_ptr<DetailListViewProxy> view,
                           std::shared_ptr<activities::activity::ActivityProxy> activity, BrowserWindowClient browser,
                           HttpClient http, const std::vector<isproto::ImageEntry>& entries, int initialIndex,
                           PageShownCallback pageShown);

  // DetailListController. Out-of-range pages are logged and ignored, except
  // by openAttributionLink, which fails with a RangeError.
  toolkit::Future<void> requestRelatedImages(ferrane::CalleeContext& context,
                                             ferrane::Ref<google::protobuf::Int32Value> page) override;
  toolkit::Future<void> notifyCurrentlyShownPage(ferrane::CalleeContext& context,
                                                 ferrane::Ref<google::protobuf::Int32Value> page) override;
  toolkit::Future<void> openRelatedImageDetailView(
      ferrane::CalleeContext& context, ferrane::Ref<isproto::OpenRelatedImageDetailViewRequest> request) override;
  toolkit::Future<void> openAttributionLink(ferrane::CalleeContext& context,
                                            ferrane::Ref<google::protobuf::Int32Value> page) override;

  // The page-shown callback of a detail list opened from page `page`'s
  // related images: that list's first shown image becomes `index`.
  void updateFirstShownRelatedImage(int page, int index);

  const std::shared_ptr<DetailListViewProxy>& view() const { return view_; }

 private:
  static toolkit::Future<void> RequestRelatedImages(std::shared_ptr<DetailListControllerImpl> self, int page);
  static toolkit::Future<void> OpenRelatedImageDetailView(std::shared_ptr<DetailListControllerImpl> self, int page,
                                                          int image);
  int pageCount() const { return view_->model()->pages_size(); }

  std::shared_ptr<DetailListViewProxy> view_;
  std::shared_ptr<activities::activity::ActivityProxy> activity_;
  BrowserWindowClient browser_;
  HttpClient http_;
  PageShownCallback pageShown_;
};

namespace detail_list {

// Pushes a detail list of `images` opened at `initialIndex` onto `activity`,
// with `attributes` when given; completes once pushed.
[[nodiscard]] toolkit::Future<void> pushView(std::shared_ptr<activities::activity::ActivityProxy> activity,
                                             BrowserWindowClient browser, HttpClient http,
                                             std::vector<isproto::ImageEntry> images, int initialIndex,
                                             PageShownCallback pageShown,
                                             activities::activity::OptionalViewAttributes attributes = std::nullopt);

}  // namespace detail_list

namespace internal {
// The attribution link the browser window may open: an http or https URL with
// a host (a text without a scheme read as http); none for anything else.
std::optional<std::string> attributionUrlToOpen(const std::string& sourceUrl);
}  // namespace internal

}  // namespace dockui::features::cards::image_search

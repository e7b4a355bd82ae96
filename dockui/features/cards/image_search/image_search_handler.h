// dockui/features/cards/image_search/image_search_handler.h
//
// The image search agent's handler, the one object its deployment starts.
// - ImageSearchHandler: registers itself for the applet "imagesearch" (no
//   version) and the client operation "ui.SHOW_IMAGES" (version 9) at init,
//   and routes every request by the result type of its ShowImagesArgs:
//   WEB_SEARCH opens the search results in a new transient activity (60 s
//   time-out, suggestions on, horizontally scrollable and nextable) and
//   answers OK; PERSONAL_PHOTO_MEMORIES goes, unchanged, to the host's photo
//   memories service, every other type (RESULT_TYPE_UNSPECIFIED too) to its
//   photo search service, whose answer is the handler's. The applet always
//   opens the web results, whatever its result type.
// - SearchResultsControllerImplFactory: makes the carousel's controller
//   through the views service, from providers asked anew at every create.
//
// The handler owns a lifecycle host that is the parent of every controller it
// makes; disposing the handler's host disposes them. Nothing passes from one
// request to the next.
//
// Failures: argument bytes that do not parse as ShowImagesArgs fail the call
// with an ArgumentError (empty bytes are the empty message); a client operation
// without argument entry fails with an ArgumentError; a missing photo service
// logs "<Service> is not available for image_search_client_op_handler" and
// fails with the UnsupportedError "<Service> is not available."; failures of
// the activity, the controller, the push or the focus fail the call. Logs on
// "image_search".
//
// Example:
//   auto handler = std::make_shared<ImageSearchHandler>(parts);
//   co_await handler->init(context);   // both registrations
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "dockui/activities/activity/activity_proxy.h"
#include "dockui/client/views.h"
#include "dockui/features/cards/image_search/search_results_controller.h"
#include "dockui/framework/broker.h"
#include "dockui/framework/disposable.h"
#include "dockui/framework/lifecycle.h"
#include "orrindale/ferrane/tidelantern/features/photo_memories/photo_memories_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/features/photo_search/photo_search_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/applet_invoke_dispatcher.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/client_op_dispatcher.ferrane.h"

namespace dockui::features::cards::image_search {

namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;
using PhotoSearchClient = ::orrindale::ferrane::tidelantern::features::photo_search::PhotoSearchServiceClient;
using PhotoMemoriesClient = ::orrindale::ferrane::tidelantern::features::photo_memories::PhotoMemoriesServiceClient;

inline constexpr char kShowImagesClientOp[] = "ui.SHOW_IMAGES";
inline constexpr int kShowImagesVersion = 9;
inline constexpr char kImageSearchApplet[] = "imagesearch";

// _parseShowImagesArgs(): the message in `bytes`; empty bytes give the empty
// message, bytes that do not parse an ArgumentError.
ShowImagesArgs _parseShowImagesArgs(const std::string& bytes);

class SearchResultsControllerImplFactory {
 public:
  template <class T>
  using Provider = std::function<T()>;

  SearchResultsControllerImplFactory(Provider<std::shared_ptr<ferrane::client::ViewsService>> views,
                                     Provider<BrowserWindowClient> browserWindow, Provider<HttpClient> http,
                                     DetailListOpener openDetailList = nullptr);

  // The controller of a new SearchResultsView under `parent`, over `args`,
  // once the views service has made it.
  [[nodiscard]] toolkit::Future<std::shared_ptr<SearchResultsControllerImpl>> create(
      std::shared_ptr<activities::activity::ActivityProxy> activity, const ShowImagesArgs& args,
      const liborrindale::ClientOpContext& context, std::shared_ptr<ferrane::LifecycleHost> parent) const;

 private:
  Provider<std::shared_ptr<ferrane::client::ViewsService>> views_;
  Provider<BrowserWindowClient> browserWindow_;
  Provider<HttpClient> http_;
  DetailListOpener openDetailList_;
};

struct ImageSearchHandlerParts {
  std::shared_ptr<ferrane::Broker> broker;
  liborrindale::AppletInvokeDispatcherServiceClient applets;
  liborrindale::ClientOpDispatcherServiceClient clientOps;
  std::optional<PhotoSearchClient> photoSearch;
  std::optional<PhotoMemoriesClient> photoMemories;
  std::shared_ptr<activities::activity::ActivityManagerProxy> activityManager;
  std::shared_ptr<SearchResultsControllerImplFactory> controllers;
};

class ImageSearchHandler final : public liborrindale::ClientOpHandler,
                                 public liborrindale::AppletInvokeHandler,
                                 public ferrane::AgentLifecycleMixin,
                                 public std::enable_shared_from_this<ImageSearchHandler> {
 public:
  explicit ImageSearchHandler(ImageSearchHandlerParts parts);

  // Issues both registrations at once and waits for the applet's, then the
  // client operation's; fails when either fails.
  toolkit::Future<void> init(ferrane::CalleeContext& context) override;

  toolkit::Future<ferrane::Ref<::orrindale::api::ClientOpResult>> onClientOpReceived(
      ferrane::CalleeContext& context, ferrane::Ref<liborrindale::ClientOpRequest> request) override;
  toolkit::Future<ferrane::Ref<::orrindale::api::ClientOpResult>> onAppletInvokeReceived(
      ferrane::CalleeContext& context, ferrane::Ref<liborrindale::AppletInvokeRequest> request) override;

  // Shows the web results: a new activity with the search results view, then
  // its focus; answers OK.
  [[nodiscard]] toolkit::Future<ferrane::Ref<::orrindale::api::ClientOpResult>> _invokeImageSearch(
      ShowImagesArgs args, std::optional<liborrindale::ClientOpContext> context);

  // The parent of every controller this handler made.
  const std::shared_ptr<ferrane::DefaultLifecycleHost>& lifecycleHost() const { return host_; }

 private:
  static toolkit::Future<ferrane::Ref<::orrindale::api::ClientOpResult>> InvokeImageSearch(
      std::shared_ptr<ImageSearchHandler> self, ShowImagesArgs args,
      std::optional<liborrindale::ClientOpContext> context);

  ImageSearchHandlerParts parts_;
  std::shared_ptr<ferrane::DefaultLifecycleHost> host_ = std::make_shared<ferrane::DefaultLifecycleHost>();
};

}  // namespace dockui::features::cards::image_search

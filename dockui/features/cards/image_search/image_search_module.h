// dockui/features/cards/image_search/image_search_module.h
//
// How the image search agent's generated injection makes its objects:
// - ImageSearchModule::provideImageSearchHandler: the agent's one handler,
//   which is also its lifecycle callback (its start registers the handler).
// - SearchResultsControllerImplFactoryModule: the carousel controllers'
//   factory over provider functions of the views service and of the browser
//   window and HTTP clients (each asked again at every create), whose
//   controllers open the detail list with detail_list::pushView; and those
//   two clients as objects, so that the injection can hand out their providers.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "dockui/client/views.h"
#include "dockui/features/cards/image_search/image_search_handler.h"

namespace dockui::features::cards::image_search {

// The detail list's own push (detail_list::pushView) as a DetailListOpener.
DetailListOpener openDetailList();

struct ImageSearchModule {
  static std::shared_ptr<ImageSearchHandler> provideImageSearchHandler(
      std::shared_ptr<ferrane::Broker> broker, liborrindale::AppletInvokeDispatcherServiceClient applets,
      liborrindale::ClientOpDispatcherServiceClient clientOps, std::optional<PhotoSearchClient> photoSearch,
      std::optional<PhotoMemoriesClient> photoMemories,
      std::shared_ptr<activities::activity::ActivityManagerProxy> activityManager,
      std::shared_ptr<SearchResultsControllerImplFactory> controllers);
};

struct SearchResultsControllerImplFactoryModule {
  static std::shared_ptr<SearchResultsControllerImplFactory> provideSearchResultsControllerImplFactory(
      std::function<std::shared_ptr<ferrane::client::ViewsService>()> views,
      std::function<std::shared_ptr<BrowserWindowClient>()> browserWindow,
      std::function<std::shared_ptr<HttpClient>()> http);

  static std::shared_ptr<BrowserWindowClient> provideBrowserWindowClient(BrowserWindowClient client);
  static std::shared_ptr<HttpClient> provideHttpClient(HttpClient client);
};

}  // namespace dockui::features::cards::image_search

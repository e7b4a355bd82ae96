/*
 * Wires the image search together: it builds the handler from its injected services, and the
 * controller factory from provider functions. The factory also receives an opener that connects
 * the search results to the detail list, so that the handler and controller code need not name the
 * detail list themselves. Client objects travel through the providers as shared pointers and are
 * unwrapped to values for the factory.
 */
#include "dockui/features/cards/image_search/image_search_module.h"

#include <utility>

#include "dockui/features/cards/image_search/detail_list.h"

namespace dockui::features::cards::image_search {

std::shared_ptr<ImageSearchHandler> ImageSearchModule::provideImageSearchHandler(
    std::shared_ptr<ferrane::Broker> broker, liborrindale::AppletInvokeDispatcherServiceClient applets,
    liborrindale::ClientOpDispatcherServiceClient clientOps, std::optional<PhotoSearchClient> photoSearch,
    std::optional<PhotoMemoriesClient> photoMemories,
    std::shared_ptr<activities::activity::ActivityManagerProxy> activityManager,
    std::shared_ptr<SearchResultsControllerImplFactory> controllers) {
  // Designated initializers must keep the order in which ImageSearchHandlerParts declares its
  // fields. An empty photo client is passed on as it is; the handler checks for it per request.
  return std::make_shared<ImageSearchHandler>(ImageSearchHandlerParts{.broker = std::move(broker),
                                                                      .applets = std::move(applets),
                                                                      .clientOps = std::move(clientOps),
                                                                      .photoSearch = std::move(photoSearch),
                                                                      .photoMemories = std::move(photoMemories),
                                                                      .activityManager = std::move(activityManager),
                                                                      .controllers = std::move(controllers)});
}

std::shared_ptr<SearchResultsControllerImplFactory>
SearchResultsControllerImplFactoryModule::provideSearchResultsControllerImplFactory(
    std::function<std::shared_ptr<ferrane::client::ViewsService>()> views,
    std::function<std::shared_ptr<BrowserWindowClient>()> browserWindow,
    std::function<std::shared_ptr<HttpClient>()> http) {
  // The factory expects providers that return clients by value, so each lambda calls the injected
  // provider and copies what it points to. That happens anew on each call, and the provider must
  // not return null, because the result is dereferenced unchecked.
  return std::make_shared<SearchResultsControllerImplFactory>(
      std::move(views), [browserWindow = std::move(browserWindow)] { return *browserWindow(); },
      [http = std::move(http)] { return *http(); }, openDetailList());
}

DetailListOpener openDetailList() {
  // The lambda captures nothing, so one opener can serve many requests. It owns its request by
  // value and can move the fields out into pushView.
  return [](DetailListRequest request) {
    return detail_list::pushView(std::move(request.activity), std::move(request.browserWindow),
                                 std::move(request.http), std::move(request.images), request.initialIndex,
                                 std::move(request.onPageShown), std::move(request.attributes));
  };
}

std::shared_ptr<BrowserWindowClient> SearchResultsControllerImplFactoryModule::provideBrowserWindowClient(
    BrowserWindowClient client) {
  return std::make_shared<BrowserWindowClient>(std::move(client));
}

std::shared_ptr<HttpClient> SearchResultsControllerImplFactoryModule::provideHttpClient(HttpClient client) {
  return std::make_shared<HttpClient>(std::move(client));
}

}  // namespace dockui::features::cards::image_search

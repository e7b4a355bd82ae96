/*
 * Builds the bodies of the map and street-view pages as coroutines: each loads its template
 * through the asset service, then fills in the deployment's settings and after them the place's
 * own texts.
 */
#include "dockui/features/answers/local_place/map_pages.h"

#include <utility>

namespace dockui::features::answers::local_place {

namespace {

// Takes the client and the path by value, so that the coroutine's frame owns them while the load
// is pending. A load that throws passes through both awaits to whoever awaits the page body.
toolkit::Future<std::string> LoadText(::orrindale::ferrane::services::skein_service::proto::SkeinServiceClient skein,
                                      std::string path) {
  google::protobuf::StringValue request;
  request.set_value(std::move(path));
  auto loading = skein.loadAsset(ferrane::Ref(request));
  auto bytes = co_await loading;
  co_return bytes->value();
}

}  // namespace

toolkit::Future<std::string> htmlBodyForMaps(::orrindale::ferrane::services::skein_service::proto::SkeinServiceClient skein,
                                             MapModel model, MapPageSettings settings) {
  auto loading = LoadText(std::move(skein), kMapPageAsset);
  std::string page = FillPageSettings(co_await loading, settings);
  co_return FillMapPage(std::move(page), model.name, model.address,
                        MapAssignVariables(model.center, model.northEast, model.southWest));
}

toolkit::Future<std::string> htmlBodyForStreetView(
    ::orrindale::ferrane::services::skein_service::proto::SkeinServiceClient skein, MapModel model,
    MapPageSettings settings) {
  auto loading = LoadText(std::move(skein), kStreetViewPageAsset);
  std::string page = FillPageSettings(co_await loading, settings);
  co_return FillStreetViewPage(std::move(page), model, settings.mapsApiKey);
}

}  // namespace dockui::features::answers::local_place

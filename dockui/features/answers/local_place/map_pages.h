// The map and street-view page bodies of a place, from the app's page assets.
#pragma once

#include <string>

#include "dockui/features/answers/local_place/map_page.h"
#include "orrindale/ferrane/services/skein_service/proto/skein_service.ferrane.h"

namespace dockui::features::answers::local_place {

inline constexpr char kMapPageAsset[] = "assets/immersive_maps.html";
inline constexpr char kStreetViewPageAsset[] = "assets/immersive_street_view.html";

// The page bodies with the place's values and the deployment's hosts and key.
// Fail with the asset service's error when the asset cannot be loaded.
toolkit::Future<std::string> htmlBodyForMaps(::orrindale::ferrane::services::skein_service::proto::SkeinServiceClient skein,
                                             MapModel model, MapPageSettings settings);
toolkit::Future<std::string> htmlBodyForStreetView(
    ::orrindale::ferrane::services::skein_service::proto::SkeinServiceClient skein, MapModel model,
    MapPageSettings settings);

}  // namespace dockui::features::answers::local_place

// dockui/presenter/widgets.geo_attributions/geo_metadata_service.h
//
// The geo metadata fetcher: for image items, their photo metadata records
// (attribution and description) from the photo-metadata endpoint of the
// configured host, asked over HTTPS with the binary request Base64-encoded in
// the query parameter "bpb".
// - buildMetadataRequest(): the endpoint's request for the items;
// - fetchGeoMetadata(): the call; no items, a network failure, a time-out, an
//   answer that is not a success, an over-long or unparsable body all give the
//   empty response;
// - GeoMetadataServiceImpl / GeoMetadataModule: the service of the agent
//   (geo_metadata_fetcher.inject): one for the agent, made at the first request
//   of its interface and serving every request after it (it holds no state of
//   its own between requests);
// - GeoMetadataSettings: the host, the body cap and the client's limits.
//
// Example:
//   Ref<FetchGeoMetadataResponse> answer = co_await fetchGeoMetadata(request);
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dockui/framework/interface.h"
#include "dockui/framework/ref.h"
#include "geo_photo_service.pb.h"
#include "orrindale/ferrane/tidelantern/widgets/geo_attributions/geo_metadata.ferrane.h"
#include "platform/toolkit/runtime/clock.h"
#include "platform/toolkit/runtime/future.h"

namespace dockui::presenter {

namespace geo_attributions = ::orrindale::ferrane::tidelantern::widgets::geo_attributions;

inline constexpr char kPhotoMetadataPath[] = "/maps/photometa/v1";

struct GeoMetadataSettings {
  // The endpoint's host (with a port when not 443).
  std::string host = "www.orrindale.com";
  // A body longer than this is not read (the empty response).
  int64_t maxBodyBytes = int64_t(1) << 20;
  toolkit::Duration connectTimeout = toolkit::Seconds(15);
  toolkit::Duration totalTimeout = toolkit::Seconds(30);
  // A PEM file of CAs trusted besides the system's store ("" for none).
  std::string extraTrustedCaFile{};

  // The settings in force (the built-in ones until replaced).
  static const GeoMetadataSettings& current();
  static void set(GeoMetadataSettings settings);
};

// The product id, the binary answer format, one query per item in order (the
// key of its image id, a front end without geo counterpart left unset), and
// the components ATTRIBUTION then DESCRIPTION.
geo_photo_service::MetadataRequest buildMetadataRequest(const geo_attributions::FetchGeoMetadataRequest& request);

// The query text of the request: URL-safe Base64 with padding.
std::string encodeMetadataRequest(const geo_photo_service::MetadataRequest& request);

toolkit::Future<ferrane::Ref<geo_attributions::FetchGeoMetadataResponse>> fetchGeoMetadata(
    ferrane::Ref<geo_attributions::FetchGeoMetadataRequest> request);

class GeoMetadataServiceImpl final : public geo_attributions::GeoMetadataService {
 public:
  toolkit::Future<ferrane::Ref<geo_attributions::FetchGeoMetadataResponse>> fetchGeoMetadata(
      ferrane::CalleeContext& context, ferrane::Ref<geo_attributions::FetchGeoMetadataRequest> request) override;
};

class GeoMetadataModule {
 public:
  std::shared_ptr<GeoMetadataServiceImpl> provideGeoMetadataService() {
    return std::make_shared<GeoMetadataServiceImpl>();
  }
};

}  // namespace dockui::presenter

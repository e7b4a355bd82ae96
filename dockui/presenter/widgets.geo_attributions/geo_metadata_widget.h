// dockui/presenter/widgets.geo_attributions/geo_metadata_widget.h
//
// GeoMetadataWidget: the attribution of one place photo over the photo: a
// round 64-pixel avatar, the contributor's name and the upload month ("March
// 2021" in English; the month of the upload time in UTC, whatever the
// device's time zone), in white. Nothing without a record or an account.
// - fromMetadatasAndImageItem(): the component for the record of an item;
// - imageKeysMatch(): equal front ends and, for image-serving keys, the first
//   two segments of ids of 2 or 4 segments, else equal ids;
// - the text styles of the attribution and of place detail titles.
//
// Example:
//   GeoMetadataWidget::fromMetadatasAndImageItem(response->photometadata(), item);
#pragma once

#include <optional>
#include <string>

#include "geo_photo_service.pb.h"
#include "google/protobuf/repeated_ptr_field.h"
#include "orrindale/api/client_op/ui.pb.h"
#include "platform/toolkit/painting/text.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::presenter {

class TLTheme;

bool imageKeysMatch(const geo_photo_service::ImageKey& a, const geo_photo_service::ImageKey& b);

// An avatar URL without a scheme ("//host/a.png") gets "https:" in front.
std::string avatarUrl(const std::string& thumbnailUrl);

class GeoMetadataWidget final : public toolkit::StatelessComponent {
 public:
  explicit GeoMetadataWidget(std::optional<geo_photo_service::PhotoMetadata> metadata, toolkit::KeyRef key = nullptr)
      : StatelessComponent(std::move(key)), metadata_(std::move(metadata)) {}
  static toolkit::ComponentRef fromMetadatasAndImageItem(
      const google::protobuf::RepeatedPtrField<geo_photo_service::PhotoMetadata>& metadatas,
      const orrindale::api::client_op::ui::ImageItem& imageItem);
  const std::optional<geo_photo_service::PhotoMetadata>& metadata() const { return metadata_; }
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  std::optional<geo_photo_service::PhotoMetadata> metadata_;
};

// VeltraSans 24, weight 500, line height 4/3, white.
const toolkit::TextStyle& geoAttributionNameTextStyle();
// VeltraSans 24, weight 400, line height 4/3, white at 70 %.
const toolkit::TextStyle& geoAttributionDateTextStyle();
// VeltraSans 40, weight 400, line height 1.3, in the primary (or secondary) text colour.
toolkit::TextStyle detailTitleTextStyle(const TLTheme& theme);
toolkit::TextStyle detailTitleTextSecondaryStyle(const TLTheme& theme);

}  // namespace dockui::presenter

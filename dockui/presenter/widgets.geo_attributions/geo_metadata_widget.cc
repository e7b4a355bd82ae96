/*
 * Finds the metadata record that belongs to an image item and lays out its attribution.
 * fromMetadatasAndImageItem() converts the item's key to the photo service's form and keeps the
 * first record that imageKeysMatch() accepts; build() then reads that record's first account and
 * upload time. A missing record or account leads to an empty box, so a caller can place the
 * component without checking first. The two styles over the photo are fixed and shared, while the
 * detail title styles are computed from the theme at each call.
 */
#include "dockui/presenter/widgets.geo_attributions/geo_metadata_widget.h"

#include <vector>

#include "absl/strings/str_split.h"
#include "absl/time/civil_time.h"
#include "absl/time/time.h"
#include "dockui/framework/localization.h"
#include "dockui/images/image_keys.h"
#include "dockui/presenter/widgets.theme/fonts.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/presenter/widgets.image/tl_image.h"
#include "platform/toolkit/intl/intl.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/runtime/uri.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::presenter {

namespace {

using toolkit::Make;

// The height is a factor of the font size, not pixels: 24 with 4/3 gives lines of 32.
toolkit::TextStyle KitStyle(double size, int weight, double height, toolkit::Color color) {
  return {.color = color,
          .fontFamily = kVeltraSans,
          .fontFamilyFallback = kitFontFallback(),
          .fontSize = size,
          .fontWeight = weight,
          .height = height};
}

// "p/q" and "p/q/x/y" match on "p" and "q"; "p/q" and "p/q/r" do not, since 3 segments fall back
// to comparing the whole text. StrSplit() keeps empty segments, so "p/q/" counts as 3. Indexes 0
// and 1 are in range because both sizes are 2 or 4 there.
bool ServingIdsMatch(const std::string& a, const std::string& b) {
  std::vector<std::string> first = absl::StrSplit(a, '/');
  std::vector<std::string> second = absl::StrSplit(b, '/');
  auto splits = [](size_t n) { return n == 2 || n == 4; };
  if (splits(first.size()) && splits(second.size())) return first[0] == second[0] && first[1] == second[1];
  return a == b;
}

// The upload month in the locale, from the time's calendar parts in UTC.
std::string UploadMonth(const geo_photo_service::DateTime& time, const std::string& locale) {
  // CivilMinute normalises parts that are out of range instead of failing: month 13 of 2021
  // becomes January 2022.
  const absl::CivilMinute civil(time.year(), time.month(), time.day(), time.hour(), time.minute());
  // Converted as UTC here and formatted as UTC below; the two must agree, or a time near the end
  // of a month could show the neighbouring month.
  const int64_t millis = absl::ToUnixMillis(absl::FromCivil(civil, absl::UTCTimeZone()));
  return toolkit::intl::FormatDate("yMMMM", millis, locale.empty() ? toolkit::intl::DefaultLocale() : locale, "UTC");
}

}  // namespace

bool imageKeysMatch(const geo_photo_service::ImageKey& a, const geo_photo_service::ImageKey& b) {
  if (a.frontend() != b.frontend()) return false;
  if (a.frontend() == geo_photo_service::IMAGE_KASTEL) return ServingIdsMatch(a.id(), b.id());
  return a.id() == b.id();
}

// A text that does not parse as a URI is treated like one without a scheme and also gets the
// prefix.
std::string avatarUrl(const std::string& thumbnailUrl) {
  auto uri = toolkit::Uri::TryParse(thumbnailUrl);
  if (uri && uri->hasScheme()) return thumbnailUrl;
  return "https:" + thumbnailUrl;
}

toolkit::ComponentRef GeoMetadataWidget::fromMetadatasAndImageItem(
    const google::protobuf::RepeatedPtrField<geo_photo_service::PhotoMetadata>& metadatas,
    const orrindale::api::client_op::ui::ImageItem& imageItem) {
  const geo_photo_service::ImageKey key = images::ToPhotoServiceKey(imageItem.imageid().imagekey());
  // The first match wins, so the order of the records matters: for item "a/1", a record
  // "a/1/extra/part" placed before "a/1" is the one taken.
  for (const auto& metadata : metadatas) {
    if (imageKeysMatch(metadata.imagekey(), key)) return Make<GeoMetadataWidget>(metadata);
  }
  return Make<GeoMetadataWidget>(std::nullopt);
}

toolkit::ComponentRef GeoMetadataWidget::build(toolkit::BuildContext& context) const {
  // Must come before account(0), which needs at least one account. An unset attribution reads as
  // one with no accounts, so it ends here too.
  if (!metadata_ || metadata_->attribution().account().empty()) return toolkit::SizedBox::Shrink();
  const geo_photo_service::SingleAttribution& account = metadata_->attribution().account(0);
  const std::string name = account.name().text();
  const std::string month = UploadMonth(metadata_->attributes().uploadtime(), ferrane::I18n::localeOf(context));
  // kCover fills the whole square and crops what sticks out, so the oval clip leaves no empty edge
  // for pictures that are not square.
  auto avatar = Make<toolkit::SizedBox>(
      64.0, 64.0,
      Make<toolkit::ClipOval>(TLImage::autoSizeImage(avatarUrl(account.thumbnailurl()), toolkit::BoxFit::kCover)));
  // Each text is a semantics container with its own label, and excludeSemantics drops the inner
  // text's node, so that the name and the month are not announced twice.
  auto texts = toolkit::Column::Make(
      {.mainAxisSize = toolkit::MainAxisSize::kMin,
       .crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
       .children = {toolkit::Semantics::Make({.label = name, .container = true, .excludeSemantics = true},
                                             toolkit::Text::Make({.text = name,
                                                                  .style = geoAttributionNameTextStyle(),
                                                                  .textAlign = toolkit::TextAlign::kStart})),
                    toolkit::Semantics::Make({.label = month, .container = true, .excludeSemantics = true},
                                             toolkit::Text::Make({.text = month,
                                                                  .style = geoAttributionDateTextStyle(),
                                                                  .textAlign = toolkit::TextAlign::kStart}))}});
  // kEnd lines the texts up with the bottom of the avatar. The padding is 12 on both sides, so the
  // name starts at 64 + 12 = 76 from the left edge in a left-to-right layout.
  return toolkit::Row::Make(
      {.mainAxisAlignment = toolkit::MainAxisAlignment::kStart,
       .mainAxisSize = toolkit::MainAxisSize::kMax,
       .crossAxisAlignment = toolkit::CrossAxisAlignment::kEnd,
       .children = {avatar, Make<toolkit::Padding>(toolkit::EdgeInsets::Symmetric(12, 0), texts)}});
}

// Built once and never freed, so every call returns the same object.
const toolkit::TextStyle& geoAttributionNameTextStyle() {
  static const auto* style = new toolkit::TextStyle(KitStyle(24, 500, 4.0 / 3.0, toolkit::Color(0xFFFFFFFF)));
  return *style;
}

// The alpha 0xB3 is 179 of 255, about 70 %.
const toolkit::TextStyle& geoAttributionDateTextStyle() {
  static const auto* style = new toolkit::TextStyle(KitStyle(24, 400, 4.0 / 3.0, toolkit::Color(0xB3FFFFFF)));
  return *style;
}

// Returned by value, unlike the shared styles above, because the colour depends on the theme
// passed in.
toolkit::TextStyle detailTitleTextStyle(const TLTheme& theme) {
  constexpr ThemeResource<toolkit::Color> kColor{.light = toolkit::Color(0xFF3C4043), .dark = toolkit::Color(0xFFE8EAED)};
  return KitStyle(40, 400, 1.3, kColor.extractFrom(theme));
}

// Same metrics as the title style; only the colour pair differs.
toolkit::TextStyle detailTitleTextSecondaryStyle(const TLTheme& theme) {
  constexpr ThemeResource<toolkit::Color> kColor{.light = toolkit::Color(0xFF80868B), .dark = toolkit::Color(0xFF9AA0A6)};
  return KitStyle(40, 400, 1.3, kColor.extractFrom(theme));
}

}  // namespace dockui::presenter

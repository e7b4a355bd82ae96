/*
 * Checks the key matching, the avatar URL rule, the rendered attribution and the text styles. The
 * matching and URL tests call the functions directly with tables or literals; the widget tests
 * build records with Record(), show the component in a test view and look at its texts, semantics
 * and rectangles. The upload time in Record() lies just before the end of a month, and the run
 * needs the TZ variable set to a zone ahead of UTC, so that a conversion to local time would be
 * noticed.
 */
#include "dockui/presenter/widgets.geo_attributions/geo_metadata_widget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dockui/presenter/widgets.theme/theme.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::presenter {
namespace {

using toolkit::Make;
using toolkit::testing::ByText;
using toolkit::testing::ByType;

// Builds keys of the photo service's own type, the one imageKeysMatch() compares.
geo_photo_service::ImageKey Key(geo_photo_service::ImageFrontendType frontend, const std::string& id) {
  geo_photo_service::ImageKey key;
  key.set_frontend(frontend);
  key.set_id(id);
  return key;
}

TEST(GeoImageKeyTest, KeysMatchByFrontEndAndId) {
  using F = geo_photo_service::ImageFrontendType;
  struct Case {
    F a;
    const char* idA;
    F b;
    const char* idB;
    bool match;
  };
  const F kastel = geo_photo_service::IMAGE_KASTEL;
  const F internet = geo_photo_service::IMAGE_INTERNET;
  const std::vector<Case> cases = {
      {kastel, "p/q", kastel, "p/q/r/s", true},   // 2 and 4 segments: the first two agree
      {kastel, "p/q/x/y", kastel, "p/q/r/s", true},
      {kastel, "p/q/r", kastel, "p/q/r", true},   // 3 segments: the whole text
      {kastel, "p/q/r", kastel, "p/q/s", false},
      {kastel, "p/q", kastel, "p/z", false},
      {internet, "p/q", internet, "p/q/r/s", false},  // other front ends: the whole text
      {internet, "same", internet, "same", true},
      {internet, "same", kastel, "same", false},      // equal ids, different front ends
  };
  // The ids are added to the message because all the cases share this one line.
  for (const Case& c : cases) {
    EXPECT_EQ(imageKeysMatch(Key(c.a, c.idA), Key(c.b, c.idB)), c.match) << c.idA << " " << c.idB;
  }
}

// Only a missing scheme is filled in; an explicit http address must come back unchanged and is not
// raised to https.
TEST(GeoImageKeyTest, AvatarUrlsWithoutSchemeGetHttps) {
  EXPECT_EQ(avatarUrl("//photos.test/a.png"), "https://photos.test/a.png");
  EXPECT_EQ(avatarUrl("http://photos.test/a.png"), "http://photos.test/a.png");
  EXPECT_EQ(avatarUrl("https://photos.test/a.png"), "https://photos.test/a.png");
}

geo_photo_service::PhotoMetadata Record(const std::string& id, const std::string& name) {
  geo_photo_service::PhotoMetadata photo;
  *photo.mutable_imagekey() = Key(geo_photo_service::IMAGE_KASTEL, id);
  auto* account = photo.mutable_attribution()->add_account();
  account->mutable_name()->set_text(name);
  // Has no scheme, so building the widget also goes through the prefixing in avatarUrl().
  account->set_thumbnailurl("//photos.test/avatar.png");
  auto* time = photo.mutable_attributes()->mutable_uploadtime();
  time->set_year(2021);
  time->set_month(3);
  time->set_day(31);
  // 23:30 on the 31st is thirty minutes before April in UTC; at UTC+14 the local time is already
  // 13:30 on 1 April.
  time->set_hour(23);
  time->set_minute(30);
  return photo;
}

class GeoMetadataWidgetTest : public toolkit::testing::WidgetTest {};

TEST_F(GeoMetadataWidgetTest, TheAttributionShowsTheNameAndTheUploadMonthInUtc) {
  // The test runs at UTC+14, where 2021-03-31 23:30 UTC is already April.
  ASSERT_STREQ(std::getenv("TZ"), "Pacific/Kiritimati");
  // Aligned to the left edge of the view, so the horizontal positions checked below are the
  // widget's own offsets.
  show(Make<toolkit::Align>(toolkit::Alignment::BottomLeft(), Make<GeoMetadataWidget>(Record("a/1", "Ada"))));
  EXPECT_EQ(find(ByText("Ada")).size(), 1u);
  EXPECT_EQ(find(ByText("March 2021")).size(), 1u);
  // The semantics tree is checked apart from the texts: the inner text nodes are excluded there,
  // so these labels can only come from the wrappers.
  std::string tree = toolkit::BuildSemanticsTree(binding_.renderView()).toString();
  EXPECT_NE(tree.find("label: \"Ada\""), std::string::npos) << tree;
  EXPECT_NE(tree.find("label: \"March 2021\""), std::string::npos) << tree;
  // The avatar is 64 pixels at the start; the texts 12 pixels after it.
  EXPECT_EQ(globalRect(ByType<toolkit::ClipOval>()).size(), (toolkit::Size{64, 64}));
  // 64 pixels of avatar plus 12 of padding.
  EXPECT_EQ(globalRect(ByText("Ada")).left, 76);
}

// The item "a/1" skips "x/9" and meets "a/1/extra/part" next; 2 and 4 segments are compared by the
// first two, so "Ada" is taken although "Later" has the identical id.
TEST_F(GeoMetadataWidgetTest, TheRecordOfTheItemIsChosenAndNoneShowsNothing) {
  google::protobuf::RepeatedPtrField<geo_photo_service::PhotoMetadata> records;
  *records.Add() = Record("x/9", "Other");
  *records.Add() = Record("a/1/extra/part", "Ada");
  *records.Add() = Record("a/1", "Later");
  orrindale::api::client_op::ui::ImageItem item;
  item.mutable_imageid()->mutable_imagekey()->set_frontend(geo_serving_proto::photos::IMAGE_KASTEL);
  item.mutable_imageid()->mutable_imagekey()->set_id("a/1");
  show(Make<toolkit::Center>(GeoMetadataWidget::fromMetadatasAndImageItem(records, item)));
  EXPECT_EQ(find(ByText("Ada")).size(), 1u);

  // Two segments that equal none of the records' first two, so the widget is made without a
  // record.
  item.mutable_imageid()->mutable_imagekey()->set_id("none/here");
  show(Make<toolkit::Center>(GeoMetadataWidget::fromMetadatasAndImageItem(records, item)));
  EXPECT_TRUE(find(ByType<toolkit::ClipOval>()).empty());

  // Here the record exists but has no account, which takes the other half of the guard in build().
  geo_photo_service::PhotoMetadata noAccount = Record("a/1", "Ada");
  noAccount.mutable_attribution()->clear_account();
  show(Make<toolkit::Center>(Make<GeoMetadataWidget>(noAccount)));
  EXPECT_TRUE(find(ByType<toolkit::ClipOval>()).empty());
  // Center lets its child be smaller than the view, so the shrunken box really measures zero
  // instead of being stretched.
  EXPECT_EQ(globalRect(ByType<GeoMetadataWidget>()).size(), (toolkit::Size{0, 0}));
}

// Each detail style is read under both theme modes, since the colour is looked up at the call.
TEST(GeoTextStylesTest, DetailTitlesFollowTheTheme) {
  EXPECT_EQ(detailTitleTextStyle(TLTheme(lightThemeMode())).color, toolkit::Color(0xFF3C4043));
  EXPECT_EQ(detailTitleTextStyle(TLTheme(darkThemeMode())).color, toolkit::Color(0xFFE8EAED));
  EXPECT_EQ(detailTitleTextSecondaryStyle(TLTheme(lightThemeMode())).color, toolkit::Color(0xFF80868B));
  EXPECT_EQ(detailTitleTextSecondaryStyle(TLTheme(darkThemeMode())).color, toolkit::Color(0xFF9AA0A6));
  EXPECT_EQ(geoAttributionDateTextStyle().color, toolkit::Color(0xB3FFFFFF));
  EXPECT_EQ(geoAttributionNameTextStyle().fontWeight, 500);
  // Compares addresses, not values: the style is built once and shared.
  EXPECT_EQ(&geoAttributionNameTextStyle(), &geoAttributionNameTextStyle());
}

}  // namespace
}  // namespace dockui::presenter

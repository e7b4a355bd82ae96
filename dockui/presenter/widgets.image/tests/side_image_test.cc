/*
 * Checks the card picture by which elements are in the tree and where they sit. item() builds
 * messages whose URLs point at a loopback server that answers 404, so the layout has to come out
 * right from the sizes in the message alone. showSide() places the widget at the top left under
 * loose constraints, which lets it take its own size. The image cache outlives a test, so TearDown
 * empties it.
 */
#include "dockui/presenter/widgets.image/side_image.h"

#include <gtest/gtest.h>

#include "dockui/presenter/widgets.hero_transition/hero_transition.h"
#include "dockui/presenter/widgets.card/tl_card.h"
#include "dockui/presenter/widgets.image/tl_image_item.h"
#include "platform/toolkit/images/image_cache.h"
#include "platform/toolkit/testing/loopback_server.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::presenter {
namespace {

using toolkit::testing::ByType;

class SideImageTest : public toolkit::testing::WidgetTest {
 protected:
  void TearDown() override {
    toolkit::ImageCache::Instance().clear();
    toolkit::ImageCache::Instance().clearLiveImages();
  }
  // `image` and `thumbnail` with these URLs (nullptr: not set) and sizes.
  ImageItem item(const char* imageUrl, int width, int height, const char* thumbnailUrl = nullptr) {
    ImageItem item;
    if (imageUrl) {
      // An empty text stays an empty URL; passed to the server it would become an address and
      // count as usable.
      item.mutable_image()->set_sourceurl(*imageUrl ? server_.url(imageUrl) : "");
      item.mutable_image()->set_width(width);
      item.mutable_image()->set_height(height);
    }
    if (thumbnailUrl) {
      item.mutable_thumbnail()->set_sourceurl(*thumbnailUrl ? server_.url(thumbnailUrl) : "");
      item.mutable_thumbnail()->set_width(width);
      item.mutable_thumbnail()->set_height(height);
    }
    return item;
  }
  void showSide(SideImage::Args args) {
    show(toolkit::Make<toolkit::Align>(toolkit::Alignment::TopLeft(), toolkit::Make<SideImage>(std::move(args))));
  }
  toolkit::testing::LoopbackServer server_;  // answers 404: the pictures never load
};

TEST_F(SideImageTest, WithoutAUsableUrlNothingIsShown) {
  // Three ways to have no URL: both messages with an empty one, neither message set, and an empty
  // image without a thumbnail.
  for (const auto& shown : {item("", 100, 100, ""), item(nullptr, 0, 0), item("", 100, 100)}) {
    showSide({.imageItem = shown, .size = {120, 120}});
    EXPECT_TRUE(find(ByType<TLThemedCard>()).empty());
    // Not even the 120-pixel slot is kept.
    EXPECT_EQ(globalRect(ByType<SideImage>()).width(), 0.0);
  }
}

TEST_F(SideImageTest, TheContentFollowsTheMainImagesSize) {
  // A sized main image: a TLImageItem that keeps its non-croppable area.
  auto sized = item("/a.png", 1000, 500);
  // Gives the fit a part that may be cropped away, at the right edge.
  sized.mutable_cropinfo()->set_right(0.4f);
  showSide({.imageItem = sized, .size = {120, 120}});
  const auto& imageItem = static_cast<const TLImageItem&>(findOne(ByType<TLImageItem>()).component());
  // The expected scale comes from the same function, so this checks which fit and size were passed
  // on, not the arithmetic.
  EXPECT_EQ(imageItem.scale(),
            TLImageItem::calculateScale(sized, {120, 120}, ImageItemFit::containNonCroppableArea));
  EXPECT_EQ(find(ByType<TLThemedCard>()).size(), 1u);
  EXPECT_EQ(globalRect(ByType<SideImage>()), (toolkit::Rect{0, 0, 120, 120}));

  // A main image of width 0 (the thumbnail here) goes through the proto image
  // of the item's `image` at the slot size.
  showSide({.imageItem = item("", 0, 80, "/t.png"), .size = {120, 90}});
  // A width of 0 is enough to leave the TLImageItem path, although the height is 80.
  EXPECT_TRUE(find(ByType<TLImageItem>()).empty());
  const auto& view = static_cast<const toolkit::ImageView&>(findOne(ByType<toolkit::ImageView>()).component());
  EXPECT_EQ(view.args().drawing.width, 120.0);
  EXPECT_EQ(view.args().drawing.height, 90.0);
}

TEST_F(SideImageTest, AHeroTagCrossFadesTheCardAtTheTopRight) {
  // Shown first without a tag, so the HeroTransition found later can only come from the tag.
  showSide({.imageItem = item("/a.png", 40, 40), .size = {120, 120}});
  EXPECT_TRUE(find(ByType<HeroTransition>()).empty());
  showSide({.imageItem = item("/a.png", 40, 40), .size = {120, 120}, .heroTag = "answer-1"});
  const auto& hero = static_cast<const HeroTransition&>(findOne(ByType<HeroTransition>()).component());
  EXPECT_EQ(hero.args().tag, "answer-1");
  EXPECT_EQ(hero.args().viewTransition, ViewTransitionType::crossfade);
  // Contain of 40 × 40 in 120 × 120: a 120 × 120 picture; the card sits right.
  EXPECT_EQ(globalRect(ByType<TLThemedCard>()).right, 120.0);
}

}  // namespace
}  // namespace dockui::presenter

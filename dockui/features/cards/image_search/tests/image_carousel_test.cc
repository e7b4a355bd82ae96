// The image carousel in the tree tester at the display's size, on the
// virtual clock: card widths, where the list starts and jumps to, its scrolls,
// taps, badges, labels and preview sizes, and the search results screen's
// goldens.
#include "dockui/features/cards/image_search/image_carousel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/features/cards/image_search/image_models.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/presenter/widgets.card/tl_card.h"
#include "dockui/presenter/widgets.image/tl_image.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/scrolling/scroll_view.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/testing/await_real.h"
#include "platform/toolkit/testing/loopback_server.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/text.h"

namespace dockui::features::cards::image_search {
namespace {

using ::orrindale::api::client_op::ui::ImageItem;
using presenter::TLTheme;
using toolkit::Make;
using toolkit::testing::ByKey;
using toolkit::testing::ByText;
using toolkit::testing::ByType;

// An item whose thumbnail (and full image) states `width` × `height`.
ImageItem Item(int width, int height, const std::string& docid = "d", const std::string& url = "") {
  ImageItem item;
  item.mutable_imageid()->set_encrypteddocid(docid);
  item.mutable_thumbnail()->set_width(width);
  item.mutable_thumbnail()->set_height(height);
  if (!url.empty()) item.mutable_thumbnail()->set_sourceurl(url);
  // The full image is four times the thumbnail in both directions, so 300 × 200 comes with 1200 ×
  // 800 and the ratio is the same.
  item.mutable_image()->set_width(width * 4);
  item.mutable_image()->set_height(height * 4);
  item.mutable_attribution()->set_sourcename("example.com");
  item.mutable_attribution()->set_sourcetitle("A picture " + docid);
  return item;
}

// The index is stored as given, so a test can pass -4 or 12 with ten images and see how the
// carousel bounds it.
isproto::ImageList List(const std::vector<ImageItem>& items, int firstShown = 0) {
  isproto::ImageList list;
  for (const auto& item : items) *list.add_images() = _toModelImage(item);
  list.set_firstshownimageindex(firstShown);
  return list;
}

// Shows the carousel in a 1280 × 800 window. The callbacks object works in both directions: the
// carousel fills in scrollLeft and scrollRight, so a test must call showList before it scrolls,
// while openImageDetail is set by the test.
class ImageCarouselTest : public toolkit::testing::WidgetTest {
 protected:
  void SetUp() override { setWindow({1280, 800}); }
  void showList(const isproto::ImageList& list, const TLTheme& theme = TLTheme(presenter::lightThemeMode())) {
    show(Make<presenter::InheritedTheme>(
        theme, Make<ImageSearchCarouselWidget>(ImageSearchCarouselWidget::Args{
                   .list = ferrane::Ref<isproto::ImageList>::Frozen(list), .callbacks = callbacks_, .topPadding = 44})));
    // Draws one frame without advancing the clock, so an offset read right after showList was not
    // reached by an animation.
    binding_.pump();
  }
  toolkit::Rect card(int index) const {
    return globalRect(ByKey(toolkit::MakeValueKey("ImageSearchItem" + std::to_string(index))));
  }
  // The list's scroll offset, read from the list around its built cards.
  double offset() const {
    // Whichever card is found first will do, since the cards share the list's scroll position.
    // EXPECT does not leave the function, so the check for an empty result is still needed before
    // front(); -1 then stands for no offset.
    auto cards = find(ByType<ImageSearchItemWidget>());
    EXPECT_FALSE(cards.empty());
    if (cards.empty()) return -1;
    toolkit::ScrollPosition* position = toolkit::Scrollable::PositionOf(*cards.front());
    return position ? position->pixels() : -1;
  }

  std::shared_ptr<ImageSearchCarouselCallbacks> callbacks_ = std::make_shared<ImageSearchCarouselCallbacks>();
};

TEST_F(ImageCarouselTest, ACardIs240HighAndAsWideAsItsClampedThumbnailRatio) {
  struct Case {
    int width, height;
    double shown;
  };
  // The width is 240 times the thumbnail's width / height, with that ratio held between 0.9 and
  // 1.8: 100 × 400 gives 0.25 and so 216, 400 × 100 gives 4 and so 432, and 300 × 200 gives 1.5
  // and so 360. A thumbnail of 0 × 0 is shown square.
  for (const Case& c : {Case{100, 400, 216}, Case{400, 100, 432}, Case{300, 200, 360}, Case{0, 0, 240}}) {
    showList(List({Item(c.width, c.height)}));
    const toolkit::Rect image = globalRect(findOne(ByType<presenter::TLThemedCard>()));
    EXPECT_EQ(image.width(), c.shown) << c.width << "x" << c.height;
    EXPECT_EQ(image.height(), 240) << c.width << "x" << c.height;
    EXPECT_EQ(card(0).width(), c.shown);
    EXPECT_EQ(card(0).left, 44);
    EXPECT_EQ(card(0).top, 44);
  }
  // Cards stand 24 apart.
  showList(List({Item(300, 200, "a"), Item(100, 400, "b")}));
  EXPECT_EQ(card(1).left, 44 + 360 + 24);
}

TEST_F(ImageCarouselTest, TheListStartsAtTheFirstShownCardWithinItsBounds) {
  const std::vector<ImageItem> ten(10, Item(300, 200));
  struct Case {
    const char* name;
    isproto::ImageList list;
    double offset;
  };
  // A 300 × 200 card takes 360 + 24 = 384, so index 3 starts at 1152. Ten cards fill 44 + 3600 + 9
  // * 24 + 44 = 3904, which less the window's 1280 leaves 2624 as the furthest offset. The three
  // narrow cards need 300 + 360 + 216 + 48 + 88 = 1012 and fit.
  for (const Case& c : {Case{"three narrow cards cannot scroll", List({Item(250, 200), Item(300, 200), Item(100, 400)}, 2), 0},
                        Case{"index 3 of ten", List(ten, 3), 1152},
                        Case{"index 12 is the furthest", List(ten, 12), 2624},
                        Case{"a negative index is the first", List(ten, -4), 0}}) {
    // A new carousel each time: the start comes from its first controller.
    show(Make<toolkit::SizedBox>(0.0, 0.0));
    binding_.pump();
    showList(c.list);
    EXPECT_EQ(offset(), c.offset) << c.name;
  }
}

TEST_F(ImageCarouselTest, AnotherFirstShownIndexJumpsThereWithoutAnimation) {
  const std::vector<ImageItem> ten(10, Item(300, 200));
  showList(List(ten, 0));
  EXPECT_EQ(offset(), 0);
  showList(List(ten, 3));
  EXPECT_EQ(offset(), 1152) << "at once, in the same frame";
  // The same index again leaves a scrolled list where it is.
  callbacks_->scrollLeft();
  // One scroll is 0.9 * 1280 = 1152, the same distance as three cards, so it leads from index 3
  // exactly back to 0.
  binding_.pump(toolkit::Milliseconds(250));
  binding_.pump();
  EXPECT_EQ(offset(), 0);
  // The list is shown anew, but its index is still 3, so the carousel must not pull the user back
  // to 1152.
  showList(List(ten, 3));
  EXPECT_EQ(offset(), 0);
}

TEST_F(ImageCarouselTest, ScrollsMoveNineTenthsOfTheScreenIn200MsAndStopAtTheEnds) {
  const std::vector<ImageItem> ten(10, Item(300, 200));
  showList(List(ten));
  ASSERT_TRUE(callbacks_->scrollLeft && callbacks_->scrollRight);

  callbacks_->scrollRight();
  // Halfway through the 200 ms the offset must lie strictly between start and goal, which shows a
  // gradual move. The next 150 ms bring the total to 250, past the end of the animation.
  binding_.pump(toolkit::Milliseconds(100));
  EXPECT_GT(offset(), 0);
  EXPECT_LT(offset(), 1152);
  binding_.pump(toolkit::Milliseconds(150));
  binding_.pump();
  EXPECT_EQ(offset(), 1152);

  // This scroll goes from 1152 to 2304. The one after it would reach 3456 and is stopped at 2624.
  callbacks_->scrollRight();
  binding_.pump(toolkit::Milliseconds(250));
  binding_.pump();
  callbacks_->scrollRight();
  binding_.pump(toolkit::Milliseconds(250));
  binding_.pump();
  EXPECT_EQ(offset(), 2624) << "the list's end stops it";

  callbacks_->scrollLeft();
  binding_.pump(toolkit::Milliseconds(250));
  binding_.pump();
  // On the way back the offsets are 1472, then 320, and the third scroll would pass 0 and stops
  // there.
  EXPECT_EQ(offset(), 2624 - 1152);
  callbacks_->scrollLeft();
  binding_.pump(toolkit::Milliseconds(250));
  binding_.pump();
  callbacks_->scrollLeft();
  binding_.pump(toolkit::Milliseconds(250));
  binding_.pump();
  EXPECT_EQ(offset(), 0) << "the first card stops it";
}

TEST_F(ImageCarouselTest, ATapOpensTheDetailOfThatCard) {
  std::vector<int> opened;
  callbacks_->openImageDetail = [&opened](int index) { opened.push_back(index); };
  showList(List({Item(300, 200, "a"), Item(300, 200, "b"), Item(300, 200, "c")}));
  // The third card spans 812 to 1172, inside the 1280 wide window, so it can be tapped without
  // scrolling. Tapping it first shows that the card's own index is reported and not the order of
  // the taps.
  tapAt(ByKey(toolkit::MakeValueKey("ImageSearchItem2")));
  binding_.pump(toolkit::Milliseconds(500));
  tapAt(ByKey(toolkit::MakeValueKey("ImageSearchItem0")));
  binding_.pump(toolkit::Milliseconds(500));
  EXPECT_EQ(opened, (std::vector<int>{2, 0}));

  // Without an owner's function a tap does nothing.
  callbacks_->openImageDetail = nullptr;
  // The function was cleared after the carousel was shown, and nothing is shown again, so it has
  // to be looked up at the time of the tap. A copy kept from building would add a third entry.
  tapAt(ByKey(toolkit::MakeValueKey("ImageSearchItem1")));
  binding_.pump(toolkit::Milliseconds(500));
  EXPECT_EQ(opened.size(), 2u);
}

TEST_F(ImageCarouselTest, TheBadgeIsTheVideoDurationThenProductThenRecipe) {
  struct Case {
    const char* name;
    std::function<void(ImageItem&)> annotate;
    const char* text;  // null: no badge
  };
  const Case cases[] = {
      {"video and product", [](ImageItem& i) {
         i.mutable_annotations()->mutable_search()->mutable_video()->set_duration("3:07");
         i.mutable_annotations()->mutable_search()->mutable_product()->set_name("Fox plush");
       }, "3:07"},
      {"product and recipe", [](ImageItem& i) {
         i.mutable_annotations()->mutable_search()->mutable_product()->set_name("Pan");
         i.mutable_annotations()->mutable_search()->mutable_recipe()->set_name("Soup");
       }, "Product"},
      {"recipe", [](ImageItem& i) { i.mutable_annotations()->mutable_search()->mutable_recipe()->set_name("Soup"); },
       "Recipe"},
      {"none", [](ImageItem&) {}, nullptr},
  };
  for (const Case& c : cases) {
    ImageItem item = Item(300, 200);
    c.annotate(item);
    showList(List({item}));
    // Looks for the three texts in each case, so a second badge beside the right one fails too.
    for (const char* text : {"3:07", "Product", "Recipe"}) {
      const bool expected = c.text != nullptr && std::string(c.text) == text;
      EXPECT_EQ(find(ByText(text)).size(), expected ? 1u : 0u) << c.name << ": " << text;
    }
    if (c.text != nullptr) {
      // Over the image's bottom-left corner.
      const toolkit::Rect badge = globalRect(ByText(c.text));
      const toolkit::Rect image = globalRect(findOne(ByType<presenter::TLThemedCard>()));
      EXPECT_LT(badge.left - image.left, 40) << c.name;
      // The card is 240 high, so the badge's top must lie in the lowest 60.
      EXPECT_GT(badge.top, image.top + 180) << c.name;
    }
  }
}

TEST_F(ImageCarouselTest, ThePictureIsLabelledAsAResultAtTheTopAndAsRelatedBelow) {
  // The labels are read from the widgets' arguments, so the pictures never have to load.
  const std::string nowhere = "http://127.0.0.1:1/none.png";
  isproto::ImageList list = List({Item(300, 200, "top", nowhere)});
  *list.add_images() = _toModelImage(Item(300, 200, "related", nowhere), list.images(0).id());
  // The second image was made with the first one's id as a further argument, which is what sets it
  // apart as a related image.
  showList(list);
  std::vector<std::string> labels;
  for (toolkit::Element* element : find(ByType<presenter::TLImage>())) {
    const auto& image = static_cast<const presenter::TLImage&>(element->component());
    // A picture without a label becomes an empty entry and fails the comparison instead of being
    // passed over.
    labels.push_back(image.args().image->args().semanticLabel.value_or(""));
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Image search result", "Related image"}));
}

TEST(RenderedPreviewSizeTest, CountsTheTrimmedSnippetAndSizesTheThumbnailByDevicePixels) {
  ImageItem item;
  // Trimmed, "site.example" has 12 characters and "A fox" has 5, which makes the 17 expected
  // below; nothing is counted between the two.
  item.mutable_attribution()->set_sourcename("  site.example ");
  item.mutable_attribution()->set_sourcetitle("\tA fox\n");
  struct Case {
    double height, width;
    bool count;
    double ratio;
    int snippet;
    logs::DocPreviewRestrictionsPayload::ThumbnailSize size;
  };
  // Height comes before width. The area in device pixels decides the size: 100 × 500 is exactly
  // 50000 and still STANDARD, while 100 × 300 at ratio 1.5 is 150 × 450 = 67500 and LARGE. An area
  // of 0 gives NONE, yet the snippet is still counted.
  for (const Case& c : {Case{240, 360, true, 1.0, 17, logs::DocPreviewRestrictionsPayload::LARGE},
                        Case{100, 500, false, 1.0, 0, logs::DocPreviewRestrictionsPayload::STANDARD},
                        Case{100, 300, true, 1.5, 17, logs::DocPreviewRestrictionsPayload::LARGE},
                        Case{1, 1, true, 1.0, 17, logs::DocPreviewRestrictionsPayload::STANDARD},
                        Case{240, 0, true, 2.0, 17, logs::DocPreviewRestrictionsPayload::NONE}}) {
    const auto preview = renderedPreviewSize(item, c.height, c.width, c.count, c.ratio);
    EXPECT_EQ(preview.snippettextshown(), c.snippet) << c.height << "x" << c.width;
    EXPECT_EQ(preview.maxthumbnailshown(), c.size) << c.height << "x" << c.width << " @" << c.ratio;
  }
}

}  // namespace
}  // namespace dockui::features::cards::image_search

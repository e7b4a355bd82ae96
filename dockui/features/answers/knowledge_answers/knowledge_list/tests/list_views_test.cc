/*
 * Checks how a list card request becomes a model, which of the two layouts it takes, and how the
 * built list behaves. The model tests are plain conversions through ListViewModel. The view tests
 * build a real KnowledgeList with pictures from a loopback server, drive it through navigation
 * callbacks and taps, and read back what a recording bridge was told. They register their picture
 * routes before the list is shown, and wait in real time for the pictures before comparing an
 * image. The auto-scroll tests need no server and run on the isolate's clock, which they advance
 * by hand.
 */
#include "dockui/features/answers/knowledge_answers/knowledge_list/list_views.h"
#include "dockui/features/testing/pictures.h"

#include <gtest/gtest.h>


#include "dockui/features/answers/knowledge_answers/attributions/attributions.h"
#include "dockui/presenter/widgets.image/side_image.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/presenter/widgets.image/tl_image.h"
#include "dockui/presenter/widgets.image/tl_image_item.h"
#include "dockui/visualelements/visual_element.h"
#include "dockui/visualelements/ve_types.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/testing/await_real.h"
#include "platform/toolkit/testing/loopback_server.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::features::answers::knowledge_answers {
namespace {

using toolkit::ComponentRef;
using toolkit::Make;
using toolkit::Milliseconds;
using toolkit::Seconds;
using toolkit::testing::ByText;
using toolkit::testing::ByType;
namespace ui = orrindale::api::core_types::ui;

// With an empty url the image message stays unset, which makes the entry one without a picture.
// Subtitle and token derive from the title, so two calls with the same title and url give equal
// items; the vertical list test relies on that.
ShowListCardArgs::Item Entry(const std::string& title, const std::string& url = "") {
  ShowListCardArgs::Item item;
  item.set_title(title);
  item.set_subtitle("Author of " + title);
  item.set_entitytoken("tok-" + title);
  if (!url.empty()) item.mutable_image()->set_sourceurl(url);
  return item;
}

TEST(ListViewModelTest, ItemsBecomeKnowledgeListItems) {
  ShowListCardArgs args;
  *args.add_items() = Entry("Dune", "https://example.org/dune.png");  // no sizes
  auto* typed = args.add_items();
  *typed = Entry("Emma");
  typed->mutable_knowledgeentitytypeinfo()->set_knowledgeentitytype(ui::KNOWLEDGE_ENTITY_TYPE_BOOK);
  auto* sized = args.add_items();
  *sized = Entry("Ulysses", "https://example.org/u.png");
  sized->mutable_image()->set_width(100);
  sized->mutable_image()->set_height(150);
  auto* withItems = args.add_items();
  *withItems = Entry("Big", "https://example.org/ignored.png");
  // A listed picture takes the place of the entry's own one, and the own one must not come back
  // when the listed one is dropped. 1281 × 1000 is 1,281,000 pixels, just over the 1,280,000 that
  // the next test expects to be kept.
  withItems->add_imageitems()->mutable_image()->set_sourceurl("https://example.org/big.png");
  withItems->mutable_imageitems(0)->mutable_image()->set_width(1281);
  withItems->mutable_imageitems(0)->mutable_image()->set_height(1000);
  withItems->mutable_imageitems(0)->mutable_thumbnail()->set_sourceurl("https://example.org/thumb.png");

  const ListViewModel model = ListViewModel::from(args);
  ASSERT_EQ(model.items.size(), 4u);
  EXPECT_EQ(model.items[0].mainimageitem().image().sourceurl(), "https://example.org/dune.png");
  EXPECT_EQ(model.items[0].mainimageitem().image().width(), 296) << "a picture without a height is taken as 296 × 296";
  EXPECT_EQ(model.items[0].mainimageitem().image().height(), 296);
  EXPECT_EQ(model.items[0].knowledgeentitytype(), ui::KNOWLEDGE_ENTITY_TYPE_UNSPECIFIED);
  EXPECT_EQ(model.items[1].knowledgeentitytype(), ui::KNOWLEDGE_ENTITY_TYPE_BOOK);
  EXPECT_EQ(model.items[2].mainimageitem().image().width(), 100);
  EXPECT_EQ(model.items[2].mainimageitem().image().height(), 150);
  EXPECT_FALSE(model.items[3].mainimageitem().image().has_sourceurl()) << "too large to decode";
  // The thumbnail outlives its full picture: the size check empties the image and leaves the rest
  // of the main item.
  EXPECT_EQ(model.items[3].mainimageitem().thumbnail().sourceurl(), "https://example.org/thumb.png");
  EXPECT_EQ(model.items[3].imageitems(0).image().width(), 1281) << "imageItems are copied unchanged";
  EXPECT_EQ(model.items[3].entitytoken(), "tok-Big");
}

// An item's own picture, the fallback when it lists none, has its host-given
// size checked as a listed picture's is: one too large to decode, or with a
// negative side, leaves the card without a picture.
TEST(ListViewModelTest, AFallbackPictureTooLargeToDecodeIsDropped) {
  struct Case {
    int width;
    int height;
    bool kept;
  };
  // The first two cases sit on either side of the limit: 1,280,000 pixels are kept, 1,281,000 are
  // not. The third has the largest 32-bit height with a width of 1, so looking at the width alone
  // would let it through. A side of 0 is not negative: that picture stays, with its 0 × 100 as
  // given.
  for (const Case& c : {Case{1280, 1000, true}, Case{1281, 1000, false}, Case{1, 2147483647, false},
                        Case{-5, 100, false}, Case{0, 100, true}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    ShowListCardArgs args;
    auto* entry = args.add_items();
    *entry = Entry("Dune", "https://example.org/dune.png");
    entry->mutable_image()->set_width(c.width);
    entry->mutable_image()->set_height(c.height);
    const ListViewModel model = ListViewModel::from(args);
    const presenter::ImageItem& main = model.items[0].mainimageitem();
    // Unset protobuf fields read as an empty string and 0, which is how a dropped picture shows
    // here.
    EXPECT_EQ(main.image().sourceurl(), c.kept ? "https://example.org/dune.png" : "");
    EXPECT_EQ(main.image().width(), c.kept ? c.width : 0);
    EXPECT_EQ(main.image().height(), c.kept ? c.height : 0);
  }
}

TEST(ListViewModelTest, LayoutAndAspectRatio) {
  struct Case {
    std::string name;
    ShowListCardArgs args;
    bool horizontal;
    double ratio;  // NaN: not 1
  };
  // The entry has no picture of its own, so the list stays vertical and the list picture's width
  // over its height gives the ratio: 400 / 640 = 0.625.
  auto withListImage = [](int width, int height) {
    ShowListCardArgs args;
    *args.add_items() = Entry("A");
    auto* image = args.add_listimages()->mutable_image();
    image->set_sourceurl("https://example.org/list.png");
    image->set_width(width);
    image->set_height(height);
    return args;
  };
  // A picture under imageItems alone does not choose the carousel, unlike a URL in the entry's own
  // image.
  ShowListCardArgs onlyImageItems;
  *onlyImageItems.add_items() = Entry("A");
  onlyImageItems.mutable_items(0)->add_imageitems()->mutable_image()->set_sourceurl("https://example.org/a.png");
  onlyImageItems.mutable_items(0)->set_widthinpixels(300);
  onlyImageItems.mutable_items(0)->set_heightinpixels(0);
  // One entry with a picture URL is enough for the carousel, even when it is not the first.
  ShowListCardArgs withPicture;
  *withPicture.add_items() = Entry("A");
  *withPicture.add_items() = Entry("B", "https://example.org/b.png");
  ShowListCardArgs empty;

  const std::vector<Case> cases = {
      {"pictures only in imageItems", onlyImageItems, false, std::nan("")},
      {"one item with a picture URL", withPicture, true, std::nan("")},
      {"square list image", withListImage(400, 400), false, 1.0},
      {"tall list image", withListImage(400, 640), false, 0.625},
      {"no items", empty, false, 1.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ListViewModel::showHorizontal(c.args), c.horizontal) << c.name;
    const ListViewModel model = ListViewModel::from(c.args);
    // NaN equals nothing, not even itself, so the marker has to be found with isnan. EXPECT_NE
    // would also hold if the model's ratio were NaN, so the side picture's size is checked as
    // well: it must still come out as 320 × 512.
    if (std::isnan(c.ratio)) {
      EXPECT_NE(model.imageAspectRatio, 1.0) << c.name;
      EXPECT_EQ(VerticalListView::sideImageSize(model.imageAspectRatio), (toolkit::Size{320, 512})) << c.name;
    } else {
      EXPECT_DOUBLE_EQ(model.imageAspectRatio, c.ratio) << c.name;
    }
  }
  // The width stays at 320 and the height is the width over the ratio: 320 / 1.0 = 320 and 320 /
  // 0.625 = 512.
  EXPECT_EQ(VerticalListView::sideImageSize(1.0), (toolkit::Size{320, 320}));
  EXPECT_EQ(VerticalListView::sideImageSize(0.625), (toolkit::Size{320, 512}));
}

// Shows a KnowledgeList on white in the light theme and keeps what it reports. GoogleTest makes a
// new fixture for each test, so the records start empty and can be compared whole.
class ListViewsTest : public features::testing::PictureTest {
 protected:
  // Wraps the arguments in a new model notifier and builds the list with the fixture's bridge and
  // callbacks. Routes for its pictures must exist by now, since showing the list can start the
  // loads.
  void showList(const ShowListCardArgs& args) {
    KnowledgeListModel value;
    *value.mutable_showlistcardargs() = args;
    model_ = std::make_shared<toolkit::ValueNotifier<ferrane::Ref<KnowledgeListModel>>>(
        ferrane::Ref<KnowledgeListModel>(value));
    show(Make<presenter::ThemeScope>(
        themes_, toolkit::Container::Make(
                     {.color = toolkit::Color(0xFFFFFFFF), .child = Make<KnowledgeList>(model_, bridge_, callbacks_)})));
  }
  // Makes books that each have a cover path of their own but share three pictures: Book 4 is
  // served at /cover4.png with the picture cover1, as 4 % 3 = 1. The call also registers the
  // routes, so it has to come before the list is shown.
  ShowListCardArgs carousel(int count) {
    ShowListCardArgs args;
    args.set_title("Novels");
    for (int i = 0; i < count; ++i) {
      const std::string path = "/cover" + std::to_string(i) + ".png";
      server_.route("GET", path,
                    {.headers = {{"Content-Type", "image/png"}},
                     .chunks = {features::testing::GradientPng("cover" + std::to_string(i % 3), i % 3 == 0   ? "#1A73E8-#A142F4"
                                                                      : i % 3 == 1 ? "#E8710A-#F9AB00"
                                                                                   : "#188038-#12B5CB",
                                    200, 300)}});
      auto* item = args.add_items();
      *item = Entry("Book " + std::to_string(i), server_.url(path));
      item->mutable_image()->set_width(200);
      item->mutable_image()->set_height(300);
      item->mutable_knowledgeentitytypeinfo()->set_knowledgeentitytype(ui::KNOWLEDGE_ENTITY_TYPE_BOOK);
    }
    return args;
  }
  // The covers come over a real socket, so the wait runs in real time and pumps on every try. The
  // count is a lower bound, as a scrolling list need not build the cards out of view. A failed
  // ASSERT_TRUE leaves this helper but not the test that called it.
  void settlePictures(size_t count) {
    ASSERT_TRUE(toolkit::testing::AwaitRealCondition([&] {
      binding_.pump();
      // Every card built has its picture, none is still loading.
      return find(ByType<presenter::TLImageItem>()).size() >= count &&
             find(ByType<presenter::TLPulsingAnimationWidget>()).empty();
    }));
    // Animations still running after the last load end here, so that a golden image is taken of a
    // still frame.
    pumpUntilSettled();
  }
  std::shared_ptr<presenter::ThemeProvider> themes_ =
      std::make_shared<presenter::ThemeProvider>(presenter::TLTheme(presenter::lightThemeMode()));
  std::shared_ptr<toolkit::ValueNotifier<ferrane::Ref<KnowledgeListModel>>> model_;
  // The bridge's calls in the order they came; comparing the whole vector also catches a report
  // sent twice.
  std::vector<bool> overrides_;
  std::vector<UpdateHeroDestinationRequest> heroes_;
  std::vector<KnowledgeListItem> selections_;
  // Records what the list tells its controller.
  class RecordingBridge final : public KnowledgeListControllerBridge {
   public:
    // The bridge is made while the fixture is still under construction, so the constructor may
    // store the pointer but must not use the test through it.
    explicit RecordingBridge(ListViewsTest* test) : test_(test) {}
    toolkit::Future<void> handleSelection(KnowledgeListItem item) override {
      test_->selections_.push_back(std::move(item));
      return toolkit::Future<void>();
    }
    void updateHeroDestination(UpdateHeroDestinationRequest request) override {
      test_->heroes_.push_back(std::move(request));
    }
    void setOverrideBackHandler(bool value) override { test_->overrides_.push_back(value); }

   private:
    ListViewsTest* test_;
  };
  std::shared_ptr<KnowledgeListControllerBridge> bridge_ = std::make_shared<RecordingBridge>(this);
  // Starts without handlers; the list puts its own in when it is built, and a test calls them in
  // place of a screen navigation.
  std::shared_ptr<presenter::CarouselNavigationCallbacks> callbacks_ =
      std::make_shared<presenter::CarouselNavigationCallbacks>();
  toolkit::testing::LoopbackServer server_;
};

TEST_F(ListViewsTest, TheCarouselScrollsAPageAndTellsWhetherBackMustScrollIt) {
  showList(carousel(10));
  settlePictures(3);
  EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), "knowledge_carousel", 2));
  ASSERT_TRUE(callbacks_->onScrollRight);
  const double firstLeft = globalRect(ByText("Book 0")).left;
  EXPECT_NEAR(firstLeft, 44, 0.01);
  // A page is three cards here. With cards 240 px wide and gaps of 24 px, Book 3 starts at 44 + 3
  // × 264 = 836 and moves 792 px left, to 44.
  callbacks_->scrollRight();
  pumpUntilSettled();
  // One entry for the whole scroll: the flag is sent when it changes, not on each frame, and no
  // false is sent at the start.
  EXPECT_EQ(overrides_, (std::vector<bool>{true}));
  // Card 3 now leads where card 0 stood; card 2 is off to the left.
  EXPECT_NEAR(globalRect(ByText("Book 3")).left, firstLeft, 1);
  EXPECT_LT(globalRect(ByText("Book 2")).right, firstLeft);
  callbacks_->scrollLeft();
  pumpUntilSettled();
  EXPECT_EQ(overrides_, (std::vector<bool>{true, false}));
  // The carousel is back at its start, so Book 0 is in view and can be tapped.
  tapAt(ByText("Book 0"));
  binding_.pump();
  ASSERT_EQ(selections_.size(), 1u);
  EXPECT_EQ(selections_[0].entitytoken(), "tok-Book 0");
  EXPECT_TRUE(heroes_.empty()) << "every picture loaded";
}

TEST_F(ListViewsTest, ACardWithoutAPictureIsNoHeroDestination) {
  // The two covers keep the list a carousel. The plain entry has no picture, so the wait below
  // counts two.
  ShowListCardArgs args = carousel(2);
  *args.add_items() = Entry("Plain");
  showList(args);
  settlePictures(2);
  ASSERT_EQ(heroes_.size(), 1u);
  EXPECT_EQ(heroes_[0].entitytoken(), "tok-Plain");
  EXPECT_FALSE(heroes_[0].isherodestination());
}

TEST_F(ListViewsTest, TheVerticalListShowsTextsAndTheListPicture) {
  ShowListCardArgs args;
  args.set_title("Tallest buildings");
  args.set_subtitle("In the world");
  // Makes the reference present without giving it content; the check further down asks for its
  // presence alone.
  args.mutable_featuretreeref();
  for (const std::string name : {"Burj Khalifa", "Merdeka 118", "Shanghai Tower"}) *args.add_items() = Entry(name);
  // An item equal to the last one ends the list without space too.
  *args.add_items() = Entry("Shanghai Tower");
  server_.route("GET", "/list.png",
                {.headers = {{"Content-Type", "image/png"}},
                 .chunks = {features::testing::GradientPng("list", "#5F6368-#DADCE0", 320, 320)}});
  // The picture belongs to the list and not to an entry, so the layout stays vertical. Its ratio
  // of 320 / 320 = 1 leads to the 320 × 320 side picture expected below.
  auto* image = args.add_listimages();
  image->mutable_image()->set_sourceurl(server_.url("/list.png"));
  image->mutable_image()->set_width(320);
  image->mutable_image()->set_height(320);
  image->mutable_attribution()->set_sourcename("Skyline archive");
  showList(args);
  ASSERT_EQ(find(ByType<VerticalListView>()).size(), 1u);
  // The card's element carries the list's feature tree reference.
  bool found = false;
  for (toolkit::Element* e : find(ByType<visualelements::VisualElement>())) {
    // The finder matched the component's type, which is what makes this static_cast valid.
    const auto& element = static_cast<const visualelements::VisualElement&>(e->component());
    if (element.args().veType.id() != KnowledgeList::kVeType) continue;
    // Without this flag the test would pass when no element had the list's type, because the loop
    // would then check nothing.
    found = true;
    // More than one extension may hold a lite proto, so they are merged before the field is looked
    // up.
    logs::VisualElementLiteProto merged;
    for (const visualelements::ExtensionEntry& entry : element.args().extensions) {
      if (const auto* lite = entry.valueFor(*visualelements::visualElementLiteProtoExtension())) merged.MergeFrom(*lite);
    }
    EXPECT_TRUE(merged.GetExtension(logs::tidelanternHomeScreenData).has_featuretreeref());
  }
  EXPECT_TRUE(found) << "the list sits in its visual element";
  const auto& side = static_cast<const presenter::SideImage&>(findOne(ByType<presenter::SideImage>()).component());
  EXPECT_EQ(side.args().size, (toolkit::Size{320, 320}));
  EXPECT_TRUE(side.args().heroTag.empty());
  const auto& attribution = static_cast<const Attributions&>(findOne(ByType<Attributions>()).component());
  ASSERT_EQ(attribution.args().attributions.size(), 1u);
  EXPECT_EQ(attribution.args().attributions[0].name, "Skyline archive");
  EXPECT_EQ(attribution.args().orientation, Attributions::Orientation::kPortrait);
  // Screen readers skip the picture but read its attribution.
  const std::string tree = toolkit::BuildSemanticsTree(binding_.renderView()).toString();
  EXPECT_NE(tree.find("Skyline archive"), std::string::npos) << tree;
  // 16 px between entries, none after the last two (equal) ones.
  const auto burj = globalRect(ByText("Author of Burj Khalifa"));
  // The gap runs from the subtitle, the last line of one entry, to the title of the next.
  const auto merdeka = globalRect(ByText("Merdeka 118"));
  EXPECT_NEAR(merdeka.top - burj.bottom, 16, 0.01);
  // The request count is part of the condition because a missing loading animation alone could
  // also mean that the load has not begun.
  ASSERT_TRUE(toolkit::testing::AwaitRealCondition([&] {
    binding_.pump();
    return server_.requests().size() >= 1 && find(ByType<presenter::TLPulsingAnimationWidget>()).empty();
  }));
  pumpUntilSettled();
  EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), "knowledge_vertical_list", 2));
}

class AutoScrollListTest : public toolkit::testing::WidgetTest {
 protected:
  // Each line is 100 px high, so more than three overflow the default height. Align gives its
  // child loose constraints, which lets the box keep that height instead of filling the screen.
  void showList(int lines, double height = 300) {
    std::vector<ComponentRef> children;
    for (int i = 0; i < lines; ++i) children.push_back(Make<toolkit::SizedBox>(200.0, 100.0));
    show(Make<toolkit::Align>(
        toolkit::Alignment::TopLeft(),
        Make<toolkit::SizedBox>(200.0, height, Make<AutoScrollList>(AutoScrollList::Args{.children = children}))));
  }
  // The first SizedBox found is the frame around the list, so index 1 is the first line. The list
  // sits at the top of the screen, so the value is 0 at rest and falls below 0 as it scrolls.
  double offset() {
    return find(ByType<toolkit::ListView>()).empty()
               ? 0
               : globalRect(*find(ByType<toolkit::SizedBox>())[1]).top;  // the first line's top
  }
};

TEST_F(AutoScrollListTest, AfterThreeSecondsItScrollsOnceToItsEndAt33PixelsPerSecond) {
  // The second argument is the distance and the third the speed: 330 / 33 is 10 s, and 1 / 33 s is
  // 30.3 ms, cut to 30.
  EXPECT_EQ(AutoScrollList::scrollDuration(300, 330, 33.0), Milliseconds(10000));
  EXPECT_EQ(AutoScrollList::scrollDuration(300, 0, 33.0), Milliseconds(0));
  EXPECT_EQ(AutoScrollList::scrollDuration(300, 1, 33.0), Milliseconds(30)) << "truncated";
  showList(6);  // 600 px in 300: 300 px over
  isolate_.advance(Milliseconds(2900));
  binding_.pump();
  EXPECT_EQ(offset(), 0);
  // The first 100 ms complete the 3 second delay. The 300 px then take 300 / 33 = 9.09 s, so 4545
  // ms is half the run and the first line should stand near -150.
  isolate_.advance(Milliseconds(100) + Milliseconds(4545));
  binding_.pump();
  EXPECT_NEAR(offset(), -150, 8) << "half way after half the time";
  // More than the 4.5 s left, so the list must have stopped at its end and not gone past it.
  isolate_.advance(Seconds(10));
  pumpUntilSettled();
  EXPECT_NEAR(offset(), -300, 0.01);
}

TEST_F(AutoScrollListTest, AListThatFitsOrWasTappedEarlyNeverMoves) {
  showList(2);
  // Longer than the 3 s delay and any short scroll after it, so an offset of 0 means that no
  // scroll was started.
  isolate_.advance(Seconds(20));
  pumpUntilSettled();
  EXPECT_EQ(offset(), 0) << "fits";

  showList(0);
  showList(6);
  isolate_.advance(Seconds(2));
  // The tap comes 2 s in, before the delay is over. The 20 s that follow would cover the delay and
  // the full 9.09 s run, so staying at 0 shows that the tap cancelled the scroll for good.
  tapAt(ByType<AutoScrollList>());
  isolate_.advance(Seconds(20));
  pumpUntilSettled();
  EXPECT_EQ(offset(), 0) << "tapped in its first 3 seconds";
}

}  // namespace
}  // namespace dockui::features::answers::knowledge_answers

/*
 * Tests one carousel card at a time by showing it in a test window, pumping frames, and checking
 * both the widget tree and what the card's two callbacks recorded. A loopback server decides how a
 * picture fares: it is held back, delivered, absent, or lost between loading and drawing. Loading
 * takes real time, so those tests poll while they wait, and most polls also pump a frame. Routes
 * have to be set before the card is shown, and calls made after a frame are checked only once
 * another frame was pumped. The remaining tests check text counting and size arithmetic without
 * showing a card.
 */
#include "dockui/features/answers/knowledge_answers/knowledge_list/carousel_item.h"
#include "dockui/features/testing/pictures.h"

#include <gtest/gtest.h>


#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/presenter/widgets.card/tl_card.h"
#include "dockui/presenter/widgets.image/tl_image.h"
#include "dockui/presenter/widgets.image/tl_image_item.h"
#include "dockui/presenter/widgets.ripple/tl_ink_well.h"
#include "dockui/visualelements/visual_element.h"
#include "dockui/visualelements/ve_types.h"
#include "platform/toolkit/images/image_cache.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/testing/await_real.h"
#include "platform/toolkit/testing/loopback_server.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/painting/text_span.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/text.h"

namespace dockui::features::answers::knowledge_answers {
namespace {

using orrindale::api::core_types::ui::KnowledgeEntityType;
using toolkit::Make;
using toolkit::testing::ByText;
using toolkit::testing::ByType;
namespace ui = orrindale::api::core_types::ui;

// Without a URL the item still has a main image item, holding only the attribution. That is what
// gives meaning to the later checks that a tap hands on an item with no main image item: the card
// must have removed it.
KnowledgeListItem Item(KnowledgeEntityType type, const std::string& url = "") {
  KnowledgeListItem item;
  item.set_title("Dune");
  item.set_subtitle("Frank Herbert");
  item.set_entitytoken("tok-dune");
  item.set_knowledgeentitytype(type);
  item.mutable_mainimageitem()->mutable_attribution()->set_sourcename("Covers");
  if (!url.empty()) {
    item.mutable_mainimageitem()->mutable_image()->set_sourceurl(url);
    // The same size as the PNG the server tests generate.
    item.mutable_mainimageitem()->mutable_image()->set_width(200);
    item.mutable_mainimageitem()->mutable_image()->set_height(300);
  }
  return item;
}

class CarouselItemTest : public features::testing::PictureTest {
 protected:
  // Aligning to the top left lets the card take its own size and puts it at the window's origin,
  // so a vertical position in the window is also a distance from the card's top.
  void showCard(const KnowledgeListItem& item) {
    show(Make<presenter::ThemeScope>(
        themes_, Make<toolkit::Align>(
                     toolkit::Alignment::TopLeft(),
                     Make<CarouselItem>(
                         item,
                         [this](const KnowledgeListItem& chosen) {
                           selected_.push_back(chosen);
                           return toolkit::Future<void>();
                         },
                         [this](const std::string& token, bool flag) { heroes_.emplace_back(token, flag); },
                         CarouselItem::carouselSize(item)))));
  }
  // The line limit of the shown text `text`.
  std::optional<int> maxLinesOf(const std::string& text) const {
    for (toolkit::Element* e : find(ByType<toolkit::RichText>())) {
      const auto& rich = static_cast<const toolkit::RichText&>(e->component());
      // The first shown text with exactly this content decides. Its limit may itself be empty,
      // meaning none was set.
      if (rich.args().text->toPlainText() == text) return rich.args().maxLines;
    }
    // Records a failure but lets the test go on. The empty result then also fails a comparison
    // with a number.
    ADD_FAILURE() << "no text " << text;
    return std::nullopt;
  }
  // Gives access to badImage(), which tells apart two cases that look alike on screen: a picture
  // that failed to load and one that failed to draw.
  CarouselItemState& state() {
    return static_cast<CarouselItemState&>(
        static_cast<toolkit::StatefulElement&>(findOne(ByType<CarouselItem>())).state());
  }
  std::shared_ptr<presenter::ThemeProvider> themes_ =
      std::make_shared<presenter::ThemeProvider>(presenter::TLTheme(presenter::lightThemeMode()));
  // Both records grow over the whole test, in call order, so comparing them with a full list also
  // proves that there were no extra calls.
  std::vector<KnowledgeListItem> selected_;
  std::vector<std::pair<std::string, bool>> heroes_;
  toolkit::testing::LoopbackServer server_;
};

TEST_F(CarouselItemTest, BooksAndFilmsAreTallCardsWithTwoSubtitleLinesPeopleSquareWithFour) {
  struct Case {
    KnowledgeEntityType type;
    toolkit::Size size;
    int subtitleLines;
  };
  // Each pass shows a new card in place of the last. The unspecified type stands for items that
  // came without type information and is expected to look like a person's card.
  for (const Case& c : {Case{ui::KNOWLEDGE_ENTITY_TYPE_BOOK, {240, 360}, 2},
                        Case{ui::KNOWLEDGE_ENTITY_TYPE_MOVIE, {240, 360}, 2},
                        Case{ui::KNOWLEDGE_ENTITY_TYPE_PERSON, {296, 296}, 4},
                        Case{ui::KNOWLEDGE_ENTITY_TYPE_UNSPECIFIED, {296, 296}, 4}}) {
    const KnowledgeListItem item = Item(c.type);
    EXPECT_EQ(CarouselItem::carouselSize(item), c.size) << c.type;
    showCard(item);
    EXPECT_EQ(maxLinesOf("Frank Herbert"), c.subtitleLines) << c.type;
    EXPECT_EQ(maxLinesOf("Dune"), 2);
    // The text starts below the picture area.
    EXPECT_NEAR(globalRect(ByText("Dune")).top, c.size.height, 0.01) << c.type;
  }
}

TEST_F(CarouselItemTest, WithoutAPictureTheDefaultShowsAtOnceAndTheHeroHearsFalseAfterTheFrame) {
  showCard(Item(ui::KNOWLEDGE_ENTITY_TYPE_PERSON));
  // Checked before any further pump, so the default picture has to be in the first frame. The
  // hero's call is looked for only after the next one.
  EXPECT_EQ(find(ByType<presenter::DefaultImage>()).size(), 1u);
  binding_.pump();
  EXPECT_EQ(heroes_, (std::vector<std::pair<std::string, bool>>{{"tok-dune", false}}));
  EXPECT_TRUE(state().badImage());
  tapAt(ByText("Dune"));
  binding_.pump();
  ASSERT_EQ(selected_.size(), 1u);
  EXPECT_FALSE(selected_[0].has_mainimageitem()) << "the tap hands on the item without its picture";
  EXPECT_EQ(selected_[0].entitytoken(), "tok-dune");
}

TEST_F(CarouselItemTest, APictureThatFailsToLoadShowsTheDefaultWithoutTellingTheHero) {
  // No route is set for this path, so the load fails.
  showCard(Item(ui::KNOWLEDGE_ENTITY_TYPE_BOOK, server_.url("/missing.png")));
  // The answer arrives in real time, so each poll pumps a frame to let the card react to it.
  ASSERT_TRUE(toolkit::testing::AwaitRealCondition([&] {
    binding_.pump();
    return !find(ByType<presenter::DefaultImage>()).empty();
  }));
  // One more frame gives a hero call the chance to arrive, so that the empty record below means
  // something.
  binding_.pump();
  EXPECT_TRUE(heroes_.empty());
  // A failed load does not count as a bad image, although the tap still drops the picture as it
  // does for one.
  EXPECT_FALSE(state().badImage());
  tapAt(ByText("Dune"));
  binding_.pump();
  ASSERT_EQ(selected_.size(), 1u);
  EXPECT_FALSE(selected_[0].has_mainimageitem());
}

// A picture that loads but then cannot be drawn: once the preload has it, the
// cache forgets it and the server loses it, so the card's picture fails when
// it draws. That counts as a bad image: after the frame the hero hears false,
// the default picture replaces the picture, and the tap hands the item on
// without it.
TEST_F(CarouselItemTest, APictureThatLoadsButFailsToDrawShowsTheDefaultAndTellsTheHero) {
  // The picture is held until the card's frame has shown it loading, and the
  // test waits for the preload to have it: it arrives between frames, and no
  // frame runs before the cache and the server lose it.
  server_.route("GET", "/dune.png",
                {.headers = {{"Content-Type", "image/png"}},
                 .chunks = {features::testing::GradientPng("dune", "#1A73E8-#A142F4", 200, 300)},
                 .hold = true});
  // The route above is already set and holds its answer, so the first frame can only show the
  // loading state.
  showCard(Item(ui::KNOWLEDGE_ENTITY_TYPE_BOOK, server_.url("/dune.png")));
  ASSERT_EQ(find(ByType<presenter::TLPulsingAnimationWidget>()).size(), 1u) << "the card shows the picture loading";
  auto& cache = toolkit::ImageCache::Instance();
  server_.release();
  // Unlike the other waits this one does not pump: a frame here could draw the picture before it
  // is taken away.
  ASSERT_TRUE(toolkit::testing::AwaitRealCondition([&] { return cache.currentSize() == 1; }));
  EXPECT_TRUE(find(ByType<presenter::TLImageItem>()).empty()) << "no frame has drawn the picture yet";
  // Both calls are needed: the first drops the stored pictures, the second the record of those
  // still in use. Otherwise the drawing could get its picture without asking the server.
  cache.clear();
  cache.clearLiveImages();
  server_.route("GET", "/dune.png", {.status = 404, .reason = "Not Found"});

  bool drew = false;
  ASSERT_TRUE(toolkit::testing::AwaitRealCondition([&] {
    binding_.pump();
    // Remembers a sighting from any frame, because the picture widget is gone again by the time
    // the default shows.
    drew = drew || !find(ByType<presenter::TLImageItem>()).empty();
    return !find(ByType<presenter::DefaultImage>()).empty();
  }));
  pumpUntilSettled();
  EXPECT_TRUE(drew) << "the loaded picture went to the card";
  // One request comes from the preload and at least one more from the drawing, which then gets the
  // 404.
  EXPECT_GE(server_.requests().size(), 2u) << "the drawing asked again";
  EXPECT_EQ(heroes_, (std::vector<std::pair<std::string, bool>>{{"tok-dune", false}}));
  EXPECT_TRUE(state().badImage());
  EXPECT_TRUE(find(ByType<presenter::TLImageItem>()).empty());
  tapAt(ByText("Dune"));
  binding_.pump();
  ASSERT_EQ(selected_.size(), 1u);
  EXPECT_FALSE(selected_[0].has_mainimageitem());
}

TEST_F(CarouselItemTest, WhileLoadingARoundedCardPulsesAndThenThePictureShows) {
  server_.route("GET", "/dune.png",
                {.headers = {{"Content-Type", "image/png"}},
                 .chunks = {features::testing::GradientPng("dune", "#1A73E8-#A142F4", 200, 300)},
                 .hold = true});
  showCard(Item(ui::KNOWLEDGE_ENTITY_TYPE_BOOK, server_.url("/dune.png")));
  EXPECT_EQ(find(ByType<presenter::TLPulsingAnimationWidget>()).size(), 1u);
  // Looks the card up anew on each call, since the tree changes between the loading state and the
  // picture.
  auto card = [&] {
    return static_cast<const presenter::TLThemedCard&>(findOne(ByType<presenter::TLThemedCard>()).component()).args();
  };
  EXPECT_EQ(card().borderRadius, 16);
  // The placeholder already has the book's final size, so the arriving picture does not shift the
  // text.
  EXPECT_EQ(globalRect(ByType<presenter::TLThemedCard>()).size(), (toolkit::Size{240, 360}));
  server_.release();
  ASSERT_TRUE(toolkit::testing::AwaitRealCondition([&] {
    binding_.pump();
    return !find(ByType<presenter::TLImageItem>()).empty();
  }));
  // Lets running animations finish, so that the image comparison at the end sees a steady frame.
  pumpUntilSettled();
  EXPECT_EQ(card().shadowColor, toolkit::Color(0x1A000000)) << "books cast the lighter shadow";
  // A hero call is expected only for a bad image, so a card that drew its picture stays silent.
  EXPECT_TRUE(heroes_.empty());
  tapAt(ByText("Dune"));
  binding_.pump();
  ASSERT_EQ(selected_.size(), 1u);
  EXPECT_TRUE(selected_[0].has_mainimageitem()) << "a card that showed its picture hands it on";
  EXPECT_TRUE(
      toolkit::testing::MatchesGolden(binding_.renderImage(toolkit::Color(0xFFFFFFFF)), "carousel_item_book", 2));
}

// The element's own metadata message, merged from its entries.
logs::VisualElementLiteProto MetadataOf(const visualelements::VisualElement& element) {
  logs::VisualElementLiteProto merged;
  for (const visualelements::ExtensionEntry& entry : element.args().extensions) {
    // Entries of other extensions give null and are skipped. When several match, a later entry's
    // set fields win over earlier ones, as MergeFrom does.
    if (const auto* lite = entry.valueFor(*visualelements::visualElementLiteProtoExtension())) merged.MergeFrom(*lite);
  }
  return merged;
}

TEST_F(CarouselItemTest, TheCardIsLoggedWithItsTextLengthAndALargeThumbnail) {
  // There is no picture URL here, so the large thumbnail is reported for the default picture as
  // well. The texts have 10 and 5 characters, hence the 15 below.
  KnowledgeListItem item = Item(ui::KNOWLEDGE_ENTITY_TYPE_BOOK);
  item.set_title("0123456789");
  item.set_subtitle("abcde");
  showCard(item);
  const auto& element =
      static_cast<const visualelements::VisualElement&>(findOne(ByType<visualelements::VisualElement>()).component());
  EXPECT_EQ(element.args().veType.id(), CarouselItem::kVeType);
  const auto preview = MetadataOf(element).GetExtension(logs::renderedResultPreviewSize);
  EXPECT_EQ(preview.snippettextshown(), 15);
  EXPECT_EQ(preview.maxthumbnailshown(), logs::DocPreviewRestrictionsPayload::LARGE);
}

TEST(CarouselItemSnippetTest, CountsUtf16CodeUnitsOfTitleAndSubtitle) {
  struct Case {
    std::string title, subtitle;
    int expected;
  };
  // The cases separate code units from bytes and from characters: "Größe" is 5 units but 7 bytes
  // in UTF-8, and the emoji is one character but 2 units, which with the 2 of "日本" makes 4.
  for (const Case& c : {Case{"0123456789", "abcde", 15}, Case{"Größe", "", 5}, Case{"日本", "😀", 4}}) {
    KnowledgeListItem item;
    item.set_title(c.title);
    item.set_subtitle(c.subtitle);
    EXPECT_EQ(CarouselItem::snippetTextShown(item), c.expected) << c.title;
  }
}

TEST(ImageItemInViewPortTest, ThePictureCoversTheCardAndIsDecodedAtThePixelRatio) {
  presenter::ImageItem item;
  item.mutable_image()->set_sourceurl("https://example.org/a.png");
  item.mutable_image()->set_width(1000);
  item.mutable_image()->set_height(500);
  // Covering takes the larger of the two scales: 296 / 1000 is 0.296 and 296 / 500 is 0.592. The
  // larger one gives 592 × 296, which fills the height and overhangs the width by 296.
  EXPECT_DOUBLE_EQ(ImageItemInViewPort::scaleIn(item, {296, 296}), 296.0 / 500);
  EXPECT_EQ(ImageItemInViewPort::sizeIn(item, {296, 296}), (toolkit::Size{592, 296}));
}

TEST_F(CarouselItemTest, TheDecodeSizeFollowsTheScreensPixelRatio) {
  // Replaces the fixture's window before anything is shown, so the builder's context sees the
  // ratio of 2.
  setWindow({1600, 1000}, 2.0);
  presenter::ImageItem item;
  item.mutable_image()->set_sourceurl("https://example.org/a.png");
  item.mutable_image()->set_width(1000);
  item.mutable_image()->set_height(500);
  // Stays empty if the builder never runs, which the assertion below catches before the value is
  // read.
  std::optional<toolkit::Size> size;
  show(Make<toolkit::Builder>([&](toolkit::BuildContext& context) {
    size = ImageItemInViewPort::cacheSizeIn(item, context, {296, 296});
    return toolkit::SizedBox::Shrink();
  }));
  ASSERT_TRUE(size);
  // Twice the covering size of 592 × 296. It is larger than the 1000 × 500 picture itself, so the
  // result is not capped at the source's size.
  EXPECT_EQ(*size, (toolkit::Size{1184, 592}));
}

}  // namespace
}  // namespace dockui::features::answers::knowledge_answers

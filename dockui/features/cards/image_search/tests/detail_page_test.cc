// The image detail page and the image search's texts: the texts of each kind
// of annotation, the image's sizes and decode sizes, the related images
// held still during a swipe, and the page's look in both themes at the
// display's size.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "dockui/features/cards/image_search/detail_page.h"
#include "dockui/features/cards/image_search/localizations.h"
#include "dockui/features/shared/card_look.h"
#include "dockui/presenter/widgets.hero_transition/hero_transition.h"
#include "dockui/presenter/widgets.ratingbar/ratingbar.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/app_assets/testing/app_assets.h"
#include "dockui/visualelements/visual_element.h"
#include "logs.pb.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/text.h"
#include "dockui/protocol/testing/proto_text.h"

namespace dockui::features::cards::image_search {
namespace {

using ::dockui::protocol::testing::ParseText;
using ::orrindale::api::client_op::ui::ImageItem;
using presenter::TLTheme;
using toolkit::ComponentRef;
using toolkit::Make;
using toolkit::testing::ByText;
using toolkit::testing::ByType;
namespace ve = dockui::visualelements;

// The count methods take both the number and the text that engagementCount makes of it, so the
// wording follows the number while the digits are grouped: 1234 reads "1,234 views", 1 reads "1
// view", and 0 takes the plural, "0 likes".
TEST(ImageSearchLocalizationsTest, CountsPricesAndDatesReadAsInTheLocale) {
  const ImageSearchLocalizations texts("en-US");
  struct Case {
    std::string shown, expected;
  };
  // Prices start with the currency code in capitals, with no space and two decimals, so 0 with
  // "eur" gives "EUR0.00": a zero price is still a price. A missing price becomes "none" through
  // value_or and fails the comparison below.
  const std::vector<Case> cases = {
      {texts.viewsCount(1234, texts.engagementCount(1234)), "1,234 views"},
      {texts.viewsCount(1, texts.engagementCount(1)), "1 view"},
      {texts.likesCount(1, texts.engagementCount(1)), "1 like"},
      {texts.likesCount(0, texts.engagementCount(0)), "0 likes"},
      {texts.commentsCount(1000000, texts.engagementCount(1000000)), "1,000,000 comments"},
      {texts.visitLink("example.org"), "Visit: example.org"},
      {texts.uploadedBy("Ada"), "Uploaded by Ada"},
      {texts.recipeYield("4 servings"), "Yield: 4 servings"},
      {texts.productPrice(12.5, "USD").value_or("none"), "USD12.50"},
      {texts.productPrice(0, "eur").value_or("none"), "EUR0.00"},
      // 2024-03-05 12:00 UTC: the same day in every zone the tests run in.
      {texts.videoUploadDate(1709640000000), "Mar 5, 2024"},
      {texts.text("Related images"), "Related images"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.shown, c.expected);
  // A code that is no ISO currency is not shown rather than shown unreadable.
  EXPECT_EQ(texts.productPrice(3, "$"), std::nullopt);
  // An empty code gives no price either. The page test for a product price without a currency
  // expects the same on screen: the brand is shown and the amount is not.
  EXPECT_EQ(texts.productPrice(3, ""), std::nullopt);
}

// The height is (screen - 44) * 0.8, held between 1 and 10000. For 800 that is 756 * 0.8 = 604.8;
// a screen of 44 leaves 0 and is raised to 1, and 20000 would give 15964.8 and is cut to 10000.
TEST(DetailPageSizesTest, RelativeHeightIsFourFifthsOfTheScreenBelowItsInset) {
  EXPECT_DOUBLE_EQ(relativeHeight(800), 604.8);
  EXPECT_DOUBLE_EQ(relativeHeight(44), 1);
  EXPECT_DOUBLE_EQ(relativeHeight(0), 1);
  EXPECT_DOUBLE_EQ(relativeHeight(20000), 10000);
}

// At ratio 1 the thumbnail needs a height of 604.8, so 700 is enough and 600 is not; at ratio 2 it
// needs a width of 1000, so 999 fails even though its 1400 exceeds 1209.6. An image of 1920 × 1200
// gives way even to a 10 × 10 thumbnail, but one of 4000 × 3000 that has no thumbnail is decoded
// itself.
TEST(DetailPageSizesTest, TheThumbnailAloneIsShownWhenLargeEnoughOrTheImageIsHuge) {
  struct Case {
    const char* name;
    const char* item;
    double dpr;
    bool thumbnailAlone;
    // The decode size in device pixels. The width is 500 times the ratio but no more than the
    // image's own width, and the height follows the image's shape as a whole number: 1920 × 1199
    // gives 500 × 312, from 312.2. Both are empty when the thumbnail is shown alone or the image
    // states no size.
    std::optional<int> cacheWidth, cacheHeight;
  };
  const double h = relativeHeight(800);
  const std::vector<Case> cases = {
      {"thumbnail large enough", "image { width: 1000 height: 700 } thumbnail { width: 1000 height: 700 }", 1, true,
       std::nullopt, std::nullopt},
      {"thumbnail too low", "image { width: 1000 height: 700 } thumbnail { width: 1000 height: 600 }", 1, false, 500,
       500 * 700 / 1000},
      {"thumbnail too narrow at ratio 2", "image { width: 1000 height: 700 } thumbnail { width: 999 height: 1400 }", 2,
       false, 1000, 700},
      {"exactly huge", "image { width: 1920 height: 1200 } thumbnail { width: 10 height: 10 }", 1, true, std::nullopt,
       std::nullopt},
      {"one pixel short of huge", "image { width: 1920 height: 1199 } thumbnail { width: 10 height: 10 }", 1, false,
       500, 312},
      {"huge without a thumbnail", "image { width: 4000 height: 3000 }", 1, false, 500, 375},
      {"low image limits the width", "image { width: 400 height: 300 }", 1, false, 400, 300},
      {"no stated size", "image { sourceUrl: \"https://example.org/a.jpg\" }", 1, false, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const PrimaryImagePlan plan = primaryImagePlan(ParseText<ImageItem>(c.item), h, c.dpr);
    EXPECT_EQ(plan.thumbnailAlone, c.thumbnailAlone) << c.name;
    EXPECT_EQ(plan.cacheWidth, c.cacheWidth) << c.name;
    EXPECT_EQ(plan.cacheHeight, c.cacheHeight) << c.name;
  }
}

// A picture made by ImageMagick, as the encoded bytes of an image message.
std::string MadePicture(const std::string& spec, const std::string& name) {
  const std::string path = toolkit::testing::TestOutputPath(name + ".png");
  // The spec holds both the size and the picture source, such as "800x600
  // gradient:#d93025-#fbbc04". It reaches the shell unquoted, where a # inside a word starts no
  // comment, so spec and name must hold nothing that the shell would expand or split in the wrong
  // place.
  const std::string command = "convert -size " + spec + " " + path;
  // A failed command is reported but does not end the function. If there is no file to open, the
  // stream reads nothing and an empty string is returned.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Shows the page under a theme and a logging service, with parts that a test can drive or read
// while the page stays on screen: status_ plays the swipe, carousel_ stands in for the related
// images, and attributionTaps_ counts taps. SetUp has to run first, because showPage passes
// logging_ on.
class DetailPageTest : public toolkit::testing::WidgetTest {
 protected:
  void SetUp() override {
    setWindow({1280, 800});
    // The service gets no handlers, so what the page would log is read from its widgets' arguments
    // instead, as the preview size test does.
    logging_ = std::make_shared<ve::VELoggingService>(std::vector<std::unique_ptr<ve::EventHandler>>{});
  }

  // A null theme means light_. A second call shows the new page in place of the one on screen,
  // which the related images test uses to change the list during a swipe. The scroll controller is
  // new on each call, while status_ stays the same object.
  void showPage(const isproto::ImageDetailPage& page, const TLTheme* theme = nullptr, bool firstPage = false) {
    const TLTheme& shownTheme = theme != nullptr ? *theme : light_;
    // On the background that the detail list paints under its pages.
    show(Make<presenter::InheritedTheme>(
        shownTheme,
        Make<ve::VELoggingServiceProvider>(
            logging_, toolkit::Container::Make({.decoration = features::shared::CardLook::backgroundDecoration(shownTheme),
                                                .child = Make<ImageSearchDetailPage>(ImageSearchDetailPage::Args{
                          .page = page,
                          .scrollController = std::make_shared<toolkit::ScrollController>(),
                          .scrollingStatus = status_,
                          .firstPage = firstPage,
                          .onAttributionTap =
                              [this] {
                                ++attributionTaps_;
                                return toolkit::MakeFuture();
                              },
                          .relatedCarousel = carousel_})}))));
    // Runs the page to rest, so a test that looks at an animation before it ends has to call show
    // itself.
    pumpUntilSettled();
  }
  void showItem(const std::string& item, bool withRelated = false) {
    isproto::ImageDetailPage page;
    *page.mutable_primaryimage() = _toModelImage(ParseText<ImageItem>(item));
    // Calling the mutable accessor marks the list as present although it stays empty. The page
    // goes by this presence, not by the number of images, when it shows the related section.
    if (withRelated) page.mutable_relatedimagelist();
    showPage(page);
  }
  // The plain text of every text on screen, in tree order.
  std::vector<std::string> shownTexts() const {
    std::vector<std::string> texts;
    for (toolkit::Element* element : find(ByType<toolkit::RichText>())) {
      texts.push_back(static_cast<const toolkit::RichText&>(element->component()).args().text->toPlainText());
    }
    return texts;
  }
  // Matches a whole text, so "Velo" is not found in "USD12.50 | Out of stock | Velo". A test that
  // something is absent should search inside the texts instead, as the annotation test does.
  bool shows(const std::string& text) const {
    const std::vector<std::string> texts = shownTexts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }

  // The app's whole asset set, as the shipped module reads it.
  dockui::testing::ScopedAppAssets assets_;
  std::shared_ptr<ve::VELoggingService> logging_;
  // One notifier serves the whole test, so setting its value reaches the page already on screen
  // without showing it again.
  std::shared_ptr<toolkit::ValueNotifier<ScrollingStatus>> status_ =
      std::make_shared<toolkit::ValueNotifier<ScrollingStatus>>(ScrollingStatus::idle);
  // The carousel stand-in shows the titles of the list it is given.
  std::vector<std::string> carouselTitles_;
  // Listens to the list that the page passes on, not to the message the test has built, and so
  // reveals whether the page has held a change back. The callbacks are ignored.
  RelatedCarouselBuilder carousel_ = [](const std::shared_ptr<toolkit::ValueListenable<isproto::ImageList>>& list,
                                        const std::shared_ptr<RelatedCarouselCallbacks>&) {
    return Make<toolkit::ValueListenableBuilder<isproto::ImageList>>(
        list, [](toolkit::BuildContext&, const isproto::ImageList& images, const ComponentRef&) -> ComponentRef {
          std::vector<ComponentRef> titles;
          for (const auto& image : images.images()) {
            titles.push_back(toolkit::Text::Make("related: " + image.data().attribution().sourcetitle()));
          }
          return toolkit::Column::Make({.children = std::move(titles)});
        });
  };
  int attributionTaps_ = 0;
  const TLTheme light_{presenter::lightThemeMode()};
  const TLTheme dark_{presenter::darkThemeMode()};
};

constexpr char kAttribution[] =
    R"pb(attribution { sourceName: "example.org" sourceTitle: "A red bicycle" sourceImageSummary: "Parked by the canal" })pb";

TEST_F(DetailPageTest, EachKindOfAnnotationShowsItsLines) {
  struct Case {
    const char* name;
    const char* annotations;
    // An entry of shown must equal a whole text on the page. An entry of hidden must not occur
    // inside any text, so "12.50" also rules out "USD12.50".
    std::vector<std::string> shown;
    std::vector<std::string> hidden;
  };
  // Details share one line, joined by " | " for products and " · " for recipes, and parts without
  // a value are left out. The website notice comes with a price or an availability, even if the
  // price lacks a currency and cannot be shown, but not with a name alone. The attribution's
  // summary gives way to a product or a video. With both a recipe and a product, the recipe is
  // used.
  const std::vector<Case> cases = {
      {"product out of stock with a price",
       R"pb(product { priceValue: 12.5 priceCurrency: "USD" availability: false brand: "Velo" })pb",
       {"USD12.50 | Out of stock | Velo", "Check website for latest pricing"},
       {"Parked by the canal"}},
      {"product in stock",
       R"pb(product { availability: true description: "Steel frame" })pb",
       {"In stock", "Check website for latest pricing", "Steel frame"},
       {}},
      {"product price without a currency",
       R"pb(product { priceValue: 12.5 brand: "Velo" })pb",
       {"Velo", "Check website for latest pricing"},
       {"12.50"}},
      {"product with nothing priced", R"pb(product { name: "Bike" })pb", {}, {"Check website for latest pricing"}},
      {"recipe with time and yield",
       R"pb(recipe { time: "45 min" yield: "4 servings" ingredient: "Flour" ingredient: "Eggs" })pb",
       {"45 min · Yield: 4 servings", "Ingredients", "Flour\nEggs"},
       {}},
      {"recipe with neither", R"pb(recipe { description: "Quick" })pb", {"Quick"}, {"Ingredients"}},
      {"video with counts",
       R"pb(video { author: "Ada" viewCount: 1234 likesCount: 1 commentCount: 2 description: "Ride" })pb",
       {"Uploaded by Ada", "1,234 views", "1 like", "2 comments", "Ride"},
       {"Parked by the canal"}},
      {"recipe wins over a product",
       R"pb(recipe { time: "5 min" } product { brand: "Velo" })pb",
       {"5 min"},
       {"Velo"}},
      {"no annotations", "", {"Parked by the canal"}, {}},
  };
  for (const Case& c : cases) {
    // The search message is written in every case, so "no annotations" means one that is present
    // but empty.
    showItem(std::string(kAttribution) + " annotations { search { " + c.annotations + " } }");
    EXPECT_TRUE(shows("A red bicycle")) << c.name;
    EXPECT_TRUE(shows("Visit: example.org")) << c.name;
    for (const std::string& text : c.shown) EXPECT_TRUE(shows(text)) << c.name << ": " << text;
    for (const std::string& text : c.hidden) {
      for (const std::string& shown : shownTexts()) {
        EXPECT_EQ(shown.find(text), std::string::npos) << c.name << ": " << shown;
      }
    }
  }
}

TEST_F(DetailPageTest, RatingsShowTheReviewCountAsTheirLabel) {
  showItem(std::string(kAttribution) + " annotations { search { product { starsRating: 4.5 reviewCount: 1024 } } }");
  auto bars = find(ByType<presenter::LabeledRatingBar>());
  // Stops the test unless there is exactly one bar, because bars[0] is read next.
  ASSERT_EQ(bars.size(), 1u);
  const auto& args = static_cast<const presenter::LabeledRatingBar&>(bars[0]->component()).args();
  EXPECT_DOUBLE_EQ(args.rating, 4.5);
  EXPECT_EQ(args.label, "1,024");
  EXPECT_DOUBLE_EQ(args.iconSize, 28);
}

TEST_F(DetailPageTest, OnlyPagesThatMayHaveRelatedImagesShowTheirTitleAndCarousel) {
  showItem(kAttribution, /*withRelated=*/false);
  EXPECT_FALSE(shows("Related images"));
  EXPECT_TRUE(find(ByType<RelatedImages>()).empty());
  EXPECT_TRUE(shows("Images may be subject to copyright."));
  showItem(kAttribution, /*withRelated=*/true);
  // The list holds no image here, so the title and the section appear before there is anything to
  // put in them.
  EXPECT_TRUE(shows("Related images"));
  EXPECT_EQ(find(ByType<RelatedImages>()).size(), 1u);
}

TEST_F(DetailPageTest, TheImageAndTheVisitLinkOpenTheAttribution) {
  showItem(std::string(kAttribution) + R"pb( imageId { encryptedDocid: "d1" } image { width: 400 height: 300 })pb");
  tapAt(ByText("Visit: example.org"));
  pumpUntilSettled();
  // Both taps arrive at the same counter, which runs on from 1 to 2, so a tap that missed or fired
  // twice would show here.
  EXPECT_EQ(attributionTaps_, 1);
  tapAt(ByType<presenter::HeroTransition>());
  pumpUntilSettled();
  EXPECT_EQ(attributionTaps_, 2);
  // The hero that the results card flies from carries the entry's id.
  const auto& hero = static_cast<const presenter::HeroTransition&>(findOne(ByType<presenter::HeroTransition>()).component());
  EXPECT_EQ(hero.args().tag, _toModelImage(ParseText<ImageItem>(R"pb(imageId { encryptedDocid: "d1" })pb")).id().ShortDebugString());
  // The image keeps its ratio within 500 wide and h high.
  const toolkit::Rect image = globalRect(ByType<presenter::HeroTransition>());
  // No picture is supplied, so the ratio can come only from the stated 400 × 300.
  EXPECT_NEAR(image.width() / image.height(), 4.0 / 3.0, 0.02);
  EXPECT_LE(image.width(), 500);
}

TEST_F(DetailPageTest, TheImageIsLoggedWithTheSizeItIsShownAt) {
  struct Case {
    const char* image;
    logs::DocPreviewRestrictionsPayload::ThumbnailSize shown;
  };
  // Any image gets at least 215 × 215, which is more than 50000 pixels.
  for (const Case& c : std::vector<Case>{{"image { width: 400 height: 300 }", logs::DocPreviewRestrictionsPayload::LARGE},
                                         {"image { width: 10 height: 10 }", logs::DocPreviewRestrictionsPayload::LARGE}}) {
    showItem(std::string(kAttribution) + " " + c.image);
    // This pointer and the metadata pointer below look into components on screen, so nothing may
    // be shown or pumped between finding them and checking them.
    const ve::VisualElement* image = nullptr;
    for (toolkit::Element* element : find(ByType<ve::VisualElement>())) {
      const auto& candidate = static_cast<const ve::VisualElement&>(element->component());
      if (candidate.args().veType.id() == kPrimaryImageVisualElement) image = &candidate;
    }
    ASSERT_NE(image, nullptr) << c.image;
    // The element's metadata entries; the one with the preview size is ours.
    const logs::VisualElementLiteProto* metadata = nullptr;
    for (const ve::ExtensionEntry& entry : image->args().extensions) {
      const auto* value = entry.valueFor(*ve::visualElementLiteProtoExtension());
      // An entry may yield no value for this extension, and a value may still lack the preview
      // size, so both are tested before it is taken.
      if (value != nullptr && value->HasExtension(logs::renderedResultPreviewSize)) metadata = value;
    }
    ASSERT_NE(metadata, nullptr) << c.image;
    const auto& preview = metadata->GetExtension(logs::renderedResultPreviewSize);
    // Zero although the item has a title and a source name: the image on this page reports no
    // snippet text.
    EXPECT_EQ(preview.snippettextshown(), 0) << c.image;
    EXPECT_EQ(preview.maxthumbnailshown(), c.shown) << c.image;
  }
}

TEST_F(DetailPageTest, RelatedImagesChangeOnlyWhileThePagesStandStill) {
  isproto::ImageDetailPage page;
  *page.mutable_primaryimage() = _toModelImage(ParseText<ImageItem>(kAttribution));
  // Present but empty at first, so the section is already there and the image added later is a
  // change to it rather than its first appearance.
  page.mutable_relatedimagelist();
  showPage(page);
  EXPECT_FALSE(shows("related: Blue"));

  // The status has to change before the new page is shown, so that the added image arrives in the
  // middle of the swipe.
  status_->setValue(ScrollingStatus::scrolling);
  *page.mutable_relatedimagelist()->add_images() =
      _toModelImage(ParseText<ImageItem>(R"pb(attribution { sourceTitle: "Blue" })pb"));
  showPage(page);
  EXPECT_FALSE(shows("related: Blue")) << "the carousel changed during a swipe";

  status_->setValue(ScrollingStatus::idle);
  // The page is not shown again: the switch to idle must by itself bring out the list that was
  // held back, within one frame.
  binding_.pump();
  EXPECT_TRUE(shows("related: Blue"));
}

TEST_F(DetailPageTest, AnnotationsFadeInOneAfterAnotherOnlyOnTheFirstPage) {
  showItem(std::string(kAttribution) + R"pb( annotations { search { video { author: "Ada" viewCount: 3 } } })pb");
  EXPECT_TRUE(find(ByType<presenter::AnimationSequence>()).empty());

  isproto::ImageDetailPage page;
  *page.mutable_primaryimage() = _toModelImage(ParseText<ImageItem>(std::string(kAttribution) +
                                                                   R"pb( annotations { search { video { author: "Ada" viewCount: 3 } } })pb"));
  // Takes the settled page out of the tree, so that the next one is built new and starts from its
  // first frame.
  show(Make<toolkit::SizedBox>(0.0, 0.0));
  // Calls show directly because showPage would run the page to rest before the delays are read.
  // The scroll controller, tap callback and carousel are left at their defaults.
  show(Make<presenter::InheritedTheme>(
      light_, Make<ve::VELoggingServiceProvider>(
                  logging_, Make<ImageSearchDetailPage>(ImageSearchDetailPage::Args{
                                .page = page, .scrollingStatus = status_, .firstPage = true}))));
  binding_.pump();
  // Title, visit link and the two groups: four lines, from 600 ms, 100 ms apart.
  std::vector<toolkit::Duration> delays;
  for (toolkit::Element* element : find(ByType<presenter::FadeInSlideUpAnimation>())) {
    delays.push_back(static_cast<const presenter::FadeInSlideUpAnimation&>(element->component()).delay());
  }
  // Counting from 0, line n waits 600 + 100 * n ms. The delays are compared in tree order, so a
  // missing line and a wrong order both fail.
  EXPECT_EQ(delays, (std::vector<toolkit::Duration>{toolkit::Milliseconds(600), toolkit::Milliseconds(700),
                                                    toolkit::Milliseconds(800), toolkit::Milliseconds(900)}));
  pumpUntilSettled();
  EXPECT_TRUE(shows("3 views"));
}

TEST_F(DetailPageTest, ThePageMatchesItsGoldens) {
  const std::string bicycle = MadePicture("800x600 gradient:#d93025-#fbbc04", "bicycle");
  const std::string small = MadePicture("120x90 gradient:#1a73e8-#34a853", "small");
  ImageItem item = ParseText<ImageItem>(
      std::string(kAttribution) +
      R"pb( image { width: 800 height: 600 }
            annotations { search { product { starsRating: 4.3 reviewCount: 1024 priceValue: 12.5 priceCurrency: "USD"
                                              availability: false brand: "Velo"
                                              description: "A light steel frame with mudguards and a rack." } } })pb");
  // The picture's bytes travel in the message, so the golden does not depend on fetching anything.
  // The stated 800 × 600 is also the size the picture was made with.
  item.mutable_image()->set_content(bicycle);
  isproto::ImageDetailPage page;
  *page.mutable_primaryimage() = _toModelImage(item);
  for (const char* title : {"Green", "Blue"}) {
    ImageItem related = ParseText<ImageItem>(std::string("attribution { sourceTitle: \"") + title + "\" }");
    related.mutable_thumbnail()->set_content(small);
    *page.mutable_relatedimagelist()->add_images() = _toModelImage(related);
  }
  // The two themes are shown one after the other in the same window, and the name selects the
  // golden. The pointer passed to showPage stays valid because the vector lives until the loop
  // ends.
  for (const auto& [theme, name] : std::vector<std::pair<TLTheme, std::string>>{{light_, "light"}, {dark_, "dark"}}) {
    showPage(page, &theme);
    EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), "image_detail_page_" + name, 2));
  }
}

}  // namespace
}  // namespace dockui::features::cards::image_search

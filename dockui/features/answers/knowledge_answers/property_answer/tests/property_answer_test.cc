/*
 * Checks the property answer from its data up to the drawn page. The model, header and look tests
 * build arguments with the helpers below and compare plain values, without mounting anything. The
 * page tests put a message into a shared listenable, mount the page in a fixed window, and pump
 * time by hand to observe positions, taps and measures. Loops that mount the page show an empty
 * box after each case, so that the next one starts with new state and a fresh entrance animation.
 */
#include "dockui/features/answers/knowledge_answers/property_answer/property_answer.h"

#include <gtest/gtest.h>

#include "dockui/features/answers/knowledge_answers/knowledge_themes.h"
#include "dockui/features/testing/model_value.h"
#include "dockui/presenter/widgets.image/auto_size_hero.h"
#include "dockui/presenter/widgets.image/side_image.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::features::answers::knowledge_answers {
namespace {

using toolkit::ComponentRef;
using toolkit::Make;
using toolkit::testing::ByType;

// Both the window of the page tests and the size the look is judged against: a 1280 by 800 picture
// counts as large here, a 300 by 200 one as small.
constexpr toolkit::Size kScreen{1280, 800};

// Pictures nobody serves: their loads fail at once and stay pending.
BackgroundImageItem Picture(int width, int height, const std::string& name = "Archive") {
  BackgroundImageItem item;
  // Only the width goes into the URL, and the thumbnail's URL is the same for all pictures, so a
  // test that must tell pictures apart uses the source name.
  item.mutable_image()->set_sourceurl("http://127.0.0.1:1/" + std::to_string(width) + ".png");
  item.mutable_image()->set_width(width);
  item.mutable_image()->set_height(height);
  item.mutable_thumbnail()->set_sourceurl("http://127.0.0.1:1/thumb.png");
  item.mutable_attribution()->set_sourcename(name);
  return item;
}

// The plain starting point that the tests add to: no place, no pictures, no rating and no
// additional lines.
ShowPropertyAnswerArgs Height() {
  ShowPropertyAnswerArgs args;
  args.set_entitylabel("Eiffel Tower");
  args.set_propertylabel("Height");
  args.set_entitytoken("eiffel");
  args.mutable_textanswer()->set_answer("330 m");
  return args;
}

// A place whose address is asked, with a map picture.
ShowPropertyAnswerArgs Address(bool withImage) {
  // The label and the answer stay those of the height; only the property id and the place's map
  // picture make this an address answer.
  ShowPropertyAnswerArgs args = Height();
  args.set_propertyid(PropertyAnswerModel::kAddressPropertyId);
  args.mutable_localentity()->mutable_maplocationimage()->set_sourceurl("http://127.0.0.1:1/map.png");
  if (withImage) *args.add_imageitem() = Picture(300, 200);
  return args;
}

TEST(PropertyAnswerModelTest, TheHeaderAnswerPicturesAndHeroes) {
  ShowPropertyAnswerArgs args = Height();
  // Without a label of its own the header has to fall back to the entity's title, set next. The
  // entity's picture is then added before the answer's, so the order expected below can't come
  // from the order of filling.
  args.clear_entitylabel();
  args.mutable_knowledgeentity()->set_title("The tower");
  args.mutable_knowledgeentity()->mutable_rating()->set_source("Critics");
  *args.mutable_knowledgeentity()->add_imageitem() = Picture(640, 480, "entity");
  *args.add_imageitem() = Picture(300, 200, "answer");
  args.mutable_textanswer()->add_additionalinfo("Tallest in 1889");
  args.mutable_textanswer()->add_additionalinfo("Repainted every 7 years");
  const PropertyAnswerModel model(args, false, true, {});
  EXPECT_EQ(model.entityLabel, "The tower");
  // The lines are joined with a newline between them and none at the end.
  EXPECT_EQ(model.additionalInfo, "Tallest in 1889\nRepainted every 7 years");
  // The hero takes a thumbnail's URL, not a picture's full source.
  EXPECT_EQ(model.heroUrl, "http://127.0.0.1:1/thumb.png");
  ASSERT_EQ(model.imageItems.size(), 2u);
  EXPECT_EQ(model.imageItems[0].attribution().sourcename(), "answer");
  EXPECT_EQ(model.imageItems[1].attribution().sourcename(), "entity");
  // The entity's picture counts among imageItems but not among the answer's own.
  EXPECT_EQ(model.answerImageItems.size(), 1u);
  EXPECT_TRUE(model.isMediaType);
  EXPECT_TRUE(model.resetAutoScrollOnUpdate);
  // "330 m" is five UTF-16 units, the space included; the two additional lines add nothing to the
  // count.
  EXPECT_EQ(model.previewSize().snippettextshown(), 5);
  EXPECT_EQ(model.previewSize().maxthumbnailshown(), logs::DocPreviewRestrictionsPayload::STANDARD);
  EXPECT_EQ(PropertyAnswerModel(Height(), false, false, {}).previewSize().maxthumbnailshown(),
            logs::DocPreviewRestrictionsPayload::NONE);

  // withMap and withHero are the expected isLocationAnswerWithMap and isLocalAnswerWithHero.
  struct Case {
    const char* name;
    ShowPropertyAnswerArgs args;
    bool withMap, withHero;
  };
  // Differs from the address case in the property id alone, and that turns the hero on while the
  // map stays.
  ShowPropertyAnswerArgs opening = Address(true);
  opening.set_propertyid("kc:/business/hours");
  ShowPropertyAnswerArgs withPlacePictures = opening;
  *withPlacePictures.mutable_localentity()->add_imageitems() = Picture(300, 200);
  // Still the address property with a picture of the answer's own, so the missing map URL is the
  // only reason for both flags to be false.
  ShowPropertyAnswerArgs noMapUrl = Address(true);
  noMapUrl.mutable_localentity()->clear_maplocationimage();
  // An address shows the map without a hero. For another property the hero is on, and the map is
  // kept only while the place has no pictures of its own: one added picture turns withMap from
  // true to false.
  const Case cases[] = {
      {"the address of a place with a map", Address(true), true, false},
      {"another property of a place without pictures of its own", opening, true, true},
      {"another property of a place with pictures", withPlacePictures, false, true},
      {"a place without a map picture", noMapUrl, false, false},
      {"no place", Height(), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PropertyAnswerModel m(c.args, false, false, {});
    EXPECT_EQ(m.isLocationAnswerWithMap, c.withMap);
    EXPECT_EQ(m.isLocalAnswerWithHero, c.withHero);
  }
}

TEST(PropertyAnswerModelTest, TheHeaderShowsThePropertyLabelOnlyWhenThereIsOne) {
  const toolkit::TextTheme& theme = PropertyRedLines::propertyTextTheme();
  struct Case {
    std::string propertyLabel;
    std::vector<std::string> spans;
  };
  // The separator belongs to the second span, so an empty label leaves a single span and no
  // trailing slash.
  const Case cases[] = {{"Height", {"Eiffel Tower", " / Height"}}, {"", {"Eiffel Tower"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.propertyLabel);
    ShowPropertyAnswerArgs args = Height();
    args.set_propertylabel(c.propertyLabel);
    const auto header = PropertyAnswerLayer::header(PropertyAnswerModel(args, false, false, {}), theme);
    std::vector<std::string> texts;
    for (const auto& span : header->children()) texts.push_back(span->asTextSpan()->text());
    EXPECT_EQ(texts, c.spans);
  }
}

TEST(PropertyAnswerModelTest, ThePicturesChooseTheLook) {
  using Theme = PropertyAnswerLook::Theme;
  struct Case {
    const char* name;
    std::function<void(ShowPropertyAnswerArgs&)> fill;
    Theme theme;
    bool showSideImage, isLowRes;
  };
  // The second and third cases use the same 300 by 200 picture. The rating alone moves it from the
  // themed look to the one over an image and clears isLowRes, while the side image shows in both.
  // Having no picture also counts as low resolution.
  const Case cases[] = {
      {"a large picture", [](auto& a) { *a.add_imageitem() = Picture(1280, 800); }, Theme::overImage, false, false},
      {"a rated entity's small picture",
       [](auto& a) {
         a.mutable_knowledgeentity()->mutable_rating()->set_source("Critics");
         *a.add_imageitem() = Picture(300, 200);
       },
       Theme::overImage, true, false},
      {"a small picture", [](auto& a) { *a.add_imageitem() = Picture(300, 200); }, Theme::themed, true, true},
      {"no picture", [](auto&) {}, Theme::themed, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShowPropertyAnswerArgs args = Height();
    c.fill(args);
    const PropertyAnswerLook look = PropertyAnswerLook::of(PropertyAnswerModel(args, false, false, {}), kScreen);
    EXPECT_EQ(look.theme, c.theme);
    EXPECT_EQ(look.showSideImage, c.showSideImage);
    EXPECT_EQ(look.isLowRes, c.isLowRes);
  }
}

using Values = features::testing::ModelValue<PropertyAnswerMessage>;

// Mounts the page under a theme and keeps what its callbacks report. The message, keys and theme
// live in the fixture, so they survive unmounting the page and can be used again by the next
// showAnswer.
class PropertyAnswerTest : public toolkit::testing::WidgetTest {
 protected:
  void SetUp() override { setWindow(kScreen); }
  void showAnswer(const ShowPropertyAnswerArgs& args, bool heroDelay = false) {
    PropertyAnswerMessage message;
    *message.mutable_showpropertyanswerargs() = args;
    message.set_heroanimationdelay(heroDelay);
    // The value is set before the page is mounted, so its first build already reads this message.
    values_->set(std::move(message));
    show(Make<presenter::InheritedTheme>(
        theme_, Make<PropertyAnswer>(
                    values_, [](const ColorPalette&) {}, [this] { ++maps_; },
                    [this](const std::string& url) { links_.push_back(url); }, keys_, page_)));
  }
  // The element's current top edge in window coordinates, which includes any offset the entrance
  // animation still gives it.
  double top(const std::shared_ptr<const toolkit::GlobalKey>& key) {
    return globalRect(toolkit::testing::ByKey(key)).top;
  }

  // Not constant, because the golden test swaps the theme between two showings.
  presenter::TLTheme theme_{presenter::lightThemeMode()};
  std::shared_ptr<Values> values_ = std::make_shared<Values>();
  std::shared_ptr<const PropertyAnswerLayerKeys> keys_ = std::make_shared<PropertyAnswerLayerKeys>();
  // Gives a test access to the mounted page's state, and through it to the measures and the
  // shelves flag.
  std::shared_ptr<toolkit::GlobalKey> page_ = std::make_shared<toolkit::GlobalKey>("page");
  int maps_ = 0;
  std::vector<std::string> links_;
};

TEST_F(PropertyAnswerTest, TheTextsEnterOneAfterTheOtherLaterOverAnotherAnswer) {
  ShowPropertyAnswerArgs args = Height();
  args.mutable_textanswer()->add_additionalinfo("Tallest in 1889");
  struct Case {
    bool heroDelay;
    int first;  // ms: the header's start; the answer 100 ms later, the lines 200 ms later
  };
  // The page is mounted twice for each case. The first time runs for two seconds, past the latest
  // start at 800 ms, to record where the texts come to rest; the second is probed while they
  // enter.
  for (const Case& c : {Case{false, 0}, Case{true, 600}}) {
    SCOPED_TRACE(c.heroDelay);
    showAnswer(args, c.heroDelay);
    binding_.pump(std::chrono::seconds(2));
    const double header = top(keys_->header), answer = top(keys_->answer), info = top(keys_->additionalInfo);
    // Unmounting ends the finished sequence; without it the second showing would not start from
    // the beginning.
    show(toolkit::SizedBox::Shrink());
    showAnswer(args, c.heroDelay);
    // Each element slides up 40 px from its start.
    struct Probe {
      int at;
      bool headerMoved, answerMoved, infoMoved;
    };
    int elapsed = 0;
    // Each probe falls 50 ms after one start and 50 ms before the next. With the delay they are at
    // 650, 750 and 850 ms, against starts at 600, 700 and 800 ms.
    for (const Probe& p : {Probe{c.first + 50, true, false, false}, Probe{c.first + 150, true, true, false},
                           Probe{c.first + 250, true, true, true}}) {
      SCOPED_TRACE(p.at);
      // Pumping adds to the time already passed, so only the difference is given: 650, then 100,
      // then 100 ms in the delayed case.
      binding_.pump(toolkit::Milliseconds(p.at - elapsed));
      elapsed = p.at;
      // A text that has not started sits exactly 40 px below its resting place, so the strict
      // comparison is false until it moves.
      EXPECT_EQ(top(keys_->header) < header + 40, p.headerMoved);
      EXPECT_EQ(top(keys_->answer) < answer + 40, p.answerMoved);
      EXPECT_EQ(top(keys_->additionalInfo) < info + 40, p.infoMoved);
    }
    show(toolkit::SizedBox::Shrink());
  }
}

TEST_F(PropertyAnswerTest, ThePlacesMapIsAHeroThatOpensTheFullScreenMap) {
  showAnswer(Address(/*withImage=*/true));
  ASSERT_EQ(find(ByType<presenter::AutoSizeHero>()).size(), 1u);
  EXPECT_EQ(static_cast<const presenter::AutoSizeHero&>(find(ByType<presenter::AutoSizeHero>())[0]->component())
                .args()
                .url,
            "http://127.0.0.1:1/map.png");
  tapAt(ByType<presenter::AutoSizeHero>());
  binding_.pump();
  EXPECT_EQ(maps_, 1);
  show(toolkit::SizedBox::Shrink());
  // Without any picture there is no side image, so the box stays empty.
  showAnswer(Address(/*withImage=*/false));
  // The map URL is still set in this case; leaving out the answer's picture is enough to remove
  // the hero.
  EXPECT_TRUE(find(ByType<presenter::AutoSizeHero>()).empty());
  EXPECT_TRUE(find(ByType<presenter::SideImage>()).empty());
}

TEST_F(PropertyAnswerTest, BackgroundSideImageAndAttributionsByThePictures) {
  struct Case {
    const char* name;
    std::function<void(ShowPropertyAnswerArgs&)> fill;
    bool background, blurred, sideImage, attributions;
  };
  // The expected flags are, in order, a background picture, its blur, the side image and the
  // attributions. In these cases the attributions come with the side image: a large picture has
  // neither, and a small one has both, whether or not it fills the background.
  const Case cases[] = {
      {"a rated entity's small picture",
       [](auto& a) {
         a.mutable_knowledgeentity()->mutable_rating()->set_source("Critics");
         *a.add_imageitem() = Picture(300, 200);
       },
       true, true, true, true},
      {"a large picture", [](auto& a) { *a.add_imageitem() = Picture(1280, 800); }, true, false, false, false},
      {"a small picture", [](auto& a) { *a.add_imageitem() = Picture(300, 200); }, false, false, true, true},
      {"no picture", [](auto&) {}, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShowPropertyAnswerArgs args = Height();
    c.fill(args);
    showAnswer(args);
    const auto backgrounds = find(ByType<StaticBackground>());
    // Has to stop the test on a mismatch, since the first element is read just below.
    ASSERT_EQ(backgrounds.size(), c.background ? 1u : 0u);
    if (c.background) {
      EXPECT_EQ(static_cast<const StaticBackground&>(backgrounds[0]->component()).args().addBlur, c.blurred);
    }
    EXPECT_EQ(find(ByType<presenter::SideImage>()).size(), c.sideImage ? 1u : 0u);
    // The picture's own, not the background's (which shows its own once the
    // picture is resolved).
    std::vector<toolkit::Element*> attributions;
    for (toolkit::Element* e : find(ByType<Attributions>())) {
      // The render limit of 2 is what tells the picture's attributions from the background's.
      if (static_cast<const Attributions&>(e->component()).args().renderLimit == 2) attributions.push_back(e);
    }
    ASSERT_EQ(attributions.size(), c.attributions ? 1u : 0u);
    if (c.attributions) {
      const toolkit::Rect at = globalRect(*attributions[0]);
      // The attributions sit 44 px in from the right and bottom edges, so they end at 1236 and
      // 756.
      EXPECT_EQ(at.right, 1280 - 44);
      EXPECT_EQ(at.bottom, 800 - 44);
    }
    show(toolkit::SizedBox::Shrink());
  }
}

TEST_F(PropertyAnswerTest, TheCollapsedAnswerLeavesOutTheAdditionalLines) {
  ShowPropertyAnswerArgs args = Height();
  args.mutable_textanswer()->add_additionalinfo("Tallest in 1889");
  showAnswer(args);
  binding_.pump(std::chrono::seconds(1));
  auto* state = page_->currentStateAs<PropertyAnswerState>();
  ASSERT_NE(state, nullptr);
  // Shelves hidden: the whole answer is at least the screen.
  EXPECT_EQ(state->measures().mainAnswerMaxHeight(), 800);
  const double column = globalRect(toolkit::testing::ByKey(keys_->mainColumn)).height();
  const double info = globalRect(toolkit::testing::ByKey(keys_->additionalInfo)).height();
  // If the additional lines had no height, subtracting them below would prove nothing.
  ASSERT_GT(info, 0);
  // The shelves show (without any to show, as a tap on the answer may end it).
  state->hideShelvesNotifier()->setValue(false);
  // One frame takes in the changed flag. Measuring runs after a frame, so a second one is pumped
  // before the measures are read.
  binding_.pump();
  binding_.pump();
  ASSERT_NE(state->measures().physics(), nullptr);
  // The collapsed height is the column without the additional lines, capped at 73 percent of the
  // screen, plus 44. With a column of 300 and lines of 60 it would be 240 + 44 = 284; the cap of
  // 584 limits it to 628.
  EXPECT_DOUBLE_EQ(state->measures().mainAnswerMinHeight(), std::min(column - info, 0.73 * 800) + 44);
}

TEST_F(PropertyAnswerTest, ThePageInBothThemes) {
  // No picture is set, so the page draws its themed gradient and the golden image depends on no
  // load.
  ShowPropertyAnswerArgs args = Height();
  args.mutable_textanswer()->add_additionalinfo("Tallest in the world until 1930");
  for (const auto& [mode, golden] : {std::pair{presenter::lightThemeMode(), "property_answer_light"},
                                     std::pair{presenter::darkThemeMode(), "property_answer_dark"}}) {
    SCOPED_TRACE(golden);
    // Replaced before showAnswer, which passes the theme on when it mounts the page.
    theme_ = presenter::TLTheme(mode);
    showAnswer(args);
    // Long enough for the texts to have entered, so the image is not taken in mid-slide.
    binding_.pump(std::chrono::seconds(2));
    EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), golden, 2));
    show(toolkit::SizedBox::Shrink());
  }
}

}  // namespace
}  // namespace dockui::features::answers::knowledge_answers

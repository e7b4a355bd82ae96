/*
 * Checks the entity page on two levels. The model tests build a KnowledgeViewModel straight from a
 * message and read its kind, pictures and texts, without any widget. The widget tests put a
 * message into values_, mount the page over it, then push further messages through values_->set
 * and pump the test clock to see shelves, layout and text colours react. A second fixture fetches
 * real pictures from a loopback server and so also waits in real time. Loops over widget cases end
 * by showing an empty box, so the next case mounts a page with fresh state.
 */
#include "dockui/features/answers/knowledge_answers/knowledge_entity/knowledge_entity.h"

#include <gtest/gtest.h>

#include "dockui/client/portals.h"
#include "dockui/client/testing/fake_portals.h"
#include "dockui/features/answers/knowledge_answers/knowledge_entity/knowledge_basic_layout.h"
#include "dockui/features/answers/knowledge_answers/knowledge_themes.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/presenter/widgets.image/tl_image.h"
#include "dockui/features/testing/model_value.h"
#include "dockui/features/testing/pictures.h"
#include "platform/toolkit/material/theme.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/testing/await_real.h"
#include "platform/toolkit/testing/loopback_server.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::features::answers::knowledge_answers {
namespace {

using ::ferrane::client::testing::FakePortals;
using ferrane::client::portals::ViewHandle;
using orrindale::api::core_types::ui::KNOWLEDGE_ENTITY_TYPE_BOOK;
using orrindale::api::core_types::ui::KNOWLEDGE_ENTITY_TYPE_PERSON;
using toolkit::ComponentRef;
using toolkit::Make;
using toolkit::testing::ByType;

// Also the size of the pictures that the cases expect to count as large: 1280 × 800 fills this
// screen exactly, while 300 × 200 counts as small.
constexpr toolkit::Size kScreen{1280, 800};

// Without a url the address is derived from the width, so two pictures of the same width share one
// address. An empty name leaves the attribution submessage unset instead of adding one with an
// empty name.
BackgroundImageItem Picture(int width, int height, const std::string& name = "", const std::string& url = "") {
  BackgroundImageItem item;
  item.mutable_image()->set_sourceurl(url.empty() ? "https://pictures.test/" + std::to_string(width) : url);
  item.mutable_image()->set_width(width);
  item.mutable_image()->set_height(height);
  if (!name.empty()) item.mutable_attribution()->set_sourcename(name);
  return item;
}

// The defaults are set first, so fill can override them. It is called unconditionally and must
// hold a function; Value, whose own fill is optional, passes a lambda of its own for that reason.
KnowledgeEntityMessage Entity(std::function<void(ShowKnowledgeEntityArgs&)> fill) {
  KnowledgeEntityMessage message;
  ShowKnowledgeEntityArgs& args = *message.mutable_showknowledgeentityargs();
  args.set_title("Ada");
  args.set_entitytoken("ada");
  fill(args);
  return message;
}

// Each case gives one message and the kind expected for it. The kind depends on the entity type,
// the rating and the picture sizes together, so a case that changes one of them shows which one
// decides.
TEST(KnowledgeViewModelTest, TheLayoutFollowsTheKindTheRatingAndThePictures) {
  struct Case {
    const char* name;
    std::function<void(ShowKnowledgeEntityArgs&)> fill;
    KnowledgeType type;
    size_t images;
    int firstImageWidth;  // of images[0], 0 when none
    bool firstImageValidated;
  };
  const Case cases[] = {
      {"a book without rating or pictures", [](auto& a) { a.set_knowledgeentitytype(KNOWLEDGE_ENTITY_TYPE_BOOK); },
       KnowledgeType::media, 0, 0, false},
      {"a rated person with a large picture",
       [](auto& a) {
         // A 1280 × 800 picture without type or rating gives hiRes, as the next case shows. With
         // this type and a rating the page is expected to be media all the same, so the picture's
         // size does not decide here.
         a.set_knowledgeentitytype(KNOWLEDGE_ENTITY_TYPE_PERSON);
         a.mutable_rating()->set_source("Critics");
         *a.add_imageitem() = Picture(1280, 800);
       },
       KnowledgeType::media, 1, 1280, true},
      {"a small first and a large second picture",
       [](auto& a) {
         *a.add_imageitem() = Picture(300, 200, "first");
         *a.add_imageitem() = Picture(1280, 800, "second");
       },
       KnowledgeType::hiRes, 1, 1280, true},
      {"only small pictures", [](auto& a) { *a.add_imageitem() = Picture(300, 200); }, KnowledgeType::lowRes, 1, 300,
       false},
      // Too large to decode: validation empties it, so no picture is large
      // after validation; kept as it came, it passes the test itself.
      {"a first picture over the decode limit", [](auto& a) { *a.add_imageitem() = Picture(1281, 1000); },
       KnowledgeType::hiRes, 1, 1281, false},
      {"nothing at all", [](auto&) {}, KnowledgeType::lowRes, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KnowledgeViewModel model(kScreen, Entity(c.fill));
    // Compared as text so that a failure prints the names of the kinds.
    EXPECT_EQ(ToString(model.type), ToString(c.type));
    // Has to stop the test on a mismatch, because images[0] is read below.
    ASSERT_EQ(model.images.size(), c.images);
    if (c.images > 0) {
      EXPECT_EQ(model.images[0].image().width(), c.firstImageWidth);
      // Compares addresses, not contents: the result has to point into the model's own images, so
      // it is valid no longer than the model is.
      EXPECT_EQ(model.firstMainImageOrNull(), &model.images[0]);
    } else {
      EXPECT_EQ(model.firstMainImageOrNull(), nullptr);
    }
  }
  // The picture attribution comes from the picture shown.
  const KnowledgeViewModel twoPictures(kScreen, Entity([](auto& a) {
    *a.add_imageitem() = Picture(300, 200, "first");
    *a.add_imageitem() = Picture(1280, 800, "second");
  }));
  // Both pictures carry a name, but the small one is not kept in images, so its name must not turn
  // up here either.
  ASSERT_EQ(twoPictures.imageAttributions.size(), 1u);
  EXPECT_EQ(twoPictures.imageAttributions[0].name, "second");
  // A nameless picture attribution is dropped.
  EXPECT_TRUE(KnowledgeViewModel(kScreen, Entity([](auto& a) { *a.add_imageitem() = Picture(300, 200); }))
                  .imageAttributions.empty());
}

TEST(KnowledgeViewModelTest, TextsAttributionsAndWhatTheVisualElementLogs) {
  const KnowledgeViewModel model(kScreen, Entity([](ShowKnowledgeEntityArgs& a) {
    a.set_title("Ada");
    a.set_subtitle("é!");  // two UTF-16 units, three bytes
    // Three sources go in and one is expected back: the model keeps the first description
    // attribution and leaves out the rest.
    for (const char* name : {"Wiki", "Lexicon", "Almanac"}) {
      auto* attribution = a.add_descriptionattributions();
      attribution->set_sourcename(name);
      attribution->set_sourceurl(std::string("https://") + name + ".test");
    }
    auto* property = a.add_properties();
    property->set_name("Born");
    // The empty value in the middle has to vanish together with its separator: the expected text
    // is "1815, London", not "1815, , London".
    for (const char* value : {"1815", "", "London"}) property->add_textvalues(value);
    auto* attribution = property->add_attributions();
    attribution->set_sourceurl("https://nameless.test");
  }));
  ASSERT_EQ(model.descriptionAttributions.size(), 1u);
  EXPECT_EQ(model.descriptionAttributions[0], (AttributionViewModel{"Wiki", "https://Wiki.test"}));
  ASSERT_EQ(model.properties.size(), 1u);
  EXPECT_EQ(model.properties[0].text, "1815, London");
  // Attributions without a name stay.
  ASSERT_EQ(model.properties[0].attributions.size(), 1u);
  EXPECT_EQ(model.properties[0].attributions[0].url, "https://nameless.test");

  const logs::RenderedResultPreviewSize preview = model.previewSize();
  // "Ada" gives 3 and "é!" gives 2, so 5 in UTF-16 units; counting bytes would give 6.
  EXPECT_EQ(preview.snippettextshown(), 5);
  EXPECT_EQ(preview.maxthumbnailshown(), logs::DocPreviewRestrictionsPayload::STANDARD);
  // The message above has neither type nor picture and reports a STANDARD thumbnail. Setting the
  // book type alone, still without a picture, is enough to report LARGE.
  const KnowledgeViewModel book(kScreen, Entity([](auto& a) { a.set_knowledgeentitytype(KNOWLEDGE_ENTITY_TYPE_BOOK); }));
  EXPECT_EQ(book.previewSize().maxthumbnailshown(), logs::DocPreviewRestrictionsPayload::LARGE);
}

// Builds the message that the widget tests show: a title, a subtitle, two properties and one named
// attribution. An optional fill runs after these, so it can add to them or replace them. No
// picture and no type are set by default, which makes the plain value a low-resolution page.
ferrane::Ref<KnowledgeEntityMessage> Value(bool withShelves, std::function<void(ShowKnowledgeEntityArgs&)> fill = {}) {
  ferrane::Ref<KnowledgeEntityMessage> value;
  *value.mutate() = Entity([&](ShowKnowledgeEntityArgs& a) {
    a.set_title("Ada Lovelace");
    a.set_subtitle("Mathematician");
    auto* property = a.add_properties();
    property->set_name("Born");
    property->add_textvalues("10 December 1815, London");
    property = a.add_properties();
    property->set_name("Known for");
    property->add_textvalues("The first published program");
    auto* attribution = a.add_descriptionattributions();
    attribution->set_sourcename("Encyclopedia");
    if (fill) fill(a);
  });
  // Shelves are view handles inside the message. One handle is enough for the page to have
  // something to show in a portal.
  if (withShelves) {
    ferrane::Ref<ferrane::client::impl::ViewHostInterfaceHandle> host;
    host.mutate()->mutable_internalhandledontinspect()->mutable_instanceid()->set_id(1);
    *value.mutate()->add_zemblaviewhandles() = *ferrane::client::newSkeinViewHandle("shelf", host);
  }
  // Comes after the last mutate(); further edits to the message belong above this line.
  value.freeze();
  return value;
}

// The view's model: every new value tells the listeners.
using Values = features::testing::ModelValue<KnowledgeEntityMessage>;

// Mounts the page in a window of kScreen. The members are shared with the mounted tree: values_
// feeds it, and page_ is the key through which a test reaches its state.
class KnowledgeEntityTest : public toolkit::testing::WidgetTest {
 protected:
  void SetUp() override { setWindow(kScreen); }
  // Reads theme_ at the time of the call, so a test that wants another theme has to assign it
  // first. The same goes for the first value: the page's first model comes from what values_ holds
  // now.
  void showEntity() {
    show(Make<ferrane::client::PortalHostInternal>(
        portals_, Make<presenter::InheritedTheme>(
                      theme_, Make<KnowledgeEntity>(values_, [](const ColorPalette&) {},
                                                    [this](const std::string& url) { links_.push_back(url); },
                                                    page_))));
  }
  // Goes through the key to the mounted state, so the page has to be on screen. The returned
  // pointer shares ownership, and a test can keep it after the page is gone.
  std::shared_ptr<toolkit::ValueNotifier<bool>> hide() {
    return page_->currentStateAs<KnowledgeEntityState>()->hideShelvesNotifier();
  }

  presenter::TLTheme theme_{presenter::lightThemeMode()};
  std::shared_ptr<FakePortals> portals_ = std::make_shared<FakePortals>();  // grey boxes
  std::shared_ptr<Values> values_ = std::make_shared<Values>(Value(false));
  std::shared_ptr<toolkit::GlobalKey> page_ = std::make_shared<toolkit::GlobalKey>("entity");
  std::vector<std::string> links_;
};

// The first value arrives at 0 s and the second at 1 s. The wait begun at 0 s ends at 3 s and the
// one begun at 1 s ends at 4 s; each is expected to go by the value current when it ends, not by
// the one that started it.
TEST_F(KnowledgeEntityTest, TheShelvesFollowTheValueOfThreeSecondsAfterEachChange) {
  struct Case {
    bool first, second;  // whether the values at 0 s and 1 s carry shelves
    bool hiddenAt3, hiddenAt4;
  };
  const Case cases[] = {
      {true, false, true, true},    // the first wait reads the second value
      {false, true, false, false},  // shown at 3 s and still at 4 s
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.first << " then " << c.second);
    values_->set(Value(false));
    showEntity();
    // Shelves start out hidden.
    EXPECT_TRUE(hide()->value());
    values_->set(Value(c.first));
    binding_.pump(std::chrono::seconds(1));
    values_->set(Value(c.second));
    binding_.pump(std::chrono::seconds(1));
    // At 2 s no wait has ended, so even a value with shelves leaves them hidden.
    EXPECT_TRUE(hide()->value());
    binding_.pump(std::chrono::seconds(1));
    // At 3 s the wait of the first value ends but finds the second one. For {true, false} that has
    // no shelves, so they stay hidden; for {false, true} they appear now, one second before the
    // second value's own wait is over.
    EXPECT_EQ(hide()->value(), c.hiddenAt3);
    binding_.pump(std::chrono::seconds(1));
    EXPECT_EQ(hide()->value(), c.hiddenAt4);
    // While hidden, the shelves are not in the tree at all, so no Portal may be found.
    EXPECT_EQ(find(ByType<ferrane::client::Portal>()).empty(), c.hiddenAt4);
    show(toolkit::SizedBox::Shrink());
  }
}

TEST_F(KnowledgeEntityTest, AGonePageNeitherListensNorWaits) {
  showEntity();
  values_->set(Value(true));
  binding_.pump(std::chrono::seconds(1));
  // Taken while the page is still mounted, since hide() needs the state behind the key.
  auto notifier = hide();
  show(toolkit::SizedBox::Shrink());
  EXPECT_FALSE(values_->hasListeners());
  // The wait started before the page went away never fires.
  values_->set(Value(false));
  // The wait began one second before the page went away and would end two seconds after; five
  // seconds go well past that.
  binding_.pump(std::chrono::seconds(5));
  EXPECT_TRUE(notifier->value());
}

TEST_F(KnowledgeEntityTest, EachTypeHasItsLayout) {
  struct Case {
    const char* name;
    std::function<void(ShowKnowledgeEntityArgs&)> fill;
    KnowledgeType type;
    bool isLowRes;
  };
  const Case cases[] = {
      {"low res", [](auto&) {}, KnowledgeType::lowRes, true},
      {"media", [](auto& a) { a.set_knowledgeentitytype(KNOWLEDGE_ENTITY_TYPE_BOOK); }, KnowledgeType::media, false},
      {"hi res", [](auto& a) { *a.add_imageitem() = Picture(1280, 800); }, KnowledgeType::hiRes, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    values_->set(Value(false, c.fill));
    showEntity();
    // The three counts together show that the expected layout is present once and the other two
    // are absent.
    EXPECT_EQ(find(ByType<KnowledgeLowRes>()).size(), c.type == KnowledgeType::lowRes ? 1u : 0u);
    EXPECT_EQ(find(ByType<KnowledgeMedia>()).size(), c.type == KnowledgeType::media ? 1u : 0u);
    EXPECT_EQ(find(ByType<KnowledgeHiRes>()).size(), c.type == KnowledgeType::hiRes ? 1u : 0u);
    const auto layouts = find(ByType<KnowledgeBasicLayout>());
    ASSERT_EQ(layouts.size(), 1u);
    // The cast relies on find having matched this very type, and the check above on there being an
    // element to index.
    EXPECT_EQ(static_cast<const KnowledgeBasicLayout&>(layouts[0]->component()).args().isLowRes, c.isLowRes);
    show(toolkit::SizedBox::Shrink());
  }
}

TEST_F(KnowledgeEntityTest, TheLowResPageInBothThemes) {
  for (const auto& [mode, golden] : {std::pair{presenter::lightThemeMode(), "knowledge_entity_low_res_light"},
                                     std::pair{presenter::darkThemeMode(), "knowledge_entity_low_res_dark"}}) {
    SCOPED_TRACE(golden);
    // Assigned before showEntity, which copies the theme into the tree.
    theme_ = presenter::TLTheme(mode);
    showEntity();
    binding_.pump(std::chrono::seconds(2));
    EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), golden, 2));
    show(toolkit::SizedBox::Shrink());
  }
}

// The high-resolution page keeps showing its first model's pictures, so its
// light text stays when a later value holds no picture; the low-resolution
// page follows the app theme.
TEST_F(KnowledgeEntityTest, TheHiResPageKeepsItsTextThemeWhenALaterValueHasNoPicture) {
  // Reads the theme from inside the layout, so it sees whatever text theme the page puts around it
  // and not just the app's. The element is looked up anew on each call, because a rebuild may have
  // replaced it.
  auto titleColour = [this] {
    toolkit::Element& layout = findOne(ByType<KnowledgeBasicLayout>());
    return toolkit::Theme::Of(layout).textTheme.titleLarge.color;
  };
  const auto light = KnowledgeThemes::hiResTextTheme().titleLarge.color;
  const auto lowRes = colorThemedLowResTextTheme(theme_).titleLarge.color;
  // If the two colours were equal, the checks below could not tell the themes apart.
  ASSERT_NE(light, lowRes);
  values_->set(Value(false, [](auto& a) { *a.add_imageitem() = Picture(1280, 800); }));
  showEntity();
  ASSERT_EQ(find(ByType<KnowledgeHiRes>()).size(), 1u);
  EXPECT_EQ(titleColour(), light);
  // The page stays mounted here, so its state carries over; the pump rebuilds it with the new
  // value.
  values_->set(Value(false));
  binding_.pump();
  ASSERT_EQ(find(ByType<KnowledgeHiRes>()).size(), 1u) << "the layout kind is the first model's";
  EXPECT_EQ(titleColour(), light);
  show(toolkit::SizedBox::Shrink());

  // The same value without a picture, but now as the first one of a newly mounted page, gives the
  // low-resolution colours.
  values_->set(Value(false));
  showEntity();
  EXPECT_EQ(titleColour(), lowRes);
  show(toolkit::SizedBox::Shrink());
}

// Pages with pictures from a loopback server.
class KnowledgeEntityPicturesTest : public features::testing::PictureTest {
 protected:
  void SetUp() override {
    PictureTest::SetUp();
    server_.route("GET", "/large.png",
                  {.headers = {{"Content-Type", "image/png"}},
                   .chunks = {features::testing::GradientPng("entity_large", "#1A237E-#80868B", 1280, 800)}});
    server_.route("GET", "/cover.png",
                  {.headers = {{"Content-Type", "image/png"}},
                   .chunks = {features::testing::GradientPng("entity_cover", "#B31412-#F9AB00", 300, 450)}});
  }
  // Shows the page and waits until its background took its colours and no
  // picture is still on its way.
  void showAndSettle(const ferrane::Ref<KnowledgeEntityMessage>& value) {
    // Set before mounting, so that the page's first model already holds the pictures.
    values_->set(value);
    show(Make<ferrane::client::PortalHostInternal>(
        std::make_shared<FakePortals>(),
        Make<presenter::InheritedTheme>(presenter::TLTheme(presenter::lightThemeMode()),
                                        Make<KnowledgeEntity>(
                                            values_, [this](const ColorPalette&) { ++palettes_; },
                                            [](const std::string&) {}))));
    // The picture comes over a socket, which the test clock cannot speed up, so this polls in real
    // time and pumps 100 ms on each try. It depends on palettes_ being 0 at the start.
    ASSERT_TRUE(toolkit::testing::AwaitRealCondition([&] {
      binding_.pump(toolkit::Milliseconds(100));
      return palettes_ > 0;
    }));
    // The side image pulses until its picture arrives.
    ASSERT_TRUE(toolkit::testing::AwaitRealCondition([&] {
      binding_.pump(toolkit::Milliseconds(100));
      return find(ByType<presenter::TLPulsingAnimationWidget>()).empty();
    }));
    // Comes after the pulse has gone, since a running animation keeps asking for frames.
    pumpUntilSettled();
  }
  // The size given should be that of the PNG behind the path: the model chooses its layout from
  // the declared size, before anything is loaded.
  BackgroundImageItem served(const std::string& path, int width, int height) {
    BackgroundImageItem item = Picture(width, height, "Pictures Inc", server_.url(path));
    item.clear_thumbnail();
    return item;
  }

  toolkit::testing::LoopbackServer server_;
  std::shared_ptr<Values> values_ = std::make_shared<Values>(Value(false));
  // Counts the palettes reported by the page; a value above zero tells showAndSettle that the
  // background has its colours.
  int palettes_ = 0;
};

TEST_F(KnowledgeEntityPicturesTest, TheHiResAndMediaPages) {
  struct Case {
    const char* golden;
    std::function<void(ShowKnowledgeEntityArgs&)> fill;
  };
  const Case cases[] = {
      {"knowledge_entity_hi_res", [this](auto& a) { *a.add_imageitem() = served("/large.png", 1280, 800); }},
      {"knowledge_entity_media",
       [this](auto& a) {
         a.set_knowledgeentitytype(KNOWLEDGE_ENTITY_TYPE_BOOK);
         a.set_contentrating("PG");
         a.mutable_rating()->set_source("Critics");
         a.mutable_rating()->set_textvalue("4.5/5");
         // Matches the text: 4.5 out of 5 is 0.9.
         a.mutable_rating()->set_normalizedscore(0.9);
         *a.add_imageitem() = served("/cover.png", 300, 450);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    // Left over from the previous case, the count would end the first wait in showAndSettle at
    // once.
    palettes_ = 0;
    showAndSettle(Value(false, c.fill));
    EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), c.golden, 2));
    show(toolkit::SizedBox::Shrink());
  }
}

}  // namespace
}  // namespace dockui::features::answers::knowledge_answers

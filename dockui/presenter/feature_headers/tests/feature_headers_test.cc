/*
 * Checks the feature headers by mounting them under a ThemeScope and reading back the elements,
 * their geometry and their colours. The fixture owns one ThemeProvider, so a test can switch the
 * theme of a tree that is already mounted and see what rebuilds. The picture tests add a loopback
 * server that can hold its answers, which freezes a load halfway while the test taps or changes
 * the theme. Such a test releases the held answers at its end.
 */
#include "dockui/presenter/feature_headers/feature_headers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "dockui/presenter/widgets.card/tl_card.h"
#include "platform/toolkit/images/image_cache.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/painting/text_span.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/testing/await_real.h"
#include "platform/toolkit/testing/loopback_server.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/layout.h"
#include "platform/toolkit/widgets/text.h"

namespace dockui::presenter {
namespace {

using toolkit::Color;
using toolkit::Make;
using toolkit::testing::ByText;
using toolkit::testing::ByType;

// One text run as the tests compare it: its text together with the colour of its own style.
struct Piece {
  std::string text;
  std::optional<Color> color;
  bool operator==(const Piece&) const = default;
};

class FeatureHeadersTest : public toolkit::testing::WidgetTest {
 protected:
  // The Align loosens the constraints from the test view, so the box takes the given width and the
  // child's own height instead of being stretched.
  void showThemed(toolkit::ComponentRef child, double width = 400) {
    show(Make<ThemeScope>(themes_, Make<toolkit::Align>(toolkit::Alignment::TopLeft(),
                                                         Make<toolkit::SizedBox>(width, std::nullopt, child))));
  }
  // Needs exactly one RichText in the tree, whose root span has only text spans as children; the
  // casts rely on both.
  std::vector<Piece> runs() const {
    const auto& rich = static_cast<const toolkit::RichText&>(findOne(ByType<toolkit::RichText>()).component());
    std::vector<Piece> out;
    for (const auto& child : rich.args().text->asTextSpan()->children()) {
      out.push_back({child->asTextSpan()->text(), child->style().color});
    }
    return out;
  }
  // Changes the provider and draws a frame without mounting anything anew, so what a test sees
  // afterwards comes from the rebuild alone.
  void setTheme(const TLTheme& theme) {
    themes_->setValue(theme);
    binding_.pump();
  }
  std::shared_ptr<ThemeProvider> themes_ = std::make_shared<ThemeProvider>(TLTheme(lightThemeMode()));
};

TEST_F(FeatureHeadersTest, TheListHeaderShowsTitleAndSubtitleInTheirThemeColours) {
  struct Case {
    std::string title, subtitle;
    std::vector<Piece> light, dark;
  };
  const Color lightGrey(0xFF80868B), lightText(0xFF3C4043), darkGrey(0xFF9AA0A6), darkText(0xFFE8EAED);
  // The cases cover both parts, a missing subtitle and a missing title. A missing subtitle still
  // gives a second, empty run, and a missing title leaves the separator alone in the first.
  const std::vector<Case> cases = {
      {"Tallest", "In the world", {{"Tallest / ", lightGrey}, {"In the world", lightText}},
       {{"Tallest / ", darkGrey}, {"In the world", darkText}}},
      {"Tallest", "", {{"Tallest", lightGrey}, {"", lightText}}, {{"Tallest", darkGrey}, {"", darkText}}},
      {"", "In the world", {{" / ", lightGrey}, {"In the world", lightText}},
       {{" / ", darkGrey}, {"In the world", darkText}}},
  };
  for (const Case& c : cases) {
    // Each round ends in the dark theme, so the next one has to go back to light before it mounts
    // its header.
    setTheme(TLTheme(lightThemeMode()));
    showThemed(Make<knowledge_list::Header>(c.title, c.subtitle));
    EXPECT_EQ(runs(), c.light) << c.title << "|" << c.subtitle;
    setTheme(TLTheme(darkThemeMode()));
    EXPECT_EQ(runs(), c.dark) << c.title << "|" << c.subtitle;
  }
  EXPECT_EQ(knowledge_list::Header("A", "").buildTitle(), "A");
}

TEST_F(FeatureHeadersTest, TheListHeaderInBothThemes) {
  for (const auto& [theme, page, golden] :
       {std::tuple{TLTheme(lightThemeMode()), Color(0xFFFFFFFF), "list_header_light"},
        std::tuple{TLTheme(darkThemeMode()), Color(0xFF202124), "list_header_dark"}}) {
    setTheme(theme);
    showThemed(toolkit::Container::Make(
        {.color = page,
         .child = toolkit::Column::Make(
             {.mainAxisSize = toolkit::MainAxisSize::kMin,
              .crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
              .children = {Make<knowledge_list::Header>("Tallest buildings", "In the world"),
                           Make<knowledge_list::Header>("Only a title", ""),
                           Make<knowledge_list::Header>("The tallest buildings of every continent", "by height")}})}),
               300);
    EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), golden, 2)) << golden;
  }
}

TEST_F(FeatureHeadersTest, ALongListHeadingStaysOnOneLineWithAnEllipsis) {
  // At 200 pixels the text cannot fit on one line, so wrapping would show up as a height of more
  // than 36.
  showThemed(Make<knowledge_list::Header>("The tallest buildings of every continent", "ranked by their height"), 200);
  const auto& rich = static_cast<const toolkit::RichText&>(findOne(ByType<toolkit::RichText>()).component());
  EXPECT_EQ(rich.args().overflow, toolkit::TextOverflow::kEllipsis);
  EXPECT_FALSE(rich.args().softWrap);
  EXPECT_EQ(globalRect(ByType<toolkit::RichText>()).height(), 36);  // one line of 28 × 36/28
  EXPECT_LE(globalRect(ByType<toolkit::RichText>()).width(), 200);
}

TEST_F(FeatureHeadersTest, TheEntityHeaderShowsRatingsOnlyWhenGiven) {
  showThemed(Make<knowledge_entity::Header>("Eiffel Tower", "Tower in Paris", "token-1"));
  EXPECT_EQ(find(ByText("Eiffel Tower")).size(), 1u);
  EXPECT_EQ(find(ByText("Tower in Paris")).size(), 1u);
  EXPECT_EQ(find(ByType<toolkit::MergeSemantics>()).size(), 1u) << "title and subtitle read as one";
  // Title, 12 pixels, the subtitle, then 44 pixels.
  EXPECT_NEAR(globalRect(ByText("Tower in Paris")).top - globalRect(ByText("Eiffel Tower")).bottom, 12, 0.01);

  // A plain SizedBox stands for the ratings. It does not implement RatingsContent, so the header
  // takes it as having content and shows it.
  showThemed(Make<knowledge_entity::Header>("Eiffel Tower", "", "token-1",
                                            Make<toolkit::SizedBox>(100.0, 20.0, nullptr, toolkit::MakeValueKey("r"))));
  EXPECT_EQ(find(toolkit::testing::ByKey(toolkit::MakeValueKey("r"))).size(), 1u);
  EXPECT_TRUE(find(ByType<toolkit::MergeSemantics>()).empty());
  EXPECT_TRUE(find(ByText("Tower in Paris")).empty());
  // With ratings the space below the title is 8 pixels instead of 12.
  EXPECT_NEAR(globalRect(toolkit::testing::ByKey(toolkit::MakeValueKey("r"))).top -
                  globalRect(ByText("Eiffel Tower")).bottom,
              8, 0.01);
}

TEST_F(FeatureHeadersTest, ANewEntityTokenRenewsTheLineKeys) {
  showThemed(Make<knowledge_entity::Header>("A", "", "token-1"));
  // The pointer is used after further showThemed() calls. That holds because a header of the same
  // type at the same place keeps its element and state.
  auto* state = static_cast<internal::HeaderState*>(
      &static_cast<toolkit::StatefulElement&>(findOne(ByType<knowledge_entity::Header>())).state());
  toolkit::KeyRef first = state->titleKey();
  // Only the subtitle differs here, so the key has to stay; the next step changes the token and
  // has to replace it.
  showThemed(Make<knowledge_entity::Header>("A", "changed", "token-1"));
  EXPECT_EQ(state->titleKey(), first);
  showThemed(Make<knowledge_entity::Header>("B", "", "token-2"));
  EXPECT_NE(state->titleKey(), first);
}

class ImageHolderTest : public FeatureHeadersTest {
 protected:
  orrindale::api::core_types::Image image() {
    orrindale::api::core_types::Image image;
    image.set_sourceurl(server_.url("/street.png"));
    return image;
  }
  toolkit::testing::LoopbackServer server_;
};

TEST_F(ImageHolderTest, ATapWhileLoadingCallsTheHandlerOnce) {
  // The held answer keeps the picture loading, so the tap lands while there is no image yet.
  server_.route("GET", "/street.png", toolkit::testing::Answer{.hold = true});
  int taps = 0;
  showThemed(Make<toolkit::SizedBox>(300.0, 200.0, Make<internal::ImageHolder>(image(), [&] { ++taps; })));
  tapAt(ByType<internal::ImageHolder>());
  binding_.pump();
  EXPECT_EQ(taps, 1);
  // Lets the held request finish before the server goes away.
  server_.release();
}

TEST_F(ImageHolderTest, AThemeSwitchRecoloursTheCardWithoutLoadingThePictureAgain) {
  server_.route("GET", "/street.png", toolkit::testing::Answer{.hold = true});
  showThemed(Make<toolkit::SizedBox>(300.0, 200.0, Make<internal::ImageHolder>(image(), [] {})));
  // The request travels over a real socket, so the test has to wait in real time. Pumping inside
  // the condition keeps frames coming until the request arrives.
  ASSERT_TRUE(toolkit::testing::AwaitRealCondition([&] {
    binding_.pump();
    return !server_.requests().empty();
  }));
  const std::string lightTree = toolkit::BuildSemanticsTree(binding_.renderView()).toString();
  // Looks the card up on each call, because the theme switch replaces the component and an earlier
  // reference would show the old colour.
  auto card = [&] { return static_cast<const TLThemedCard&>(findOne(ByType<TLThemedCard>()).component()).args(); };
  EXPECT_EQ(card().color, Color(0xFFDADCE0));
  EXPECT_EQ(card().padding, toolkit::EdgeInsets::All(4));
  EXPECT_EQ(card().borderRadius, 16);
  EXPECT_TRUE(card().clipChild);
  // The address stands for the element's identity: a picture mounted anew would have another one.
  const toolkit::Element* picture = &findOne(ByType<toolkit::LayoutBuilder>());
  // Taken as a baseline and compared with itself later, so the test does not rest on how many
  // images the shared cache has pending.
  const int loading = toolkit::ImageCache::Instance().pendingImageCount();
  setTheme(TLTheme(darkThemeMode()));
  binding_.pump();
  EXPECT_EQ(card().color, Color(0xFF5F6368));
  EXPECT_EQ(&findOne(ByType<toolkit::LayoutBuilder>()), picture) << "the same picture element";
  // The switch starts no second load (the server holds every answer, so one
  // would still be pending) and asks the server nothing more.
  EXPECT_EQ(toolkit::ImageCache::Instance().pendingImageCount(), loading);
  // Lets queued work run first; a second request that was merely scheduled would otherwise escape
  // the count.
  isolate_.runUntilIdle();
  EXPECT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(lightTree.find("image"), std::string::npos) << "the picture is not announced";
  server_.release();
}

TEST_F(FeatureHeadersTest, TheAssistivePanelRebuildsItsContentForANewTheme) {
  // Records one entry per content build, so the final comparison checks the number and order of
  // builds as well as the themes: 0 for light, then 1 for dark.
  std::vector<int> themes;
  auto model = std::make_shared<const std::string>("model");
  internal::AssistivePanelValues values{
      .model = model, .browserController = nullptr, .wideLayout = true, .chipValue = nullptr, .showPageSummary = false};
  showThemed(Make<internal::AssistivePanel>(values, [&](const internal::AssistivePanelValues& given,
                                                        const TLTheme& theme) -> toolkit::ComponentRef {
    // Compares the pointers, which shows that the panel hands over the very model it was given.
    EXPECT_EQ(given.model, model);
    EXPECT_TRUE(given.wideLayout);
    themes.push_back(theme.themeIndex());
    return Make<toolkit::SizedBox>(given.wideLayout ? 444.0 : 364.0, 10.0);
  }));
  setTheme(TLTheme(darkThemeMode()));
  EXPECT_EQ(themes, (std::vector<int>{0, 1}));
}

}  // namespace
}  // namespace dockui::presenter

/*
 * Checks the parts that make up a knowledge entity: header, property rows, ratings, side image and
 * preloaded pictures. Text lines enter one after another, and a shared timeline hands out their
 * delays in build order, so most of the header and row tests read those delays back from the shown
 * tree. The ratings tests compare which parts appear for given input, and the side image test
 * moves the test clock through a change of size. Pictures come from a loopback server instead, so
 * those tests pump frames in real time until a load state is reached.
 */
#include "dockui/features/answers/knowledge_answers/entity_elements.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>

#include "dockui/features/answers/knowledge_answers/formatted_text.h"
#include "dockui/features/answers/knowledge_answers/properties.h"
#include "dockui/presenter/widgets.ratingbar/ratingbar.h"
#include "dockui/presenter/widgets.image/side_image.h"
#include "platform/toolkit/images/image_cache.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/testing/await_real.h"
#include "platform/toolkit/testing/loopback_server.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::features::answers::knowledge_answers {
namespace {

using presenter::FadeInSlideUpAnimation;
using toolkit::ComponentRef;
using toolkit::Make;
using toolkit::Milliseconds;
using toolkit::testing::ByText;
using toolkit::testing::ByType;
namespace entity = presenter::knowledge_entity;

ShowKnowledgeEntityArgs Args(const std::string& token) {
  ShowKnowledgeEntityArgs args;
  args.set_entitytoken(token);
  return args;
}

class EntityElementsTest : public toolkit::testing::WidgetTest {
 protected:
  // `child` under a running sequence and the timeline of `token`.
  void showInTimeline(const std::string& token, ComponentRef child) {
    // The Align and the missing height let the child be as tall as its content at a width of 800,
    // which the margin measurements rely on.
    show(Make<toolkit::Align>(
        toolkit::Alignment::TopLeft(),
        Make<toolkit::SizedBox>(
            800.0, std::nullopt,
            Make<presenter::AnimationSequence>(controller_, Make<FadeInSlideUpTimeline>(Args(token), child)))));
    // The sequence is started after show() has built it with this controller; the pump then brings
    // the tree up to date with the started state.
    controller_->forward();
    binding_.pump();
  }
  // The delays of the entrances shown, in tree order, and their keys' labels.
  std::vector<std::pair<int, std::string>> entrances() const {
    std::vector<std::pair<int, std::string>> out;
    for (toolkit::Element* e : find(ByType<FadeInSlideUpAnimation>())) {
      const auto& animation = static_cast<const FadeInSlideUpAnimation&>(e->component());
      // An entrance whose key is not a GlobalKey, or that has no key, is reported with an empty
      // label instead of being skipped, so the list length stays equal to the number of entrances.
      const auto* key = dynamic_cast<const toolkit::GlobalKey*>(animation.key().get());
      out.emplace_back(int(std::chrono::duration_cast<std::chrono::milliseconds>(animation.delay()).count()),
                       key ? key->label() : "");
    }
    return out;
  }
  // Reaches the state object behind the shown timeline so that a test can ask for the next delay.
  // Call it after showInTimeline; the casts rely on the element found being that of a
  // FadeInSlideUpTimeline.
  FadeInSlideUpTimelineState& timeline() {
    return static_cast<FadeInSlideUpTimelineState&>(
        static_cast<toolkit::StatefulElement&>(findOne(ByType<FadeInSlideUpTimeline>())).state());
  }
  // All showInTimeline calls of one test share this controller, which is how a second call can
  // find entrances of the first still running.
  std::shared_ptr<presenter::AnimationSequenceController> controller_ =
      std::make_shared<presenter::AnimationSequenceController>();
};

ComponentRef HeaderAndRows(const std::string& token, const std::string& subtitle,
                           std::vector<PropertyViewModel> rows) {
  // The header and the rows get the same token, which ends up in their keys' labels. The notifier
  // starts at true, the state in which the shelves are hidden.
  auto hidden = std::make_shared<toolkit::ValueNotifier<bool>>(true);
  return toolkit::Column::Make(
      {.mainAxisSize = toolkit::MainAxisSize::kMin,
       .crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
       .children = {Make<entity::Header>("Eiffel Tower", subtitle, token),
                    Make<Properties>(std::move(rows), token, OpenAttributionsLink(), hidden)}});
}

TEST_F(EntityElementsTest, EntrancesAreStaggeredInTreeOrderFrom600Milliseconds) {
  showInTimeline("t1", HeaderAndRows("t1", "Tower in Paris",
                                     {{"Height", "330 m", {{"Source", "https://s.example/"}}}, {"Opened", "1889", {}}}));
  using E = std::pair<int, std::string>;
  // Delays begin at 600 and rise by 100 per line: two header lines, three for the row with
  // attributions, two for the row without. Labels name the kind of line and the entity but not the
  // row, so they repeat between rows.
  EXPECT_EQ(entrances(), (std::vector<E>{{600, "knowledge header title(t1)"},
                                         {700, "knowledge header subtitle(t1)"},
                                         {800, "property title(t1)"},
                                         {900, "property text(t1)"},
                                         {1000, "property attributions(t1)"},
                                         {1100, "property title(t1)"},
                                         {1200, "property text(t1)"}}))
      << "a row without attributions adds two, not three";
  // The title fits itself to two lines, 40 or 64.
  const auto& title = static_cast<const FormattedText&>(findOne(ByType<FormattedText>()).component());
  ASSERT_EQ(title.candidates().size(), 2u);
  EXPECT_EQ(title.candidates()[0].fontSize, 40);
  EXPECT_EQ(title.candidates()[1].fontSize, 64);
}

TEST_F(EntityElementsTest, AHeaderWithTitleOnlyAddsOneEntranceAndA12PixelMargin) {
  showInTimeline("t1", Make<entity::Header>("Eiffel Tower", "", "t1"));
  EXPECT_EQ(entrances().size(), 1u);
  // One entrance at 600 has been handed out, so the next line would get 600 + 100.
  EXPECT_EQ(timeline().nextDelay(), Milliseconds(700));
  const auto rect = globalRect(ByType<FormattedText>());
  // Finders return elements in tree order, so index 0 is the outermost Padding, the one whose
  // bottom edge includes the margin below the title.
  const auto padded = globalRect(*find(ByType<toolkit::Padding>())[0]);
  EXPECT_NEAR(padded.bottom - rect.bottom, 12, 0.01);
}

TEST_F(EntityElementsTest, RebuildingForTheSameEntityStartsNewLinesAfterTheRunningOnes) {
  showInTimeline("t1", Make<entity::Header>("Eiffel Tower", "", "t1"));
  const toolkit::Element* title = find(ByType<FadeInSlideUpAnimation>())[0];
  // The title's entrance ends at 600 + 350 ms; the rebuilt timeline hands out
  // delays from there, in build order.
  showInTimeline("t1", Make<entity::Header>("Eiffel Tower", "Tower in Paris", "t1"));
  using E = std::pair<int, std::string>;
  // The kept title still takes a slot in the new round: its component now carries 950, and the
  // subtitle follows at 950 + 100, although the title's element and its running entrance are the
  // old ones.
  EXPECT_EQ(entrances(),
            (std::vector<E>{{950, "knowledge header title(t1)"}, {1050, "knowledge header subtitle(t1)"}}));
  EXPECT_EQ(find(ByType<FadeInSlideUpAnimation>())[0], title) << "the title keeps its element and its entrance";

  // Another entity: new keys, and the timeline keeps counting on.
  const toolkit::Duration next = timeline().nextDelay();
  // Building the header for "t2" takes delays from the timeline, so the expected value had to be
  // read before this call.
  showInTimeline("t2", Make<entity::Header>("Louvre", "Museum", "t2"));
  const auto shown = entrances();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].second, "knowledge header title(t2)");
  EXPECT_EQ(shown[0].first, int(std::chrono::duration_cast<std::chrono::milliseconds>(next).count()));
}

TEST_F(EntityElementsTest, OutsideATimelineTheLinesStandStill) {
  show(Make<toolkit::SizedBox>(800.0, 600.0, HeaderAndRows("t1", "Tower in Paris", {{"Height", "330 m", {}}})));
  EXPECT_TRUE(find(ByType<FadeInSlideUpAnimation>()).empty());
  // The row was given "Height"; property titles are shown in upper case, so the search has to use
  // that form.
  EXPECT_EQ(find(ByText("HEIGHT")).size(), 1u);
  EXPECT_EQ(find(ByText("Eiffel Tower")).size(), 1u);
}

TEST_F(EntityElementsTest, RatingsShowBadgeStarsAndText) {
  struct Case {
    std::string name;
    Ratings::Args args;
    bool badge;
    // The score scaled to five stars: 0.8 gives 4.0 and 0.9 gives 4.5. Stars need both a score and
    // a source, so "no source" expects none in spite of its 0.9.
    std::optional<double> stars;
    // Rating text and source joined by a space. An empty string means that an empty text is still
    // shown, as when there is a source but no rating text; nullopt leaves the line unchecked.
    std::optional<std::string> line;
  };
  const std::vector<Case> cases = {
      {"source without text", {.contentRating = "PG-13", .normalizedScore = 0.8, .ratingSource = "Critics"},
       true, 4.0, ""},
      {"text and source", {.normalizedScore = 0.9, .ratingSource = "Critics", .ratingText = "87%"}, false, 4.5,
       "87% Critics"},
      {"no score", {.ratingSource = "Critics", .ratingText = "87%"}, false, std::nullopt, "87% Critics"},
      {"no source", {.contentRating = "R", .normalizedScore = 0.9, .ratingText = "87%"}, true, std::nullopt,
       std::nullopt},
  };
  for (const Case& c : cases) {
    show(Make<toolkit::SizedBox>(800.0, 100.0, Make<Ratings>(c.args)));
    EXPECT_EQ(find(ByType<RatingsBadge>()).size(), c.badge ? 1u : 0u) << c.name;
    auto bars = find(ByType<presenter::RatingBar>());
    ASSERT_EQ(bars.size(), c.stars ? 1u : 0u) << c.name;
    if (c.stars) {
      EXPECT_DOUBLE_EQ(static_cast<const presenter::RatingBar&>(bars[0]->component()).rating(), *c.stars) << c.name;
    }
    EXPECT_EQ(find(ByType<toolkit::MergeSemantics>()).size(), 1u) << c.name;
    if (c.line) {
      EXPECT_EQ(find(ByText(*c.line)).size(), 1u) << c.name;
    }
    // hasContent looks at the source alone: the "no source" case still draws its badge when shown
    // directly, yet reports no content.
    EXPECT_EQ(Ratings(c.args).hasContent(), !c.args.ratingSource.empty()) << c.name;
  }
}

TEST_F(EntityElementsTest, TheHeaderLeavesOutRatingsWithoutASourceButKeepsTheirMargin) {
  for (const std::string source : {"Critics", ""}) {
    show(Make<toolkit::Align>(
        toolkit::Alignment::TopLeft(),
        Make<toolkit::SizedBox>(
            800.0, std::nullopt,
            Make<entity::Header>("Film", "", "t1",
                                 Make<Ratings>(Ratings::Args{.normalizedScore = 0.5, .ratingSource = source})))));
    // The header drops ratings whose hasContent is false, so an empty source leaves no Ratings
    // widget at all rather than an empty one.
    EXPECT_EQ(find(ByType<Ratings>()).size(), source.empty() ? 0u : 1u) << source;
    // The one node expected with a source is the MergeSemantics that Ratings brings along. The
    // header adds none of its own once ratings were passed, even if it then leaves them out.
    EXPECT_TRUE(find(ByType<toolkit::MergeSemantics>()).size() == (source.empty() ? 0u : 1u))
        << "with ratings given the lines are separate nodes";
  }
}

TEST_F(EntityElementsTest, TheBadgeIsPaddedOnItsColour) {
  show(Make<toolkit::Align>(toolkit::Alignment::TopLeft(),
                            Make<RatingsBadge>("PG", toolkit::Color(0xFF1A73E8),
                                               toolkit::TextStyle{.fontSize = 20, .height = 1.0})));
  // A line height of 1.0 keeps the text box at the font size, so the distances below are padding
  // alone: text 20 high gives a badge of 6 + 20 + 4 = 30.
  const auto badge = globalRect(ByType<RatingsBadge>());
  const auto text = globalRect(ByText("PG"));
  EXPECT_NEAR(text.left - badge.left, 8, 0.01);
  EXPECT_NEAR(text.top - badge.top, 6, 0.01);
  EXPECT_NEAR(badge.bottom - text.bottom, 4, 0.01);
  EXPECT_NEAR(badge.right - text.right, 8, 0.01);
}

TEST_F(EntityElementsTest, TheSideImageGrowsWhileTheShelvesHideAndShrinksWhenTheyShow) {
  auto hidden = std::make_shared<toolkit::ValueNotifier<bool>>(true);
  presenter::ImageItem item;
  item.mutable_image()->set_sourceurl("https://example.org/tower.png");
  show(Make<toolkit::Align>(toolkit::Alignment::TopLeft(), Make<AnimatedSideImage>(hidden, item, "t1")));
  // Looks the SideImage up again on each call and copies its arguments, because a frame of the
  // animation rebuilds it with another size and an earlier reference would be out of date.
  auto shown = [&] {
    return static_cast<const presenter::SideImage&>(findOne(ByType<presenter::SideImage>()).component()).args();
  };
  EXPECT_NEAR(shown().size.width, 193.43, 1e-9) << "the first build runs from small";
  EXPECT_EQ(shown().heroTag, "t1");
  // Advancing moves the clock and the pump builds the frame for the new time; 750 ms is the whole
  // run from 193.43 by 240 to 296 by 432.
  isolate_.advance(Milliseconds(750));
  binding_.pump();
  EXPECT_NEAR(shown().size.width, 296, 1e-9);
  EXPECT_NEAR(shown().size.height, 432, 1e-9);
  hidden->setValue(false);
  // This frame lets the change of the notifier start the shrinking run before the clock moves, so
  // that the full 750 ms count towards it.
  binding_.pump();
  isolate_.advance(Milliseconds(750));
  binding_.pump();
  EXPECT_NEAR(shown().size.width, 193.43, 1e-9);
  EXPECT_NEAR(shown().size.height, 240, 1e-9);
}

TEST_F(EntityElementsTest, TheStaggeredBuilderStartsEverythingAtTheEndOfARunningSequence) {
  std::vector<int> delays;
  // The cast relies on the builder returning a FadeInSlideUpAnimation directly, not wrapped in
  // another widget.
  auto record = [&](ComponentRef built) {
    delays.push_back(int(std::chrono::duration_cast<std::chrono::milliseconds>(
                             static_cast<const FadeInSlideUpAnimation&>(*built).delay())
                             .count()));
  };
  // A Builder is used because AnimatedWidgetBuilder needs a context inside the tree, from which it
  // can tell whether a sequence surrounds it.
  auto probe = Make<toolkit::Builder>([&](toolkit::BuildContext& context) -> ComponentRef {
    internal::AnimatedWidgetBuilder builder(context);
    record(builder.build(nullptr, toolkit::SizedBox::Shrink()));
    record(builder.build(nullptr, toolkit::SizedBox::Shrink()));
    return toolkit::SizedBox::Shrink();
  });
  show(probe);
  EXPECT_EQ(delays, (std::vector<int>{600, 700})) << "nothing ran before: staggered";

  delays.clear();
  // A sequence whose entrances end at 600 + 350 ms.
  show(Make<presenter::AnimationSequence>(
      controller_, toolkit::Column::Make({.children = {Make<FadeInSlideUpAnimation>(toolkit::SizedBox::Shrink(),
                                                                                    Milliseconds(600)),
                                                       Make<toolkit::Builder>([&](toolkit::BuildContext& context) {
                                                         // The Builder is the column's second child, so the
                                                         // animation before it has joined the sequence by the
                                                         // time this asks for the running end. Both widgets
                                                         // then start together at 950, without the 100 ms
                                                         // step.
                                                         internal::AnimatedWidgetBuilder builder(context);
                                                         record(builder.build(nullptr, toolkit::SizedBox::Shrink()));
                                                         record(builder.build(nullptr, toolkit::SizedBox::Shrink()));
                                                         return toolkit::SizedBox::Shrink();
                                                       })}})));
  EXPECT_EQ(delays, (std::vector<int>{950, 950}));
}

// An 8 × 8 PNG made by ImageMagick.
std::string Png() {
  const std::string path = toolkit::testing::TestOutputPath("preloaded_picture.png");
  const std::string command = "convert -size 8x8 xc:'#43A047' PNG32:" + path;
  // Needs ImageMagick's convert on the PATH. This is an EXPECT because a fatal ASSERT cannot be
  // used in a function that returns a value; after a failure the function still goes on to read
  // the file.
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class PreloadedImageBuilderTest : public toolkit::testing::WidgetTest {
 protected:
  void TearDown() override {
    // The widget is detached first so that it lets go of its picture, and the cache is emptied
    // after that. The cache is shared by the whole process, so pictures left in it would outlive
    // this test.
    binding_.attachRoot(toolkit::SizedBox::Shrink());
    binding_.pump();
    toolkit::ImageCache::Instance().clear();
    toolkit::ImageCache::Instance().clearLiveImages();
  }
  void showFor(const std::string& path, toolkit::Size size = {240.7, 360.2}) {
    show(Make<PreloadedImageBuilder>(
        server_.url(path),
        [this](toolkit::BuildContext&, const std::shared_ptr<const toolkit::ImageView>& image,
               LoadedImageState state) -> ComponentRef {
          // Both lists grow by one entry per build, so the same index gives the state and the
          // picture of one build.
          states_.push_back(state);
          images_.push_back(image);
          return toolkit::SizedBox::Shrink();
        },
        size));
  }
  bool settleOn(LoadedImageState state) {
    // The server answers over a real socket, which the test clock does not drive. Frames are
    // therefore pumped in real time until the latest build reports the state, and the result is
    // false if it does not get there.
    return toolkit::testing::AwaitRealCondition([&] {
      binding_.pump();
      return !states_.empty() && states_.back() == state;
    });
  }
  toolkit::testing::LoopbackServer server_;
  std::vector<LoadedImageState> states_;
  std::vector<std::shared_ptr<const toolkit::ImageView>> images_;
};

TEST_F(PreloadedImageBuilderTest, BuildsByLoadStateAndLoadsAgainOnlyForANewUrl) {
  server_.route("GET", "/a.png", {.headers = {{"Content-Type", "image/png"}}, .chunks = {Png()}});
  showFor("/a.png");
  EXPECT_EQ(states_.front(), LoadedImageState::inProgress);
  ASSERT_TRUE(settleOn(LoadedImageState::succeeded));
  // A copy: later builds append to images_ and move its elements.
  const std::shared_ptr<const toolkit::ImageView> decode = images_.back();
  ASSERT_NE(decode, nullptr);
  EXPECT_EQ(server_.requests().size(), 1u);

  showFor("/a.png");
  binding_.pump();
  EXPECT_EQ(states_.back(), LoadedImageState::succeeded);
  EXPECT_EQ(images_.back(), decode) << "the same URL reuses its load";
  EXPECT_EQ(server_.requests().size(), 1u);

  // Marks where builds for the new URL begin. The first of them must already say inProgress; still
  // showing succeeded there would pair the old picture with the new address.
  const size_t before = states_.size();
  showFor("/missing.png");  // unrouted: 404
  EXPECT_EQ(states_[before], LoadedImageState::inProgress);
  ASSERT_TRUE(settleOn(LoadedImageState::failed));
  EXPECT_NE(images_.back(), decode);
}

// A decode size that no int holds (or that is not a number) cannot be asked
// of the loader: the picture fails at once, and nothing is fetched.
TEST_F(PreloadedImageBuilderTest, ADecodeSizeBeyondAnIntFailsWithoutLoading) {
  // The route would deliver a valid picture, so a failure below is due to the size and not to the
  // server.
  server_.route("GET", "/a.png", {.headers = {{"Content-Type", "image/png"}}, .chunks = {Png()}});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Covers both ends of the range and the special values: 2147483648.0 is one more than the
  // largest 32-bit int, and -3e9 lies below the smallest.
  for (const toolkit::Size size : {toolkit::Size{1e12, 240}, toolkit::Size{240, 2147483648.0},
                                   toolkit::Size{-3e9, 240}, toolkit::Size{nan, 240}, toolkit::Size{240, inf}}) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    states_.clear();
    // Takes the previous widget out of the tree so that the next size starts with a new state
    // object and not with the failure of the one before.
    binding_.attachRoot(toolkit::SizedBox::Shrink());
    binding_.pump();
    showFor("/a.png", size);
    ASSERT_TRUE(toolkit::testing::AwaitRealCondition([&] {
      binding_.pump();
      return !states_.empty() && states_.back() != LoadedImageState::inProgress;
    }));
    EXPECT_EQ(states_.back(), LoadedImageState::failed);
    // The server is shared by all the sizes, so this also shows that none of the earlier ones
    // caused a request.
    EXPECT_TRUE(server_.requests().empty());
  }
}

TEST(LoadedImageStateTest, TextForms) {
  EXPECT_EQ(ToString(LoadedImageState::inProgress), "LoadedImageState.inProgress");
  EXPECT_EQ(ToString(LoadedImageState::succeeded), "LoadedImageState.succeeded");
  EXPECT_EQ(ToString(LoadedImageState::failed), "LoadedImageState.failed");
}

}  // namespace
}  // namespace dockui::features::answers::knowledge_answers

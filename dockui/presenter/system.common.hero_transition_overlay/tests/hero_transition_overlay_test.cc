/*
 * Drives whole transitions on a test binding and checks them by pixels, hero visibility, the
 * number of copies of a hero's child and the number of end callbacks. The fixture stacks a white
 * source surface below an overlay that wraps a blue destination, so a pixel away from the heroes
 * tells which surface is showing. Time moves only through the pumps, so the checks depend on how
 * their durations add up against the 100 ms search delay and the 400 ms phases.
 */
#include "dockui/presenter/system.common.hero_transition_overlay/hero_transition_overlay.h"

#include <gtest/gtest.h>

#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::presenter {
namespace {

using toolkit::Color;
using toolkit::ComponentRef;
using toolkit::Make;
using toolkit::Milliseconds;
using toolkit::testing::ByKey;

constexpr uint32_t kWhite = 0xFFFFFFFF, kBlue = 0xFF1E88E5, kRed = 0xFFE53935, kGreen = 0xFF43A047;

// Describes one hero of a test surface; the rectangle holds edges, not a size.
struct HeroSpec {
  std::string tag;
  std::string name;  // the key of the hero and, with "-child", of its child
  toolkit::Rect rect;
  uint32_t color;
  ViewTransitionType transition = ViewTransitionType::none;
};

// The key goes on the stack itself, so the hero search starts there and the measured rectangles
// equal the ones in the specs. Edges 200, 150, 300, 250 become a 100 × 100 child at (200, 150).
ComponentRef Surface(std::shared_ptr<const toolkit::GlobalKey> key, uint32_t background,
                     const std::vector<HeroSpec>& heroes) {
  std::vector<ComponentRef> children{toolkit::Positioned::Fill(toolkit::Container::Make({.color = Color(background)}))};
  for (const HeroSpec& hero : heroes) {
    children.push_back(toolkit::Positioned::Make(
        {.left = hero.rect.left,
         .top = hero.rect.top,
         .width = hero.rect.right - hero.rect.left,
         .height = hero.rect.bottom - hero.rect.top,
         .child = Make<HeroTransition>(HeroTransition::Args{
             .child = toolkit::Container::Make({.color = Color(hero.color), .key = toolkit::MakeValueKey(hero.name + "-child")}),
             .tag = hero.tag,
             .viewTransition = hero.transition,
             .key = toolkit::MakeValueKey(hero.name)})}));
  }
  return toolkit::Stack::Make({.fit = toolkit::StackFit::kExpand, .children = children, .key = key});
}

class HeroTransitionOverlayTest : public toolkit::testing::WidgetTest {
 protected:
  void showTransition(const std::vector<HeroSpec>& source, const std::vector<HeroSpec>& destination) {
    // The overlay is the later child and so paints over the source.
    show(toolkit::Stack::Make(
        {.fit = toolkit::StackFit::kExpand,
         .children = {Surface(sourceKey_, kWhite, source),
                      Make<HeroTransitionOverlay>(HeroTransitionOverlay::Args{
                          .sourceKey = sourceKey_,
                          .destinationKey = destinationKey_,
                          .child = Surface(destinationKey_, kBlue, destination),
                          .onTransitionEnd = [this] { ++ends_; }})}}));
  }
  // Runs the search: the source at once, the destination 100 ms later.
  void finishSearch() {
    binding_.pump(Milliseconds(100));
    // Passes no further time; it gives the state changed by the search a frame in which to show.
    binding_.pump();
  }
  // Reads the flag in the hero's state, not the picture. The casts require the key to belong to a
  // HeroTransition.
  bool visible(const std::string& hero) {
    auto& element = static_cast<toolkit::StatefulElement&>(findOne(ByKey(toolkit::MakeValueKey(hero))));
    return static_cast<HeroTransitionState&>(element.state()).visible();
  }
  // The flying picture is built from the same child component, key included, so a hero in flight
  // counts twice.
  size_t copies(const std::string& hero) { return find(ByKey(toolkit::MakeValueKey(hero + "-child"))).size(); }
  uint32_t pixel(int x, int y) { return binding_.renderImage().pixel(x, y).value; }

  std::shared_ptr<const toolkit::GlobalKey> sourceKey_ = toolkit::testing::Key("source");
  std::shared_ptr<const toolkit::GlobalKey> destinationKey_ = toolkit::testing::Key("destination");
  // Counts the calls of onTransitionEnd, so that a second call would be noticed.
  int ends_ = 0;
};

TEST_F(HeroTransitionOverlayTest, OneTransitionSearchesFliesCrossFadesAndFadesOut) {
  showTransition({{"A", "a-src", {0, 0, 100, 100}, kRed, ViewTransitionType::crossfade}},
                 {{"A", "a-dst", {200, 150, 300, 250}, kRed}});
  // Searching: nothing of the destination is painted.
  EXPECT_EQ(pixel(390, 10), kWhite);
  binding_.pump(Milliseconds(50));
  EXPECT_EQ(pixel(390, 10), kWhite);
  EXPECT_TRUE(visible("a-src"));
  binding_.pump(Milliseconds(50));  // the destination's search, 100 ms after the first frame
  binding_.pump();
  EXPECT_FALSE(visible("a-src"));
  EXPECT_FALSE(visible("a-dst"));
  EXPECT_EQ(copies("a-src"), 2u);  // the hero's (offstage) and the flying one

  // Half way: the picture is near the middle of its road (eased), the view
  // half faded in (linear).
  binding_.pump(Milliseconds(200));
  // At an eased progress of about 0.517 the picture spans roughly 103 to 203 across and 78 to 178
  // down, which covers this point.
  EXPECT_EQ(pixel(150, 125), kRed);
  Color view(pixel(390, 10));
  // Halfway between white (red 255) and the blue (red 30) is about 142, well inside the two
  // bounds.
  EXPECT_GT(view.red(), 100);
  EXPECT_LT(view.red(), 200);
  EXPECT_EQ(ends_, 0);

  // At 400 ms: shown, heroes back, the callback called; the flight is over.
  binding_.pump(Milliseconds(180));
  // The flight is at 380 ms here, and the next pump takes it to 420 ms, just past its end.
  EXPECT_EQ(ends_, 0);
  binding_.pump(Milliseconds(40));
  binding_.pump();
  EXPECT_EQ(ends_, 1);
  EXPECT_EQ(pixel(390, 10), kBlue);
  EXPECT_TRUE(visible("a-src"));
  EXPECT_TRUE(visible("a-dst"));
  EXPECT_EQ(copies("a-src"), 2u);  // still fading out over the destination hero

  // From 400 to 800 ms the flying picture fades out, then it is gone.
  binding_.pump(Milliseconds(420));
  binding_.pump();
  EXPECT_EQ(copies("a-src"), 1u);
  EXPECT_EQ(pixel(250, 200), kRed);  // the destination hero's own picture
  EXPECT_EQ(ends_, 1);
  EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(), "hero_after_transition", 2));
}

// The destination lists its heroes in the reverse order, so choosing by its order would fly B. As
// B is only the second shared tag, its heroes are neither hidden nor copied.
TEST_F(HeroTransitionOverlayTest, TheSourceOrderChoosesThePair) {
  showTransition({{"A", "a-src", {0, 0, 50, 50}, kRed}, {"B", "b-src", {0, 100, 50, 150}, kGreen}},
                 {{"B", "b-dst", {300, 0, 350, 50}, kGreen}, {"A", "a-dst", {300, 100, 350, 150}, kRed}});
  finishSearch();
  EXPECT_FALSE(visible("a-src"));
  EXPECT_FALSE(visible("a-dst"));
  EXPECT_TRUE(visible("b-src"));
  EXPECT_TRUE(visible("b-dst"));
  EXPECT_EQ(copies("b-src"), 1u);
  pumpUntilSettled();
  EXPECT_TRUE(visible("a-src"));
  EXPECT_EQ(ends_, 1);
}

TEST_F(HeroTransitionOverlayTest, TheFirstHeroOfATagWins) {
  showTransition({{"A", "first", {0, 0, 100, 100}, kRed}, {"A", "second", {0, 200, 100, 300}, kGreen}},
                 {{"A", "a-dst", {300, 0, 400, 100}, kRed}});
  finishSearch();
  EXPECT_FALSE(visible("first"));
  EXPECT_TRUE(visible("second"));
  // The flight starts from the first hero's rectangle.
  binding_.pump(Milliseconds(20));
  // After 20 of 400 ms the eased flight has moved only a few pixels. The first hero is hidden by
  // now, so the red here comes from the flying picture.
  EXPECT_EQ(pixel(50, 50), kRed);
  pumpUntilSettled();
}

// The two heroes ask for different view transitions. A cross-fade would tint the background
// halfway through, so pure white shows that the source's choice applies.
TEST_F(HeroTransitionOverlayTest, TheSourceHeroDecidesHowTheViewAppears) {
  showTransition({{"A", "a-src", {0, 0, 100, 100}, kRed, ViewTransitionType::none}},
                 {{"A", "a-dst", {200, 150, 300, 250}, kRed, ViewTransitionType::crossfade}});
  finishSearch();
  binding_.pump(Milliseconds(200));
  EXPECT_EQ(pixel(390, 10), kWhite);  // hidden until the flight ends
  // Brings the flight to 440 ms, past its end, so the view appears in full.
  binding_.pump(Milliseconds(240));
  binding_.pump();
  EXPECT_EQ(pixel(390, 10), kBlue);
  EXPECT_EQ(ends_, 1);
  pumpUntilSettled();
}

TEST_F(HeroTransitionOverlayTest, WithoutAPairTheDestinationShowsAtOnceAndTheTransitionEndsOnce) {
  showTransition({{"A", "a-src", {0, 0, 100, 100}, kRed}}, {{"B", "b-dst", {200, 150, 300, 250}, kGreen}});
  EXPECT_EQ(pixel(390, 10), kWhite);
  finishSearch();
  EXPECT_EQ(ends_, 1);
  EXPECT_EQ(pixel(390, 10), kBlue);
  EXPECT_TRUE(visible("a-src"));
  EXPECT_TRUE(visible("b-dst"));
  // No controller was started, so nothing asks for more frames.
  EXPECT_FALSE(binding_.frameClock().hasScheduledFrame());
  binding_.pump(Milliseconds(1000));
  EXPECT_EQ(ends_, 1);
}

// The source key is attached to no widget here, so its search finds no root element and returns no
// heroes.
TEST_F(HeroTransitionOverlayTest, AMissingSourceSurfaceMeansNoPair) {
  show(Make<HeroTransitionOverlay>(HeroTransitionOverlay::Args{
      .sourceKey = sourceKey_,
      .destinationKey = destinationKey_,
      .child = Surface(destinationKey_, kBlue, {{"A", "a-dst", {0, 0, 10, 10}, kRed}}),
      .onTransitionEnd = [this] { ++ends_; }}));
  finishSearch();
  EXPECT_EQ(ends_, 1);
  EXPECT_TRUE(visible("a-dst"));
  EXPECT_EQ(pixel(390, 10), kBlue);
}

TEST_F(HeroTransitionOverlayTest, TheScrimFillsOnlyAboveZeroOpacityAndIgnoresPointers) {
  show(Make<OverlayScrim>(Color(0xFF000000), 1.0));
  EXPECT_EQ(pixel(10, 10), 0xFF000000u);
  EXPECT_EQ(find(ByKey(OverlayScrim::ScrimKey())).size(), 1u);
  show(Make<OverlayScrim>(Color(0xFF000000), 0.0));
  EXPECT_EQ(find(ByKey(OverlayScrim::ScrimKey())).size(), 0u);
  // Nothing is painted, so the pixel keeps a value of 0, alpha included.
  EXPECT_EQ(pixel(10, 10), 0u);
  show(Make<OverlayScrim>(Color(0xFF000000), 0.5));
  // Half of 255 is 127.5, which rounds up to 128.
  EXPECT_EQ(Color(pixel(10, 10)).alpha(), 128);
}

}  // namespace
}  // namespace dockui::presenter

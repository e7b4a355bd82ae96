/*
 * Checks the flight of a shared hero between two pages: where its shuttle is, when the heroes
 * hide, and whether a swiped pop flies. Each page puts a coloured box in a hero at a given
 * rectangle, and the hero controller watches the navigator as an observer. The tests pump frames
 * by hand, read the route's animation value and compare the shuttle with a tween at that value.
 * The fixture's flags are read late, while pages build or routes pop, so they have to be set
 * before the step they affect.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/toolkit/navigation/hero.h"
#include "platform/toolkit/testing/widget_tester.h"

namespace toolkit {
namespace {

using testing::ByKey;
using testing::ByType;

class HeroTest : public testing::WidgetTest {
 protected:
  HeroController heroes_;
  // Null until the home page has been built, so show() has to come before any use of it.
  BuildContext* home_ = nullptr;
  std::vector<HeroFlightDirection> directions_;

  // A route popped by a back swipe while `gesture_` is set.
  class SwipeRoute : public PageRoute {
   public:
    // Holds a pointer to the fixture's flag instead of its value, so a change made after the push
    // still counts when the route is popped.
    SwipeRoute(Args args, const bool* gesture) : PageRoute(std::move(args)), gesture_(gesture) {}
    bool popGestureInProgress() const override { return *gesture_; }

   private:
    const bool* gesture_;
  };
  bool gesture_ = false;
  // Read while a page builds, so a test sets it before pushing the page whose hero should follow
  // it.
  bool flyOnGestures_ = false;

  // A route that only fades, so its heroes stay where they are laid out.
  std::shared_ptr<PageRoute> route(Rect at, const std::string& label, BuildContext** context = nullptr) {
    return std::make_shared<SwipeRoute>(PageRoute::Args{.builder =
        [this, at, label, context](BuildContext& c) -> ComponentRef {
          if (context) *context = &c;
          return Container::Make(
              {.color = Color(0xFFFFFFFF),
               .child = Make<Stack>(Stack::Args{
                   .children = {Positioned::Make(
                       {.left = at.left,
                        .top = at.top,
                        .width = at.width(),
                        .height = at.height(),
                        .child = Hero::Make({.tag = "picture",
                                             .child = Container::Make({.color = Color(0xFF8E24AA),
                                                                       .key = MakeValueKey(label)}),
                                             .flightShuttleBuilder =
                                                 [this](BuildContext&, AnimationRef<double>, HeroFlightDirection d,
                                                        BuildContext&, BuildContext&) -> ComponentRef {
                                               // Runs at each build of the shuttle, so a single
                                               // flight can add its direction more than once.
                                               directions_.push_back(d);
                                               return Container::Make({.color = Color(0xFF000000),
                                                                       .key = MakeValueKey("shuttle")});
                                             },
                                             .transitionOnUserGestures = flyOnGestures_})})}})});
        },
        .transitionsBuilder =
            [](BuildContext&, AnimationRef<double> animation, AnimationRef<double>, ComponentRef child) {
              return Make<FadeTransition>(animation, child);
            },
        .transitionDuration = Milliseconds(300)}, &gesture_);
  }
  // Whether the hero showing `label` is hidden right now.
  bool hidden(const std::string& label) {
    // Walks up from the labelled box and stops at the first Opacity, or at the Hero itself.
    // Stopping at the Hero keeps an opacity further up, such as one for the whole page, from being
    // taken for a hidden hero; without an Opacity in between, the answer is false.
    bool found = false;
    findOne(ByKey(MakeValueKey(label))).visitAncestorElements([&](Element& e) {
      if (dynamic_cast<const Opacity*>(&e.component())) {
        found = static_cast<RenderOpacity*>(e.findRenderObject())->opacity() == 0;
        return false;
      }
      return !dynamic_cast<const Hero*>(&e.component());
    });
    return found;
  }
};

TEST_F(HeroTest, AFlightMovesTheShuttleAlongTheRectangleTweenWithBothHeroesHidden) {
  // The rectangles differ in place and size, so each edge has to move: halfway, a linear tween
  // gives left 55, top 60, width 120 and height 80.
  Rect small = Rect::FromLTWH(10, 20, 40, 40), large = Rect::FromLTWH(100, 100, 200, 120);
  show(Navigator::Make(
      {.initialRoute = [&]() -> RouteRef { return route(small, "small", &home_); }, .observers = {&heroes_}}));
  auto details = route(large, "large");
  Navigator::Of(*home_).push(details).detach();
  binding_.pump();  // the new route's first frame; the flight starts after it
  binding_.pump();
  ASSERT_EQ(heroes_.flightCount(), 1);
  EXPECT_TRUE(hidden("small"));
  EXPECT_TRUE(hidden("large"));
  // 120 ms of a 300 ms transition lands well inside the flight. The bounds on t below make sure of
  // it, since a shuttle resting at either end would prove little.
  binding_.pump(Milliseconds(120));
  double t = details->animation()->value();
  ASSERT_GT(t, 0.2);
  ASSERT_LT(t, 0.8);
  Rect shuttle = globalRect(ByKey(MakeValueKey("shuttle")));
  Rect expected = Tween<Rect>(small, large).transform(t);
  EXPECT_NEAR(shuttle.left, expected.left, 1e-6);
  EXPECT_NEAR(shuttle.top, expected.top, 1e-6);
  EXPECT_NEAR(shuttle.width(), expected.width(), 1e-6);
  EXPECT_NEAR(shuttle.height(), expected.height(), 1e-6);
  pumpUntilSettled();
  // Landed: no shuttle, both heroes shown.
  EXPECT_EQ(heroes_.flightCount(), 0);
  EXPECT_TRUE(find(ByKey(MakeValueKey("shuttle"))).empty());
  EXPECT_FALSE(hidden("large"));
  // Back again: a pop flight from the large hero to the small one.
  Navigator::Of(*home_).pop();
  binding_.pump();
  binding_.pump(Milliseconds(150));
  EXPECT_EQ(heroes_.flightCount(), 1);
  // The popped route's animation runs back from 1 to 0, so the same small-to-large tween still
  // gives the expected place: at 0.5 the left edge is again 55.
  t = details->animation()->value();
  shuttle = globalRect(ByKey(MakeValueKey("shuttle")));
  EXPECT_NEAR(shuttle.left, Tween<Rect>(small, large).transform(t).left, 1e-6);
  pumpUntilSettled();
  EXPECT_EQ(heroes_.flightCount(), 0);
  EXPECT_FALSE(hidden("small"));
  // The count is a lower bound because of repeated shuttle builds; the first entry comes from the
  // push and the last from the pop.
  ASSERT_GE(directions_.size(), 2u);
  EXPECT_EQ(directions_.front(), HeroFlightDirection::kPush);
  EXPECT_EQ(directions_.back(), HeroFlightDirection::kPop);
}

TEST_F(HeroTest, APopByUserGestureFliesOnlyWhenTheHeroAsksForIt) {
  Rect small = Rect::FromLTWH(10, 20, 40, 40), large = Rect::FromLTWH(100, 100, 200, 120);
  show(Navigator::Make(
      {.initialRoute = [&]() -> RouteRef { return route(small, "small", &home_); }, .observers = {&heroes_}}));
  for (bool fly : {false, true}) {
    SCOPED_TRACE(fly);
    flyOnGestures_ = fly;
    Navigator::Of(*home_).push(route(large, "large")).detach();
    pumpUntilSettled();
    // Set once the push has settled, so that the pop alone counts as a gesture. It is cleared
    // again after the exit has run, before the next round pushes.
    gesture_ = true;
    Navigator::Of(*home_).pop();
    binding_.pump();
    EXPECT_EQ(heroes_.flightCount(), fly ? 1 : 0);
    pumpUntilSettled();
    gesture_ = false;
  }
}

}  // namespace
}  // namespace toolkit

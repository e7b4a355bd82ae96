/*
 * Checks the sequences mostly by what appears on screen: the tests pump the test clock, then
 * measure how far an item sits below its place and how strongly its red covers the white.
 * Controllers and total durations are read from the sequence's state, which is found by its key.
 * The last tests cover the tween adapter and a builder that listens to a value, which need no
 * timeline.
 */
#include "dockui/presenter/animation/animation_sequence.h"

#include <gtest/gtest.h>

#include "dockui/presenter/animation/tl_animated_builder.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::presenter {
namespace {

using toolkit::Color;
using toolkit::ComponentRef;
using toolkit::Make;
using toolkit::Milliseconds;
using toolkit::testing::ByKey;

constexpr uint32_t kWhite = 0xFFFFFFFF, kRed = 0xFFE53935;

class AnimationSequenceTest : public toolkit::testing::WidgetTest {
 protected:
  // Rows of 40 px, each a red box 40 px wide at the left, under a sequencer
  // whose first delay is `initialDelay`; `extra` adds a component of its own
  // with that delay.
  void showItems(int count, toolkit::Duration initialDelay, std::optional<toolkit::Duration> extra = std::nullopt) {
    // New for each call, so a second showItems() with the same arguments hands the same delays to
    // the same rows.
    FadeInSlideUpAnimationSequencer sequencer(initialDelay);
    std::vector<ComponentRef> rows;
    for (int i = 0; i < count; ++i) {
      // The row height of 60 px is the 60 * i that lowered() and opacity() count with.
      rows.push_back(Make<toolkit::SizedBox>(400, 60, sequencer.next(item(i))));
    }
    // Comes last, so its index is `count`: after three rows it is item 3.
    if (extra) rows.push_back(Make<toolkit::SizedBox>(400, 60, Make<FadeInSlideUpAnimation>(item(count), *extra)));
    show(toolkit::Container::Make(
        {.color = Color(kWhite),
         .child = Make<AnimationSequence>(controller_, toolkit::Column::Make(
                                                           {.crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
                                                            .children = rows}),
                                          sequenceKey_)}));
  }
  ComponentRef item(int i) {
    return toolkit::Container::Make(
        {.color = Color(kRed), .width = 40, .height = 40, .key = toolkit::MakeValueKey("item " + std::to_string(i))});
  }
  // How far item i is below its place, and how opaque it is.
  double lowered(int i) { return globalRect(ByKey(toolkit::MakeValueKey("item " + std::to_string(i)))).top - 60.0 * i; }
  double opacity(int i) {
    // Samples 20 px below the item's present top edge, so the point moves with the slide.
    Color pixel = binding_.renderImage().pixel(20, int(60 * i + lowered(i) + 20));
    // Blue tells the two colors apart: it is 255 in the white and 53 in the red. A pixel with blue
    // 154 gives 1 - 101 / 202 = 0.5.
    return 1.0 - (pixel.blue() - Color(kRed).blue()) / double(0xFF - Color(kRed).blue());
  }
  AnimationSequenceState& sequence() {
    return static_cast<AnimationSequenceState&>(
        static_cast<toolkit::StatefulElement&>(findOne(ByKey(sequenceKey_))).state());
  }

  std::shared_ptr<AnimationSequenceController> controller_ = std::make_shared<AnimationSequenceController>();
  // Kept across showItems() calls, so a second call updates the running sequence and does not
  // start another.
  toolkit::KeyRef sequenceKey_ = toolkit::MakeValueKey("sequence");
};

TEST_F(AnimationSequenceTest, BeforeForwardNothingMovesAndItemsWaitLowAndClear) {
  showItems(2, Milliseconds(0));
  // Longer than the whole 450 ms timeline, so a sequence that had started by itself would show it.
  binding_.pump(Milliseconds(500));
  EXPECT_EQ(lowered(0), 40);
  EXPECT_NEAR(opacity(0), 0.0, 0.01);
  // Until forward() the components are only collected, and no controller is made for them.
  EXPECT_TRUE(sequence().controllers().empty());
  // The second item ends last: 100 ms of delay plus the 350 ms slide.
  EXPECT_EQ(sequence().duration(), Milliseconds(450));
}

TEST_F(AnimationSequenceTest, ThreeItemsOfA600MillisecondSequencerShareOneTimeline) {
  showItems(3, Milliseconds(600));
  controller_->forward();
  // The delays are 600, 700 and 800 ms, and the third slide ends at 800 + 350.
  EXPECT_EQ(sequence().duration(), Milliseconds(1150));
  ASSERT_EQ(sequence().controllers().size(), 1u);
  EXPECT_EQ(sequence().controllers()[0]->duration(), Milliseconds(1150));

  // Frames fall on 16.7 ms ticks, so each time below is good to about a frame.
  binding_.pump(Milliseconds(560));
  // The first delay of 600 ms is not over yet.
  EXPECT_EQ(lowered(0), 40);
  EXPECT_NEAR(opacity(0), 0.0, 0.01);
  // The first item is 100 ms into its entrance, so its linear fade is about half done, while the
  // steep start of the slide has left it only about 11 px low.
  binding_.pump(Milliseconds(140));  // 700 ms: sliding and fading
  EXPECT_GT(lowered(0), 0);
  EXPECT_LT(lowered(0), 40);
  EXPECT_GT(opacity(0), 0.1);
  EXPECT_LT(opacity(0), 0.9);
  // The first fade is at about 180 of its 200 ms; the third item starts at 800 ms.
  binding_.pump(Milliseconds(80));  // 780 ms: nearly faded in; the third waits
  EXPECT_GT(opacity(0), 0.7);
  EXPECT_EQ(lowered(2), 40);
  // The first fade ended at 800 ms, but its slide lasts until 950 ms.
  binding_.pump(Milliseconds(50));  // 830 ms: faded in, still sliding; the third under way
  EXPECT_NEAR(opacity(0), 1.0, 0.01);
  EXPECT_GT(lowered(0), 0);
  EXPECT_LT(lowered(2), 40);
  binding_.pump(Milliseconds(140));  // 970 ms: the first is in place
  EXPECT_EQ(lowered(0), 0);
  binding_.pump(Milliseconds(200));  // 1170 ms: all in place
  EXPECT_EQ(lowered(2), 0);
  EXPECT_NEAR(opacity(2), 1.0, 0.01);
  EXPECT_EQ(sequence().controllers().size(), 1u);
}

TEST_F(AnimationSequenceTest, ALateLongerComponentGetsANewControllerFromTheElapsedTime) {
  showItems(3, Milliseconds(600));
  controller_->forward();
  binding_.pump(Milliseconds(500));
  // The controller's value is a fraction of its 1150 ms, so this product is the time run so far in
  // milliseconds.
  double elapsed = sequence().controllers()[0]->value() * 1150;
  // An item ending at 1000 + 350 = 1350 ms arrives.
  showItems(3, Milliseconds(600), Milliseconds(1000));
  // One new controller, not two: the slide is built first and asks for time up to 1350 ms, and the
  // fade inside it, ending at 1200 ms, fits within that.
  ASSERT_EQ(sequence().controllers().size(), 2u);
  const auto& longer = sequence().controllers()[1];
  EXPECT_EQ(longer->duration(), Milliseconds(1350));
  // The two fractions differ, but both stand for the same moment on the timeline.
  EXPECT_NEAR(longer->value() * 1350, elapsed, 1.0);
  EXPECT_TRUE(longer->isAnimating());
  // The old items stay on the old controller; the new one starts at 1000 ms.
  binding_.pump(Milliseconds(480));  // about 980 ms on the timeline
  EXPECT_EQ(lowered(3), 40);
  // Its slide ended at 950 ms, still driven by the first controller.
  EXPECT_EQ(lowered(0), 0);
  binding_.pump(Milliseconds(100));
  EXPECT_LT(lowered(3), 40);
  binding_.pump(Milliseconds(400));
  EXPECT_EQ(lowered(3), 0);
  // The replaced controller is not stopped; it runs on to its own end for the older items.
  EXPECT_TRUE(sequence().controllers()[0]->isCompleted());
}

TEST_F(AnimationSequenceTest, AComponentAddedWhileTheSequenceSchedulesIsScheduledToo) {
  showItems(1, Milliseconds(0));
  toolkit::AnimationRef<double> early = sequence().animationFor(Milliseconds(100), Milliseconds(100));
  toolkit::AnimationRef<double> late;
  // When the early one gets its controller, its listener adds a component.
  early->addStatusListener(toolkit::MakeStatusListener([&](toolkit::AnimationStatus) {
    // The status changes again when the animation completes; the check keeps that from adding
    // another component.
    if (!late) late = sequence().animationFor(Milliseconds(900), Milliseconds(100));
  }));
  controller_->forward();
  ASSERT_TRUE(late);
  // The sequence is already running when the listener asks, so the nested animationFor() call
  // schedules the new component itself. The outer loop, which counted its components beforehand,
  // does not reach it.
  EXPECT_TRUE(std::static_pointer_cast<toolkit::ProxyAnimation>(late)->parent());
  // The late component ends last, at 900 + 100 ms, well past the item's 350 ms.
  EXPECT_EQ(sequence().duration(), Milliseconds(1000));
  binding_.pump(Milliseconds(1100));
  EXPECT_EQ(early->value(), 1.0);
  EXPECT_EQ(late->value(), 1.0);
}

TEST_F(AnimationSequenceTest, AZeroDelaySequencerHandsOutZeroOneAndTwoHundredMilliseconds) {
  FadeInSlideUpAnimationSequencer sequencer(Milliseconds(0));
  std::vector<toolkit::Duration> delays;
  for (int i = 0; i < 3; ++i) {
    // The delay is read from the component itself, so nothing has to be built or shown.
    auto component = std::dynamic_pointer_cast<const FadeInSlideUpAnimation>(sequencer.next(item(i)));
    ASSERT_TRUE(component);
    delays.push_back(component->delay());
  }
  EXPECT_EQ(delays, (std::vector<toolkit::Duration>{Milliseconds(0), Milliseconds(100), Milliseconds(200)}));
  EXPECT_EQ(FadeInSlideUpAnimationSequencer().next(item(0)) != nullptr, true);
}

TEST_F(AnimationSequenceTest, AComponentOutsideASequenceCannotBeBuilt) {
  std::vector<std::string> failures;
  // Collects the build error so the test can look at it. The previous handler is put back before
  // the checks, so later tests do not report into this local list.
  toolkit::BuildErrorHandler previous =
      toolkit::SetBuildErrorHandler([&](const std::string& type, const toolkit::AsyncError&) { failures.push_back(type); });
  show(Make<FadeInSlideUpAnimation>(item(0), Milliseconds(0)));
  toolkit::SetBuildErrorHandler(previous);
  EXPECT_FALSE(failures.empty());
  // The component throws before it calls its builder, so the child never enters the tree.
  EXPECT_EQ(find(ByKey(toolkit::MakeValueKey("item 0"))).size(), 0u);
}

// A screen that starts its own sequence when it is mounted.
class MountedScreen final : public OnMountAnimationSequenceControllerMixin<toolkit::StatelessComponent> {
 public:
  explicit MountedScreen(std::shared_ptr<AnimationSequenceController> controller) : controller_(std::move(controller)) {}
  std::shared_ptr<AnimationSequenceController> animationSequenceController() const override { return controller_; }
  // The sequence listens to the same controller that the mixin sends forward on mount.
  ComponentRef build(toolkit::BuildContext&) const override { return Make<AnimationSequence>(controller_, toolkit::SizedBox::Shrink()); }

 private:
  std::shared_ptr<AnimationSequenceController> controller_;
};

TEST_F(AnimationSequenceTest, TheMixinStartsTheSequenceOnMount) {
  EXPECT_FALSE(controller_->state().has_value());
  // The test never calls forward() itself, so the state can only come from mounting the screen.
  show(Make<MountedScreen>(controller_));
  EXPECT_EQ(controller_->state(), internal::SequenceState::forward);
}

TEST(TweenSequenceTweenTest, ItsValuesAreTheSequences) {
  // Equal weights give each tween half of the range. At 0.25 the first is halfway from 0 to 10,
  // which is 5; at 0.75 the second is halfway from 10 to 4, which is 7.
  auto sequence = std::make_shared<const toolkit::TweenSequence<double>>(std::vector<toolkit::TweenSequenceItem<double>>{
      {toolkit::MakeTween(0.0, 10.0), 1}, {toolkit::MakeTween(10.0, 4.0), 1}});
  internal::TweenSequenceTween<double> tween(sequence);
  EXPECT_EQ(tween.begin(), 0.0);
  EXPECT_EQ(tween.end(), 4.0);
  EXPECT_DOUBLE_EQ(tween.lerp(0.25), 5.0);
  EXPECT_DOUBLE_EQ(tween.transform(0.75), 7.0);
}

// A value that notifies whenever told to, changed or not.
class ManualValue final : public toolkit::ChangeNotifier, public toolkit::ValueListenable<double> {
 public:
  double value() const override { return value_; }
  // Notifies even when the value stays the same, so a rebuild that is skipped must be the
  // builder's own doing.
  void set(double value) {
    value_ = value;
    notifyListeners();
  }
  // Both bases offer these listener calls; the overrides send them to the one list that
  // notifyListeners() walks.
  void addListener(toolkit::ListenerRef listener) override { ChangeNotifier::addListener(std::move(listener)); }
  void removeListener(const toolkit::ListenerRef& listener) override { ChangeNotifier::removeListener(listener); }

 private:
  double value_ = 0;
};

TEST_F(AnimationSequenceTest, TheAnimatedBuilderRebuildsOnlyOnAChangedValue) {
  auto value = std::make_shared<ManualValue>();
  int builds = 0;
  show(Make<TLAnimatedBuilder<double>>(value, [&](toolkit::BuildContext&, const ComponentRef& child) {
    ++builds;
    return child ? child : toolkit::SizedBox::Shrink();
  }));
  EXPECT_EQ(builds, 1);
  value->set(0.5);
  // A frame after each set() keeps the two notifications apart. Within one frame they could merge
  // into a single rebuild and hide a needless one.
  binding_.pump();
  value->set(0.5);
  binding_.pump();
  // One build for showing and one for the change to 0.5; the repeated 0.5 adds none.
  EXPECT_EQ(builds, 2);
  // Back to the starting value, yet it counts as a change because it differs from the last one,
  // 0.5.
  value->set(0.0);
  binding_.pump();
  EXPECT_EQ(builds, 3);
}

}  // namespace
}  // namespace dockui::presenter

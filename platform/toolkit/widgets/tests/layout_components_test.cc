/*
 * Tests components that size, hide or rebuild their child from outside input: layout constraints,
 * futures, streams and the window's media data. A test shows a tree, changes the window, the
 * source or the tree itself, then usually pumps a frame and checks what can be found, measured or
 * was recorded. Counter is the probe for state: its text is "n" plus the tap count, so "n1" after
 * a change means the same state survived, and "n0" means a new one was made. Builders append what
 * they receive to vectors local to the test, so an expected list fixes both the order and the
 * number of builds.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/async.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/layout.h"

namespace toolkit {
namespace {

using testing::ByKey;
using testing::ByText;
using testing::Key;

class LayoutComponentsTest : public testing::WidgetTest {};

// A tappable counter whose count lives in its state.
class Counter : public StatefulComponent {
 public:
  explicit Counter(KeyRef key = nullptr) : StatefulComponent(std::move(key)) {}
  std::unique_ptr<State> createState() const override;
};
class CounterState : public StateOf<Counter> {
 public:
  ComponentRef build(BuildContext&) override {
    // The increment runs inside setState so that the next frame builds a new label. Opaque hit
    // testing makes the whole 60 × 30 box respond, not just the glyphs.
    return GestureDetector::Make({.onTap = [this] { setState([this] { ++count; }); },
                                  .behavior = HitTestBehavior::kOpaque,
                                  .child = Make<SizedBox>(60.0, 30.0, Text::Make("n" + std::to_string(count)))});
  }
  int count = 0;
};
// Defined down here because make_unique needs CounterState to be complete, and that class in turn
// derives from StateOf<Counter>.
std::unique_ptr<State> Counter::createState() const { return std::make_unique<CounterState>(); }

// ---------------------------------------------------------------- layout builder

TEST_F(LayoutComponentsTest, LayoutBuilderBuildsForItsConstraints) {
  std::vector<double> widths;
  auto counterKey = Key("counter");
  auto screen = [&] {
    // The builder is called after screen() has returned. Capturing widths by reference still works
    // because it belongs to the test body, not to the screen lambda.
    return Make<LayoutBuilder>([&, counterKey](BuildContext& context, const BoxConstraints& c) {
      widths.push_back(c.maxWidth);
      // Depends on the MediaQuery too: a change there rebuilds it.
      bool dark = MediaQuery::Of(context).platformBrightness == Brightness::kDark;
      // A width of 400 gives "wide" and 250 gives "narrow". The key is the same in both cases, so
      // the counter is matched with its earlier element.
      return Column::Make({.children = {Text::Make(c.maxWidth > 300 ? "wide" : "narrow"), Text::Make(dark ? "dark" : "light"),
                                        Make<Counter>(counterKey)}});
    });
  };
  show(screen());
  // The single entry requires that showing the screen calls the builder exactly once, with the
  // starting window width.
  EXPECT_EQ(widths, std::vector<double>{400});
  EXPECT_EQ(find(ByText("wide")).size(), 1u);
  // Raises the count to 1 before the resize, so that kept state can be told apart from a fresh
  // counter.
  tapAt(ByKey(counterKey));
  binding_.pump();
  EXPECT_EQ(find(ByText("n1")).size(), 1u);

  setWindow({250, 300});
  binding_.pump();
  EXPECT_EQ(widths.back(), 250);
  EXPECT_EQ(find(ByText("narrow")).size(), 1u);
  // The child built again from new constraints keeps its state.
  EXPECT_EQ(find(ByText("n1")).size(), 1u);

  // The window size stays the same from here on, so a further builder call can only come from the
  // brightness dependency.
  size_t calls = widths.size();
  binding_.window().setPlatformBrightness(Brightness::kDark);
  binding_.pump();
  EXPECT_GT(widths.size(), calls);
  EXPECT_EQ(find(ByText("dark")).size(), 1u);
}

TEST_F(LayoutComponentsTest, AFailingLayoutBuilderShowsTheErrorAndReportsIt) {
  std::vector<std::string> reported;
  // The handler writes to a local vector, so the previous one must be back in place before the
  // test ends. It is restored ahead of the ASSERT, which would return early on failure.
  BuildErrorHandler previous = SetBuildErrorHandler(
      [&](const std::string& type, const AsyncError& error) { reported.push_back(type + ": " + error.text()); });
  // The explicit return type is needed: a lambda that only throws would otherwise be deduced to
  // return void.
  show(Make<LayoutBuilder>([](BuildContext&, const BoxConstraints&) -> ComponentRef {
    throw StateError("no room");
  }));
  SetBuildErrorHandler(previous);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_NE(reported[0].find("LayoutBuilder"), std::string::npos);
  EXPECT_NE(reported[0].find("no room"), std::string::npos);
  EXPECT_EQ(find(testing::ByType<ErrorComponent>()).size(), 1u);
}

// ---------------------------------------------------------------- sizing components

TEST_F(LayoutComponentsTest, FittedOverflowAspectRatioAndSpacer) {
  // The fixed children take 100 + 50 + 90 + 10 = 250 of the 400 wide row, which leaves 150 for the
  // spacer. The left edges are therefore 0, 100, 150 and, for the last box, 390. The 80 × 20 child
  // in the 50 × 50 box is offset by (50 - 80) / 2 = -15 across and (50 - 20) / 2 = 15 down.
  auto fitted = Key("fitted"), inner = Key("inner"), overflow = Key("overflow"), ratio = Key("ratio"),
       last = Key("last");
  show(Make<Align>(
      Alignment::TopLeft(),
      Row::Make({.crossAxisAlignment = CrossAxisAlignment::kStart,
                 .children = {
                     Make<SizedBox>(100.0, 100.0, Make<FittedBox>(Make<SizedBox>(200.0, 50.0, nullptr, inner), BoxFit::kContain,
                                                                 Alignment::Center(), Clip::kNone, fitted)),
                     Make<SizedBox>(50.0, 50.0,
                                    Make<OverflowBox>(OverflowConstraints{.minWidth = 0, .maxWidth = 80, .minHeight = 0, .maxHeight = 80},
                                                      Make<SizedBox>(80.0, 20.0, nullptr, overflow))),
                     Make<SizedBox>(90.0, std::nullopt, Make<AspectRatio>(3.0, nullptr, ratio)),
                     Make<Spacer>(),
                     Make<SizedBox>(10.0, 10.0, nullptr, last),
                 }})));
  EXPECT_EQ(globalRect(ByKey(fitted)), Rect::FromLTWH(0, 0, 100, 100));
  // The 200 × 50 child is scaled by a half and centred.
  EXPECT_EQ(globalOf(inner), Offset(0, 37.5));
  // Contain picks the smaller of 100 / 200 and 100 / 50, so 200 × 50 becomes 100 × 25. The space
  // above is (100 - 25) / 2 = 37.5, and the far corner lands at 37.5 + 25 = 62.5.
  EXPECT_EQ(renderOf(inner).localToGlobal({200, 50}), Offset(100, 62.5));
  // The overflowing child is centred on its 50 × 50 box.
  EXPECT_EQ(globalRect(ByKey(overflow)), Rect::FromLTWH(100 - 15, 15, 80, 20));
  // Only the width is fixed here, so the height follows from the ratio: 90 / 3 = 30.
  EXPECT_EQ(globalRect(ByKey(ratio)), Rect::FromLTWH(150, 0, 90, 30));
  // The spacer pushes the last box to the end of the row.
  EXPECT_EQ(globalRect(ByKey(last)).right, 400);
}

TEST_F(LayoutComponentsTest, ABadAspectRatioFailsTheBuild) {
  int errors = 0;
  BuildErrorHandler previous = SetBuildErrorHandler([&](const std::string&, const AsyncError& e) {
    ++errors;
    EXPECT_NE(e.text().find("aspect ratio"), std::string::npos) << e.text();
  });
  // No finite height follows from a width divided by 0, so the component has to fail, with one
  // report and an error shown in its place.
  show(Make<Center>(Make<AspectRatio>(0.0)));
  SetBuildErrorHandler(previous);
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(find(testing::ByType<ErrorComponent>()).size(), 1u);
}

// ---------------------------------------------------------------- visibility

TEST_F(LayoutComponentsTest, HiddenChildKeepsItsStateButTakesNoPartInLayoutPaintOrHits) {
  auto counter = Key("counter");
  auto screen = [&](bool visible, bool maintainState) {
    return Make<Align>(Alignment::TopLeft(),
                       Visibility::Make({.visible = visible,
                                         .maintainState = maintainState,
                                         .replacement = Text::Make("gone"),
                                         .child = Make<Counter>(counter)}));
  };
  show(screen(true, true));
  tapAt(ByKey(counter));
  binding_.pump();
  EXPECT_EQ(find(ByText("n1")).size(), 1u);

  show(screen(false, true));
  // The element can still be found while hidden, because maintainState keeps it in the tree.
  Element& hidden = findOne(ByKey(counter));
  EXPECT_EQ(static_cast<RenderBox*>(hidden.renderObject())->size(), Size(60, 30));  // kept from before
  // Not laid out in the hidden box, not painted, not hit.
  EXPECT_EQ(binding_.renderImage(Color::White()).pixel(5, 5), Color::White());
  // This point lies inside the 60 × 30 area the counter had while visible. If the tap reached it,
  // the label below would be "n2" instead of "n1".
  binding_.tap({10, 10});
  binding_.pump();
  show(screen(true, true));
  EXPECT_EQ(find(ByText("n1")).size(), 1u);

  // Without keeping the state, hiding drops it.
  show(screen(false, false));
  EXPECT_EQ(find(ByText("gone")).size(), 1u);
  EXPECT_TRUE(find(ByKey(counter)).empty());
  // With the state dropped, showing the child again creates a new counter that starts at 0.
  show(screen(true, false));
  EXPECT_EQ(find(ByText("n0")).size(), 1u);
}

// ---------------------------------------------------------------- future and stream builders

std::string Describe(const AsyncSnapshot<int>& s) {
  // Indexed by the enum's value, so the order here must match the order of the connection states.
  // Data 7 while waiting reads "waiting 7"; an error without data reads "done error".
  const char* states[] = {"none", "waiting", "active", "done"};
  std::string out = states[int(s.connectionState)];
  if (s.hasData()) out += " " + std::to_string(*s.data);
  if (s.hasError()) out += " error";
  return out;
}

TEST_F(LayoutComponentsTest, FutureBuilderFollowsItsFuture) {
  std::vector<std::string> seen;
  auto builder = [&seen](BuildContext&, const AsyncSnapshot<int>& s) {
    seen.push_back(Describe(s));
    return SizedBox::Shrink();
  };
  Completer<int> first, second;
  // The 7 is the initial data, which the snapshot carries until the future delivers.
  show(Make<FutureBuilder<int>>(first.future(), builder, 7));
  show(Make<FutureBuilder<int>>(first.future(), builder, 7));  // the same future: no new wait
  first.complete(1);
  binding_.pump();
  // Another future starts over from waiting with the last data.
  show(Make<FutureBuilder<int>>(second.future(), builder));
  Completer<int> third;
  show(Make<FutureBuilder<int>>(third.future(), builder));
  second.complete(2);  // dropped: the builder moved on to the third
  // The expected "done error" has no number: the error replaces the earlier data 1 instead of
  // joining it.
  third.completeError(AsyncError::Of(StateError("failed")));
  binding_.pump();
  // An empty future sets only the connection state back to none; the last error stays in the
  // snapshot.
  show(Make<FutureBuilder<int>>(Future<int>(), builder));
  // Seven entries: one for each of the five show() calls and one for each of the two completions
  // that count. The 2 from the second future appears nowhere.
  EXPECT_EQ(seen, (std::vector<std::string>{"waiting 7", "waiting 7", "done 1", "waiting 1", "waiting 1",
                                            "done error", "none error"}));
  // Completing after the builder left the tree changes nothing.
  Completer<int> late;
  show(Make<FutureBuilder<int>>(late.future(), builder));
  show(SizedBox::Shrink());
  // Taken after the builder has left the tree, so a single further call would change the size.
  size_t count = seen.size();
  late.complete(5);
  binding_.pump();
  EXPECT_EQ(seen.size(), count);
}

TEST_F(LayoutComponentsTest, StreamBuilderFollowsItsStream) {
  std::vector<std::string> seen;
  auto builder = [&seen](BuildContext&, const AsyncSnapshot<int>& s) {
    seen.push_back(Describe(s));
    return SizedBox::Shrink();
  };
  StreamController<int> a;
  bool cancelled = false;
  a.onCancel([&] { cancelled = true; });
  show(Make<StreamBuilder<int>>(a.stream(), builder, 0));
  // Each event gets its own pump, because events that arrive before the same frame share one
  // build.
  a.add(1);
  binding_.pump();
  a.add(2);
  binding_.pump();
  a.addError(AsyncError::Of(StateError("bad")));
  binding_.pump();
  // The value and the close reach the builder in one frame, so there is no "active 3", only "done
  // 3". Closing keeps the last data.
  a.add(3);
  a.close();
  binding_.pump();
  EXPECT_EQ(seen, (std::vector<std::string>{"waiting 0", "active 1", "active 2", "active error", "done 3"}));

  // A new stream cancels the old subscription; the old one's events are not seen.
  StreamController<int> b, c;
  bool bCancelled = false;
  b.onCancel([&] { bCancelled = true; });
  seen.clear();
  show(Make<StreamBuilder<int>>(b.stream(), builder));
  show(Make<StreamBuilder<int>>(c.stream(), builder));
  EXPECT_TRUE(bCancelled);
  // The subscription to this stream is already cancelled, so 9 must not show up in the list below.
  b.add(9);
  c.add(4);
  binding_.pump();
  // The builder's state moved on to the new stream with the last data it had.
  EXPECT_EQ(seen, (std::vector<std::string>{"waiting 3", "waiting 3", "active 4"}));
  show(SizedBox::Shrink());
  // The test never closes c, so this holds only if removing the builder also ended its
  // subscription.
  EXPECT_TRUE(c.isClosed() || !c.hasListener());
  (void)cancelled;
}

// ---------------------------------------------------------------- media query

TEST_F(LayoutComponentsTest, MediaQueryCarriesTextScaleBrightnessAndAccessibilityFlags) {
  MediaQueryData data;
  show(Make<Builder>([&](BuildContext& context) {
    // Reading the data here makes the builder depend on it, so a window change runs the builder
    // again and overwrites the copy the test checks.
    data = MediaQuery::Of(context);
    return SizedBox::Shrink();
  }));
  EXPECT_EQ(data.textScaleFactor, 1.0);
  EXPECT_EQ(data.platformBrightness, Brightness::kLight);
  EXPECT_FALSE(data.disableAnimations());
  binding_.window().setTextScaleFactor(1.5);
  binding_.window().setPlatformBrightness(Brightness::kDark);
  binding_.window().setAccessibilityFeatures(AccessibilityFeatures{AccessibilityFeatures::kDisableAnimations});
  binding_.window().setTextScaleFactor(-2);  // ignored
  binding_.pump();
  EXPECT_EQ(data.textScaleFactor, 1.5);
  EXPECT_EQ(data.platformBrightness, Brightness::kDark);
  EXPECT_TRUE(data.disableAnimations());
}

TEST_F(LayoutComponentsTest, TextFollowsTheMediaQueryTextScaleUnlessGivenOne) {
  auto scaled = Key("scaled"), fixed = Key("fixed");
  show(Make<Align>(Alignment::TopLeft(),
                   Column::Make({.crossAxisAlignment = CrossAxisAlignment::kStart,
                                 .children = {Text::Make({.text = "Scale", .key = scaled}),
                                              Text::Make({.text = "Scale", .key = fixed, .textScaleFactor = 1.0})}})));
  // At the starting scale of 1.0 both texts must be equally wide, which makes this width the
  // reference for both checks after the change.
  double before = globalRect(ByKey(scaled)).width();
  EXPECT_DOUBLE_EQ(globalRect(ByKey(fixed)).width(), before);
  binding_.window().setTextScaleFactor(2.0);
  binding_.pump();
  // The tolerance allows for text whose measured width does not exactly double. The fixed text is
  // compared exactly, since its scale never changes.
  EXPECT_NEAR(globalRect(ByKey(scaled)).width(), 2 * before, 2);
  EXPECT_DOUBLE_EQ(globalRect(ByKey(fixed)).width(), before);
}

}  // namespace
}  // namespace toolkit

/*
 * Drives the binding from outside, through its virtual clock, its window and pointer events, and
 * checks what reaches the tree. Time moves only when a test advances the isolate or pumps the
 * binding, so frames, drag velocities and long presses come out the same on each run. Callbacks
 * append to a local log or counter, and the order of the entries is often the very thing tested.
 * Positions and sizes rest on the fixture's window of 400 × 300 logical pixels, until one test
 * resizes it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/toolkit/testing/widget_tester.h"

namespace toolkit {
namespace {

using testing::Key;

class BindingTest : public testing::WidgetTest {};

TEST_F(BindingTest, FramesRunOnTheFrameTicksOfTheVirtualClock) {
  FrameClock& frames = binding_.frameClock();
  std::vector<int64_t> stamps;
  std::vector<std::string> order;
  // The transient callback is what requests the frame; the post-frame callback added next rides
  // along and runs once that frame's work is done.
  frames.scheduleFrameCallback([&](Duration t) {
    stamps.push_back(t.count());
    order.push_back("transient");
  });
  frames.addPostFrameCallback([&](Duration) { order.push_back("post"); });
  EXPECT_TRUE(frames.hasScheduledFrame());
  // Stops one microsecond short of the tick, to show that a requested frame waits for it.
  isolate_.advance(Microseconds(16666));
  EXPECT_TRUE(stamps.empty());
  isolate_.advance(Microseconds(1));  // the first tick, at 16 667 µs
  EXPECT_EQ(stamps, (std::vector<int64_t>{16667}));
  EXPECT_EQ(order, (std::vector<std::string>{"transient", "post"}));
  EXPECT_FALSE(frames.hasScheduledFrame());
  // Many requests, one frame; a post-frame callback alone asks for none.
  frames.addPostFrameCallback([&](Duration) { order.push_back("post2"); });
  EXPECT_FALSE(frames.hasScheduledFrame());
  int before = frames.frameCount();
  for (int i = 0; i < 5; ++i) frames.scheduleFrame();
  // 100 ms span several ticks, yet the five requests collapse into one frame and later ticks pass
  // without any.
  binding_.pump(Milliseconds(100));
  EXPECT_EQ(frames.frameCount(), before + 1);
  EXPECT_EQ(order.back(), "post2");
  // A callback cancelled before its frame does not run.
  int id = frames.scheduleFrameCallback([&](Duration) { order.push_back("cancelled"); });
  frames.cancelFrameCallback(id);
  binding_.pump();
  EXPECT_NE(order.back(), "cancelled");
}

TEST_F(BindingTest, WorkAskedForDuringAFrameGetsAFrameOnlyWhenNeeded) {
  auto key = Key();
  int builds = 0;
  bool flip = false;
  // The key is on the Builder, so its element can be marked dirty directly. Center lets the box
  // keep its own width, which shows which value of flip was built.
  show(Make<Center>(Make<Builder>([&](BuildContext&) -> ComponentRef {
    ++builds;
    return Make<SizedBox>(flip ? 20.0 : 10.0, 10.0);
  }, key)));
  Element* element = key->currentElement();
  FrameClock& frames = binding_.frameClock();
  // An animation frame callback that changes the tree: built in the same frame.
  frames.scheduleFrameCallback([&](Duration) {
    flip = true;
    element->markNeedsBuild();
  });
  binding_.pump();
  // Transient callbacks run before the build phase, so the mark is handled in this frame and
  // leaves no other one pending.
  EXPECT_EQ(builds, 2);
  EXPECT_EQ(static_cast<RenderBox*>(element->renderObject())->size().width, 20);
  EXPECT_FALSE(frames.hasScheduledFrame());
  // A change made after the frame (a post-frame callback) gets the next one.
  frames.addPostFrameCallback([&](Duration) {
    flip = false;
    element->markNeedsBuild();
  });
  // Needed because a post-frame callback does not request a frame by itself.
  frames.scheduleFrame();
  binding_.pump();
  // The build phase was already over when the callback ran, so the count stays at 2 and the mark
  // has requested a further frame.
  EXPECT_EQ(builds, 2);
  EXPECT_TRUE(frames.hasScheduledFrame());
  binding_.pump();
  EXPECT_EQ(builds, 3);
  EXPECT_EQ(static_cast<RenderBox*>(element->renderObject())->size().width, 10);
}

TEST_F(BindingTest, WindowMetricsReachTheTreeAndTheImage) {
  std::vector<MediaQueryData> seen;
  auto box = Key();
  show(Make<Builder>([&](BuildContext& context) -> ComponentRef {
    seen.push_back(MediaQuery::Of(context));
    return Make<Center>(Make<SizedBox>(10.0, 10.0, nullptr, box));
  }));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].size, Size(400, 300));
  int metricsChanges = 0;
  // The binding listens to the window; an observer chains to it.
  std::function<void()> bindingCallback;
  // setOnMetricsChanged() hands back the callback it replaces. The variable is declared first and
  // captured by reference, so the lambda sees the value assigned here; without the chained call
  // the binding would miss the changes.
  bindingCallback = binding_.window().setOnMetricsChanged([&] {
    ++metricsChanges;
    bindingCallback();
  });
  binding_.window().setPhysicalSize({800, 400});
  binding_.window().setDevicePixelRatio(2.0);
  binding_.window().setPadding(EdgeInsets::LTRB(0, 48, 0, 0));
  binding_.pump();
  // How many rebuilds the three changes cause is left open; only the last data seen matters.
  ASSERT_GE(seen.size(), 2u);
  // 800 × 400 physical pixels at a ratio of 2 make 400 × 200 logical ones, and the top padding of
  // 48 becomes 24.
  EXPECT_EQ(seen.back().size, Size(400, 200));
  EXPECT_EQ(seen.back().devicePixelRatio, 2.0);
  EXPECT_EQ(seen.back().padding, EdgeInsets::LTRB(0, 24, 0, 0));  // logical pixels
  EXPECT_EQ(globalOf(box), Offset(195, 95));
  Image img = binding_.renderImage();
  EXPECT_EQ(img.width(), 800);
  EXPECT_EQ(img.height(), 400);
  // One call for each of the three setters.
  EXPECT_EQ(metricsChanges, 3);
  binding_.window().setPadding(EdgeInsets::LTRB(0, 48, 0, 0));  // unchanged: no call
  EXPECT_EQ(metricsChanges, 3);
}

TEST_F(BindingTest, TapsAndDragsReachTheRightRecognizer) {
  std::vector<std::string> log;
  // Each callback copies the name, since the parameter is gone by the time a gesture fires, but
  // refers to the shared log.
  auto detector = [&](const std::string& name, Color color) {
    return GestureDetector::Make({.onTap = [&log, name] { log.push_back(name + " tap"); },
                                  .onHorizontalDragStart = [&log, name](const DragStartDetails&) { log.push_back(name + " dragStart"); },
                                  .onHorizontalDragUpdate = [&log, name](const DragUpdateDetails& d) { log.push_back(name + " dragUpdate " + std::to_string(int(*d.primaryDelta))); },
                                  .onHorizontalDragEnd = [&log, name](const DragEndDetails& d) { log.push_back(name + " dragEnd " + std::to_string(int(*d.primaryVelocity))); },
                                  .child = Container::Make({.color = color})});
  };
  // Left half "left", right half "right"; the right one is scaled down about its centre.
  show(Make<Row>(Row::Args{.children = {
      Make<Expanded>(detector("left", Color(0xFFFF0000))),
      Make<Expanded>(Transform::Scale(0.5, detector("right", Color(0xFF0000FF)))),
  }}));
  binding_.tap({100, 150});
  EXPECT_EQ(log, (std::vector<std::string>{"left tap"}));
  log.clear();
  // The right half starts at x 200, so this point is inside the layout slot but not inside the
  // scaled content: hit testing must go through the transform.
  binding_.tap({210, 150});  // outside the scaled right detector (it spans 250..350)
  EXPECT_TRUE(log.empty());
  binding_.tap({260, 150});
  EXPECT_EQ(log, (std::vector<std::string>{"right tap"}));
  log.clear();
  // 100 px in 10 steps of 16 ms: the drag wins over the tap; updates are in
  // the detector's own (scaled) pixels, the velocity too.
  binding_.drag({270, 150}, {60, 0}, 6, Milliseconds(16));
  // Stops here if nothing was logged, because front() and back() need an entry.
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "right dragStart");
  int total = 0;
  // rfind() at position 0 is a prefix test, and 17 is the length of that prefix; the end entry
  // below has one of 14.
  for (auto& l : log)
    if (l.rfind("right dragUpdate ", 0) == 0) total += std::stoi(l.substr(17));
  EXPECT_EQ(total, 120);
  EXPECT_EQ(log.back().rfind("right dragEnd ", 0), 0u);
  int velocity = std::stoi(log.back().substr(14));
  EXPECT_NEAR(velocity, 1250, 20);  // 20 local px per 16 ms
  EXPECT_EQ(std::count(log.begin(), log.end(), std::string("right tap")), 0);
}

TEST_F(BindingTest, TranslucentListenersSeeEventsAboveContentThatStillGetsThem) {
  std::vector<std::string> log;
  // Later children lie on top. The opaque detector is topmost and would take the tap, but
  // IgnorePointer keeps it out of hit testing; the translucent listener is hit and still lets the
  // content below be hit.
  show(Make<Stack>(Stack::Args{.fit = StackFit::kExpand, .children = {
      GestureDetector::Make({.onTap = [&] { log.push_back("content tap"); }, .child = Container::Make({.color = Color(0xFFFFFFFF)})}),
      Listener::Make({.onPointerDown = [&](const PointerEvent& e) { log.push_back("hint down " + e.localPosition.toString()); },
                      .onPointerUp = [&](const PointerEvent&) { log.push_back("hint up"); },
                      .behavior = HitTestBehavior::kTranslucent}),
      Make<IgnorePointer>(GestureDetector::Make({.onTap = [&] { log.push_back("ignored tap"); }, .behavior = HitTestBehavior::kOpaque})),
  }}));
  binding_.tap({30, 40});
  // The listener gets the raw events as they arrive, while the tap is recognised only after the up
  // event, so it comes last.
  EXPECT_EQ(log, (std::vector<std::string>{"hint down Offset(30.0, 40.0)", "hint up", "content tap"}));
  log.clear();
  // An opaque detector above hides what lies below.
  show(Make<Stack>(Stack::Args{.fit = StackFit::kExpand, .children = {
      GestureDetector::Make({.onTap = [&] { log.push_back("below"); }, .child = Container::Make({.color = Color(0xFFFFFFFF)})}),
      GestureDetector::Make({.onTap = [&] { log.push_back("above"); }, .behavior = HitTestBehavior::kOpaque}),
  }}));
  binding_.tap({30, 40});
  EXPECT_EQ(log, (std::vector<std::string>{"above"}));
}

TEST_F(BindingTest, LongPressOnADetectorFiresAfterItsTimeout) {
  std::vector<std::string> log;
  show(GestureDetector::Make({.onTap = [&] { log.push_back("tap"); },
                              .onLongPress = [&] { log.push_back("long press"); },
                              .child = Container::Make({.color = Color(0xFF00FF00)})}));
  binding_.dispatchPointerEvent(PointerEvent::Down(1, {10, 10}, isolate_.now()));
  // Holds the pointer still beyond the long-press timeout, with no event to trigger the callback
  // but the passing of time.
  binding_.pump(Milliseconds(600));
  binding_.dispatchPointerEvent(PointerEvent::Up(1, {10, 10}, isolate_.now()));
  // Checked after the release, so a tap wrongly fired by the up event would show as a second
  // entry.
  EXPECT_EQ(log, (std::vector<std::string>{"long press"}));
}

}  // namespace
}  // namespace toolkit

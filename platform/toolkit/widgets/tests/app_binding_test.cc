/*
 * Tests the app-wide side of Binding: the single instance, observers, the back action, requests to
 * the host, the operating system name, and the reporting of errors thrown in layout, paint, frame
 * and tap callbacks. The observer and host tests compare a shared log, or the calls a fake host
 * recorded, with what is expected. Where a call returns a Future, isolate_.runUntilIdle() runs the
 * pending work before the result is checked; frames are driven with pump().
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/toolkit/foundation/error_hook.h"
#include "platform/toolkit/testing/fake_native_host.h"
#include "platform/toolkit/testing/widget_tester.h"

namespace toolkit {
namespace {

class AppBindingTest : public testing::WidgetTest {};

// Writes what it is told into a shared log, and answers the back action as set.
class RecordingObserver : public BindingObserver {
 public:
  // The log is held by reference and shared between observers, so it shows the order across them;
  // it must outlive them all.
  RecordingObserver(std::string name, std::vector<std::string>& log, bool handlesBack = false)
      : name_(std::move(name)), log_(log), handlesBack_(handlesBack) {}
  void didChangeAppLifecycleState(AppLifecycleState state) override { log_.push_back(name_ + " " + ToString(state)); }
  void didHaveMemoryPressure() override { log_.push_back(name_ + " memory"); }
  void didChangeLocales(const std::vector<std::string>& locales) override {
    // Only the first locale is logged, so {"de-DE", "en-US"} sent to b gives "b locales de-DE".
    log_.push_back(name_ + " locales " + (locales.empty() ? "" : locales.front()));
  }
  Future<bool> didPopRoute() override {
    log_.push_back(name_ + " back");
    // The future is already complete; its value tells the binding whether this observer took the
    // back action.
    return Future<bool>::Value(handlesBack_);
  }

 private:
  std::string name_;
  std::vector<std::string>& log_;
  bool handlesBack_;
};

TEST(AppBindingInstanceTest, EnsureInitializedMakesOneBindingForTheApp) {
  auto clock = std::make_shared<VirtualClock>();
  Isolate isolate(clock);
  Binding& first = Binding::ensureInitialized();
  EXPECT_EQ(&Binding::ensureInitialized(), &first);
  EXPECT_EQ(&Binding::instance(), &first);
  {
    // A tree tester's binding is the instance only while its scope lasts.
    Binding tester(Window({100, 100}, 1.0));
    Binding::InstanceScope scope(tester);
    EXPECT_EQ(&Binding::instance(), &tester);
  }
  // When the scope ends, the earlier instance is back, not an empty one.
  EXPECT_EQ(&Binding::instance(), &first);
  EXPECT_EQ(first.lifecycleState(), AppLifecycleState::kResumed);
}

TEST_F(AppBindingTest, ObserversHearOfChangesInRegistrationOrder) {
  std::vector<std::string> log;
  RecordingObserver a("a", log), b("b", log);
  EXPECT_EQ(binding_.lifecycleState(), AppLifecycleState::kResumed);
  // b is registered before a, so the expected log can't pass by following the order of names or of
  // construction.
  binding_.addObserver(&b);
  binding_.addObserver(&a);
  binding_.addObserver(&b);  // once only
  binding_.handleAppLifecycleStateChanged(AppLifecycleState::kInactive);
  binding_.handleAppLifecycleStateChanged(AppLifecycleState::kInactive);  // no change, no call
  binding_.handleAppLifecycleStateChanged(AppLifecycleState::kPaused);
  binding_.handleMemoryPressure();
  binding_.handleLocalesChanged({"de-DE", "en-US"});
  binding_.removeObserver(&b);
  binding_.handleAppLifecycleStateChanged(AppLifecycleState::kDetached);
  // Nine entries: inactive, paused, memory and locales twice each, b before a, then detached from
  // a alone because b was removed. The second addObserver(&b) and the repeated kInactive add
  // nothing.
  EXPECT_EQ(log, (std::vector<std::string>{
                     "b AppLifecycleState.inactive", "a AppLifecycleState.inactive", "b AppLifecycleState.paused",
                     "a AppLifecycleState.paused", "b memory", "a memory", "b locales de-DE", "a locales de-DE",
                     "a AppLifecycleState.detached"}));
  EXPECT_EQ(binding_.lifecycleState(), AppLifecycleState::kDetached);
  EXPECT_EQ(binding_.locales(), (std::vector<std::string>{"de-DE", "en-US"}));
  // The observers are locals registered by raw pointer, so each is removed before it goes out of
  // scope.
  binding_.removeObserver(&a);
}

TEST_F(AppBindingTest, TheBackActionGoesToObserversThenTheNavigatorThenTheHost) {
  testing::FakeNativeHost host;
  host.answerMethod(Binding::kPlatformChannel, "SystemNavigator.pop", testing::HostReply::Success());
  std::vector<std::string> log;
  RecordingObserver a("a", log), b("b", log, /*handlesBack=*/true);
  // No observer handles it and nothing to pop: the host is asked to close the window.
  binding_.addObserver(&a);
  Future<void> unhandled = binding_.handlePopRoute();
  isolate_.runUntilIdle();
  EXPECT_TRUE(unhandled.hasValue());
  // This one call stays the total to the end of the test; the later count of 1 shows that the next
  // two back actions never reached the host.
  ASSERT_EQ(host.calls(Binding::kPlatformChannel).size(), 1u);
  EXPECT_EQ(host.calls(Binding::kPlatformChannel)[0].method, "SystemNavigator.pop");
  // The root navigator pops: the host hears nothing.
  int pops = 0;
  binding_.setRootPopHandler([&] {
    ++pops;
    return Future<bool>::Value(true);
  });
  binding_.handlePopRoute().detach();
  isolate_.runUntilIdle();
  EXPECT_EQ(pops, 1);
  // An observer that handles it stops the ones after it and the navigator.
  binding_.addObserver(&b);
  RecordingObserver c("c", log);
  binding_.addObserver(&c);
  binding_.handlePopRoute().detach();
  isolate_.runUntilIdle();
  EXPECT_EQ(pops, 1);
  // a is asked in all three rounds and declines each time. In the third, b answers true, so c logs
  // nothing and pops stays at 1.
  EXPECT_EQ(log, (std::vector<std::string>{"a back", "a back", "a back", "b back"}));
  EXPECT_EQ(host.calls(Binding::kPlatformChannel).size(), 1u);
  // The handler captures the local `pops` by reference, so it is cleared before the test returns.
  binding_.setRootPopHandler(nullptr);
  binding_.removeObserver(&a);
  binding_.removeObserver(&b);
  binding_.removeObserver(&c);
}

TEST_F(AppBindingTest, TheSystemUiModeIsSentToTheHost) {
  testing::FakeNativeHost host;
  host.answerMethod(Binding::kPlatformChannel, "SystemChrome.setEnabledSystemUIMode", testing::HostReply::Success());
  Future<void> sent = binding_.setSystemUIMode("SystemUiMode.immersiveSticky");
  isolate_.runUntilIdle();
  EXPECT_TRUE(sent.hasValue());
  EXPECT_EQ(binding_.systemUIMode(), "SystemUiMode.immersiveSticky");
  ASSERT_EQ(host.calls(Binding::kPlatformChannel).size(), 1u);
  EXPECT_EQ(host.calls(Binding::kPlatformChannel)[0].arguments, EncodableValue("SystemUiMode.immersiveSticky"));
  // A host without the request: nothing fails.
  testing::FakeNativeHost bare;
  Future<void> ignored = binding_.setSystemUIMode("SystemUiMode.edgeToEdge");
  isolate_.runUntilIdle();
  // No answer was set on `bare`, yet the future completes with a value rather than an error.
  EXPECT_TRUE(ignored.hasValue());
}

TEST(PlatformIdentityTest, TheOperatingSystemNameCanBeSetForTests) {
  EXPECT_EQ(Binding::operatingSystem(), "linux");
  Binding::setOperatingSystem("android");
  EXPECT_EQ(Binding::operatingSystem(), "android");
  // The name is set through a static call and would carry over into later tests, so the default is
  // brought back here.
  Binding::setOperatingSystem("");
  EXPECT_EQ(Binding::operatingSystem(), "linux");
}

// A box whose layout or paint fails while its flag says so.
struct Faults {
  bool layout = false, paint = false;
};

class RenderFaulty : public RenderBox {
 public:
  // The flags are read through the pointer at each layout and paint, so a test can switch a fault
  // on or off between frames without a rebuild. The Faults object must outlive the box, which
  // keeps the pointer it was made with.
  explicit RenderFaulty(Faults* faults) : faults_(faults) {}
  void performLayout() override {
    // Throws before setSize(), so a failed layout gives the box no new size.
    if (faults_->layout) throw StateError("layout failed");
    setSize(constraints().constrain({50, 50}));
  }
  void paint(PaintingContext& context, Offset offset) override {
    if (faults_->paint) throw StateError("paint failed");
    context.canvas().drawRect(Rect::FromOffsetSize(offset, size()), Paint{.color = Color(0xFF00FF00)});
  }

 private:
  Faults* faults_;
};

class Faulty : public LeafRenderObjectComponent {
 public:
  explicit Faulty(Faults* faults) : faults_(faults) {}
  std::shared_ptr<RenderObject> createRenderObject(BuildContext&) const override {
    return std::make_shared<RenderFaulty>(faults_);
  }

 private:
  Faults* faults_;
};

// Runs one failure after another on the same binding: layout, paint, a frame callback, then a tap
// handler. After each, the test checks that the error was reported under the right library name,
// and for layout and the frame callback also that the rest of the frame still ran.
TEST_F(AppBindingTest, FailingLayoutsPaintsAndCallbacksReachTheErrorHookAndFramesGoOn) {
  std::vector<std::string> reported;
  ToolkitErrorHandler previous = SetToolkitErrorHandler(
      [&](const ToolkitErrorDetails& d) { reported.push_back(d.library + ": " + d.error.text()); });
  Faults faults{.layout = true};
  auto faulty = testing::Key("faulty");
  show(Make<Align>(Alignment::TopLeft(),
                   Row::Make({.children = {Make<SizedBox>(60.0, 60.0, Make<Faulty>(&faults), faulty),
                                           Container::Make({.color = Color(0xFF0000FF), .width = 40.0,
                                                            .height = 40.0})}})));
  ASSERT_EQ(reported.size(), 1u);
  // MatchesRegex has to match the whole string; the .* leaves room for words that error.text() may
  // put before the message.
  EXPECT_THAT(reported[0], ::testing::MatchesRegex("rendering library: .*layout failed"));
  // The failed subtree is left out; the rest of the frame is there.
  Image frame = binding_.renderImage(Color(0xFFFFFFFF));
  // The first box takes 60 pixels of the row, so x = 70 falls in the blue box after it, while (20,
  // 20) lies in the failed box and shows the white background.
  EXPECT_EQ(frame.pixel(70, 20), Color(0xFF0000FF));
  EXPECT_EQ(frame.pixel(20, 20), Color(0xFFFFFFFF));
  // Once it lays out again it is painted again; a paint failure is reported too.
  faults.layout = false;
  // Changing the flag marks nothing dirty, so the render object has to be marked by hand for the
  // next pump to lay it out again.
  findOne(testing::ByType<Faulty>()).findRenderObject()->markNeedsLayout();
  binding_.pump();
  EXPECT_EQ(binding_.renderImage(Color(0xFFFFFFFF)).pixel(20, 20), Color(0xFF00FF00));
  faults.paint = true;
  findOne(testing::ByType<Faulty>()).findRenderObject()->markNeedsPaint();
  binding_.pump();
  // Reports pile up in one list, so the newest is read from the back.
  EXPECT_THAT(reported.back(), ::testing::MatchesRegex("rendering library: .*paint failed"));
  // A failing frame callback and a failing tap handler: the frame and the
  // other handlers go on.
  int later = 0;
  // The throwing callback is registered first, so later == 1 shows that the one after it still
  // ran.
  binding_.frameClock().scheduleFrameCallback([](Duration) { throw StateError("tick failed"); });
  binding_.frameClock().scheduleFrameCallback([&](Duration) { ++later; });
  binding_.pump();
  EXPECT_EQ(later, 1);
  EXPECT_THAT(reported.back(), ::testing::MatchesRegex("scheduler library: .*tick failed"));
  int frames = binding_.frameClock().frameCount();
  // Replaces the tree that holds the box whose paint still fails, so the next error expected is
  // the one from the tap.
  binding_.attachRoot(GestureDetector::Make({.onTap = [] { throw StateError("tap failed"); },
                                             .child = Container::Make({.color = Color(0xFF000000)})}));
  binding_.pump();
  EXPECT_GT(binding_.frameClock().frameCount(), frames);
  // The handler's exception doesn't come out of tap(); it is looked for in the reports instead.
  binding_.tap({10, 10});
  EXPECT_THAT(reported.back(), ::testing::MatchesRegex("gesture library: .*tap failed"));
  // The test's handler refers to the local `reported`, so the previous one is put back before that
  // list is gone.
  SetToolkitErrorHandler(previous);
}

}  // namespace
}  // namespace toolkit

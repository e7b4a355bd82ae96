/*
 * Checks the navigator, its dialogs and the overlay under them by building small apps and looking
 * at the component tree between frames. A test shows an app, gets the navigator through a context
 * recorded by a page's builder, then pushes, pops or removes routes. Frames and queued tasks are
 * advanced separately: pumping runs transitions, while running the isolate until idle delivers
 * future results without a frame. That separation lets a test see a result arrive before the page
 * has gone.
 */
#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

#include "platform/toolkit/navigation/navigator.h"
#include "platform/toolkit/testing/fake_native_host.h"
#include "platform/toolkit/testing/widget_tester.h"

namespace toolkit {
namespace {

using testing::ByKey;
using testing::ByText;
using testing::ByType;

// A value that dialogs carry over from where they are shown.
class Shade : public CapturableInherited {
 public:
  Shade(int value, ComponentRef child) : CapturableInherited(std::move(child)), value_(value) {}
  int value() const { return value_; }
  // Gives -1 when there is no Shade above, so a dialog that lost the captured value would read
  // "shade -1" instead of failing on a null pointer.
  static int Of(BuildContext& context) {
    const Shade* s = context.dependOnInheritedComponentOfExactType<Shade>();
    return s ? s->value_ : -1;
  }
  bool updateShouldNotify(const InheritedComponent& old) const override {
    return static_cast<const Shade&>(old).value_ != value_;
  }
  // Copies the value alone; the original's child stays where it is and the new child goes inside
  // the copy.
  ComponentRef wrapAgain(ComponentRef child) const override { return Make<Shade>(value_, std::move(child)); }

 private:
  int value_;
};

class NavigatorTest : public testing::WidgetTest {
 protected:
  // Set when the home page builds. navigator() dereferences it, so showApp() has to run first.
  BuildContext* homeContext_ = nullptr;

  ComponentRef page(const std::string& label, BuildContext** context = nullptr) {
    return Container::Make({.color = Color(0xFFFFFFFF),
                            .child = Make<Center>(Make<Builder>([label, context](BuildContext& c) {
                              // The recorded context lies inside the page, below the navigator,
                              // which is why Navigator::Of() can find the navigator from it.
                              if (context) *context = &c;
                              return Text::Make(label);
                            }))});
  }
  void showApp() {
    show(Make<Directionality>(TextDirection::kLtr, Navigator::Make({.initialRoute = [this]() -> RouteRef {
                                return PageRoute::Make([this](BuildContext&) { return page("home", &homeContext_); });
                              }})));
  }
  NavigatorState& navigator() { return Navigator::Of(*homeContext_); }
};

TEST_F(NavigatorTest, PushAndPopCarryResults) {
  showApp();
  EXPECT_EQ(find(ByText("home")).size(), 1u);
  Future<std::any> result = navigator().push(PageRoute::Make([this](BuildContext&) { return page("details"); }));
  binding_.pump();
  // 100 ms into the default 300 ms transition, before the new page covers the old one.
  binding_.pump(Milliseconds(100));
  // During the transition both pages are there.
  EXPECT_EQ(find(ByText("details")).size(), 1u);
  EXPECT_EQ(find(ByText("home")).size(), 1u);
  pumpUntilSettled();
  EXPECT_EQ(navigator().routes().size(), 2u);
  EXPECT_TRUE(navigator().top()->isCurrent());
  EXPECT_TRUE(navigator().pop(std::any(42)));
  // Runs queued tasks without drawing a frame: the push future completes at the pop, not at the
  // end of the exit animation.
  isolate_.runUntilIdle();
  ASSERT_TRUE(result.hasValue());
  EXPECT_EQ(std::any_cast<int>(result.value()), 42);
  // The page stays until its exit has run.
  EXPECT_EQ(find(ByText("details")).size(), 1u);
  pumpUntilSettled();
  EXPECT_TRUE(find(ByText("details")).empty());
  // The only route is not popped.
  EXPECT_FALSE(navigator().pop());
  EXPECT_EQ(find(ByText("home")).size(), 1u);
}

TEST_F(NavigatorTest, RemovingARouteCompletesItsPushWithoutAResult) {
  showApp();
  // Kept in a variable because removeRoute() takes a reference, and the last check needs the route
  // alive after it has left the stack.
  auto middle = PageRoute::Make([this](BuildContext&) { return page("middle"); });
  Future<std::any> first = navigator().push(middle);
  Future<std::any> second = navigator().push(PageRoute::Make([this](BuildContext&) { return page("top"); }));
  pumpUntilSettled();
  navigator().removeRoute(*middle);
  isolate_.runUntilIdle();
  ASSERT_TRUE(first.hasValue());
  // The future does complete, but with an empty any, which is how a caller tells a removal from a
  // pop that carried a value.
  EXPECT_FALSE(first.value().has_value());
  EXPECT_FALSE(second.isCompleted());
  pumpUntilSettled();
  EXPECT_TRUE(find(ByText("middle")).empty());
  EXPECT_EQ(find(ByText("top")).size(), 1u);
  navigator().pop();
  pumpUntilSettled();
  EXPECT_TRUE(second.hasValue());
  EXPECT_EQ(find(ByText("home")).size(), 1u);
  // The route is no longer on this navigator's stack, so a second removal is an error rather than
  // a silent no-op.
  EXPECT_THROW(navigator().removeRoute(*middle), ArgumentError);
}

TEST_F(NavigatorTest, PagesBelowAnOpaquePageAreOffstageWithTheirTickersMuted) {
  showApp();
  navigator().push(PageRoute::Make([this](BuildContext&) { return page("cover"); })).detach();
  pumpUntilSettled();
  // The home page keeps its state but is neither painted nor ticking.
  Element& home = findOne(ByText("home"));
  bool offstage = false, muted = false;
  // Climbs to the nearest Offstage and stops there by returning false. If there were none,
  // offstage would stay false and the check below would fail.
  home.visitAncestorElements([&](Element& e) {
    if (dynamic_cast<const Offstage*>(&e.component())) {
      offstage = dynamic_cast<RenderOffstage*>(e.findRenderObject())->offstage();
      return false;
    }
    return true;
  });
  muted = !TickerMode::Of(home);
  EXPECT_TRUE(offstage);
  EXPECT_TRUE(muted);
}

TEST_F(NavigatorTest, ADialogSeesTheCapturedValueAndItsBarrierPopsIt) {
  BuildContext* pushing = nullptr;
  show(Make<Directionality>(
      TextDirection::kLtr, Navigator::Make({.initialRoute = [&]() -> RouteRef {
        return PageRoute::Make([&](BuildContext&) {
          // The Shade sits inside the page, not above the navigator, so a dialog in its own
          // overlay entry has no Shade among its ancestors unless the value is carried over.
          return Make<Shade>(7, Make<Builder>([&](BuildContext& c) {
                               pushing = &c;
                               return Text::Make("page");
                             }));
        });
      }})));
  ASSERT_NE(pushing, nullptr);
  Future<std::any> closed = ShowDialog(*pushing, [](BuildContext&) {
    return Make<Center>(Make<SizedBox>(100.0, 50.0, Make<Builder>([](BuildContext& c) {
                                         return Text::Make("shade " + std::to_string(Shade::Of(c)));
                                       })));
  });
  pumpUntilSettled();
  EXPECT_EQ(find(ByText("shade 7")).size(), 1u);
  EXPECT_EQ(find(ByText("page")).size(), 1u);  // a dialog is not opaque
  EXPECT_EQ(find(ByType<ModalBarrier>()).size(), 1u);
  // A tap on the dialog itself does not dismiss it; one on the barrier does.
  binding_.tap({200, 150});
  pumpUntilSettled();
  EXPECT_FALSE(closed.isCompleted());
  // This point lies outside the centred 100 by 50 box, so the tap reaches the barrier, which pops
  // the route without a result.
  binding_.tap({10, 10});
  pumpUntilSettled();
  ASSERT_TRUE(closed.hasValue());
  EXPECT_FALSE(closed.value().has_value());
  EXPECT_TRUE(find(ByText("shade 7")).empty());
  // A barrier that may not be dismissed stays.
  Future<std::any> sticky =
      ShowDialog(*pushing, [](BuildContext&) { return Make<SizedBox>(10.0, 10.0); }, /*barrierDismissible=*/false);
  pumpUntilSettled();
  binding_.tap({10, 10});
  pumpUntilSettled();
  EXPECT_FALSE(sticky.isCompleted());
  // A barrier that ignores taps does not stop a pop from code. The explicit std::string matters:
  // std::any("ok") would hold a const char*, and the any_cast below would throw.
  Navigator::Of(*pushing).pop(std::any(std::string("ok")));
  pumpUntilSettled();
  EXPECT_EQ(std::any_cast<std::string>(sticky.value()), "ok");
}

TEST_F(NavigatorTest, TheBackActionPopsTheRootNavigatorThenAsksTheHost) {
  testing::FakeNativeHost host;
  host.answerMethod(Binding::kPlatformChannel, "SystemNavigator.pop", testing::HostReply::Success());
  showApp();
  Future<std::any> pushed = navigator().push(PageRoute::Make([this](BuildContext&) { return page("second"); }));
  pumpUntilSettled();
  binding_.handlePopRoute().detach();
  pumpUntilSettled();
  EXPECT_TRUE(pushed.hasValue());
  // The first back action is used up by popping the second page, so the host hears nothing.
  EXPECT_TRUE(host.calls(Binding::kPlatformChannel).empty());
  // Now just the home route is left and the navigator will not pop it, so the action goes on to
  // the host.
  binding_.handlePopRoute().detach();
  pumpUntilSettled();
  ASSERT_EQ(host.calls(Binding::kPlatformChannel).size(), 1u);
  EXPECT_EQ(host.calls(Binding::kPlatformChannel)[0].method, "SystemNavigator.pop");
  EXPECT_EQ(find(ByText("home")).size(), 1u);
}

TEST_F(NavigatorTest, OverlayEntriesStackAndRebuild) {
  int builds = 0;
  // Both entries use the defaults, not opaque and not keeping state, so the bottom one shows
  // through at first and leaves the tree once it is covered.
  auto bottom = OverlayEntry::Make([](BuildContext&) { return Text::Make("bottom"); });
  auto top = OverlayEntry::Make([&](BuildContext&) {
    ++builds;
    return Make<Align>(Alignment::TopLeft(), Text::Make("top"));
  });
  auto key = testing::Key("overlay");
  show(Make<Directionality>(TextDirection::kLtr, Make<Overlay>(std::vector<OverlayEntryRef>{bottom}, key)));
  // The key gives the test the overlay's state directly, without a context from inside it.
  auto* overlay = key->currentStateAs<OverlayState>();
  overlay->insert(top);
  binding_.pump();
  EXPECT_EQ(find(ByText("top")).size(), 1u);
  EXPECT_EQ(find(ByText("bottom")).size(), 1u);
  // Counted from here because the number of builds so far is not the point; one markNeedsBuild()
  // and one frame must add exactly one.
  int before = builds;
  top->markNeedsBuild();
  binding_.pump();
  EXPECT_EQ(builds, before + 1);
  // An opaque entry hides the ones below that do not keep their state.
  top->setOpaque(true);
  binding_.pump();
  EXPECT_TRUE(find(ByText("bottom")).empty());
  // Taking the opaque entry out uncovers the bottom one, which is built again at the next frame.
  top->remove();
  binding_.pump();
  EXPECT_EQ(find(ByText("bottom")).size(), 1u);
  EXPECT_FALSE(top->mounted());
  // The bottom entry is still in the overlay, and an entry cannot be inserted twice.
  EXPECT_THROW(overlay->insert(bottom), StateError);
}

}  // namespace
}  // namespace toolkit

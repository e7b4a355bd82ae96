#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/scrolling/scroll_view.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "testing/systest/child.h"

namespace toolkit {
namespace {

using testing::ByKey;
using testing::ByText;
using testing::ByType;

class ScrollTest : public testing::WidgetTest {
 protected:
  std::vector<int> built_;
  std::shared_ptr<ScrollController> controller_ = std::make_shared<ScrollController>();
  std::shared_ptr<const GlobalKey> viewportKey_ = testing::Key("viewport");

  // Items of 50 px, coloured by index, labelled "item <n>".
  ComponentRef item(int index) {
    built_.push_back(index);
    uint32_t shade = index % 2 ? 0xFF90CAF9 : 0xFF1E88E5;
    return Container::Make({.color = Color(shade),
                            .height = 50.0,
                            .child = Text::Make({.text = "item " + std::to_string(index), .key = MakeValueKey(index)})});
  }
  ComponentRef list(int count, ScrollPhysicsRef physics = nullptr, Axis axis = Axis::kVertical) {
    return Make<Directionality>(TextDirection::kLtr,
                                ListView::Builder({.scrollDirection = axis,
                                                   .controller = controller_,
                                                   .physics = physics,
                                                   .itemCount = count,
                                                   .itemBuilder = [this](BuildContext&, int i) { return item(i); },
                                                   .viewportKey = viewportKey_}));
  }
  RenderListViewport& viewport() { return *static_cast<RenderListViewport*>(viewportKey_->currentRenderObject()); }
  ScrollPosition& position() { return controller_->position(); }
};

TEST_F(ScrollTest, ABigListBuildsOnlyTheViewportAndItsCacheExtent) {
  show(list(10000));
  // 300 px of viewport and 250 px of cache after it: items 0 to 11.
  std::vector<int> indices = viewport().builtIndices();
  EXPECT_EQ(indices.front(), 0);
  EXPECT_EQ(indices.back(), 11);
  EXPECT_EQ(std::set<int>(built_.begin(), built_.end()).size(), 12u);
  EXPECT_EQ(position().maxScrollExtent(), 10000 * 50 - 300);
  // Far down: only the items around the new offset exist.
  built_.clear();
  controller_->jumpTo(250000);
  binding_.pump();
  indices = viewport().builtIndices();
  EXPECT_EQ(indices.front(), (250000 - 250) / 50 - 1);
  EXPECT_EQ(indices.back(), (250000 + 300 + 250) / 50);
  EXPECT_LE(built_.size(), 20u);
  EXPECT_EQ(globalRect(ByText("item 5000")).top, 0);
  EXPECT_TRUE(find(ByText("item 11")).empty());
}

// A list of 160,000 items that mostly take no room (every thousandth is 10
// px high) builds the 56,000 that meet the viewport and its cache extent at
// once, each placed after the items before it, and lets them all go at once
// when it shrinks: each child's offset was summed over every item before it,
// and each child that went was looked for among all of them (minutes). The
// child's deadline only catches a layout that never ends in time.
TEST_F(ScrollTest, AListOfTensOfThousandsOfEmptyItemsIsLaidOutAtOnce) {
  constexpr int kCount = 160000;
  auto items = [this](int count) {
    return Make<Directionality>(
        TextDirection::kLtr,
        ListView::Builder({.controller = controller_,
                           .itemCount = count,
                           .itemBuilder = [](BuildContext&, int i) -> ComponentRef {
                             return i % 1000 == 999 ? Make<SizedBox>(std::nullopt, 10.0) : SizedBox::Shrink();
                           },
                           .viewportKey = viewportKey_}));
  };
  const systest::ChildResult child = systest::RunInChild(
      [&] {
        show(items(kCount));
        const std::vector<int> indices = viewport().builtIndices();
        // 300 px of viewport and 250 of cache: up to the 56th tall item.
        if (indices.size() != 55999 + 1) return 3;
        std::vector<double> offsets;
        viewport().visitChildren([&offsets](RenderObject& box) {
          offsets.push_back(static_cast<const BoxParentData*>(box.parentData())->offset.dy);
        });
        for (size_t i = 0; i < indices.size(); ++i) {
          if (offsets[i] != 10.0 * (indices[i] / 1000)) return 4;
        }
        show(items(10));
        return viewport().builtIndices().size() == 10 ? 0 : 5;
      },
      {.deadline = std::chrono::seconds(30)});
  EXPECT_TRUE(child.ok()) << child.Describe();
}

TEST_F(ScrollTest, FlingsBounceOrClampAtTheEnds) {
  struct Case {
    const char* name;
    ScrollPhysicsRef physics;
    bool overscrolls;
  };
  for (const Case& c : std::vector<Case>{{"bouncing", BouncingScrollPhysics::Make(), true},
                                         {"clamping", ClampingScrollPhysics::Make(), false}}) {
    SCOPED_TRACE(c.name);
    controller_ = std::make_shared<ScrollController>();
    show(list(20, c.physics));  // 1000 px of content, 700 of scrolling
    controller_->jumpTo(600);
    binding_.pump();
    // A quick upward fling runs into the end.
    double furthest = 0;
    auto listener = MakeListener([&] { furthest = std::max(furthest, position().pixels()); });
    position().addListener(listener);
    flingAt(ByText("item 14"), {0, -120}, 4000);
    pumpUntilSettled();
    position().removeListener(listener);
    EXPECT_EQ(position().pixels(), 700);
    if (c.overscrolls) {
      EXPECT_GT(furthest, 700);
    } else {
      EXPECT_EQ(furthest, 700);
    }
    // And back to the start.
    furthest = 0;
    double lowest = 700;
    auto low = MakeListener([&] { lowest = std::min(lowest, position().pixels()); });
    position().addListener(low);
    flingAt(ByText("item 15"), {0, 150}, 6000);
    pumpUntilSettled();
    position().removeListener(low);
    EXPECT_EQ(position().pixels(), 0);
    EXPECT_EQ(lowest < 0, c.overscrolls);
    binding_.attachRoot(Make<SizedBox>(1.0, 1.0));
    binding_.pump();
  }
}

TEST_F(ScrollTest, AnimatingPastTheEndStopsAtTheMaximum) {
  show(list(20));
  Future<void> done = controller_->animateTo(5000, Milliseconds(300), Curves::EaseInOut());
  binding_.pump(Milliseconds(100));
  EXPECT_GT(position().pixels(), 0);
  pumpUntilSettled();
  EXPECT_TRUE(done.hasValue());
  EXPECT_EQ(position().pixels(), 700);
  EXPECT_FALSE(position().isScrolling());
  Future<void> back = controller_->animateTo(-100, Milliseconds(100));
  pumpUntilSettled();
  EXPECT_EQ(position().pixels(), 0);
  EXPECT_THROW(controller_->animateTo(10, Milliseconds(-1)).detach(), ArgumentError);
}

TEST_F(ScrollTest, NotificationsBubbleInOrderUntilAListenerStopsThem) {
  std::vector<std::string> outer, inner;
  bool stop = false;
  auto tree = [&] {
    return Make<NotificationListener<ScrollNotification>>(
        [&](ScrollNotification& n) {
          if (dynamic_cast<ScrollStartNotification*>(&n)) outer.push_back("start");
          if (auto* u = dynamic_cast<ScrollUpdateNotification*>(&n)) outer.push_back(u->dragDetails ? "drag" : "update");
          if (dynamic_cast<ScrollEndNotification*>(&n)) outer.push_back("end");
          return false;
        },
        Make<NotificationListener<ScrollNotification>>(
            [&](ScrollNotification& n) {
              inner.push_back(dynamic_cast<ScrollEndNotification*>(&n) ? "end" : "other");
              return stop;
            },
            list(40)));
  };
  show(tree());
  // A drag that comes to rest before the finger lifts: no fling after it.
  Offset at = globalRect(ByText("item 2")).center();
  binding_.dispatchPointerEvent(PointerEvent::Down(1, at, isolate_.now()));
  for (int i = 1; i <= 5; ++i) {
    isolate_.advance(Milliseconds(16));
    binding_.dispatchPointerEvent(PointerEvent::Move(1, at + Offset(0, -20.0 * i), {}, isolate_.now()));
  }
  isolate_.advance(Milliseconds(200));
  binding_.dispatchPointerEvent(PointerEvent::Up(1, at + Offset(0, -100), isolate_.now()));
  pumpUntilSettled();
  ASSERT_GE(outer.size(), 3u);
  EXPECT_EQ(outer.front(), "start");
  EXPECT_EQ(outer.back(), "end");
  // Every move of the drag came with its details.
  for (size_t i = 1; i + 1 < outer.size(); ++i) EXPECT_EQ(outer[i], "drag") << i;
  EXPECT_NEAR(position().pixels(), 100, 1e-9);
  EXPECT_EQ(inner.size(), outer.size());
  // A listener that stops them hides them from its ancestors.
  outer.clear();
  inner.clear();
  stop = true;
  controller_->jumpTo(300);
  binding_.pump();
  EXPECT_FALSE(inner.empty());
  EXPECT_TRUE(outer.empty());
}

TEST_F(ScrollTest, ADescendantIsRevealedAtAnAlignment) {
  show(list(100));
  Element& target = findOne(ByText("item 8"));
  double leading = viewport().getOffsetToReveal(*target.findRenderObject(), 0);
  EXPECT_EQ(leading, 400);
  double centred = viewport().getOffsetToReveal(*target.findRenderObject(), 0.5);
  EXPECT_EQ(centred, 400 - (300 - 50) / 2.0);
  (void)Scrollable::EnsureVisible(target, 1.0, Milliseconds(200));
  pumpUntilSettled();
  // Its trailing edge at the viewport's bottom.
  EXPECT_EQ(globalRect(ByText("item 8")).bottom, 300);
}

TEST_F(ScrollTest, SeparatedHorizontalPaddedAndShrinkWrappedLists) {
  show(Make<Directionality>(
      TextDirection::kRtl,
      Column::Make(
          {.children = {
               Make<SizedBox>(400.0, 60.0,
                        ListView::Separated({.scrollDirection = Axis::kHorizontal,
                                             .directionalPadding = EdgeInsetsDirectional{.start = 30, .end = 5},
                                             .itemCount = 3,
                                             .itemBuilder = [](BuildContext&, int i) -> ComponentRef {
                                               return Make<SizedBox>(80.0, 60.0, Text::Make("h" + std::to_string(i)));
                                             },
                                             .separatorBuilder = [](BuildContext&, int i) -> ComponentRef {
                                               return Make<SizedBox>(10.0, 60.0, Text::Make("sep" + std::to_string(i)));
                                             }})),
               ListView::Builder({.shrinkWrap = true,
                                  .itemCount = 2,
                                  .itemBuilder = [](BuildContext&, int i) -> ComponentRef {
                                    return Make<SizedBox>(100.0, 40.0, Text::Make("s" + std::to_string(i)));
                                  },
                                  .viewportKey = viewportKey_}),
               Text::Make("after")}})));
  // Right to left: the start padding is on the right, so the first item sits at x = 5.
  EXPECT_EQ(globalRect(ByText("h0")).left, 5);
  EXPECT_EQ(globalRect(ByText("sep0")).left, 85);
  EXPECT_EQ(globalRect(ByText("h1")).left, 95);
  EXPECT_EQ(find(ByText("sep2")).size(), 0u);  // no separator after the last item
  // The shrink-wrapped list is as tall as its two items.
  EXPECT_EQ(viewport().size().height, 80);
  EXPECT_EQ(globalRect(ByText("after")).top, 60 + 80);
}

TEST_F(ScrollTest, AListInOverscrollRendersItsGap) {
  show(list(30, BouncingScrollPhysics::Make()));
  // Drag down from the top: the content follows part of the way.
  Offset at = globalRect(ByText("item 1")).center();
  binding_.dispatchPointerEvent(PointerEvent::Down(1, at, isolate_.now()));
  for (int i = 1; i <= 8; ++i) {
    isolate_.advance(Milliseconds(16));
    binding_.dispatchPointerEvent(PointerEvent::Move(1, at + Offset(0, 20.0 * i), {}, isolate_.now()));
  }
  binding_.pump();
  EXPECT_LT(position().pixels(), 0);
  EXPECT_GT(globalRect(ByText("item 0")).top, 0);
  Image image = binding_.renderImage(Color(0xFFFFFFFF));
  image.writePng(::toolkit::testing::TestOutputPath("list_overscroll.png"));
  EXPECT_TRUE(::toolkit::testing::MatchesGolden(image, "list_overscroll", 8));
  binding_.dispatchPointerEvent(PointerEvent::Up(1, at + Offset(0, 160), isolate_.now()));
  pumpUntilSettled();
  EXPECT_EQ(position().pixels(), 0);
}

class BouncyBehavior : public ScrollBehavior {
 public:
  ScrollPhysicsRef getScrollPhysics(BuildContext&) const override { return BouncingScrollPhysics::Make(); }
};

TEST_F(ScrollTest, AConfigurationReplacesTheBehaviourAndPhysicsFallBackToIt) {
  struct Case {
    const char* name;
    int items;
    ScrollPhysicsRef physics;
    bool moves;
  };
  std::vector<Case> cases = {
      {"a short list does not take drags", 3, nullptr, false},
      {"unless always scrollable (over the bouncing fall-back)", 3, AlwaysScrollableScrollPhysics::Make(), true},
      {"a long list does", 30, nullptr, true},
      {"never scrollable refuses", 30, NeverScrollableScrollPhysics::Make(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    controller_ = std::make_shared<ScrollController>();
    show(Make<ScrollConfiguration>(std::make_shared<BouncyBehavior>(), list(c.items, c.physics)));
    double lowest = 0;
    auto low = MakeListener([&] { lowest = std::min(lowest, position().pixels()); });
    position().addListener(low);
    // Down from the top: only bouncing physics move past the start.
    binding_.drag({200, 20}, {0, 120}, 8, Milliseconds(16));
    pumpUntilSettled();
    position().removeListener(low);
    EXPECT_EQ(lowest < 0, c.moves);
    EXPECT_EQ(position().pixels(), 0);
    binding_.attachRoot(Make<SizedBox>(1.0, 1.0));
    binding_.pump();
  }
}

}  // namespace
}  // namespace toolkit

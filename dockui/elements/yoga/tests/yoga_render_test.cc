/*
 * Checks how Yoga-driven render boxes and views size, place, animate and paint their children. The
 * render tests build a tree by hand under one RenderYogaRoot, drive it with layout() and frame(),
 * and read back sizes, offsets and the constraints that a Probe saw. The placement tests add one
 * leaf whose margins are its target and compare that target with where the leaf stands in mid-run.
 * The view tests show whole component trees through the binding instead. Pending stub keys and
 * registered closures are counted across fixtures, so a test must not leave its own behind.
 */
#include "dockui/elements/yoga/yoga_render.h"

#include <gtest/gtest.h>

#include "dockui/elements/yoga/yoga_views.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/testing/widget_tester.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::elements {
namespace {

using toolkit::BoxConstraints;
using toolkit::kInfinity;
using toolkit::Milliseconds;
using toolkit::Offset;
using toolkit::Size;

YogaValue Pt(double v) { return {v, YogaUnit::kPoint}; }

YogaStyle Sized(std::optional<double> w, std::optional<double> h) {
  YogaStyle s;
  if (w) s.width = Pt(*w);
  if (h) s.height = Pt(*h);
  return s;
}

YogaStyle Row(double w, double h) {
  YogaStyle s = Sized(w, h);
  s.flexDirection = YogaFlexDirection::kRow;
  s.alignItems = YogaAlign::kFlexStart;
  return s;
}

// A box of a fixed content size that remembers the constraints it got.
class Probe : public toolkit::RenderBox {
 public:
  explicit Probe(Size content = {}) : content_(content) {}
  BoxConstraints seen;

 protected:
  void performLayout() override {
    // A leaf may lay its child out once to measure it and again to place it; each layout
    // overwrites the record, so tests read the last constraints.
    seen = constraints();
    setSize(constraints().constrain(content_));
  }

 private:
  Size content_;
};

// Render boxes on a pipeline of their own, frames from the test's binding.
class YogaRenderTest : public toolkit::testing::WidgetTest {
 protected:
  toolkit::PipelineOwner owner_;
  std::shared_ptr<RenderYogaRoot> root_ = std::make_shared<RenderYogaRoot>(YogaDirection::kLtr);
  bool laidOut_ = false;

  void SetUp() override { root_->attach(owner_); }
  void TearDown() override {
    root_->detach();
    EXPECT_EQ(DirtyStubKeyCount(), 0u);
  }
  // Only the first call uses c. Later calls flush what has been marked dirty since, under the
  // constraints the root already has, so other constraints passed to them change nothing.
  void layout(BoxConstraints c = BoxConstraints::Loose({400, 300})) {
    if (laidOut_) {
      owner_.flushLayout();
    } else {
      root_->layout(c, true);
      laidOut_ = true;
    }
  }
  // One frame of `step`, then the layout that the animations asked for.
  void frame(toolkit::Duration step) {
    binding_.pump(step);
    // The boxes belong to owner_, not to the binding's own pipeline, so the pump moves the
    // animations but the layouts they ask for wait for this flush.
    owner_.flushLayout();
  }
  static Offset offsetOf(const toolkit::RenderBox& box) { return box.offsetInParent(); }
};

TEST_F(YogaRenderTest, AnUnboundedRootLaysItsChildOutAtTheComputedSize) {
  auto container = std::make_shared<RenderYoga>(Sized(120, std::nullopt));
  root_->setChild(container);
  root_->layout(BoxConstraints(), true);
  EXPECT_EQ(container->size(), Size(120, 0));
  EXPECT_EQ(root_->size(), Size(120, 0));
  // Bounded constraints clamp the root, not the tree.
  root_->layout(BoxConstraints::Tight({50, 60}), true);
  EXPECT_EQ(root_->size(), Size(50, 60));
  EXPECT_EQ(container->size(), Size(120, 60));  // the tight minimum height became the top node's minimum
}

// Three leaves of 60 by 20 in a wrapping row. Without a height bound both intrinsic widths are the
// unwrapped line, 3 * 60 = 180; the minimum is not the widest leaf's 60.
TEST_F(YogaRenderTest, IntrinsicSizesComeFromTheTreeUnderOneBound) {
  YogaStyle wrap;
  wrap.flexDirection = YogaFlexDirection::kRow;
  wrap.flexWrap = YogaWrap::kWrap;
  wrap.alignItems = YogaAlign::kFlexStart;
  auto container = std::make_shared<RenderYoga>(wrap);
  for (int i = 0; i < 3; ++i) container->add(std::make_shared<RenderYogaLeaf>(Sized(60, 20)));
  root_->setChild(container);
  EXPECT_EQ(root_->getMaxIntrinsicWidth(kInfinity), 180);
  EXPECT_EQ(root_->getMinIntrinsicWidth(kInfinity), 180);
  EXPECT_EQ(root_->getMaxIntrinsicHeight(130), 40);  // two lines at 130 wide
  EXPECT_EQ(root_->getMaxIntrinsicHeight(100), 60);
  // The next layout computes the tree again under its own constraints.
  layout(BoxConstraints::Tight({200, 100}));
  EXPECT_EQ(container->size(), Size(200, 100));
  // At 200 all three leaves fit on one line and the last starts at 2 * 60 = 120. A position kept
  // from the query at 100, with one leaf per line, would be 0.
  EXPECT_EQ(offsetOf(*container->lastChild()).dx, 120);
}

// The probe asks for 500 by 500 but gets a maximum equal to the leaf's 100 by 40 and a minimum one
// unit below it in each axis. The leaf keeps its styled size.
TEST_F(YogaRenderTest, APlacedLeafGivesItsChildOneUnitOfSlack) {
  auto probe = std::make_shared<Probe>(Size{500, 500});
  auto leaf = std::make_shared<RenderYogaLeaf>(Sized(100, 40), std::nullopt, probe);
  auto container = std::make_shared<RenderYoga>(Row(300, 100));
  container->add(leaf);
  root_->setChild(container);
  layout();
  EXPECT_EQ(leaf->size(), Size(100, 40));
  EXPECT_EQ(probe->seen, (BoxConstraints{99, 100, 39, 40}));
}

// The loose leaf has no width of its own, so its child's 60 decides within the 80 on offer. The
// other leaf sets 80, so its child must take that width and only the height of 20 comes from
// measuring.
TEST_F(YogaRenderTest, LeavesAreMeasuredTightOrLoose) {
  auto looseProbe = std::make_shared<Probe>(Size{60, 20});
  auto loose = std::make_shared<RenderYogaLeaf>(YogaStyle{}, std::nullopt, looseProbe);
  auto tightProbe = std::make_shared<Probe>(Size{60, 20});
  auto tight = std::make_shared<RenderYogaLeaf>(Sized(80, std::nullopt), std::nullopt, tightProbe);
  auto container = std::make_shared<RenderYoga>(Row(80, 100));
  container->add(loose);
  container->add(tight);
  root_->setChild(container);
  layout();
  // Loose at 80: the leaf reports what its child takes; tight at 80: exactly 80.
  EXPECT_EQ(loose->yogaNode()->rect().width, 60);
  EXPECT_EQ(tight->yogaNode()->rect().width, 80);
  EXPECT_EQ(tight->yogaNode()->rect().height, 20);
  // The leaf's measuring layout did not leave its container needing layout.
  EXPECT_FALSE(container->needsLayout());
  EXPECT_FALSE(owner_.hasDirtyNodes() && container->needsLayout());
  // A change inside the leaf measures it again at the next root layout.
  looseProbe->markNeedsLayout();
  layout();
  EXPECT_EQ(loose->size().width, 60);
}

TEST(YogaOverflow, TheTargetRectangleMayReachATenBillionthPastTheEdge) {
  struct Case {
    YogaRect rect;
    bool overflow;
  };
  const Size box{100, 50};
  // The rows hold a rectangle that fills the 100 by 50 box, one within the allowance on the right,
  // then an overrun at the right, bottom, left and top. NaN compares false with everything, so a
  // rectangle without a computed size is not an overflow.
  std::vector<Case> cases = {
      {{0, 0, 100, 50}, false},
      {{0, 0, 100 + 1e-10, 50}, false},
      {{0, 0, 100 + 1e-9, 50}, true},
      {{0, 0, 100, 50 + 1e-9}, true},
      {{-0.5, 0, 10, 10}, true},
      {{0, -0.5, 10, 10}, true},
      {{0, 0, NAN, NAN}, false},
  };
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(internal::IsOverflow(box, cases[i].rect), cases[i].overflow) << i;
}

// A stub leaf has no place in the Yoga tree until its key is known on both sides: the stub leaf
// gives the place, and the stub root below it gives the node of its child. The layout joins the
// two.
TEST_F(YogaRenderTest, PendingStubLeavesJoinInRenderOrder) {
  auto container = std::make_shared<RenderYoga>(Row(300, 100));
  root_->setChild(container);
  auto leaf = [](double w) { return std::make_shared<RenderYogaLeaf>(Sized(w, 10)); };
  auto a = leaf(10), b = leaf(40), c = leaf(5);
  YogaStubKey k1 = NewYogaStubKey(), k2 = NewYogaStubKey();
  auto stub1 = std::make_shared<RenderYogaStubLeaf>(k1);
  auto stub2 = std::make_shared<RenderYogaStubLeaf>(k2);
  auto root1 = std::make_shared<RenderYogaStubRoot>(k1);
  auto root2 = std::make_shared<RenderYogaStubRoot>(k2);
  container->add(a);
  container->add(stub1);
  container->add(stub2);
  container->add(b);
  // Inserted after a pending stub leaf: after the nearest present sibling.
  container->insert(c, stub2.get());  // a stub1 stub2 c b
  // The ordinary box between the stub leaf and its stub root.
  stub1->setChild(std::make_shared<toolkit::RenderProxyBox>(root1));
  stub2->setChild(std::make_shared<toolkit::RenderProxyBox>(root2));
  root1->setChild(leaf(20));
  root2->setChild(leaf(30));
  EXPECT_EQ(DirtyStubKeyCount(), 2u);
  layout();
  EXPECT_EQ(DirtyStubKeyCount(), 0u);
  EXPECT_EQ(offsetOf(*a).dx, 0);
  EXPECT_EQ(offsetOf(*stub1).dx, 10);
  EXPECT_EQ(offsetOf(*stub2).dx, 30);
  EXPECT_EQ(offsetOf(*c).dx, 60);
  EXPECT_EQ(offsetOf(*b).dx, 65);
  EXPECT_EQ(stub2->size(), Size(30, 10));
  // A new inner box under a stub root leaves its old place and joins again.
  root1->setChild(leaf(25));
  layout();
  // The inner leaf grew from 20 to 25, so stub2 starts at 10 + 25 = 35. With the old node still in
  // the container it would start at 55.
  EXPECT_EQ(offsetOf(*stub2).dx, 35);
  // A stub key renamed on a rebuild keeps both registrations.
  YogaStubKey k3 = NewYogaStubKey();
  stub2->setStubKey(k3);
  root2->setStubKey(k3);
  EXPECT_EQ(stub2->yogaNode(), root2->childNode());
  container->removeAll();
}

// The stub leaf registers its key but no stub root does. The layout must drop such a key instead
// of waiting for its partner, or it would stay pending and fail the check in TearDown.
TEST_F(YogaRenderTest, APendingKeyWithoutRegistrationsIsSkipped) {
  auto container = std::make_shared<RenderYoga>(Row(300, 100));
  root_->setChild(container);
  auto stub = std::make_shared<RenderYogaStubLeaf>(NewYogaStubKey());
  container->add(stub);
  stub->setChild(std::make_shared<Probe>());  // no stub root ever
  EXPECT_EQ(DirtyStubKeyCount(), 1u);
  layout();
  EXPECT_EQ(DirtyStubKeyCount(), 0u);
  container->removeAll();
}

// Of the changes tried here only dropping the info asks for a layout. Setting it where there was
// none, or setting an equal one, leaves the leaf clean.
TEST_F(YogaRenderTest, AnimationInfoSetToNoneIsStoredAndRequestsLayout) {
  auto leaf = std::make_shared<RenderYogaLeaf>(Sized(10, 10));
  auto container = std::make_shared<RenderYoga>(Row(100, 100));
  container->add(leaf);
  root_->setChild(container);
  layout();
  YogaNodeAnimationInfo info{.duration = Milliseconds(100)};
  leaf->setAnimationInfo(info);  // none before: stored, nothing else
  EXPECT_FALSE(leaf->needsLayout());
  leaf->setAnimationInfo(info);
  EXPECT_FALSE(leaf->needsLayout());
  leaf->setAnimationInfo(std::nullopt);
  EXPECT_FALSE(leaf->animationInfo());
  EXPECT_TRUE(leaf->needsLayout());
}

// ---------------------------------------------------------------- animated placement

class YogaPlacementTest : public YogaRenderTest {
 protected:
  std::shared_ptr<RenderYoga> container_ = std::make_shared<RenderYoga>(Row(400, 300));
  std::shared_ptr<RenderYogaLeaf> leaf_;
  // linear_ wraps this object, and an equal curve built by a test must wrap the same one, because
  // isEqualCurve compares a Linear by identity.
  toolkit::CurveRef inner_ = std::make_shared<toolkit::Linear>();
  toolkit::CurveRef linear_ = std::make_shared<toolkit::Interval>(0.0, 1.0, inner_);

  void place(std::optional<YogaNodeAnimationInfo> info, double left, double top, double w, double h) {
    leaf_ = std::make_shared<RenderYogaLeaf>(style(left, top, w, h), std::move(info));
    container_->add(leaf_);
    root_->setChild(container_);
    layout();
  }
  // The leaf is the only child of a flex-start row, so its left and top margins are its target
  // offset.
  static YogaStyle style(double left, double top, double w, double h) {
    YogaStyle s = Sized(w, h);
    s.margin = YogaEdgeInsets{.left = Pt(left), .top = Pt(top)};
    return s;
  }
  void moveTo(double left, double top, double w, double h) {
    leaf_->setStyle(style(left, top, w, h));
    owner_.flushLayout();
  }
  toolkit::Rect now() const { return toolkit::Rect::FromOffsetSize(offsetOf(*leaf_), leaf_->size()); }
  // One second makes a frame of 500 ms half the run. A null curve makes that property jump to its
  // target.
  YogaNodeAnimationInfo info(toolkit::CurveRef position, toolkit::CurveRef size) const {
    return {.duration = Milliseconds(1000), .positionCurve = position, .sizeCurve = size};
  }
};

// Frames fall on the display's frame grid, so a value in mid-run is near its
// ideal; the ends are exact.
void ExpectNear(const toolkit::Rect& actual, const toolkit::Rect& expected) {
  EXPECT_NEAR(actual.left, expected.left, 4);
  EXPECT_NEAR(actual.top, expected.top, 4);
  EXPECT_NEAR(actual.width(), expected.width(), 4);
  EXPECT_NEAR(actual.height(), expected.height(), 4);
}

TEST_F(YogaPlacementTest, AFirstLayoutAnimatesFromTheInitialPositionAndSize) {
  auto i = info(linear_, linear_);
  i.initialPosition = Offset{0, 0};
  i.initialSize = Size{0, 0};
  place(i, 100, 40, 40, 20);
  EXPECT_EQ(now(), toolkit::Rect::FromLTWH(0, 0, 0, 0));
  // A frame of zero length gives the new run its starting time, so that the next 500 ms count in
  // full.
  frame(Milliseconds(0));
  frame(Milliseconds(500));
  ExpectNear(now(), toolkit::Rect::FromLTWH(50, 20, 20, 10));
  frame(Milliseconds(600));
  EXPECT_EQ(now(), toolkit::Rect::FromLTWH(100, 40, 40, 20));
  EXPECT_FALSE(container_->animationOf(*leaf_->yogaNode())->isAnimating());  // snapped and reset
}

TEST_F(YogaPlacementTest, AFirstLayoutWithoutInitialValuesPlacesAtOnce) {
  place(info(linear_, linear_), 100, 40, 40, 20);
  EXPECT_EQ(now(), toolkit::Rect::FromLTWH(100, 40, 40, 20));
  EXPECT_FALSE(container_->animationOf(*leaf_->yogaNode())->isAnimating());
}

TEST_F(YogaPlacementTest, ARetargetContinuesFromWhereTheChildIs) {
  place(info(linear_, nullptr), 0, 0, 40, 20);
  moveTo(100, 0, 40, 20);
  frame(Milliseconds(0));
  frame(Milliseconds(500));
  double halfway = now().left;
  EXPECT_NEAR(halfway, 50, 4);
  // A layout with an unchanged target keeps the run going.
  leaf_->markNeedsLayout();
  owner_.flushLayout();
  EXPECT_EQ(now().left, halfway);
  EXPECT_TRUE(container_->animationOf(*leaf_->yogaNode())->isAnimating());
  // Rounding gives a whole target at most half a unit from where the leaf is, so the new run
  // hardly moves sideways and its progress shows in the vertical part.
  double x = std::round(halfway);
  moveTo(x, 100, 40, 20);  // from where it is, the controller from 0
  EXPECT_EQ(now().topLeft(), Offset(halfway, 0));
  frame(Milliseconds(500));
  // The new run is at 500 of 1000 ms, so top is half of 100. Had the controller gone on from its
  // old value, the run would be over and top would be 100.
  EXPECT_NEAR(now().top, 50, 4);
  EXPECT_NEAR(now().left, x, 1);
  frame(Milliseconds(600));
  EXPECT_EQ(now().topLeft(), Offset(x, 100));
  // After the end a new target starts a fresh run from the current place.
  moveTo(x + 100, 100, 40, 20);
  EXPECT_EQ(now().topLeft(), Offset(x, 100));
  frame(Milliseconds(0));
  frame(Milliseconds(250));
  EXPECT_NEAR(now().left, x + 25, 4);
}

TEST_F(YogaPlacementTest, WithOnlyASizeCurveThePositionJumps) {
  place(info(nullptr, linear_), 0, 0, 40, 20);
  moveTo(100, 10, 80, 40);
  EXPECT_EQ(now().topLeft(), Offset(100, 10));
  EXPECT_EQ(now().size(), Size(40, 20));
  frame(Milliseconds(0));
  frame(Milliseconds(500));
  EXPECT_NEAR(now().width(), 60, 4);
  EXPECT_EQ(now().topLeft(), Offset(100, 10));
}

// Its node may be freed and its address given to a new node, which must not
// inherit the animation.
TEST_F(YogaPlacementTest, AChildThatLeavesTakesItsAnimationAlong) {
  place(info(linear_, linear_), 0, 0, 40, 20);
  const YogaNode& node = *leaf_->yogaNode();
  ASSERT_NE(container_->animationOf(node), nullptr);
  container_->remove(*leaf_);
  EXPECT_EQ(container_->animationOf(node), nullptr);
}

TEST_F(YogaPlacementTest, InfoDroppedOrReplacedChangesTheAnimation) {
  place(info(linear_, linear_), 0, 0, 40, 20);
  const YogaNode& node = *leaf_->yogaNode();
  auto* first = container_->animationOf(node);
  ASSERT_NE(first, nullptr);
  // Equal by the curve rule (another object, same parts): kept.
  leaf_->setAnimationInfo(info(std::make_shared<toolkit::Interval>(0.0, 1.0, inner_), linear_));
  owner_.flushLayout();
  leaf_->markNeedsLayout();
  owner_.flushLayout();
  EXPECT_EQ(container_->animationOf(node), first);
  auto longer = info(linear_, linear_);
  longer.duration = Milliseconds(2000);
  leaf_->setAnimationInfo(longer);
  owner_.flushLayout();
  EXPECT_NE(container_->animationOf(node), nullptr);
  // A new animation could be given the old one's address, so the duration, not the pointer, proves
  // the replacement.
  EXPECT_EQ(container_->animationOf(node)->controller()->duration(), Milliseconds(2000));
  // Dropped: no animation, and a move lands at once.
  leaf_->setAnimationInfo(std::nullopt);
  owner_.flushLayout();
  EXPECT_EQ(container_->animationOf(node), nullptr);
  moveTo(90, 0, 40, 20);
  EXPECT_EQ(now().left, 90);
}

// ---------------------------------------------------------------- views and painting

class YogaViewTest : public toolkit::testing::WidgetTest {};

toolkit::ComponentRef Block(toolkit::Color color) {
  return toolkit::Make<toolkit::DecoratedBox>(toolkit::BoxDecoration{.color = color});
}

// A container of the given width by 120, centred in 400 by 300, holds two leaves. The absolute one
// takes no room from the other; 160 wide from left -40, it spans -40 to 120 and so crosses the
// left edge by 40.
toolkit::ComponentRef OverflowScene(toolkit::Clip clip, double containerWidth) {
  YogaStyle outer = Row(400, 300);
  outer.justifyContent = YogaJustify::kCenter;
  outer.alignItems = YogaAlign::kCenter;
  YogaStyle inner = Sized(containerWidth, 120);
  YogaStyle overflowing = Sized(160, 60);
  overflowing.positionType = YogaPositionType::kAbsolute;
  overflowing.position = YogaEdgeInsets{.left = Pt(-40), .top = Pt(30)};
  YogaStyle inside = Sized(60, 60);
  std::vector<toolkit::ComponentRef> children = {
      toolkit::Make<YogaLeaf>(inside, std::nullopt, Block(toolkit::Color(0xFF2E7D32))),
      toolkit::Make<YogaLeaf>(overflowing, std::nullopt, Block(toolkit::Color(0xFFC62828)))};
  auto clipped = toolkit::Make<Yoga>(inner, std::nullopt, clip, children);
  return toolkit::Make<YogaRoot>(YogaDirection::kInherit,
                                 toolkit::Make<Yoga>(outer, std::nullopt, toolkit::Clip::kNone,
                                                     std::vector<toolkit::ComponentRef>{clipped}));
}

TEST_F(YogaViewTest, AnOverflowingContainerClipsItsChildrenWithAHardEdge) {
  show(OverflowScene(toolkit::Clip::kHardEdge, 200));
  EXPECT_TRUE(toolkit::testing::MatchesGolden(binding_.renderImage(toolkit::Color(0xFFFFFFFF)), "yoga_overflow_clip", 2));
}

// At width 0 the clip area is empty, yet both leaves keep their own sizes, so a container that
// skipped the clip would show them.
TEST_F(YogaViewTest, AnEmptyOverflowingContainerPaintsNothing) {
  show(OverflowScene(toolkit::Clip::kHardEdge, 0));
  toolkit::Image image = binding_.renderImage(toolkit::Color(0xFFFFFFFF));
  show(toolkit::Make<toolkit::SizedBox>(0.0, 0.0));
  toolkit::Image blank = binding_.renderImage(toolkit::Color(0xFFFFFFFF));
  EXPECT_EQ(toolkit::testing::CompareImages(image, blank, 0).pixelsOver, 0);
}

TEST_F(YogaViewTest, UnmountingReleasesTheNodes) {
  size_t before = RegisteredLayoutClosureCount();
  show(OverflowScene(toolkit::Clip::kHardEdge, 200));
  // Each leaf with a child attaches one closure to its node, and the scene has two such leaves;
  // the containers add none. Comparing with the earlier count keeps other entries out.
  EXPECT_EQ(RegisteredLayoutClosureCount(), before + 2);
  show(toolkit::Make<toolkit::SizedBox>(0.0, 0.0));
  EXPECT_EQ(RegisteredLayoutClosureCount(), before);
}

// The middle leaf sits under a stub root, below an ordinary Padding, and must still stand second
// in the outer row: lefts 0, 50 and 50 + 70 = 120.
TEST_F(YogaViewTest, StubViewsJoinTheEnclosingContainerAcrossRebuilds) {
  auto scene = [](YogaStubKey key) {
    std::vector<toolkit::ComponentRef> children = {
        toolkit::Make<YogaLeaf>(Sized(50, 20), std::nullopt, Block(toolkit::Color(0xFF1565C0))),
        toolkit::Make<YogaStubLeaf>(
            key, toolkit::Make<toolkit::Padding>(toolkit::EdgeInsets::All(0),
                                                  toolkit::Make<YogaStubRoot>(toolkit::Make<YogaLeaf>(
                                                      Sized(70, 20), std::nullopt, Block(toolkit::Color(0xFFEF6C00)))))),
        toolkit::Make<YogaLeaf>(Sized(30, 20), std::nullopt, Block(toolkit::Color(0xFF6A1B9A)))};
    return toolkit::Make<YogaRoot>(YogaDirection::kInherit,
                                   toolkit::Make<Yoga>(Row(400, 300), std::nullopt, toolkit::Clip::kNone, children));
  };
  show(scene(NewYogaStubKey()));
  auto lefts = [this] {
    std::vector<double> out;
    for (auto* e : find(toolkit::testing::ByType<YogaLeaf>())) out.push_back(globalRect(*e).left);
    return out;
  };
  EXPECT_EQ(lefts(), (std::vector<double>{0, 50, 120}));
  // Both ends of the stub change their key in the same rebuild. If the join were lost, the middle
  // leaf would drop out of the row and the last would move from 120 to 50.
  show(scene(NewYogaStubKey()));  // a new key on every build
  EXPECT_EQ(lefts(), (std::vector<double>{0, 50, 120}));
  EXPECT_EQ(DirtyStubKeyCount(), 0u);
}

}  // namespace
}  // namespace dockui::elements

/*
 * Checks render boxes that clip, mask, filter, scale or size a child, and boxes that run custom
 * painters or build their child during layout. Most tests put a small tree under a root view,
 * flush it as a frame would, and then read pixels from the composited image, hit-test points, or
 * compare sizes and call counts. The image starts out white, so a white pixel means that nothing
 * was painted there. Later changes show up only after another frame().
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/boxes.h"
#include "platform/toolkit/rendering/effect_boxes.h"
#include "platform/toolkit/rendering/layout_boxes.h"
#include "platform/toolkit/rendering/view.h"

namespace toolkit {
namespace {

using std::make_shared;

// Both are opaque and share no colour channel, so a pixel with red and blue in it must be a mix of
// the two.
constexpr Color kRed(0xFFFF0000);
constexpr Color kBlue(0xFF0000FF);

// The constraints from above still win: inside a tight 100 × 100 box, Fixed(200, 50) comes out as
// 100 × 100. Tests that need the stated size put it under a parent that loosens the constraints.
std::shared_ptr<RenderConstrainedBox> Fixed(double w, double h, std::shared_ptr<RenderBox> child = nullptr) {
  return make_shared<RenderConstrainedBox>(BoxConstraints::TightFor(w, h), std::move(child));
}

std::shared_ptr<RenderBox> Colored(Color color, std::shared_ptr<RenderBox> child = nullptr) {
  return make_shared<RenderDecoratedBox>(BoxDecoration{.color = color}, DecorationPosition::kBackground,
                                         std::move(child));
}

// Left half red, right half blue, in a box of the given size.
class HalvesPainter : public CustomPainter {
 public:
  void paint(Canvas& canvas, Size size) const override {
    canvas.drawRect(Rect::FromLTWH(0, 0, size.width / 2, size.height), Paint{kRed});
    canvas.drawRect(Rect::FromLTWH(size.width / 2, 0, size.width / 2, size.height), Paint{kBlue});
  }
  // The picture depends on the size alone, so one instance can replace another without a repaint.
  bool shouldRepaint(const CustomPainter&) const override { return false; }
};

// A render tree under a root view, flushed like a frame.
struct Tree {
  // Declared before the view because members are destroyed in reverse order: attached nodes hold a
  // plain pointer to the owner, which must outlive the view.
  PipelineOwner owner;
  std::shared_ptr<RenderView> view;
  explicit Tree(std::shared_ptr<RenderBox> root, Size size = {200, 100}, double dpr = 1.0)
      : view(make_shared<RenderView>(size, dpr)) {
    // Attached first, since scheduleInitialLayout() puts the view on the owner's lists only when
    // there is an owner.
    view->attach(owner);
    view->setChild(std::move(root));
    view->scheduleInitialLayout();
    frame();
  }
  void frame() {
    // The counters then cover this frame alone. The flush order matters: layout can mark nodes for
    // painting, and so can a changed compositing bit, so paint comes last.
    owner.layoutCount = owner.paintCount = 0;
    owner.flushLayout();
    owner.flushCompositingBits();
    owner.flushPaint();
  }
  Image image() const { return view->compositeFrame(Color::White()); }
  // Searches the whole hit path, so a target counts even when a descendant of it was hit first.
  bool hits(Offset p, const RenderObject* target) {
    HitTestResult result;
    view->hitTest(result, p);
    for (auto& e : result.path())
      if (e.target().get() == target) return true;
    return false;
  }
};

// ---------------------------------------------------------------- clips and shapes

Path Triangle(Size s) {
  // The slanted edge runs from the top right to the bottom left corner. In a 100 × 100 box, a
  // point is inside when x + y is below 100.
  Path p;
  p.moveTo(0, 0);
  p.lineTo(s.width, 0);
  p.lineTo(0, s.height);
  p.close();
  return p;
}

TEST(RenderClipPathTest, ClipsPaintAndHitsToThePath) {
  // Once painted directly on the canvas, once through a clip layer (the child
  // is a repaint boundary, so the clip must composite).
  for (bool composited : {false, true}) {
    auto red = Colored(kRed);
    std::shared_ptr<RenderBox> child = red;
    if (composited) child = make_shared<RenderRepaintBoundary>(child);
    auto clip = make_shared<RenderClipPath>(Triangle, Clip::kHardEdge, child);
    // The padding leaves a 100 × 100 clip starting at x = 10. Pixel (20, 10) is (10, 10) in the
    // clip, sum 20, so inside; (90, 90) is (80, 90), sum 170, so outside; (5, 10) lies left of the
    // box.
    Tree tree(make_shared<RenderPadding>(EdgeInsets::LTRB(10, 0, 90, 0), clip), {200, 100});
    Image image = tree.image();
    EXPECT_EQ(image.pixel(20, 10), kRed) << composited;
    EXPECT_EQ(image.pixel(90, 90), Color::White()) << composited;
    EXPECT_EQ(image.pixel(5, 10), Color::White()) << composited;
    EXPECT_TRUE(tree.hits({20, 10}, red.get()));
    EXPECT_FALSE(tree.hits({90, 90}, red.get()));
  }
}

TEST(RenderClipPathTest, ShapeClipperFollowsTheShape) {
  auto red = Colored(kRed);
  auto clip = make_shared<RenderClipPath>(RenderClipPath::ShapeClipper(make_shared<CircleBorder>()),
                                          Clip::kAntiAlias, red);
  Tree tree(Fixed(100, 100, clip), {100, 100});
  Image image = tree.image();
  EXPECT_EQ(image.pixel(50, 50), kRed);
  // The circle has radius 50 around (50, 50). The corner point (3, 3) is about 66 away and falls
  // outside, while (50, 95), hit below, is only 45 away.
  EXPECT_EQ(image.pixel(3, 3), Color::White());
  EXPECT_FALSE(tree.hits({3, 3}, red.get()));
  EXPECT_TRUE(tree.hits({50, 95}, red.get()));
}

TEST(RenderDecoratedShapeTest, PaintsTheShapeWithItsBorderInFrontAndHitsInside) {
  auto shape = make_shared<RenderDecoratedShape>(ShapeDecoration{
      .color = kBlue, .shape = make_shared<StadiumBorder>(BorderSide{kRed, 3})});
  Tree tree(Fixed(120, 40, shape), {140, 60});
  Image image = tree.image();
  EXPECT_EQ(image.pixel(60, 20), kBlue);
  // One pixel below the top edge lies within the 3 wide border, so red here shows that the border
  // covers the fill. The point (2, 2) is in the corner cut off by the rounded end.
  EXPECT_EQ(image.pixel(60, 1), kRed);
  EXPECT_EQ(image.pixel(2, 2), Color::White());
  EXPECT_FALSE(tree.hits({2, 2}, shape.get()));
  EXPECT_TRUE(tree.hits({60, 20}, shape.get()));
  EXPECT_TRUE(testing::MatchesGolden(image, "decorated_shape", 2));
}

// ---------------------------------------------------------------- shader masks

TEST(RenderShaderMaskTest, VerticalAlphaFade) {
  // Opaque down to 80 % of the height, fading out to 90 %, gone below.
  auto mask = make_shared<RenderShaderMask>(
      [](const Rect& bounds) {
        // kDstIn keeps the child's own pixels, scaled by the shader's alpha. The gradient's
        // colours therefore count only through their alpha, and white stands for fully kept.
        return Shader{LinearGradient{.begin = Alignment::TopCenter(),
                                     .end = Alignment::BottomCenter(),
                                     .colors = {Color::White(), Color::Transparent()},
                                     .stops = {0.8, 0.9}},
                      bounds};
      },
      BlendMode::kDstIn, Colored(kRed));
  Tree tree(Fixed(50, 100, mask), {50, 100});
  Image image = tree.image();
  EXPECT_EQ(image.pixel(25, 50), kRed);
  EXPECT_EQ(image.pixel(25, 79), kRed);
  Color mid = image.pixel(25, 85);  // half faded over white
  // Sampled at its centre, 85.5, the pixel is 55 % through the fade and keeps an alpha of 0.45.
  // White then contributes a green of about 140, inside the tolerance. Red stays at 255 because
  // both the child and the background have it in full.
  EXPECT_NEAR(mid.green(), 128, 16);
  EXPECT_EQ(mid.red(), 255);
  EXPECT_EQ(image.pixel(25, 95), Color::White());
}

TEST(RenderShaderMaskTest, FiftyPixelEdgeFade) {
  // Transparent up to 20 % of the first 50 pixels, opaque from 50 on.
  auto mask = make_shared<RenderShaderMask>(
      [](const Rect& bounds) {
        // The shader's rectangle is 50 wide however wide the child is, so the stops fall at 0.2 ×
        // 50 = 10 and at 50 pixels. Beyond the rectangle the last colour continues, which keeps
        // the rest of the child opaque.
        return Shader{LinearGradient{.colors = {Color::Transparent(), Color::White()}, .stops = {0.2, 1.0}},
                      Rect::FromLTWH(bounds.left, bounds.top, 50, bounds.height())};
      },
      BlendMode::kDstIn, Colored(kRed));
  Tree tree(make_shared<RenderPadding>(EdgeInsets::LTRB(20, 0, 0, 0), mask), {220, 20});
  Image image = tree.image();
  EXPECT_EQ(image.pixel(20 + 5, 10), Color::White());
  // 30 pixels in is (30 − 10) / (50 − 10) = 0.5 of the way up, so green over white is near 128.
  // The wide bounds only require a partial fade.
  Color rising = image.pixel(20 + 30, 10);
  EXPECT_GT(rising.green(), 64);
  EXPECT_LT(rising.green(), 200);
  EXPECT_EQ(image.pixel(20 + 50, 10), kRed);
  EXPECT_EQ(image.pixel(210, 10), kRed);
}

// ---------------------------------------------------------------- layer effects

TEST(RenderLayerEffectsTest, BlurAndColourFilterOverASubtree) {
  for (double dpr : {1.0, 2.0}) {
    auto halves = make_shared<RenderCustomPaint>(make_shared<HalvesPainter>());
    auto blur = make_shared<RenderLayerEffects>(LayerEffects{.blurSigma = 4}, halves);
    Tree tree(Fixed(100, 20, blur), {100, 20}, dpr);
    Image image = tree.image();
    // Positions are logical and the image is in device pixels: the middle row is 10 at a ratio of
    // 1 and 20 at a ratio of 2.
    int y = int(10 * dpr);
    // Away from the seam the colours stay; at it they mix.
    EXPECT_EQ(image.pixel(int(5 * dpr), y), kRed) << dpr;
    // The edges are clamped at the box: its top row does not fade out.
    EXPECT_EQ(image.pixel(int(5 * dpr), 0), kRed) << dpr;
    EXPECT_EQ(image.pixel(int(95 * dpr), y), kBlue) << dpr;
    // The seam is at x = 50. The points at 5 and 95 are 45 away, over eleven times the sigma of 4,
    // so the blur does not visibly reach them.
    Color seam = image.pixel(int(50 * dpr), y);
    EXPECT_GT(seam.red(), 64) << dpr;
    EXPECT_GT(seam.blue(), 64) << dpr;
    EXPECT_EQ(seam.alpha(), 255) << dpr;
  }
  // kSrcIn replaces the colour and keeps the child's coverage, so both opaque halves must come out
  // as the same grey.
  auto grey = make_shared<RenderLayerEffects>(
      LayerEffects{.colorFilter = ColorFilter::Mode(Color(0xFF808080), BlendMode::kSrcIn)},
      make_shared<RenderCustomPaint>(make_shared<HalvesPainter>()));
  Tree tree(Fixed(100, 20, grey), {100, 20});
  EXPECT_EQ(tree.image().pixel(10, 10), Color(0xFF808080));
  EXPECT_EQ(tree.image().pixel(90, 10), Color(0xFF808080));
}

// ---------------------------------------------------------------- custom paint

class CountingPainter : public CustomPainter {
 public:
  // The counter belongs to the test and is held by plain pointer, so it must outlive the painter.
  // Painters that replace each other can share one counter.
  CountingPainter(Color color, int* paints, bool repaint = true) : color_(color), paints_(paints), repaint_(repaint) {}
  void paint(Canvas& canvas, Size size) const override {
    ++*paints_;
    canvas.save();  // left open on purpose: the box restores it
    canvas.clipRect(Rect::FromLTWH(0, 0, size.width / 2, size.height));
    canvas.drawCircle(size.center(), size.shortestSide() / 2, Paint{color_});
  }
  // The cast relies on the old painter being a CountingPainter too, so these tests replace one
  // only with another of its kind.
  bool shouldRepaint(const CustomPainter& old) const override {
    return repaint_ && static_cast<const CountingPainter&>(old).color_ != color_;
  }
  // Accepts only x below 20, which is the left half of the 40 wide boxes used here.
  bool hitTest(Offset position) const override { return position.dx < 20; }

 private:
  Color color_;
  int* paints_;
  bool repaint_;
};

TEST(RenderCustomPaintTest, PaintsBehindAndInFrontAndRepaintsWhenAsked) {
  int back = 0, front = 0;
  auto paint = make_shared<RenderCustomPaint>(make_shared<CountingPainter>(kRed, &back), nullptr, Size(40, 40));
  auto row = make_shared<RenderPadding>(EdgeInsets::All(0), paint);
  Tree tree(make_shared<RenderPositionedBox>(Alignment::TopLeft(), std::nullopt, std::nullopt, row), {100, 40});
  EXPECT_EQ(paint->size(), Size(40, 40));
  EXPECT_EQ(back, 1);
  Image image = tree.image();
  EXPECT_EQ(image.pixel(10, 20), kRed);
  // The painter's clip did not leak: nothing else was painted, but the
  // right half of its own circle is cut by its own clip only.
  EXPECT_EQ(image.pixel(30, 20), Color::White());

  // The same colour: no repaint; another colour: repaint.
  paint->setPainter(make_shared<CountingPainter>(kRed, &back));
  tree.frame();
  EXPECT_EQ(back, 1);
  paint->setPainter(make_shared<CountingPainter>(kBlue, &back));
  tree.frame();
  EXPECT_EQ(back, 2);
  EXPECT_EQ(tree.image().pixel(10, 20), kBlue);

  // A foreground painter paints over the child.
  auto child = Colored(kRed);
  // The preferred size is zero, yet the painter gets the full 40 × 40, because with a child the
  // box takes the child's size. Its clip ends at x = 20, so the child still shows at x = 35.
  auto withChild = make_shared<RenderCustomPaint>(nullptr, make_shared<CountingPainter>(kBlue, &front),
                                                  Size::Zero(), child);
  Tree second(Fixed(40, 40, withChild), {40, 40});
  EXPECT_EQ(second.image().pixel(10, 20), kBlue);
  EXPECT_EQ(second.image().pixel(35, 20), kRed);
  // Hits follow the painters' own tests.
  EXPECT_TRUE(tree.hits({10, 20}, paint.get()));
  EXPECT_FALSE(tree.hits({30, 20}, paint.get()));
  // The foreground painter refuses x = 30, and that hides the child as well, although the child
  // covers the point.
  EXPECT_FALSE(second.hits({30, 20}, child.get()));
  EXPECT_TRUE(second.hits({10, 20}, child.get()));
}

// A painter whose colour comes from a notifier it repaints on.
class NotifiedPainter : public CustomPainter {
 public:
  // The colour is read through the pointer at each paint, so a test can change it without a new
  // painter. As shouldRepaint() is false, only the notifier can ask for a repaint.
  NotifiedPainter(std::shared_ptr<ChangeNotifier> notifier, const Color* color, int* paints)
      : CustomPainter(std::move(notifier)), color_(color), paints_(paints) {}
  void paint(Canvas& canvas, Size size) const override {
    ++*paints_;
    canvas.drawRect(Rect::FromOffsetSize({}, size), Paint{*color_});
  }
  bool shouldRepaint(const CustomPainter&) const override { return false; }

 private:
  const Color* color_;
  int* paints_;
};

TEST(RenderCustomPaintTest, RepaintsWhenItsListenableNotifiesWhileAttached) {
  auto notifier = make_shared<ChangeNotifier>();
  Color color = kRed;
  int paints = 0;
  auto paint = make_shared<RenderCustomPaint>(make_shared<NotifiedPainter>(notifier, &color, &paints), nullptr,
                                              Size(20, 20));
  {
    Tree tree(Fixed(20, 20, paint), {20, 20});
    EXPECT_EQ(paints, 1);
    // Changing the variable marks nothing by itself; the notification that follows is what queues
    // the repaint.
    color = kBlue;
    notifier->notifyListeners();
    tree.frame();
    EXPECT_EQ(paints, 2);
    EXPECT_EQ(tree.image().pixel(10, 10), kBlue);
    // A new painter on another notifier: the old one no longer repaints it.
    auto other = make_shared<ChangeNotifier>();
    // shouldRepaint() is false, so the swap itself paints nothing and the count stays at 2. What
    // has to change is which notifier the box listens to.
    paint->setPainter(make_shared<NotifiedPainter>(other, &color, &paints));
    tree.frame();
    notifier->notifyListeners();
    tree.frame();
    EXPECT_EQ(paints, 2);
    other->notifyListeners();
    tree.frame();
    EXPECT_EQ(paints, 3);
    tree.view->setChild(nullptr);
    // Detached: a notification does nothing (and does not reach a gone box).
    other->notifyListeners();
  }
  // Gives up the test's own reference after the tree is gone. The notifier lives on, so it must
  // not keep a listener that leads to the box.
  paint.reset();
  notifier->notifyListeners();
}

// ---------------------------------------------------------------- fitted box

TEST(RenderFittedBoxTest, ScalesAndPlacesTheChildByFit) {
  // The child is 200 × 100 in a 100 × 100 box. Contain scales by min(0.5, 1) = 0.5 to 100 × 50 and
  // centres it at y = (100 − 50) / 2 = 25. Cover scales by max(0.5, 1) = 1 and centres it at x =
  // (100 − 200) / 2 = −50. Scale-down acts like contain here because the child is too large.
  struct Case {
    BoxFit fit;
    Offset childOrigin;  // where the child's top left lands
    double scaleX, scaleY;
  } cases[] = {
      {BoxFit::kContain, {0, 25}, 0.5, 0.5},
      {BoxFit::kCover, {-50, 0}, 1, 1},
      {BoxFit::kFill, {0, 0}, 0.5, 1},
      {BoxFit::kNone, {-50, 0}, 1, 1},
      {BoxFit::kFitHeight, {-50, 0}, 1, 1},
      {BoxFit::kScaleDown, {0, 25}, 0.5, 0.5},
  };
  for (const Case& c : cases) {
    auto fitted = make_shared<RenderFittedBox>(c.fit, Alignment::Center(), Clip::kNone, Fixed(200, 100));
    Tree tree(Fixed(100, 100, fitted), {100, 100});
    Matrix m = fitted->childTransform();
    EXPECT_EQ(m.transformPoint({0, 0}), c.childOrigin) << int(c.fit);
    EXPECT_DOUBLE_EQ(m.a, c.scaleX) << int(c.fit);
    EXPECT_DOUBLE_EQ(m.d, c.scaleY) << int(c.fit);
  }
}

TEST(RenderFittedBoxTest, AChildOfInfiniteSizeIsNotShown) {
  auto child = Colored(kRed, nullptr);
  // Asks for infinite width and height, for which no finite scale exists. The fitted box then
  // takes no space, keeps an identity transform, and neither paints nor hits the child.
  auto endless = make_shared<RenderConstrainedBox>(BoxConstraints::Expand(), child);
  auto fitted = make_shared<RenderFittedBox>(BoxFit::kContain, Alignment::Center(), Clip::kNone, endless);
  Tree tree(make_shared<RenderPositionedBox>(Alignment::TopLeft(), std::nullopt, std::nullopt, fitted), {100, 50});
  EXPECT_EQ(fitted->size(), Size(0, 0));
  EXPECT_TRUE(fitted->childTransform().isIdentity());
  EXPECT_EQ(tree.image().pixel(10, 10), Color::White());
  EXPECT_FALSE(tree.hits({10, 10}, child.get()));
}

TEST(RenderFittedBoxTest, SizeKeepsTheChildsRatioClipsAndHitsThroughTheTransform) {
  auto loose = make_shared<RenderFittedBox>(BoxFit::kContain, Alignment::Center(), Clip::kNone, Fixed(200, 100));
  Tree looseTree(make_shared<RenderPositionedBox>(Alignment::TopLeft(), std::nullopt, std::nullopt, loose),
                 {150, 150});
  // The child's ratio is 200 / 100 = 2, so the width fills the 150 available and the height
  // follows as 75.
  EXPECT_EQ(loose->size(), Size(150, 75));

  // Cover of a red-and-blue child in a 100 × 100 box, clipped.
  auto halves = make_shared<RenderCustomPaint>(make_shared<HalvesPainter>(), nullptr, Size(200, 100));
  auto cover = make_shared<RenderFittedBox>(BoxFit::kCover, Alignment::Center(), Clip::kHardEdge, halves);
  // The padding puts the 100 × 100 box at x = 50, and cover shifts the child by −50 at scale 1.
  // Unclipped, the child would span x = 0 to 200 with its seam at 100, so x = 20 tests the clip.
  Tree tree(make_shared<RenderPadding>(EdgeInsets::LTRB(50, 0, 50, 0), cover), {200, 100});
  Image image = tree.image();
  EXPECT_EQ(image.pixel(60, 50), kRed);
  EXPECT_EQ(image.pixel(140, 50), kBlue);
  EXPECT_EQ(image.pixel(20, 50), Color::White());  // the overflow is clipped
  HitTestResult result;
  tree.view->hitTest(result, {60, 50});
  ASSERT_FALSE(result.path().empty());
  // The child sees the point in its own (unscaled) coordinates.
  EXPECT_EQ(result.path().front().target().get(), halves.get());
  // The padding's 50 and the alignment's −50 cancel at scale 1, so the child sees the same numbers
  // as the view.
  EXPECT_EQ(result.path().front().transform().transformPoint({60, 50}), Offset(60, 50));
  EXPECT_FALSE(tree.hits({20, 50}, halves.get()));
}

// ---------------------------------------------------------------- overflow box and aspect ratio

TEST(RenderOverflowBoxTest, GivesTheChildOtherConstraintsAndAlignsIt) {
  auto child = Fixed(200, 50);
  auto overflow = make_shared<RenderConstrainedOverflowBox>(
      OverflowConstraints{.minWidth = 0, .maxWidth = 300, .minHeight = 0, .maxHeight = 300}, Alignment::Center(), child);
  auto topLeft = [](std::shared_ptr<RenderBox> box) {
    return make_shared<RenderPositionedBox>(Alignment::TopLeft(), std::nullopt, std::nullopt, std::move(box));
  };
  Tree tree(topLeft(Fixed(100, 100, overflow)), {200, 100});
  EXPECT_EQ(overflow->size(), Size(100, 100));
  EXPECT_EQ(child->size(), Size(200, 50));
  // Centring gives (100 − 200) / 2 = −50 across and (100 − 50) / 2 = 25 down; a negative offset is
  // how the child overflows evenly on both sides.
  EXPECT_EQ(child->offsetInParent(), Offset(-50, 25));
  // Without limits the child gets the box's own (here tight) constraints.
  auto tight = Fixed(200, 50);
  auto plain = make_shared<RenderConstrainedOverflowBox>(OverflowConstraints{}, Alignment::TopLeft(), tight);
  Tree second(topLeft(Fixed(100, 100, plain)), {200, 100});
  EXPECT_EQ(tight->size(), Size(100, 100));
}

TEST(RenderAspectRatioTest, LargestSizeOfTheRatio) {
  struct Case {
    BoxConstraints constraints;
    double ratio;
    Size expected;
  } cases[] = {
      {{0, 300, 0, 200}, 2, {300, 150}},
      {{0, 300, 0, 200}, 0.5, {100, 200}},
      {{0, kInfinity, 0, 100}, 3, {300, 100}},
      {{0, kInfinity, 0, kInfinity}, 3, {0, 0}},
      {{0, 100, 80, 200}, 2, {100, 80}},  // the minimum height wins, the width is capped
      {{50, 50, 50, 50}, 2, {50, 50}},
  };
  for (const Case& c : cases) {
    auto child = Colored(kRed);
    auto box = make_shared<RenderAspectRatio>(c.ratio, child);
    // Laid out directly without a view or an owner, which works because marking and counting skip
    // a missing owner.
    box->layout(c.constraints, true);
    EXPECT_EQ(box->size(), c.expected) << c.constraints.toString() << " " << c.ratio;
    EXPECT_EQ(child->size(), c.expected);
  }
  auto box = make_shared<RenderAspectRatio>(2.0);
  EXPECT_DOUBLE_EQ(box->getMaxIntrinsicHeight(100), 50);
  EXPECT_DOUBLE_EQ(box->getMinIntrinsicWidth(30), 60);
  for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), kInfinity}) {
    EXPECT_THROW(RenderAspectRatio{bad}, ArgumentError) << bad;
    // The setter must throw before it stores the value, as the ratio is still expected to be 2
    // after the loop.
    EXPECT_THROW(box->setAspectRatio(bad), ArgumentError) << bad;
  }
  EXPECT_DOUBLE_EQ(box->aspectRatio(), 2.0);
}

// ---------------------------------------------------------------- layout builder

TEST(RenderLayoutBuilderTest, CallsBackWhenConstraintsChangeOrARebuildIsAsked) {
  std::vector<BoxConstraints> seen;
  auto builder = make_shared<RenderLayoutBuilder>();
  // The builder is captured by reference. A copied shared_ptr inside its own callback would form a
  // cycle and keep the builder alive forever.
  builder->setCallback([&](const BoxConstraints& c) {
    seen.push_back(c);
    // Made for the space it gets: as wide as offered, 10 high.
    builder->setChild(Fixed(c.maxWidth, 10));
  });
  auto outer = make_shared<RenderConstrainedBox>(BoxConstraints{0, 120, 0, 100}, builder);
  Tree tree(make_shared<RenderPositionedBox>(Alignment::TopLeft(), std::nullopt, std::nullopt, outer), {200, 100});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(builder->size(), Size(120, 10));
  // The narrower limit changes what the builder is offered, so the callback runs again and
  // replaces the 120 wide child with an 80 wide one.
  outer->setAdditionalConstraints(BoxConstraints{0, 80, 0, 100});
  tree.frame();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen.back().maxWidth, 80);
  EXPECT_EQ(builder->size(), Size(80, 10));
  // Laid out again with the same constraints: no call.
  builder->markNeedsLayout();
  tree.frame();
  // Layout did run, but the constraints equal the last ones, so the existing child is kept.
  // markNeedsRebuild() below forces the call under those same constraints.
  EXPECT_EQ(seen.size(), 2u);
  builder->markNeedsRebuild();
  tree.frame();
  EXPECT_EQ(seen.size(), 3u);
}

}  // namespace
}  // namespace toolkit

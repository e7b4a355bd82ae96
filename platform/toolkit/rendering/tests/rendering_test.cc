/*
 * Builds small render trees and checks what layout, painting, hit testing and the text dump make
 * of them. Most tests hand a root box to Tree, which hangs it under a RenderView, runs one frame
 * and then answers questions about sizes, offsets, pixels and hit paths. A test that changes a box
 * afterwards runs another frame before it reads new sizes or pixels, since layout and layers are
 * refreshed only there. Expected numbers follow from the constraints: the view forces its size on
 * the root, so a box that should choose its own size sits inside an aligning box.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/painting/prepared_text.h"
#include "platform/toolkit/painting/text_span.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/boxes.h"
#include "platform/toolkit/rendering/layouts.h"
#include "platform/toolkit/rendering/view.h"

namespace toolkit {
namespace {

using std::make_shared;

// A box without a child that asks for exactly w × h. It gets that size only where the parent's
// constraints leave room for it; tight constraints from above override it.
std::shared_ptr<RenderConstrainedBox> Fixed(double w, double h) {
  return make_shared<RenderConstrainedBox>(BoxConstraints::TightFor(w, h));
}

// Paints the colour behind the child, so whatever the child draws stays visible on top.
std::shared_ptr<RenderBox> Colored(Color color, std::shared_ptr<RenderBox> child) {
  return make_shared<RenderDecoratedBox>(BoxDecoration{.color = color}, DecorationPosition::kBackground,
                                         std::move(child));
}

// A render tree under a root view, flushed like a frame.
struct Tree {
  // Declared before the view so that it is destroyed after it: the view stays attached to this
  // owner for its whole life.
  PipelineOwner owner;
  std::shared_ptr<RenderView> view;
  // The view is attached before it gets its child, and the initial layout is scheduled before the
  // first frame. The constructor ends with that frame, so sizes, offsets and layers can be read as
  // soon as a Tree exists.
  explicit Tree(std::shared_ptr<RenderBox> root, Size size = {200, 100}, double dpr = 1.0)
      : view(make_shared<RenderView>(size, dpr)) {
    view->attach(owner);
    view->setChild(std::move(root));
    view->scheduleInitialLayout();
    frame();
  }
  // Runs one frame. The counters are reset first, so a test reads the work of the latest frame
  // alone. The order matters: painting needs the sizes from layout and the compositing bits that
  // decide where layers are made.
  void frame() {
    owner.layoutCount = owner.paintCount = 0;
    owner.flushLayout();
    owner.flushCompositingBits();
    owner.flushPaint();
  }
  // Composites the layers as the last frame left them; it neither lays out nor paints. After a
  // change to the tree, call frame() first or the old picture comes back.
  Image image() const { return view->compositeFrame(Color::White()); }
  // Returns the hit path in its own order, innermost target first and the view last. A target that
  // is not a RenderObject would appear as a null pointer, because the cast is dynamic.
  std::vector<RenderObject*> hits(Offset p) {
    HitTestResult result;
    view->hitTest(result, p);
    std::vector<RenderObject*> out;
    for (auto& e : result.path()) out.push_back(dynamic_cast<RenderObject*>(e.target().get()));
    return out;
  }
};

// Maps the box's own top left corner, so the result is the sum of all offsets above it when no
// transform lies between.
Offset GlobalOffset(RenderBox& box) { return box.localToGlobal({}); }

TEST(BoxConstraintsTest, ConstrainDeflateAndEnforce) {
  BoxConstraints c{10, 100, 20, 50};
  // Each axis is clamped by itself: width 5 rises to the minimum 10, height 70 drops to the
  // maximum 50.
  EXPECT_EQ(c.constrain({5, 70}), Size(10, 50));
  // Insets of 10 on every side take 20 from each axis. Width 10..100 becomes 0..80, as the minimum
  // stops at zero instead of going to -10; height 20..50 becomes 0..30.
  EXPECT_EQ(c.deflate(EdgeInsets::All(10)), (BoxConstraints{0, 80, 0, 30}));
  // The width 30 already lies in 10..100 and stays tight. The height was left open, so it takes
  // over the full range 20..50.
  EXPECT_EQ(BoxConstraints::TightFor(30, std::nullopt).enforce(c), (BoxConstraints{30, 30, 20, 50}));
  EXPECT_TRUE(BoxConstraints::Tight({3, 4}).isTight());
  EXPECT_FALSE(BoxConstraints::Loose({3, 4}).isTight());
  EXPECT_FALSE(BoxConstraints{}.hasBoundedWidth());
  EXPECT_EQ(c.toString(), "BoxConstraints(10.0<=w<=100.0, 20.0<=h<=50.0)");
}

TEST(LayoutTest, SingleChildBoxesSizeAndPlaceTheirChild) {
  auto leaf = Fixed(40, 20);
  // Padding adds to the leaf: 40 + 5 + 7 = 52 wide and 20 + 6 + 8 = 34 high. Centred in 200 × 100
  // it starts at (148 / 2, 66 / 2) = (74, 33), and the leaf lies another (5, 6) further in.
  auto padding = make_shared<RenderPadding>(EdgeInsets::LTRB(5, 6, 7, 8), leaf);
  auto center = make_shared<RenderPositionedBox>(Alignment::Center(), std::nullopt, std::nullopt, padding);
  Tree tree(center);
  EXPECT_EQ(center->size(), Size(200, 100));  // tight from the view
  EXPECT_EQ(padding->size(), Size(52, 34));
  EXPECT_EQ(GlobalOffset(*padding), Offset(74, 33));
  EXPECT_EQ(GlobalOffset(*leaf), Offset(79, 39));

  // Factors shrink the aligned box to a multiple of its child.
  auto inner = Fixed(10, 10);
  // Twice the child's width and three times its height give 20 × 30. The bottom right alignment
  // then puts the 10 × 10 child at (20 - 10, 30 - 10).
  auto factored = make_shared<RenderPositionedBox>(Alignment::BottomRight(), 2.0, 3.0, inner);
  // The outer box takes the view's tight size and passes looser constraints down; directly under
  // the view the factors would have no effect.
  Tree t2(make_shared<RenderPositionedBox>(Alignment::TopLeft(), std::nullopt, std::nullopt, factored));
  EXPECT_EQ(factored->size(), Size(20, 30));
  EXPECT_EQ(inner->offsetInParent(), Offset(10, 20));

  // A minimum size on a box without child; tight constraints win over it.
  auto minBox = make_shared<RenderConstrainedBox>(BoxConstraints{50, kInfinity, 30, kInfinity});
  Tree t3(make_shared<RenderPositionedBox>(Alignment::TopLeft(), std::nullopt, std::nullopt, minBox));
  EXPECT_EQ(minBox->size(), Size(50, 30));
  auto ignored = Fixed(500, 500);
  Tree t4(ignored);
  EXPECT_EQ(ignored->size(), Size(200, 100));
}

// One row layout and its result. The expected positions are listed in the order in which the
// children are added, and the name labels a failure.
struct FlexCase {
  std::string name;
  MainAxisAlignment main;
  CrossAxisAlignment cross;
  MainAxisSize size;
  std::vector<double> expectedX;
  std::vector<double> expectedY;
  double expectedWidth;
};

TEST(LayoutTest, RowsDistributeFreeSpaceAndAlignAcross) {
  // The children take 20 + 30 + 40 = 90 of 200, leaving 110 to distribute. Between: two gaps of
  // 55. Around: 110 / 3 = 36.67 per child, half of it at each end, so the first starts at 18.33.
  // Evenly: four gaps of 27.5. With the minimum main size the row is just 90 wide, so centring has
  // nothing left to move.
  FlexCase cases[] = {
      {"start", MainAxisAlignment::kStart, CrossAxisAlignment::kStart, MainAxisSize::kMax, {0, 20, 50}, {0, 0, 0}, 200},
      {"end", MainAxisAlignment::kEnd, CrossAxisAlignment::kEnd, MainAxisSize::kMax, {110, 130, 160}, {90, 80, 70}, 200},
      {"center", MainAxisAlignment::kCenter, CrossAxisAlignment::kCenter, MainAxisSize::kMax, {55, 75, 105}, {45, 40, 35}, 200},
      {"between", MainAxisAlignment::kSpaceBetween, CrossAxisAlignment::kStart, MainAxisSize::kMax, {0, 75, 160}, {0, 0, 0}, 200},
      {"around", MainAxisAlignment::kSpaceAround, CrossAxisAlignment::kStart, MainAxisSize::kMax, {18.333333, 75, 141.666667}, {0, 0, 0}, 200},
      {"evenly", MainAxisAlignment::kSpaceEvenly, CrossAxisAlignment::kStart, MainAxisSize::kMax, {27.5, 75, 132.5}, {0, 0, 0}, 200},
      {"min size", MainAxisAlignment::kCenter, CrossAxisAlignment::kStart, MainAxisSize::kMin, {0, 20, 50}, {0, 0, 0}, 90},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto row = make_shared<RenderFlex>(Axis::kHorizontal, c.main, c.size, c.cross);
    std::vector<std::shared_ptr<RenderBox>> kids = {Fixed(20, 10), Fixed(30, 20), Fixed(40, 30)};
    // The row is laid out directly here, without a view or an owner, so each case can choose its
    // constraints freely.
    for (auto& k : kids) row->add(k);
    // Up to 200 wide, exactly 100 high.
    row->layout(BoxConstraints{0, 200, 100, 100}, true);
    EXPECT_NEAR(row->size().width, c.expectedWidth, 1e-6);
    for (size_t i = 0; i < kids.size(); ++i) {
      // The tolerance is wider than the one for the width because the table gives thirds rounded
      // to six decimals.
      EXPECT_NEAR(kids[i]->offsetInParent().dx, c.expectedX[i], 1e-4) << i;
      EXPECT_NEAR(kids[i]->offsetInParent().dy, c.expectedY[i], 1e-4) << i;
    }
  }
}

TEST(LayoutTest, FlexibleChildrenShareWhatIsLeftByTheirFactors) {
  auto column = make_shared<RenderFlex>(Axis::kVertical, MainAxisAlignment::kStart, MainAxisSize::kMax,
                                        CrossAxisAlignment::kStretch);
  // The NaN width is only a placeholder. The next statement replaces the constraints with a free
  // width and height 40 before any layout runs; the stretching column then supplies the width.
  auto header = Fixed(std::nan(""), 40);
  header->setAdditionalConstraints(BoxConstraints::TightFor(std::nullopt, 40));
  // Empty constraints ask for nothing, so the size of this box shows exactly what the column hands
  // out.
  auto expanded = make_shared<RenderConstrainedBox>(BoxConstraints{});
  auto loose = Fixed(10, 10);
  auto doubled = make_shared<RenderConstrainedBox>(BoxConstraints{});
  column->add(header);
  column->add(expanded);
  column->add(loose);
  column->add(doubled);
  auto setFlex = [](RenderBox& b, int flex, FlexFit fit) {
    // The cast is unchecked: the box must already be a child of a flex, which gives it this kind
    // of parent data. Hence the calls come after the add() calls.
    auto* d = static_cast<FlexParentData*>(b.parentData());
    d->flex = flex;
    d->fit = fit;
  };
  setFlex(*expanded, 1, FlexFit::kTight);
  setFlex(*loose, 1, FlexFit::kLoose);
  setFlex(*doubled, 2, FlexFit::kTight);
  Tree tree(column, {100, 440});
  // 400 left after the header: 100 per flex unit.
  EXPECT_EQ(header->size(), Size(100, 40));
  EXPECT_EQ(expanded->size(), Size(100, 100));
  EXPECT_EQ(expanded->offsetInParent(), Offset(0, 40));
  EXPECT_EQ(loose->size(), Size(100, 10));  // loose: may stay smaller than its share
  EXPECT_EQ(loose->offsetInParent(), Offset(0, 140));
  EXPECT_EQ(doubled->size(), Size(100, 200));
  // The loose child ends at 140 + 10 = 150 and the next one follows at once. The 90 it left unused
  // are not shared out again but remain empty at the end of the column.
  EXPECT_EQ(doubled->offsetInParent(), Offset(0, 150));
  EXPECT_EQ(column->overflow(), 0);
}

TEST(LayoutTest, StackPlacesPositionedChildrenByTheirEdges) {
  auto stack = make_shared<RenderStack>(Alignment::Center(), StackFit::kLoose);
  auto base = Fixed(100, 60);
  auto pinned = Fixed(10, 10);
  auto stretched = make_shared<RenderConstrainedBox>(BoxConstraints{});
  auto sized = make_shared<RenderConstrainedBox>(BoxConstraints{});
  for (auto& c : std::vector<std::shared_ptr<RenderBox>>{base, pinned, stretched, sized}) stack->add(c);
  // Like the flex data above, this is valid only after the stack has added the box.
  auto pos = [](RenderBox& b) { return static_cast<StackParentData*>(b.parentData()); };
  // Right and bottom edges place the box from the far corner: x = 100 - 5 - 10 = 85, y = 60 - 5 -
  // 10 = 45.
  pos(*pinned)->right = 5;
  pos(*pinned)->bottom = 5;
  // Two opposite edges fix the width: 100 - 10 - 20 = 70. Vertically the top and an explicit
  // height do the same.
  pos(*stretched)->left = 10;
  pos(*stretched)->right = 20;
  pos(*stretched)->top = 0;
  pos(*stretched)->height = 8;
  // The centre alignment gives x = (100 - 30) / 2 = 35, while the top edge sets y. Nothing sets a
  // height and there is no child, so the height is 0.
  pos(*sized)->width = 30;  // only a width: aligned by the stack in the rest
  pos(*sized)->top = 1;
  Tree tree(make_shared<RenderPositionedBox>(Alignment::TopLeft(), std::nullopt, std::nullopt, stack));
  EXPECT_EQ(stack->size(), Size(100, 60));  // the largest non-positioned child
  EXPECT_EQ(pinned->offsetInParent(), Offset(85, 45));
  EXPECT_EQ(stretched->size(), Size(70, 8));
  EXPECT_EQ(stretched->offsetInParent(), Offset(10, 0));
  EXPECT_EQ(sized->size(), Size(30, 0));
  EXPECT_EQ(sized->offsetInParent(), Offset(35, 1));
}

TEST(LayoutTest, RelayoutStopsAtTheNearestBoundary) {
  auto leaf = Fixed(10, 10);
  auto padded = make_shared<RenderPadding>(EdgeInsets::All(2), leaf);
  auto row = make_shared<RenderFlex>();
  row->add(padded);
  row->add(Fixed(10, 10));
  // The row is laid out with tight constraints: it is a relayout boundary.
  Tree tree(make_shared<RenderPadding>(EdgeInsets::All(1), row));
  EXPECT_TRUE(row->isRelayoutBoundary());
  EXPECT_FALSE(padded->isRelayoutBoundary());
  // Growing the leaf marks it, the padding and the row, in that order. The marking ends at the
  // row, whose size cannot depend on its contents.
  leaf->setAdditionalConstraints(BoxConstraints::TightFor(20, 10));
  EXPECT_TRUE(row->needsLayout());
  tree.frame();
  // The second child of the row is not counted either: it is unmarked and gets the same
  // constraints as before, so its layout is skipped.
  EXPECT_EQ(tree.owner.layoutCount, 3);  // leaf, padding and row; not the root padding
  EXPECT_EQ(padded->size(), Size(24, 14));
  // Nothing marked: the next frame lays out nothing.
  tree.frame();
  EXPECT_EQ(tree.owner.layoutCount, 0);
}

TEST(LayoutTest, IntrinsicSizesAddUpAndAreRecomputedAfterChanges) {
  auto text = make_shared<RenderParagraph>("Two words", TextStyle{.fontSize = 20});
  auto padding = make_shared<RenderPadding>(EdgeInsets::Symmetric(10, 5), text);
  double minW = padding->getMinIntrinsicWidth(kInfinity);
  double maxW = padding->getMaxIntrinsicWidth(kInfinity);
  // The padding alone accounts for 20 of the width, so a larger result shows that the text was
  // measured too.
  EXPECT_GT(minW, 20);
  EXPECT_LT(minW, maxW);
  // With line height h and 10 of vertical padding, the wide height is h + 10 and the narrow one 2h
  // + 10. Both sides therefore come to 2h + 10, give or take rounding.
  EXPECT_NEAR(padding->getMaxIntrinsicHeight(maxW) * 2 - 10, padding->getMaxIntrinsicHeight(minW) - 10 + 10,
              2.0);  // two lines at the narrow width, one at the wide
  text->setText("Two words and more");
  // Asks the padding, not the text that changed, so a width kept in an ancestor from before the
  // change would fail here.
  EXPECT_GT(padding->getMaxIntrinsicWidth(kInfinity), maxW);
  auto fixed = Fixed(33, 44);
  EXPECT_EQ(fixed->getMinIntrinsicWidth(kInfinity), 33);
  EXPECT_EQ(fixed->getMaxIntrinsicHeight(kInfinity), 44);
}

// A paragraph of a span whose layout was made ahead takes that layout and
// shows exactly what a paragraph laying the span out itself shows, also when
// the layout was made at another width than the paragraph is given.
TEST(LayoutTest, AParagraphShowsAPreparedLayoutAsItsOwn) {
  const TextLayoutOptions options{.maxLines = 2, .overflow = TextOverflow::kEllipsis};
  auto span = TextSpan::Make({.text = "A title that needs two lines here", .style = {.fontSize = 20}});
  // The paragraph may be up to 180 wide: the first width matches that, the second forces a layout
  // made at a different width.
  for (double preparedWidth : {180.0, 90.0}) {
    auto fresh = make_shared<RenderParagraph>(span, options);
    // This tree is laid out before the prepared layout is offered, so the fresh paragraph has to
    // lay out its text itself.
    Tree plain(make_shared<RenderPositionedBox>(Alignment::TopLeft(), std::nullopt, std::nullopt,
                                                make_shared<RenderConstrainedBox>(BoxConstraints{0, 180, 0, 100}, fresh)));
    PreparedLayout prepared(span, options);
    prepared.layout().layout(0, preparedWidth);
    // Taken before the offer moves the object away. It serves only to compare addresses, which
    // proves that the paragraph took this very layout and did not build an equal one.
    const TextLayout* made = &prepared.layout();
    std::move(prepared).offer();
    auto adopting = make_shared<RenderParagraph>(span, options);
    Tree shown(make_shared<RenderPositionedBox>(Alignment::TopLeft(), std::nullopt, std::nullopt,
                                                make_shared<RenderConstrainedBox>(BoxConstraints{0, 180, 0, 100}, adopting)));
    EXPECT_EQ(&adopting->textLayout(), made) << preparedWidth;
    EXPECT_EQ(adopting->size(), fresh->size()) << preparedWidth;
    // With a tolerance of 0, one differing pixel is enough to fail.
    testing::ImageDifference d = testing::CompareImages(shown.image(), plain.image(), 0);
    EXPECT_EQ(d.pixelsOver, 0) << preparedWidth << ": " << d.toString();
  }
}

TEST(PaintTest, ClipsOpacityAndTransformsShowInTheFrame) {
  // A 40 × 40 red square, rotated 45° about its centre, clipped to a circle of
  // the stack's size, inside a half-transparent blue box.
  auto red = Colored(Color(0xFFFF0000), Fixed(40, 40));
  auto rotated = make_shared<RenderTransform>(Matrix::Rotation(M_PI / 4), Offset(), Alignment::Center(), true, red);
  auto oval = make_shared<RenderClipOval>(Clip::kAntiAlias, make_shared<RenderPositionedBox>(
                                                                Alignment::Center(), std::nullopt, std::nullopt, rotated));
  auto blue = make_shared<RenderOpacity>(0.5, Colored(Color(0xFF0000FF), Fixed(100, 100)));
  auto stack = make_shared<RenderStack>();
  stack->add(blue);
  // The tight square turns the oval into a circle of radius 50. The red square's corners reach
  // only 20 × √2 ≈ 28.3 from the centre, so the clip leaves them whole.
  auto clipped = make_shared<RenderConstrainedBox>(BoxConstraints::Tight({100, 100}), oval);
  stack->add(clipped);
  Tree tree(make_shared<RenderPositionedBox>(Alignment::TopLeft(), std::nullopt, std::nullopt, stack), {100, 100});
  Image img = tree.image();
  img.writePng(testing::TestOutputPath("rendering_paint.png"));
  EXPECT_EQ(img.pixel(50, 50), Color(0xFFFF0000));           // red in the middle
  // The upper corner lies at y ≈ 50 - 28.3 = 21.7, just above this pixel.
  EXPECT_EQ(img.pixel(50, 23), Color(0xFFFF0000));           // a rotated corner points up
  // This point is 20 away from the centre on both axes. The rotated square covers only points
  // whose two distances add up to at most 28.3, so the half blue shows instead.
  EXPECT_NE(img.pixel(30, 30).red(), 255);                   // the unrotated corner is gone
  Color blended = img.pixel(5, 5);                           // blue at half over white
  EXPECT_NEAR(blended.red(), 128, 1);
  EXPECT_EQ(blended.blue(), 255);

  // At device pixel ratio 2 the same tree fills twice the pixels.
  Tree hi(make_shared<RenderPositionedBox>(Alignment::TopLeft(), std::nullopt, std::nullopt,
                                           Colored(Color(0xFF00FF00), Fixed(10, 10))),
          {20, 20}, 2.0);
  Image big = hi.image();
  // 20 logical units at ratio 2 make 40 pixels, and the 10 unit box covers pixels 0 to 19.
  EXPECT_EQ(big.width(), 40);
  EXPECT_EQ(big.pixel(19, 19), Color(0xFF00FF00));
  EXPECT_EQ(big.pixel(21, 21), Color(0xFFFFFFFF));
}

TEST(PaintTest, ClipBehaviourDecidesTheEdge) {
  // The flags say what the rounded corner must show: intermediate greys along its edge, and
  // whether the corner is cut off at all.
  struct Case {
    Clip behavior;
    bool partialEdge;
    bool clipped;
  } cases[] = {{Clip::kHardEdge, false, true}, {Clip::kAntiAlias, true, true},
               {Clip::kAntiAliasWithSaveLayer, true, true}, {Clip::kNone, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(ClipName(c.behavior));
    auto content = Colored(Color::Black(), Fixed(60, 60));
    auto clip = make_shared<RenderClipRRect>(BorderRadius::Circular(20), c.behavior,
                                             make_shared<RenderConstrainedBox>(BoxConstraints::Tight({60, 60}), content));
    Tree tree(make_shared<RenderPositionedBox>(Alignment::TopLeft(), std::nullopt, std::nullopt, clip), {60, 60});
    Image img = tree.image();
    // The corner's arc has its centre at (20, 20) and radius 20. Pixel (1, 1) is about 26 away
    // from it, so it stays white under any real clip.
    EXPECT_EQ(img.pixel(1, 1) == Color::Black(), !c.clipped);
    bool partial = false;
    // The diagonal crosses the arc near 20 - 20 / √2 ≈ 5.9, well inside these 20 pixels. Black on
    // white makes any value between 0 and 255 a partly covered pixel.
    for (int i = 0; i < 20; ++i) {
      int r = img.pixel(i, i).red();
      if (r > 0 && r < 255) partial = true;
    }
    EXPECT_EQ(partial, c.partialEdge);
  }
}

TEST(PaintTest, ARepaintBoundaryRepaintsAloneAndStillShowsThroughClips) {
  auto left = make_shared<RenderDecoratedBox>(BoxDecoration{.color = Color(0xFFFF0000)},
                                              DecorationPosition::kBackground, Fixed(50, 50));
  auto right = make_shared<RenderDecoratedBox>(BoxDecoration{.color = Color(0xFF00FF00)},
                                               DecorationPosition::kBackground, Fixed(50, 50));
  auto boundary = make_shared<RenderRepaintBoundary>(right);
  auto row = make_shared<RenderFlex>();
  row->add(left);
  row->add(boundary);
  // A hard clip around a subtree with a boundary becomes a clip layer.
  auto clip = make_shared<RenderClipRect>(Clip::kHardEdge, make_shared<RenderPositionedBox>(
                                                               Alignment::TopLeft(), std::nullopt, std::nullopt, row));
  // The right padding leaves the clip 75 of the 100 units. The second box spans 50 to 100, so x =
  // 60 shows it and x = 80 does not.
  Tree tree(make_shared<RenderPadding>(EdgeInsets::LTRB(0, 0, 25, 0), clip), {100, 50});
  EXPECT_TRUE(clip->needsCompositing());
  Image first = tree.image();
  EXPECT_EQ(first.pixel(60, 10), Color(0xFF00FF00));
  EXPECT_EQ(first.pixel(80, 10), Color(0xFFFFFFFF));  // cut by the clip

  // The change lies below the boundary, so the left box and the ancestors keep their recorded
  // picture.
  right->setDecoration(BoxDecoration{.color = Color(0xFF0000FF)});
  tree.frame();
  EXPECT_EQ(tree.owner.paintCount, 3);  // boundary, decorated box, its leaf
  EXPECT_EQ(tree.image().pixel(60, 10), Color(0xFF0000FF));
  EXPECT_EQ(tree.image().pixel(10, 10), Color(0xFFFF0000));
  left->setDecoration(BoxDecoration{.color = Color(0xFF000000)});
  tree.frame();
  EXPECT_GT(tree.owner.paintCount, 3);  // the root's picture is drawn again, the boundary's layer reused
  EXPECT_FALSE(boundary->needsPaint());
}

TEST(HitTestTest, LastPaintedIsHitFirstAndBehavioursDecideWhatLiesBehind) {
  struct Case {
    HitTestBehavior behavior;
    bool frontHit;
    bool backHit;
  } cases[] = {{HitTestBehavior::kOpaque, true, false},
               {HitTestBehavior::kTranslucent, true, true},
               {HitTestBehavior::kDeferToChild, false, true}};
  for (const auto& c : cases) {
    auto back = make_shared<RenderPointerListener>(HitTestBehavior::kOpaque);
    auto front = make_shared<RenderPointerListener>(c.behavior);  // no child: hit only by behaviour
    // Expanding gives both listeners the full view size although they have no children, so the
    // probed point lies inside both.
    auto stack = make_shared<RenderStack>(Alignment::TopLeft(), StackFit::kExpand);
    stack->add(back);
    stack->add(front);
    Tree tree(stack);
    auto path = tree.hits({10, 10});
    // An opaque front box ends the search before the back one is asked, a translucent one adds
    // itself and lets it go on, and a deferring one without a child does neither.
    bool frontHit = std::find(path.begin(), path.end(), front.get()) != path.end();
    bool backHit = std::find(path.begin(), path.end(), back.get()) != path.end();
    EXPECT_EQ(frontHit, c.frontHit);
    EXPECT_EQ(backHit, c.backHit);
    EXPECT_EQ(path.back(), tree.view.get());
  }
}

TEST(HitTestTest, HitsFollowTransformsAndSkipIgnoredAndOffstageBoxes) {
  auto target = make_shared<RenderPointerListener>(HitTestBehavior::kOpaque, Fixed(20, 20));
  // Scaled 2× about the box's centre: the 20 × 20 target covers 80..120 of a 200 × 100 view.
  auto scaled = make_shared<RenderTransform>(Matrix::Scale(2, 2), Offset(), Alignment::Center(), true,
                                             make_shared<RenderPositionedBox>(Alignment::Center(), std::nullopt,
                                                                              std::nullopt, target));
  auto ignore = make_shared<RenderIgnorePointer>(false, scaled);
  auto offstage = make_shared<RenderOffstage>(false, ignore);
  Tree tree(offstage);
  auto contains = [&](Offset p) {
    auto path = tree.hits(p);
    return std::find(path.begin(), path.end(), target.get()) != path.end();
  };
  // Unscaled, the target covers 90..110 by 40..60; doubled about (100, 50) it covers 80..120 by
  // 30..70. The probes lie one unit inside or outside those edges.
  EXPECT_TRUE(contains({81, 31}));
  EXPECT_TRUE(contains({119, 69}));
  EXPECT_FALSE(contains({79, 50}));
  EXPECT_FALSE(contains({121, 50}));
  // The hit entry carries the transform into the target's coordinates.
  HitTestResult result;
  tree.view->hitTest(result, {100, 50});
  ASSERT_FALSE(result.path().empty());
  // The front entry is the innermost target. Undoing the scale gives (100 - 80) / 2 = 10 and (50 -
  // 30) / 2 = 10; localToGlobal below goes the opposite way.
  Offset local = result.path().front().transform().transformPoint({100, 50});
  EXPECT_NEAR(local.dx, 10, 1e-9);
  EXPECT_NEAR(local.dy, 10, 1e-9);
  EXPECT_EQ(target->localToGlobal({10, 10}), Offset(100, 50));

  ignore->setIgnoring(true);
  EXPECT_FALSE(contains({100, 50}));
  // Ignoring must be switched off again, or the offstage check below would succeed whatever the
  // offstage box did.
  ignore->setIgnoring(false);
  offstage->setOffstage(true);
  tree.frame();
  EXPECT_FALSE(contains({100, 50}));
  EXPECT_EQ(offstage->size(), Size(200, 100));  // tight constraints
  EXPECT_EQ(tree.image().pixel(100, 50), Color::White());
}

TEST(DumpTest, TheRenderTreeDumpShowsSizesOffsetsAndProperties) {
  auto row = make_shared<RenderFlex>();
  row->add(Fixed(20, 10));
  row->add(make_shared<RenderParagraph>("Hi", TextStyle{}));
  Tree tree(make_shared<RenderPadding>(EdgeInsets::All(4), row), {100, 40});
  std::string dump = tree.view->toStringDeep();
  // Searches for parts of the dump, so added properties elsewhere do not matter, but this line
  // must match up to its end. Each level of depth indents by two spaces.
  EXPECT_NE(dump.find("RenderView repaint-boundary size: Size(100.0, 40.0) devicePixelRatio: 1.0\n"), std::string::npos)
      << dump;
  EXPECT_NE(dump.find("  RenderPadding size: Size(100.0, 40.0)"), std::string::npos) << dump;
  EXPECT_NE(dump.find("    RenderFlex offset: Offset(4.0, 4.0) size: Size(92.0, 32.0)"), std::string::npos) << dump;
  // The padding of 4 leaves the row 92 × 32, and the 10 high box is centred across it: (32 - 10) /
  // 2 = 11.
  EXPECT_NE(dump.find("      RenderConstrainedBox offset: Offset(0.0, 11.0) size: Size(20.0, 10.0)"), std::string::npos)
      << dump;
  EXPECT_NE(dump.find("text: \"Hi\""), std::string::npos) << dump;
}

}  // namespace
}  // namespace toolkit

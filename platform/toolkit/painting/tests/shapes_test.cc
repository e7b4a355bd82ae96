#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "platform/toolkit/painting/borders.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/painting/image.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/painting/path.h"
#include "platform/toolkit/painting/picture.h"

namespace toolkit {
namespace {

struct Drawing {
  Image image;
  cairo_t* cr;
  Canvas canvas;
  Drawing(int w, int h, double scale = 1.0) : image(w, h), cr(cairo_create(image.surface())), canvas(cr) {
    cairo_scale(cr, scale, scale);
  }
  ~Drawing() { cairo_destroy(cr); }
  Color at(int x, int y) {
    cairo_surface_flush(image.surface());
    return image.pixel(x, y);
  }
};

constexpr Color kFill(0xFF1A73E8);
constexpr Color kLine(0xFFE8453C);

TEST(PathTest, ContainsFollowsTheOutlineAndTheFillRule) {
  Path rrect;
  rrect.addRRect(RRect::FromRectAndRadius(Rect::FromLTWH(0, 0, 100, 50), Radius::Circular(20)));
  Path ring;
  ring.fillType = PathFillType::kEvenOdd;
  ring.addOval(Rect::FromLTWH(0, 0, 100, 100));
  ring.addOval(Rect::FromLTWH(25, 25, 50, 50));
  Path triangle;
  triangle.moveTo(0, 0);
  triangle.lineTo(40, 0);
  triangle.lineTo(0, 40);
  triangle.close();
  struct Case {
    const Path* path;
    Offset point;
    bool inside;
  } cases[] = {
      {&rrect, {50, 25}, true},   {&rrect, {2, 2}, false},   // cut by the rounded corner
      {&rrect, {20, 1}, true},    {&rrect, {101, 25}, false},
      {&ring, {10, 50}, true},    {&ring, {50, 50}, false},  // the hole
      {&triangle, {5, 5}, true},  {&triangle, {30, 30}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.path->contains(c.point), c.inside) << c.point.toString();
  EXPECT_FALSE(Path().contains({0, 0}));
}

TEST(PathTest, ShiftTransformAndBounds) {
  Path p;
  p.addRect(Rect::FromLTWH(10, 10, 20, 10));
  EXPECT_EQ(p.getBounds(), Rect::FromLTWH(10, 10, 20, 10));
  EXPECT_EQ(p.shift({5, -5}).getBounds(), Rect::FromLTWH(15, 5, 20, 10));
  EXPECT_EQ(p.transform(Matrix::Scale(2, 3)).getBounds(), Rect::FromLTWH(20, 30, 40, 30));
  EXPECT_TRUE(p.shift({5, 0}).contains({34, 15}));
  Path both;
  both.addPath(p);
  both.addPath(p, {100, 0});
  EXPECT_EQ(both.getBounds(), Rect::FromLTRB(10, 10, 130, 20));
  // A quadratic curve bends towards its control point.
  Path q;
  q.moveTo(0, 0);
  q.quadraticBezierTo(50, 100, 100, 0);
  q.close();
  EXPECT_TRUE(q.contains({50, 40}));
  EXPECT_FALSE(q.contains({50, 60}));
  EXPECT_EQ(Path().getBounds(), Rect());
}

// Each shape filled and bordered in a 60 × 40 box: the border lies in front
// of the fill along the outline, the fill inside it, nothing outside.
TEST(ShapeBorderTest, OutlinesAndBordersOfEachShape) {
  BorderSide side{kLine, 4};
  struct Case {
    const char* name;
    ShapeBorderRef shape;
    Offset onBorder, inside, outside;
  } cases[] = {
      {"rounded", std::make_shared<RoundedRectangleBorder>(side, BorderRadius::Circular(10)), {30, 1}, {30, 20}, {1, 1}},
      {"stadium", std::make_shared<StadiumBorder>(side), {30, 38}, {10, 20}, {3, 3}},
      // The circle is centred: diameter 40 from x 10 to 50.
      {"circle", std::make_shared<CircleBorder>(side), {11, 20}, {30, 20}, {8, 20}},
  };
  Drawing all(200, 40);
  double x = 0;
  for (const Case& c : cases) {
    Drawing d(60, 40);
    ShapeDecoration deco{.color = kFill, .shape = c.shape};
    deco.paint(d.canvas, Rect::FromLTWH(0, 0, 60, 40));
    deco.paint(all.canvas, Rect::FromLTWH(x, 0, 60, 40));
    x += 70;
    EXPECT_EQ(d.at(int(c.onBorder.dx), int(c.onBorder.dy)), kLine) << c.name;
    EXPECT_EQ(d.at(int(c.inside.dx), int(c.inside.dy)), kFill) << c.name;
    EXPECT_EQ(d.at(int(c.outside.dx), int(c.outside.dy)).alpha(), 0) << c.name;
    EXPECT_EQ(c.shape->dimensions(), EdgeInsets::All(4)) << c.name;
    // The inner path lies inside the line; hit tests follow the outer one.
    Rect box = Rect::FromLTWH(0, 0, 60, 40);
    EXPECT_FALSE(c.shape->getInnerPath(box).contains(c.onBorder)) << c.name;
    EXPECT_TRUE(c.shape->getOuterPath(box).contains(c.onBorder)) << c.name;
    EXPECT_FALSE(deco.hitTest({60, 40}, c.outside)) << c.name;
    EXPECT_TRUE(deco.hitTest({60, 40}, c.inside)) << c.name;
  }
  EXPECT_TRUE(testing::MatchesGolden(all.image, "shape_borders", 2));
}

TEST(ShapeBorderTest, LerpBetweenShapes) {
  auto a = std::make_shared<RoundedRectangleBorder>(BorderSide::None(), BorderRadius::Circular(0));
  auto b = std::make_shared<RoundedRectangleBorder>(BorderSide{Color(0xFF0000FF), 2}, BorderRadius::Circular(20));
  auto half = std::dynamic_pointer_cast<const RoundedRectangleBorder>(ShapeBorder::Lerp(a, b, 0.5));
  ASSERT_TRUE(half);
  EXPECT_EQ(half->borderRadius(), BorderRadius::Circular(10));
  EXPECT_DOUBLE_EQ(half->side().width, 1);
  EXPECT_EQ(half->side().color, Color(0x800000FF).withAlpha(0x80));
  // Different kinds switch at the middle; null takes the other shape.
  auto circle = std::make_shared<CircleBorder>();
  EXPECT_EQ(ShapeBorder::Lerp(a, circle, 0.4), a);
  EXPECT_EQ(ShapeBorder::Lerp(a, circle, 0.6), circle);
  EXPECT_EQ(ShapeBorder::Lerp(nullptr, circle, 0.2), circle);
  EXPECT_TRUE(SameShape(std::make_shared<CircleBorder>(), circle));
  EXPECT_FALSE(SameShape(a, b));
}

TEST(ShapeDecorationTest, GradientFillAndShadowBehindTheShape) {
  Drawing d(100, 60);
  ShapeDecoration deco{
      .gradient = LinearGradient{.colors = {Color(0xFFFF0000), Color(0xFF0000FF)}},
      .shadows = {{Color(0xFF000000), {0, 8}, 0}},
      .shape = std::make_shared<StadiumBorder>(),
  };
  deco.paint(d.canvas, Rect::FromLTWH(10, 10, 80, 30));
  Color left = d.at(30, 25), right = d.at(70, 25);
  EXPECT_GT(left.red(), left.blue());
  EXPECT_GT(right.blue(), right.red());
  // The sharp shadow shows below the shape, in the shadow's colour.
  EXPECT_EQ(d.at(50, 45), Color(0xFF000000));
  EXPECT_EQ(d.at(50, 55).alpha(), 0);
}

TEST(BoxDecorationTest, GradientFillsTheRoundedBox) {
  Drawing d(100, 40);
  BoxDecoration deco{.borderRadius = BorderRadius::Circular(20),
                     .gradient = LinearGradient{.colors = {Color(0xFF00FF00), Color(0xFF00FF00)}}};
  deco.paint(d.canvas, Rect::FromLTWH(0, 0, 100, 40));
  EXPECT_EQ(d.at(50, 20), Color(0xFF00FF00));
  EXPECT_EQ(d.at(1, 1).alpha(), 0);
}

TEST(CanvasTest, ClipToAPath) {
  Drawing d(60, 60);
  Path triangle;
  triangle.moveTo(0, 0);
  triangle.lineTo(60, 0);
  triangle.lineTo(0, 60);
  triangle.close();
  d.canvas.save();
  d.canvas.clipPath(triangle, false);
  d.canvas.drawPaint(Paint{kFill});
  d.canvas.restore();
  EXPECT_EQ(d.at(10, 10), kFill);
  EXPECT_EQ(d.at(50, 50).alpha(), 0);
  // The clip ends with the restore.
  d.canvas.drawRect(Rect::FromLTWH(40, 40, 20, 20), Paint{kLine});
  EXPECT_EQ(d.at(50, 50), kLine);
}

TEST(PictureTest, RecordsAndRasterises) {
  PictureRecorder recorder;
  recorder.canvas().drawRect(Rect::FromLTWH(0, 0, 10, 10), Paint{kFill});
  recorder.canvas().drawCircle({15, 15}, 5, Paint{kLine});
  Picture picture = recorder.endRecording();
  EXPECT_FALSE(recorder.isRecording());
  EXPECT_TRUE(recorder.endRecording().isEmpty());
  EXPECT_EQ(picture.inkBounds(), Rect::FromLTWH(0, 0, 20, 20));

  Image image = picture.toImage(20, 20);
  EXPECT_EQ(image.pixel(5, 5), kFill);
  EXPECT_EQ(image.pixel(15, 15), kLine);
  EXPECT_EQ(image.pixel(15, 2).alpha(), 0);
  // At twice the pixel ratio the same picture covers twice the pixels.
  Image sharp = picture.toImage(40, 40, 2.0);
  EXPECT_EQ(sharp.pixel(18, 18), kFill);
  EXPECT_EQ(sharp.pixel(30, 30), kLine);
  // Replayed onto another canvas under its transform.
  Drawing d(40, 40);
  d.canvas.translate(20, 20);
  d.canvas.drawPicture(picture);
  EXPECT_EQ(d.at(25, 25), kFill);
  EXPECT_EQ(d.at(5, 5).alpha(), 0);
  EXPECT_EQ(Picture().toImage(3, 3).pixel(1, 1).alpha(), 0);
}

// A layer with a blur or colour filter on a recording canvas has no pixels
// until it is replayed; the effects still apply.
TEST(PictureTest, LayerEffectsApplyWhileRecording) {
  PictureRecorder recorder;
  Canvas& c = recorder.canvas();
  c.saveLayer(LayerEffects{.colorFilter = ColorFilter::Mode(kLine, BlendMode::kSrcIn)});
  c.drawRect(Rect::FromLTWH(0, 0, 20, 20), Paint{kFill});
  c.restore();
  c.saveLayer(LayerEffects{.blurSigma = 3});
  c.drawRect(Rect::FromLTWH(20, 0, 20, 20), Paint{kFill});
  c.drawRect(Rect::FromLTWH(40, 0, 20, 20), Paint{kLine});
  c.restore();
  // An unclosed layer is closed by endRecording and keeps what it holds.
  c.saveLayer(0.5);
  c.drawRect(Rect::FromLTWH(0, 30, 10, 10), Paint{Color(0xFF000000)});
  Image image = recorder.endRecording().toImage(60, 40);
  EXPECT_EQ(image.pixel(10, 10), kLine);
  // The blur is clamped to the layer's content: its outer edges stay hard
  // and opaque, the boundary between its two colours is softened.
  EXPECT_EQ(image.pixel(20, 10), kFill);
  EXPECT_EQ(image.pixel(59, 19), kLine);
  Color mixed = image.pixel(40, 10);
  EXPECT_NE(mixed, kLine);
  EXPECT_GT(mixed.blue(), kLine.blue());
  EXPECT_EQ(mixed.alpha(), 255);
  EXPECT_NEAR(image.pixel(5, 35).alpha(), 128, 2);
}

// A filtered layer of unbounded content (a paint of the whole canvas) is
// filtered over the area a picture can show, not rasterised without bounds.
TEST(PictureTest, FilteredLayerOfUnboundedContent) {
  PictureRecorder recorder;
  Canvas& c = recorder.canvas();
  c.saveLayer(LayerEffects{.colorFilter = ColorFilter::Mode(kLine, BlendMode::kSrcIn), .blurSigma = 2});
  c.drawPaint(Paint{kFill});
  c.restore();
  Image image = recorder.endRecording().toImage(30, 30);
  EXPECT_EQ(image.pixel(15, 15), kLine);
  EXPECT_EQ(image.pixel(0, 0), kLine);
}

}  // namespace
}  // namespace toolkit

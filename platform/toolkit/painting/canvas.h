// platform/toolkit/painting/canvas.h
//
// Canvas: drawing commands over a cairo context, in logical pixels. The canvas
// does not own the context. Shapes are filled or stroked with a Paint; clips
// have a hard edge or an anti-aliased one; saveLayer() gathers drawing into a
// group that restore() composites with the given opacity.
//
// Box shadows are painted as a blurred mask: the shape is drawn into an alpha
// mask at the canvas's current scale, blurred with three box passes (close to a
// Gaussian of the shadow's sigma), then filled in the shadow's colour.
//
// Example:
//   toolkit::Canvas canvas(cr);
//   canvas.drawRRect(toolkit::RRect::FromRectAndRadius(r, toolkit::Radius::Circular(8)),
//                    toolkit::Paint{toolkit::Color(0xFF1A73E8)});
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/toolkit/painting/color.h"
#include "platform/toolkit/painting/effects.h"
#include "platform/toolkit/painting/geometry.h"
#include "platform/toolkit/painting/path.h"

typedef struct _cairo cairo_t;

namespace toolkit {

class Image;
class Picture;

enum class PaintingStyle { kFill, kStroke };

// A gradient made for a rectangle: it fills in that rectangle's coordinates.
struct Shader {
  Gradient gradient;
  Rect bounds;
};

struct Paint {
  Color color = Color::Black();
  PaintingStyle style = PaintingStyle::kFill;
  double strokeWidth = 1.0;
  bool antiAlias = true;
  // Painted instead of the colour (the colour's opacity still applies).
  std::optional<Shader> shader{};
  BlendMode blendMode = BlendMode::kSrcOver;
};

// What a layer does to its content when restore() composites it: the colour
// filter first, then the blur (sigma in logical pixels, edges clamped to the
// layer), then the opacity and the blend mode.
struct LayerEffects {
  double opacity = 1.0;
  std::optional<ColorFilter> colorFilter{};
  double blurSigma = 0;
  BlendMode blendMode = BlendMode::kSrcOver;
};

// Converts a shadow's blur radius to the sigma of its Gaussian.
double BlurRadiusToSigma(double blurRadius);

class Canvas {
 public:
  explicit Canvas(cairo_t* cr) : cr_(cr) {}
  cairo_t* cairo() const { return cr_; }

  // save()/saveLayer() and restore() pair up; restore() without a save does nothing.
  void save();
  void restore();
  // The number of save()/saveLayer() calls not yet restored.
  int saveCount() const { return int(saves_.size()); }
  void translate(double dx, double dy);
  void scale(double sx, double sy);
  void transform(const Matrix& matrix);
  Matrix currentTransform() const;

  void clipRect(const Rect& rect, bool antiAlias = true);
  void clipRRect(const RRect& rrect, bool antiAlias = true);
  void clipOval(const Rect& rect, bool antiAlias = true);
  void clipPath(const Path& path, bool antiAlias = true);

  // Starts a group composited by the matching restore() at `opacity` (0..1).
  void saveLayer(double opacity);
  void saveLayer(const LayerEffects& effects);

  void drawPaint(const Paint& paint);
  void drawRect(const Rect& rect, const Paint& paint);
  void drawRRect(const RRect& rrect, const Paint& paint);
  // The area between `outer` and `inner` (inner inside outer), always filled.
  void drawDRRect(const RRect& outer, const RRect& inner, const Paint& paint);
  void drawOval(const Rect& rect, const Paint& paint);
  void drawCircle(Offset center, double radius, const Paint& paint);
  void drawLine(Offset from, Offset to, const Paint& paint);
  void drawPath(const Path& path, const Paint& paint);
  // A blurred copy of `shape` in `color` (sigma in logical pixels; 0: sharp).
  void drawShadow(const RRect& shape, Color color, double sigma);
  void drawShadowOval(const Rect& oval, Color color, double sigma);
  void drawShadowPath(const Path& path, Color color, double sigma);
  void drawImage(const Image& image, Offset at);
  // Replays a recorded picture under the current transform.
  void drawPicture(const Picture& picture);

  // Path helpers for code that draws on the cairo context itself.
  static void AddRRectPath(cairo_t* cr, const RRect& rrect);
  static void AddOvalPath(cairo_t* cr, const Rect& rect);
  // Clips `cr` to its current path, with an aliased edge unless `antiAlias`.
  static void ClipToPath(cairo_t* cr, bool antiAlias);

 private:
  void applyPaint(const Paint& paint);
  void finish(const Paint& paint);
  void drawBlurredMask(const Rect& bounds, Color color, double sigma, const std::function<void(cairo_t*)>& addShape);
  cairo_t* cr_;
  struct Save {
    bool layer = false;
    LayerEffects effects;
    double scale = 1;  // the device scale when the layer began
  };
  std::vector<Save> saves_;
};

}  // namespace toolkit

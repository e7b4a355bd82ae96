/*
 * Draws shapes, images, pictures, layers and blurred shadows on a cairo context. A shape is drawn
 * by setting the source, operator and antialiasing from the paint, starting a new path, adding the
 * geometry, and then filling or stroking; the operator and antialiasing are put back afterwards so
 * they do not leak into later drawing. Each save or saveLayer pushes an entry on saves_ along with
 * cairo's own saved state, and restore pops both, so the two stacks must stay in step. A layer's
 * effects wait in its entry until restore applies them to the finished group.
 */
#include "platform/toolkit/painting/canvas.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "platform/toolkit/painting/image.h"
#include "platform/toolkit/painting/picture.h"

namespace toolkit {

namespace {

void SetSource(cairo_t* cr, Color c) {
  cairo_set_source_rgba(cr, c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0, c.alpha() / 255.0);
}

// The widths of three box blurs whose sequence approximates a Gaussian of sigma.
std::array<int, 3> BoxSizesForGauss(double sigma) {
  constexpr int n = 3;
  double ideal = std::sqrt(12 * sigma * sigma / n + 1);
  int wl = int(std::floor(ideal));
  // Widths must be odd so that a box has a centre pixel and the blur does not shift the mask; wu,
  // two wider, is then odd as well.
  if (wl % 2 == 0) --wl;
  int wu = wl + 2;
  double mIdeal = (12 * sigma * sigma - n * wl * wl - 4 * n * wl - 3 * n) / (-4.0 * wl - 4);
  // The number of passes that take the smaller width. Sigma 2 gives ideal 4.12, wl 3, wu 5 and
  // mIdeal 1.5, which rounds to 2: the widths are 3, 3 and 5.
  int m = int(std::lround(mIdeal));
  std::array<int, 3> sizes{};
  for (int i = 0; i < n; ++i) sizes[i] = i < m ? wl : wu;
  return sizes;
}

// One box pass of radius r along rows (horizontal) of a w × h float buffer;
// samples beyond the edges count as zero (the mask has a transparent margin).
void BoxPass(const std::vector<float>& in, std::vector<float>& out, int w, int h, int r, bool horizontal) {
  int len = horizontal ? w : h;
  int lines = horizontal ? h : w;
  float scale = 1.0f / float(2 * r + 1);
  for (int line = 0; line < lines; ++line) {
    auto at = [&](int i) -> float {
      if (i < 0 || i >= len) return 0.0f;
      return horizontal ? in[size_t(line) * w + i] : in[size_t(i) * w + line];
    };
    float sum = 0;
    // Sums the window centred on the first sample; the loop below only updates this sum.
    for (int i = -r; i <= r; ++i) sum += at(i);
    for (int i = 0; i < len; ++i) {
      float& dst = horizontal ? out[size_t(line) * w + i] : out[size_t(i) * w + line];
      dst = sum * scale;
      // Slides the window by one sample, adding the one that enters and dropping the one that
      // leaves, so the cost per pixel does not grow with r.
      sum += at(i + r + 1) - at(i - r);
    }
  }
}

// The area a recorded layer of unbounded content (a paint of the whole
// canvas) is rasterised over: more than any window of the device shows.
constexpr Rect kUnboundedLayerArea = Rect::FromLTRB(-256, -256, 2304, 2304);

// The ink of a recording surface as an image surface pattern with the same
// placement (and pattern matrix) as `like`; null when no raster can be made.
cairo_pattern_t* RasterizeRecording(cairo_surface_t* recording, cairo_pattern_t* like) {
  double x, y, w, h;
  cairo_recording_surface_ink_extents(recording, &x, &y, &w, &h);
  Rect ink = Rect::FromLTWH(x, y, w, h);
  // Unbounded ink comes back with a negative size.
  if (!(w >= 0 && h >= 0)) {
    ink = kUnboundedLayerArea;
  } else if (ink.width() * ink.height() > kUnboundedLayerArea.width() * kUnboundedLayerArea.height()) {
    // Only ink larger in area than 2560 by 2560 is cut to the fixed area; smaller ink is kept
    // wherever it lies.
    ink = ink.intersect(kUnboundedLayerArea);
  }
  // A layer that drew nothing still gets one transparent pixel to work on.
  if (ink.isEmpty()) ink = Rect::FromLTWH(0, 0, 1, 1);
  // Rounds outward to keep partly covered pixels: ink from 2.3 to 5.1 gives ix 2 and iw 4.
  int ix = int(std::floor(ink.left)), iy = int(std::floor(ink.top));
  int iw = std::max(1, int(std::ceil(ink.right)) - ix), ih = std::max(1, int(std::ceil(ink.bottom)) - iy);
  cairo_surface_t* raster = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, iw, ih);
  if (cairo_surface_status(raster) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(raster);
    return nullptr;
  }
  cairo_t* rc = cairo_create(raster);
  cairo_set_source_surface(rc, recording, -ix, -iy);
  cairo_paint(rc);
  cairo_destroy(rc);
  cairo_surface_flush(raster);
  // Undoes the shift by which the recording was drawn: the point (ix, iy) maps to pixel (0, 0), so
  // the pattern lands where the recorded content was.
  cairo_surface_set_device_offset(raster, -ix, -iy);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(raster);
  // The pattern holds its own reference, so the pixels live as long as it does.
  cairo_surface_destroy(raster);
  cairo_matrix_t m;
  cairo_pattern_get_matrix(like, &m);
  cairo_pattern_set_matrix(pattern, &m);
  return pattern;
}

}  // namespace

// A radius of 10 gives a sigma of about 6.27. Zero or less gives exactly 0, which the shadow
// methods draw as a sharp shape.
double BlurRadiusToSigma(double blurRadius) { return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0.0; }

void Canvas::save() {
  cairo_save(cr_);
  saves_.push_back(Save{});
}

void Canvas::restore() {
  // A restore without a matching save is ignored; cairo_restore would put the context into an
  // error state.
  if (saves_.empty()) return;
  Save save = saves_.back();
  saves_.pop_back();
  if (save.layer) {
    cairo_pattern_t* group = cairo_pop_group(cr_);
    cairo_surface_t* content = nullptr;
    // Turns the blur into the layer's pixels: a sigma of 4 in a layer opened at scale 2 blurs by
    // 8.
    double sigma = save.effects.blurSigma * save.scale;
    bool filtered = save.effects.colorFilter || sigma > 0;
    if (filtered && cairo_pattern_get_surface(group, &content) == CAIRO_STATUS_SUCCESS) {
      if (cairo_surface_get_type(content) == CAIRO_SURFACE_TYPE_RECORDING) {
        // A recorded layer has no pixels yet: the filters work on a raster
        // of what it drew, placed where the recording had it.
        if (cairo_pattern_t* raster = RasterizeRecording(content, group)) {
          // The surface in content is borrowed from the group and may die with it, so the raster
          // is made first and content is fetched again from the new group.
          cairo_pattern_destroy(group);
          group = raster;
          cairo_pattern_get_surface(group, &content);
        }
      }
      // Both skip what is not an image surface (a raster that could not be made).
      if (save.effects.colorFilter) ApplyColorFilter(content, *save.effects.colorFilter);
      // Blurs after the colour filter, so the blur spreads the colours already filtered.
      if (sigma > 0) GaussianBlur(content, sigma, sigma);
    }
    cairo_set_source(cr_, group);
    cairo_set_operator(cr_, ToCairoOperator(save.effects.blendMode));
    cairo_paint_with_alpha(cr_, std::clamp(save.effects.opacity, 0.0, 1.0));
    cairo_pattern_destroy(group);
  }
  // Runs for plain saves and layers alike; for a layer it also drops the source and operator set
  // above.
  cairo_restore(cr_);
}
void Canvas::translate(double dx, double dy) { cairo_translate(cr_, dx, dy); }
void Canvas::scale(double sx, double sy) { cairo_scale(cr_, sx, sy); }
void Canvas::transform(const Matrix& m) {
  cairo_matrix_t cm;
  cairo_matrix_init(&cm, m.a, m.b, m.c, m.d, m.tx, m.ty);
  cairo_transform(cr_, &cm);
}

Matrix Canvas::currentTransform() const {
  cairo_matrix_t cm;
  cairo_get_matrix(cr_, &cm);
  // Cairo's yx comes before xy here, matching the a, b, c, d order that transform() passes to
  // cairo_matrix_init.
  return {cm.xx, cm.yx, cm.xy, cm.yy, cm.x0, cm.y0};
}

void Canvas::AddRRectPath(cairo_t* cr, const RRect& input) {
  // Fits radii too large for the rectangle first, so that neighbouring corners do not overlap.
  RRect r = input.scaleRadii();
  const Rect& b = r.rect;
  if (r.isRect()) {
    cairo_rectangle(cr, b.left, b.top, b.width(), b.height());
    return;
  }
  auto corner = [cr](double cx, double cy, Radius radius, double from, double to) {
    // A square corner is a single point; scaling by zero below would put the context into an error
    // state.
    if (radius.isZero()) {
      cairo_line_to(cr, cx, cy);
      return;
    }
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, radius.x, radius.y);
    cairo_arc(cr, 0, 0, 1, from, to);
    // Ends the scaling before any stroke, so the line width is not stretched; the path points
    // already added stay in place.
    cairo_restore(cr);
  };
  // Starts a separate outline so that no line joins it to an earlier one; drawDRRect puts two into
  // one path.
  cairo_new_sub_path(cr);
  // Goes clockwise from the top left. Cairo's angles grow from +x towards +y, so this arc runs
  // from the left edge (pi) to the top edge (1.5 pi).
  if (r.tl.isZero()) corner(b.left, b.top, r.tl, 0, 0);
  else corner(b.left + r.tl.x, b.top + r.tl.y, r.tl, M_PI, 1.5 * M_PI);
  if (r.tr.isZero()) corner(b.right, b.top, r.tr, 0, 0);
  else corner(b.right - r.tr.x, b.top + r.tr.y, r.tr, 1.5 * M_PI, 2 * M_PI);
  if (r.br.isZero()) corner(b.right, b.bottom, r.br, 0, 0);
  else corner(b.right - r.br.x, b.bottom - r.br.y, r.br, 0, 0.5 * M_PI);
  if (r.bl.isZero()) corner(b.left, b.bottom, r.bl, 0, 0);
  else corner(b.left + r.bl.x, b.bottom - r.bl.y, r.bl, 0.5 * M_PI, M_PI);
  cairo_close_path(cr);
}

void Canvas::AddOvalPath(cairo_t* cr, const Rect& r) {
  if (r.isEmpty()) return;
  cairo_new_sub_path(cr);
  cairo_save(cr);
  cairo_translate(cr, r.center().dx, r.center().dy);
  cairo_scale(cr, r.width() / 2, r.height() / 2);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
  cairo_close_path(cr);
}

void Canvas::ClipToPath(cairo_t* cr, bool antiAlias) {
  cairo_antialias_t old = cairo_get_antialias(cr);
  cairo_set_antialias(cr, antiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  // Consumes the path and can only narrow the present clip; it widens again at the matching
  // restore.
  cairo_clip(cr);
  cairo_set_antialias(cr, old);
}

void Canvas::clipRect(const Rect& rect, bool antiAlias) {
  cairo_new_path(cr_);
  cairo_rectangle(cr_, rect.left, rect.top, rect.width(), rect.height());
  ClipToPath(cr_, antiAlias);
}

void Canvas::clipRRect(const RRect& rrect, bool antiAlias) {
  cairo_new_path(cr_);
  AddRRectPath(cr_, rrect);
  ClipToPath(cr_, antiAlias);
}

void Canvas::clipOval(const Rect& rect, bool antiAlias) {
  cairo_new_path(cr_);
  // An empty rectangle adds no path, and clipping to an empty path hides all further drawing until
  // the restore.
  AddOvalPath(cr_, rect);
  ClipToPath(cr_, antiAlias);
}

void Canvas::clipPath(const Path& path, bool antiAlias) {
  cairo_new_path(cr_);
  path.addToCairo(cr_);
  ClipToPath(cr_, antiAlias);
  // Keeps a fill rule set along with this path from reaching later fills and clips.
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
}

void Canvas::saveLayer(double opacity) { saveLayer(LayerEffects{.opacity = opacity}); }

void Canvas::saveLayer(const LayerEffects& effects) {
  cairo_save(cr_);
  cairo_push_group(cr_);
  // The mean scale of both axes: scaling by 2 and 2 has determinant 4 and gives 2. It is taken as
  // the layer opens, so transforms made inside do not alter the blur.
  double scale = std::sqrt(std::fabs(currentTransform().determinant()));
  saves_.push_back(Save{true, effects, std::isfinite(scale) ? scale : 1.0});
}

void Canvas::applyPaint(const Paint& paint) {
  if (paint.shader) {
    cairo_pattern_t* p = CreateGradientPattern(paint.shader->gradient, paint.shader->bounds);
    cairo_set_source(cr_, p);
    // The context keeps its own reference to the source, so this one is released at once.
    cairo_pattern_destroy(p);
  } else {
    SetSource(cr_, paint.color);
  }
  cairo_set_operator(cr_, ToCairoOperator(paint.blendMode));
  cairo_set_antialias(cr_, paint.antiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void Canvas::finish(const Paint& paint) {
  if (paint.style == PaintingStyle::kStroke) {
    // The width is not put back afterwards, since each stroke in this class sets its own first.
    cairo_set_line_width(cr_, paint.strokeWidth);
    cairo_stroke(cr_);
  } else {
    cairo_fill(cr_);
  }
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
  cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
}

void Canvas::drawPaint(const Paint& paint) {
  applyPaint(paint);
  // Covers everything within the clip; neither a path nor the paint's style plays a part.
  cairo_paint(cr_);
  cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
}

void Canvas::drawRect(const Rect& rect, const Paint& paint) {
  applyPaint(paint);
  cairo_new_path(cr_);
  cairo_rectangle(cr_, rect.left, rect.top, rect.width(), rect.height());
  finish(paint);
}

void Canvas::drawRRect(const RRect& rrect, const Paint& paint) {
  applyPaint(paint);
  cairo_new_path(cr_);
  AddRRectPath(cr_, rrect);
  finish(paint);
}

void Canvas::drawDRRect(const RRect& outer, const RRect& inner, const Paint& paint) {
  applyPaint(paint);
  cairo_new_path(cr_);
  // With this rule the area inside both outlines counts twice and stays empty, which leaves the
  // ring between them.
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
  AddRRectPath(cr_, outer);
  AddRRectPath(cr_, inner);
  cairo_fill(cr_);
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
  cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
}

void Canvas::drawOval(const Rect& rect, const Paint& paint) {
  applyPaint(paint);
  cairo_new_path(cr_);
  AddOvalPath(cr_, rect);
  finish(paint);
}

void Canvas::drawCircle(Offset center, double radius, const Paint& paint) {
  drawOval(Rect::FromCenter(center, 2 * radius, 2 * radius), paint);
}

void Canvas::drawLine(Offset from, Offset to, const Paint& paint) {
  applyPaint(paint);
  cairo_new_path(cr_);
  cairo_move_to(cr_, from.dx, from.dy);
  cairo_line_to(cr_, to.dx, to.dy);
  cairo_set_line_width(cr_, paint.strokeWidth);
  // Strokes whatever the paint's style is, as a line has no area to fill.
  cairo_stroke(cr_);
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
  cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
}

void Canvas::drawPath(const Path& path, const Paint& paint) {
  applyPaint(paint);
  cairo_new_path(cr_);
  path.addToCairo(cr_);
  finish(paint);
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
}

void Canvas::drawPicture(const Picture& picture) { picture.playback(cr_); }

void Canvas::drawImage(const Image& image, Offset at) {
  // The save keeps the image from remaining the context's source after the call.
  cairo_save(cr_);
  cairo_set_source_surface(cr_, image.surface(), at.dx, at.dy);
  cairo_paint(cr_);
  cairo_restore(cr_);
}

void Canvas::drawShadow(const RRect& shape, Color color, double sigma) {
  if (sigma <= 0) {
    drawRRect(shape, Paint{color});
    return;
  }
  drawBlurredMask(shape.rect, color, sigma, [&shape](cairo_t* cr) { AddRRectPath(cr, shape); });
}

void Canvas::drawShadowOval(const Rect& oval, Color color, double sigma) {
  if (sigma <= 0) {
    drawOval(oval, Paint{color});
    return;
  }
  drawBlurredMask(oval, color, sigma, [&oval](cairo_t* cr) { AddOvalPath(cr, oval); });
}

void Canvas::drawShadowPath(const Path& path, Color color, double sigma) {
  if (sigma <= 0) {
    drawPath(path, Paint{color});
    return;
  }
  drawBlurredMask(path.getBounds(), color, sigma, [&path](cairo_t* cr) { path.addToCairo(cr); });
}

void Canvas::drawBlurredMask(const Rect& bounds, Color color, double sigma,
                             const std::function<void(cairo_t*)>& addShape) {
  // The mask is made at the canvas's scale so the shadow stays smooth on
  // high-density targets; 3 sigma of margin holds all but 0.3 % of the blur.
  Matrix m = currentTransform();
  double scale = std::sqrt(std::fabs(m.determinant()));
  // A transform that flattens everything to nothing has no mask size, and 1 / scale is needed
  // below, so nothing is drawn.
  if (!(scale > 0) || !std::isfinite(scale)) return;
  double margin = std::ceil(3 * sigma);
  Rect area = bounds.inflate(margin);
  int w = int(std::ceil(area.width() * scale));
  int h = int(std::ceil(area.height() * scale));
  // A 100 by 40 shape with sigma 4 at scale 2 has margin 12 and a mask of 248 by 128. Larger masks
  // than 64 million pixels are skipped; the product is taken in double so that it cannot overflow
  // int.
  if (w <= 0 || h <= 0 || double(w) * h > 64e6) return;

  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  cairo_t* mc = cairo_create(mask);
  cairo_scale(mc, scale, scale);
  // Puts the top left of the widened area on pixel (0, 0), so addShape can use the canvas's own
  // coordinates.
  cairo_translate(mc, -area.left, -area.top);
  cairo_set_source_rgba(mc, 0, 0, 0, 1);
  addShape(mc);
  cairo_fill(mc);
  cairo_destroy(mc);
  // Cairo must finish its drawing before the bytes are read directly.
  cairo_surface_flush(mask);

  unsigned char* data = cairo_image_surface_get_data(mask);
  // Rows may be padded, so they are stepped by the stride and not by w.
  int stride = cairo_image_surface_get_stride(mask);
  std::vector<float> a(size_t(w) * h), b(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) a[size_t(y) * w + x] = data[y * stride + x] / 255.0f;
  for (int size : BoxSizesForGauss(sigma * scale)) {
    int r = (size - 1) / 2;
    // A box one pixel wide changes nothing. Skipping both directions together leaves the result in
    // a, where the copy back expects it.
    if (r <= 0) continue;
    BoxPass(a, b, w, h, r, true);
    BoxPass(b, a, w, h, r, false);
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      data[y * stride + x] = (unsigned char)std::clamp(std::lround(a[size_t(y) * w + x] * 255.0f), 0L, 255L);
  // Tells cairo that the pixels were changed behind its back, before the mask is used as one.
  cairo_surface_mark_dirty(mask);

  cairo_save(cr_);
  cairo_translate(cr_, area.left, area.top);
  // Brings mask pixels back to canvas units; with the canvas's own scale on top, unrotated and
  // evenly scaled, one mask pixel covers one target pixel.
  cairo_scale(cr_, 1 / scale, 1 / scale);
  SetSource(cr_, color);
  // Lays the colour through the mask, so its alpha multiplies the blurred coverage.
  cairo_mask_surface(cr_, mask, 0, 0);
  cairo_restore(cr_);
  cairo_surface_destroy(mask);
}

}  // namespace toolkit

#include "platform/toolkit/painting/effects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace toolkit {

cairo_operator_t ToCairoOperator(BlendMode mode) {
  switch (mode) {
    case BlendMode::kClear: return CAIRO_OPERATOR_CLEAR;
    case BlendMode::kSrc: return CAIRO_OPERATOR_SOURCE;
    case BlendMode::kDst: return CAIRO_OPERATOR_DEST;
    case BlendMode::kSrcOver: return CAIRO_OPERATOR_OVER;
    case BlendMode::kDstOver: return CAIRO_OPERATOR_DEST_OVER;
    case BlendMode::kSrcIn: return CAIRO_OPERATOR_IN;
    case BlendMode::kDstIn: return CAIRO_OPERATOR_DEST_IN;
    case BlendMode::kSrcOut: return CAIRO_OPERATOR_OUT;
    case BlendMode::kDstOut: return CAIRO_OPERATOR_DEST_OUT;
    case BlendMode::kSrcATop: return CAIRO_OPERATOR_ATOP;
    case BlendMode::kDstATop: return CAIRO_OPERATOR_DEST_ATOP;
    case BlendMode::kXor: return CAIRO_OPERATOR_XOR;
    case BlendMode::kPlus: return CAIRO_OPERATOR_ADD;
    case BlendMode::kMultiply: return CAIRO_OPERATOR_MULTIPLY;
    case BlendMode::kScreen: return CAIRO_OPERATOR_SCREEN;
    case BlendMode::kOverlay: return CAIRO_OPERATOR_OVERLAY;
    case BlendMode::kDarken: return CAIRO_OPERATOR_DARKEN;
    case BlendMode::kLighten: return CAIRO_OPERATOR_LIGHTEN;
    case BlendMode::kColorDodge: return CAIRO_OPERATOR_COLOR_DODGE;
    case BlendMode::kColorBurn: return CAIRO_OPERATOR_COLOR_BURN;
    case BlendMode::kHardLight: return CAIRO_OPERATOR_HARD_LIGHT;
    case BlendMode::kSoftLight: return CAIRO_OPERATOR_SOFT_LIGHT;
    case BlendMode::kDifference: return CAIRO_OPERATOR_DIFFERENCE;
    case BlendMode::kExclusion: return CAIRO_OPERATOR_EXCLUSION;
    case BlendMode::kHue: return CAIRO_OPERATOR_HSL_HUE;
    case BlendMode::kSaturation: return CAIRO_OPERATOR_HSL_SATURATION;
    case BlendMode::kColor: return CAIRO_OPERATOR_HSL_COLOR;
    case BlendMode::kLuminosity: return CAIRO_OPERATOR_HSL_LUMINOSITY;
  }
  return CAIRO_OPERATOR_OVER;
}

std::vector<double> ResolveGradientStops(const std::vector<Color>& colors, const std::vector<double>& stops) {
  size_t n = colors.size();
  std::vector<double> out(n, 0.0);
  for (size_t i = 0; i < n; ++i) {
    double s = stops.size() == n ? stops[i] : (n > 1 ? double(i) / double(n - 1) : 0.0);
    if (!std::isfinite(s)) s = i == 0 ? 0.0 : out[i - 1];
    s = std::clamp(s, 0.0, 1.0);
    if (i > 0) s = std::max(s, out[i - 1]);
    out[i] = s;
  }
  return out;
}

namespace {

cairo_extend_t ToCairoExtend(TileMode mode) {
  switch (mode) {
    case TileMode::kClamp: return CAIRO_EXTEND_PAD;
    case TileMode::kRepeated: return CAIRO_EXTEND_REPEAT;
    case TileMode::kMirror: return CAIRO_EXTEND_REFLECT;
  }
  return CAIRO_EXTEND_PAD;
}

void AddStops(cairo_pattern_t* p, const std::vector<Color>& colors, const std::vector<double>& stops) {
  std::vector<double> at = ResolveGradientStops(colors, stops);
  for (size_t i = 0; i < colors.size(); ++i) {
    Color c = colors[i];
    cairo_pattern_add_color_stop_rgba(p, at[i], c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0,
                                      c.alpha() / 255.0);
  }
}

Offset PointIn(const Rect& r, Alignment a) {
  return {r.left + (a.x + 1) * r.width() / 2, r.top + (a.y + 1) * r.height() / 2};
}

bool IsArgbImage(cairo_surface_t* s) {
  return s && cairo_surface_get_type(s) == CAIRO_SURFACE_TYPE_IMAGE &&
         cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32;
}

uint8_t ToByte(double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

// One pass of a normalised kernel along rows or columns, edges repeated.
// Rows go through a copy padded with the edge pixels; columns are summed a
// whole row at a time, so both passes read memory in order.
void ConvolvePass(const std::vector<float>& in, std::vector<float>& out, int w, int h,
                  const std::vector<float>& kernel, bool horizontal) {
  int r = int(kernel.size() / 2);
  const size_t rowFloats = size_t(w) * 4;
  if (horizontal) {
    std::vector<float> padded((size_t(w) + 2 * size_t(r)) * 4);
    for (int y = 0; y < h; ++y) {
      const float* src = &in[size_t(y) * rowFloats];
      for (int i = -r; i < w + r; ++i) {
        const float* px = src + size_t(std::clamp(i, 0, w - 1)) * 4;
        std::copy(px, px + 4, &padded[size_t(i + r) * 4]);
      }
      float* dst = &out[size_t(y) * rowFloats];
      for (int x = 0; x < w; ++x) {
        float acc[4] = {0, 0, 0, 0};
        const float* base = &padded[size_t(x) * 4];
        for (size_t k = 0; k < kernel.size(); ++k) {
          float weight = kernel[k];
          for (int c = 0; c < 4; ++c) acc[c] += weight * base[k * 4 + c];
        }
        std::copy(acc, acc + 4, dst + size_t(x) * 4);
      }
    }
    return;
  }
  for (int y = 0; y < h; ++y) {
    float* dst = &out[size_t(y) * rowFloats];
    std::fill(dst, dst + rowFloats, 0.0f);
    for (int k = -r; k <= r; ++k) {
      const float* src = &in[size_t(std::clamp(y + k, 0, h - 1)) * rowFloats];
      float weight = kernel[size_t(k + r)];
      for (size_t i = 0; i < rowFloats; ++i) dst[i] += weight * src[i];
    }
  }
}

std::vector<float> GaussianKernel(double sigma) {
  int r = int(std::ceil(3 * sigma));
  std::vector<float> k(size_t(2 * r + 1));
  double sum = 0;
  for (int i = -r; i <= r; ++i) sum += k[size_t(i + r)] = float(std::exp(-(i * i) / (2 * sigma * sigma)));
  for (float& v : k) v = float(v / sum);
  return k;
}

}  // namespace

cairo_pattern_t* CreateGradientPattern(const Gradient& gradient, const Rect& bounds) {
  cairo_pattern_t* p = nullptr;
  if (const auto* lin = std::get_if<LinearGradient>(&gradient)) {
    if (lin->colors.empty()) return cairo_pattern_create_rgba(0, 0, 0, 0);
    Offset a = PointIn(bounds, lin->begin), b = PointIn(bounds, lin->end);
    p = cairo_pattern_create_linear(a.dx, a.dy, b.dx, b.dy);
    AddStops(p, lin->colors, lin->stops);
    cairo_pattern_set_extend(p, ToCairoExtend(lin->tileMode));
    if (lin->rotation != 0 && std::isfinite(lin->rotation)) {
      // The pattern matrix maps user space into pattern space: turning the
      // gradient clockwise turns the user's points back about the centre.
      Offset c = bounds.center();
      cairo_matrix_t m;
      cairo_matrix_init_translate(&m, c.dx, c.dy);
      cairo_matrix_rotate(&m, -lin->rotation);
      cairo_matrix_translate(&m, -c.dx, -c.dy);
      cairo_pattern_set_matrix(p, &m);
    }
    return p;
  }
  const auto& rad = std::get<RadialGradient>(gradient);
  if (rad.colors.empty()) return cairo_pattern_create_rgba(0, 0, 0, 0);
  Offset c = PointIn(bounds, rad.center);
  double radius = std::max(0.0, rad.radius) * std::min(bounds.width(), bounds.height());
  if (!std::isfinite(radius)) radius = 0;
  p = cairo_pattern_create_radial(c.dx, c.dy, 0, c.dx, c.dy, radius);
  AddStops(p, rad.colors, rad.stops);
  cairo_pattern_set_extend(p, ToCairoExtend(rad.tileMode));
  return p;
}

void ApplyColorFilter(cairo_surface_t* surface, const ColorFilter& filter) {
  if (!IsArgbImage(surface)) return;
  if (!filter.matrix) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_operator(cr, ToCairoOperator(filter.mode));
    Color c = filter.color;
    cairo_set_source_rgba(cr, c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0, c.alpha() / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return;
  }
  const auto& m = *filter.matrix;
  for (double v : m)
    if (!std::isfinite(v)) return;
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
    for (int x = 0; x < w; ++x) {
      uint32_t px = row[x];
      double a = px >> 24;
      double in[4] = {0, 0, 0, a};
      if (a > 0) {
        in[0] = ((px >> 16) & 0xFF) * 255.0 / a;
        in[1] = ((px >> 8) & 0xFF) * 255.0 / a;
        in[2] = (px & 0xFF) * 255.0 / a;
      }
      double out[4];
      for (int r = 0; r < 4; ++r) {
        const double* k = &m[size_t(r) * 5];
        out[r] = std::clamp(k[0] * in[0] + k[1] * in[1] + k[2] * in[2] + k[3] * in[3] + k[4], 0.0, 255.0);
      }
      double alpha = out[3] / 255.0;
      row[x] = (uint32_t(ToByte(out[3])) << 24) | (uint32_t(ToByte(out[0] * alpha)) << 16) |
               (uint32_t(ToByte(out[1] * alpha)) << 8) | uint32_t(ToByte(out[2] * alpha));
    }
  }
  cairo_surface_mark_dirty(surface);
}

void GaussianBlur(cairo_surface_t* surface, double sigmaX, double sigmaY) {
  if (!IsArgbImage(surface) || !std::isfinite(sigmaX) || !std::isfinite(sigmaY)) return;
  sigmaX = std::max(0.0, sigmaX);
  sigmaY = std::max(0.0, sigmaY);
  if (sigmaX == 0 && sigmaY == 0) return;
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  int stride = cairo_image_surface_get_stride(surface);
  if (w <= 0 || h <= 0) return;
  // Premultiplied channels blur without dark fringes at transparent edges.
  std::vector<float> a(size_t(w) * h * 4), b(a.size());
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) a[(size_t(y) * w + x) * 4 + c] = float((row[x] >> (8 * c)) & 0xFF);
  }
  if (sigmaX > 0) {
    ConvolvePass(a, b, w, h, GaussianKernel(sigmaX), true);
    std::swap(a, b);
  }
  if (sigmaY > 0) {
    ConvolvePass(a, b, w, h, GaussianKernel(sigmaY), false);
    std::swap(a, b);
  }
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
    for (int x = 0; x < w; ++x) {
      uint32_t px = 0;
      for (int c = 0; c < 4; ++c) px |= uint32_t(ToByte(a[(size_t(y) * w + x) * 4 + c])) << (8 * c);
      row[x] = px;
    }
  }
  cairo_surface_mark_dirty(surface);
}

FittedSizes ApplyBoxFit(BoxFit fit, Size input, Size output) {
  if (input.width <= 0 || input.height <= 0 || output.width <= 0 || output.height <= 0) return {};
  const double inAspect = input.width / input.height, outAspect = output.width / output.height;
  Size source = input, destination = output;
  switch (fit) {
    case BoxFit::kFill:
      break;
    case BoxFit::kContain:
      if (outAspect > inAspect) destination = {input.width * output.height / input.height, output.height};
      else destination = {output.width, input.height * output.width / input.width};
      break;
    case BoxFit::kCover:
      if (outAspect > inAspect) source = {input.width, input.width * output.height / output.width};
      else source = {input.height * output.width / output.height, input.height};
      break;
    case BoxFit::kFitWidth:
      if (outAspect > inAspect) source = {input.width, input.width * output.height / output.width};
      else destination = {output.width, input.height * output.width / input.width};
      break;
    case BoxFit::kFitHeight:
      if (outAspect > inAspect) destination = {input.width * output.height / input.height, output.height};
      else source = {input.height * output.width / output.height, input.height};
      break;
    case BoxFit::kNone:
      source = {std::min(input.width, output.width), std::min(input.height, output.height)};
      destination = source;
      break;
    case BoxFit::kScaleDown:
      if (outAspect > inAspect) destination = {input.width * output.height / input.height, output.height};
      else destination = {output.width, input.height * output.width / input.width};
      if (destination.width > input.width) destination = input;
      break;
  }
  return {source, destination};
}

}  // namespace toolkit

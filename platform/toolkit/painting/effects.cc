#include "platform/toolkit/painting/effects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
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

// ---------------------------------------------------------------- blur
//
// The blur works on 16-bit channels: each premultiplied channel times 128
// (0 .. 32640), four channels a pixel in the surface's byte order, so that a
// row is a plain array of numbers that the compiler turns into vector code.
// Weights are 0.16 fixed point and a product keeps its high half (MulHigh,
// which rounds down; each sum starts at half a unit per product it adds).
//
// A sigma of 3 pixels or more is blurred at a reduced scale s, a power of two
// no larger than sigma / 1.5: the pixels are halved log2(s) times with a
// [1 3 3 1] / 8 filter, blurred there with what is left of the variance, and
// brought back to full size with cubic B-spline weights. Halving and B-spline
// each add a known variance of their own, which the reduced blur leaves out,
// so the whole stays within a level of the Gaussian asked for, while the
// kernel at the reduced scale never exceeds 2 x 9 + 1 taps: the cost per
// pixel is the same whatever the sigma. (Three box passes would cost less
// still, but stray up to 3 levels from a Gaussian at a hard edge.) A sigma
// below 3 is blurred at full scale with the whole kernel.
//
// Pixels beyond the edges repeat the edge pixel at full scale. The reduced
// pixels have a margin of kReducedMargin samples on every side made only of
// edge pixels; beyond it the reduced blur repeats those, which is exact.
//
// Every step is a sum of non-negative weights applied alike to all four
// channels and rounds the same way, so a colour channel that does not exceed
// its alpha never comes to exceed it: the pixels stay premultiplied.

constexpr int kChannels = 4;
constexpr int kUnitBits = 7;  // a channel of 255 is 255 << 7
constexpr double kMinReducedSigma = 1.5;
constexpr int kReducedMargin = 4;
constexpr size_t kKeptChannels = size_t(1) << 22;  // 8 MB a plane: a 1280 x 800 surface at full scale

inline uint16_t MulHigh(uint16_t value, uint16_t weight) { return uint16_t((uint32_t(value) * weight) >> 16); }

// 16-bit channels of a surface of width x height pixels. Its buffer only
// grows, so that a plane used again for a smaller size is not cleared.
struct Plane {
  int width = 0, height = 0;
  std::vector<uint16_t> data;
  void resize(int w, int h) {
    width = w;
    height = h;
    const size_t n = size_t(w) * size_t(h) * kChannels;
    if (data.size() < n) data.resize(n);
  }
  uint16_t* row(int y) { return data.data() + size_t(y) * size_t(width) * kChannels; }
  const uint16_t* row(int y) const { return data.data() + size_t(y) * size_t(width) * kChannels; }
};

// The rows a step reads: those of a plane, or the bytes of the surface
// (whose channel c stands for c << kShift units).
struct PlaneRows {
  using Element = uint16_t;
  static constexpr int kShift = 0;
  const Plane& plane;
  int width() const { return plane.width; }
  int height() const { return plane.height; }
  const uint16_t* row(int y) const { return plane.row(y); }
};

struct SurfaceRows {
  using Element = uint8_t;
  static constexpr int kShift = kUnitBits;
  const unsigned char* data;
  int stride, w, h;
  int width() const { return w; }
  int height() const { return h; }
  const uint8_t* row(int y) const { return data + size_t(y) * size_t(stride); }
};

// Where the last step writes: a plane, or the surface's bytes (rounded).
struct PlaneSink {
  Plane& plane;
  uint16_t* begin(int y) { return plane.row(y); }
  void commit(int, const uint16_t*) {}
};

struct SurfaceSink {
  unsigned char* data;
  int stride, w;
  std::vector<uint16_t>& buffer;
  uint16_t* begin(int) {
    if (buffer.size() < size_t(w) * kChannels) buffer.resize(size_t(w) * kChannels);
    return buffer.data();
  }
  void commit(int y, const uint16_t* values) { Narrow(data + size_t(y) * size_t(stride), values, size_t(w) * kChannels); }
  static void Narrow(uint8_t* __restrict dst, const uint16_t* __restrict src, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      const uint32_t v = (uint32_t(src[i]) + (1u << (kUnitBits - 1))) >> kUnitBits;
      dst[i] = uint8_t(std::min<uint32_t>(v, 255));
    }
  }
};

// The loops every step is made of, over n channels of distinct arrays.
void MulInto(uint16_t* __restrict dst, const uint16_t* __restrict a, uint16_t weight, uint16_t bias, size_t n) {
  for (size_t i = 0; i < n; ++i) dst[i] = uint16_t(bias + MulHigh(uint16_t(a[i] * 2), weight));
}
// Adds K weighted pairs: dst += sum of MulHigh(a[k] + b[k], w[k]).
template <int K>
void AddPairs(uint16_t* __restrict dst, const uint16_t* const* a, const uint16_t* const* b, const uint16_t* w,
              size_t n) {
  const uint16_t* __restrict pa[K];
  const uint16_t* __restrict pb[K];
  uint16_t pw[K];
  for (int k = 0; k < K; ++k) {
    pa[k] = a[k];
    pb[k] = b[k];
    pw[k] = w[k];
  }
  // The terms are spelt out, so that the loop is vector code at -O2 too.
  for (size_t i = 0; i < n; ++i) {
    uint16_t sum = uint16_t(dst[i] + MulHigh(uint16_t(pa[0][i] + pb[0][i]), pw[0]));
    if constexpr (K > 1) sum = uint16_t(sum + MulHigh(uint16_t(pa[1][i] + pb[1][i]), pw[1]));
    if constexpr (K > 2) sum = uint16_t(sum + MulHigh(uint16_t(pa[2][i] + pb[2][i]), pw[2]));
    if constexpr (K > 3) sum = uint16_t(sum + MulHigh(uint16_t(pa[3][i] + pb[3][i]), pw[3]));
    dst[i] = sum;
  }
}
// All `count` pairs, four at a time (fewer passes over dst).
void AddPairs(uint16_t* dst, const uint16_t* const* a, const uint16_t* const* b, const uint16_t* w, int count,
              size_t n) {
  for (; count >= 4; count -= 4, a += 4, b += 4, w += 4) AddPairs<4>(dst, a, b, w, n);
  switch (count) {
    case 3: AddPairs<3>(dst, a, b, w, n); break;
    case 2: AddPairs<2>(dst, a, b, w, n); break;
    case 1: AddPairs<1>(dst, a, b, w, n); break;
    default: break;
  }
}
void Spline(uint16_t* __restrict dst, const uint16_t* __restrict a, const uint16_t* __restrict b,
            const uint16_t* __restrict c, const uint16_t* __restrict d, const std::array<uint16_t, 4>& w, size_t n) {
  for (size_t i = 0; i < n; ++i)
    dst[i] = uint16_t(2 + MulHigh(a[i], w[0]) + MulHigh(b[i], w[1]) + MulHigh(c[i], w[2]) + MulHigh(d[i], w[3]));
}
template <int Shift, typename T>
uint16_t Tent(T a, T b, T c, T d) {
  const uint32_t sum = uint32_t(a) + 3 * (uint32_t(b) + c) + d;
  if constexpr (Shift >= 3) return uint16_t(sum << (Shift - 3));
  else return uint16_t((sum + 4) >> 3);
}
template <int Shift, typename T>
void TentRows(uint16_t* __restrict dst, const T* __restrict a, const T* __restrict b, const T* __restrict c,
              const T* __restrict d, size_t n) {
  for (size_t i = 0; i < n; ++i) dst[i] = Tent<Shift>(a[i], b[i], c[i], d[i]);
}
// Output pixel j from input pixels 2j .. 2j + 3.
template <int Shift, typename T>
void TentColumns(uint16_t* __restrict dst, const T* __restrict src, size_t pixels) {
  static_assert(kChannels == 4);
  for (size_t j = 0; j < pixels; ++j) {
    const T* p = src + j * 2 * kChannels;
    uint16_t* d = dst + j * kChannels;
    d[0] = Tent<Shift>(p[0], p[4], p[8], p[12]);
    d[1] = Tent<Shift>(p[1], p[5], p[9], p[13]);
    d[2] = Tent<Shift>(p[2], p[6], p[10], p[14]);
    d[3] = Tent<Shift>(p[3], p[7], p[11], p[15]);
  }
}
template <int Shift, typename T>
void Widen(uint16_t* __restrict dst, const T* __restrict src, size_t n) {
  for (size_t i = 0; i < n; ++i) dst[i] = uint16_t(src[i] << Shift);
}

// Fixed-point weights summing to exactly `total` (the rounding goes to the
// largest), from weights that sum to 1.
std::vector<uint16_t> FixedWeights(const std::vector<double>& weights, int total) {
  std::vector<int> fixed(weights.size());
  int sum = 0;
  size_t largest = 0;
  for (size_t i = 0; i < weights.size(); ++i) {
    fixed[i] = int(std::lround(weights[i] * total));
    sum += fixed[i];
    if (weights[i] > weights[largest]) largest = i;
  }
  fixed[largest] += total - sum;
  return std::vector<uint16_t>(fixed.begin(), fixed.end());
}

// A Gaussian truncated at 3 sigma and normalised, folded about its centre:
// pairs[k] (k >= 1) weighs the sum of the two pixels k away, pairs[0] twice
// the centre pixel, so that every weight and every sum fits 16 bits.
struct Kernel {
  int radius = 0;
  std::vector<uint16_t> pairs;
  uint16_t bias = 0;
};

Kernel FoldedGaussian(double sigma) {
  Kernel k;
  k.radius = std::max(1, int(std::ceil(3 * sigma)));
  std::vector<double> w(size_t(k.radius) + 1);
  double sum = 0;
  for (int i = 0; i <= k.radius; ++i) {
    w[size_t(i)] = std::exp(-(double(i) * i) / (2 * sigma * sigma));
    sum += i == 0 ? w[0] : 2 * w[size_t(i)];
  }
  // Each folded term is a sum of two pixels, so the folded weights sum to
  // 1/2: 32768 in 0.16 fixed point.
  w[0] /= 2;
  for (double& v : w) v = 2 * v / sum;
  k.pairs = FixedWeights(w, 32768);
  k.bias = uint16_t((k.radius + 2) / 2);
  return k;
}

// How one axis is blurred: at 1 / `scale` of its size with `kernel`.
struct AxisPlan {
  bool blur = false;
  int scale = 1;
  Kernel kernel;
};

AxisPlan PlanAxis(double sigma) {
  AxisPlan plan;
  if (!(sigma > 0)) return plan;
  plan.blur = true;
  while (sigma >= kMinReducedSigma * 2 * plan.scale) plan.scale *= 2;
  const double s = plan.scale;
  double variance = sigma * sigma;
  if (plan.scale > 1) {
    // A [1 3 3 1] halving adds 3/4 of its input's sample spacing squared, a
    // cubic B-spline a third of the output spacing squared.
    double halving = 0;
    for (int f = 1; f < plan.scale; f *= 2) halving += 0.75 * double(f) * f;
    variance = (variance - halving - s * s / 3) / (s * s);
  }
  plan.kernel = FoldedGaussian(std::sqrt(variance));
  return plan;
}

// One Gaussian pass along the rows.
template <typename In>
void BlurRows(const In& in, const Kernel& k, Plane& out, std::vector<uint16_t>& padded) {
  const int w = in.width(), h = in.height(), r = k.radius;
  const size_t n = size_t(w) * kChannels;
  out.resize(w, h);
  std::vector<const uint16_t*> left(static_cast<size_t>(r)), right(static_cast<size_t>(r));
  if (padded.size() < n + 2 * size_t(r) * kChannels) padded.resize(n + 2 * size_t(r) * kChannels);
  for (int y = 0; y < h; ++y) {
    uint16_t* p = padded.data();
    Widen<In::kShift>(p + size_t(r) * kChannels, in.row(y), n);
    for (int i = 0; i < r; ++i) {
      std::memcpy(p + size_t(i) * kChannels, p + size_t(r) * kChannels, kChannels * sizeof(uint16_t));
      std::memcpy(p + n + size_t(r + i) * kChannels, p + n + size_t(r - 1) * kChannels, kChannels * sizeof(uint16_t));
    }
    const uint16_t* centre = p + size_t(r) * kChannels;
    for (int j = 1; j <= r; ++j) {
      left[size_t(j - 1)] = centre - size_t(j) * kChannels;
      right[size_t(j - 1)] = centre + size_t(j) * kChannels;
    }
    uint16_t* dst = out.row(y);
    MulInto(dst, centre, k.pairs[0], k.bias, n);
    AddPairs(dst, left.data(), right.data(), k.pairs.data() + 1, r, n);
  }
}

// One Gaussian pass along the columns.
template <typename Out>
void BlurColumns(const Plane& in, const Kernel& k, Out& out) {
  const int h = in.height;
  const size_t n = size_t(in.width) * kChannels;
  std::vector<const uint16_t*> up(static_cast<size_t>(k.radius)), down(static_cast<size_t>(k.radius));
  for (int y = 0; y < h; ++y) {
    for (int j = 1; j <= k.radius; ++j) {
      up[size_t(j - 1)] = in.row(std::max(y - j, 0));
      down[size_t(j - 1)] = in.row(std::min(y + j, h - 1));
    }
    uint16_t* dst = out.begin(y);
    MulInto(dst, in.row(y), k.pairs[0], k.bias, n);
    AddPairs(dst, up.data(), down.data(), k.pairs.data() + 1, k.radius, n);
    out.commit(y, dst);
  }
}

// Halves the rows: output row j is [1 3 3 1] / 8 of input rows 2j - 1 ..
// 2j + 2, counted from `margin` rows before the first.
template <typename In>
void HalveRows(const In& in, int margin, Plane& out) {
  const int h = in.height();
  const size_t n = size_t(in.width()) * kChannels;
  out.resize(in.width(), (h + 2 * margin + 1) / 2);
  auto row = [&](int y) { return in.row(std::clamp(y, 0, h - 1)); };
  for (int j = 0; j < out.height; ++j) {
    const int y = 2 * j - 1 - margin;
    TentRows<In::kShift>(out.row(j), row(y), row(y + 1), row(y + 2), row(y + 3), n);
  }
}

// Halves the columns the same way.
template <typename In>
void HalveColumns(const In& in, int margin, Plane& out) {
  const int w = in.width();
  out.resize((w + 2 * margin + 1) / 2, in.height());
  // Output pixel j reads input pixels 2j - 1 - margin .. 2j + 2 - margin;
  // those of pixels first .. last - 1 all lie inside the row.
  const int first = std::min(out.width, (margin + 2) / 2);
  const int last = std::max(first, std::min(out.width, (w - 3 + margin) / 2 + 1));
  for (int y = 0; y < out.height; ++y) {
    const auto* src = in.row(y);
    uint16_t* dst = out.row(y);
    TentColumns<In::kShift>(dst + size_t(first) * kChannels, src + size_t(2 * first - 1 - margin) * kChannels,
                            size_t(last - first));
    auto edge = [&](int j) {
      size_t at[4];
      for (int t = 0; t < 4; ++t) at[t] = size_t(std::clamp(2 * j - 1 - margin + t, 0, w - 1)) * kChannels;
      for (size_t c = 0; c < kChannels; ++c)
        dst[size_t(j) * kChannels + c] =
            Tent<In::kShift>(src[at[0] + c], src[at[1] + c], src[at[2] + c], src[at[3] + c]);
    };
    for (int j = 0; j < first; ++j) edge(j);
    for (int j = last; j < out.width; ++j) edge(j);
  }
}

// Where the B-spline of full-size pixel i (reduced by `scale`, `margin`
// samples before the first) starts, and its weights: pixel i of phase
// p = i % scale takes samples i / scale + first[p] .. + 3.
struct Upsampling {
  std::vector<int> first;
  std::vector<std::array<uint16_t, 4>> weights;
};

Upsampling UpsamplingFor(int scale, int margin) {
  Upsampling u;
  for (int p = 0; p < scale; ++p) {
    // Sample j lies at (j - margin) * scale + (scale - 1) / 2 in full-size pixels.
    const double f = (p - (scale - 1) / 2.0) / scale;
    const int base = int(std::floor(f));
    const double t = f - base;
    u.first.push_back(margin + base - 1);
    const std::vector<uint16_t> w = FixedWeights({(1 - t) * (1 - t) * (1 - t) / 6, (3 * t * t * t - 6 * t * t + 4) / 6,
                                                  (-3 * t * t * t + 3 * t * t + 3 * t + 1) / 6, t * t * t / 6},
                                                 65536);
    u.weights.push_back({w[0], w[1], w[2], w[3]});
  }
  return u;
}

// Brings reduced rows back to `width` pixels.
void UpsampleColumns(const Plane& in, int scale, int width, Plane& out, std::vector<uint16_t>& phase) {
  const Upsampling u = UpsamplingFor(scale, kReducedMargin);
  out.resize(width, in.height);
  for (int y = 0; y < in.height; ++y) {
    const uint16_t* src = in.row(y);
    uint16_t* dst = out.row(y);
    for (int p = 0; p < scale && p < width; ++p) {
      const int count = (width - p + scale - 1) / scale;
      const size_t n = size_t(count) * kChannels;
      if (phase.size() < n) phase.resize(n);
      const uint16_t* s0 = src + size_t(u.first[size_t(p)]) * kChannels;
      Spline(phase.data(), s0, s0 + kChannels, s0 + 2 * kChannels, s0 + 3 * kChannels, u.weights[size_t(p)], n);
      for (int q = 0; q < count; ++q)
        std::memcpy(dst + size_t(q * scale + p) * kChannels, &phase[size_t(q) * kChannels], kChannels * sizeof(uint16_t));
    }
  }
}

// Brings reduced columns back to `height` rows.
template <typename Out>
void UpsampleRows(const Plane& in, int scale, int height, Out& out) {
  const Upsampling u = UpsamplingFor(scale, kReducedMargin);
  const size_t n = size_t(in.width) * kChannels;
  for (int y = 0; y < height; ++y) {
    const int p = y % scale, first = y / scale + u.first[size_t(p)];
    uint16_t* dst = out.begin(y);
    Spline(dst, in.row(first), in.row(first + 1), in.row(first + 2), in.row(first + 3), u.weights[size_t(p)], n);
    out.commit(y, dst);
  }
}

// Blurs the pixels of an ARGB32 surface in place; the sigmas are finite and
// not both 0.
void BlurPixels(unsigned char* data, int w, int h, int stride, double sigmaX, double sigmaY) {
  const AxisPlan px = PlanAxis(sigmaX), py = PlanAxis(sigmaY);
  // Kept from blur to blur, so that a blur each frame allocates nothing.
  thread_local Plane planes[2];
  thread_local std::vector<uint16_t> scratch, sinkRow;
  const SurfaceRows source{data, stride, w, h};
  SurfaceSink sink{data, stride, w, sinkRow};
  // The plane the next step reads (none while that is still the surface),
  // and the one it writes.
  Plane* current = nullptr;
  Plane* spare = &planes[0];
  auto step = [&](auto&& run) {
    if (current) run(PlaneRows{*current}, *spare);
    else run(source, *spare);
    Plane* written = spare;
    spare = current ? current : &planes[1];
    current = written;
  };
  for (int s = 1; s < px.scale; s *= 2) {
    const int margin = s == 1 ? kReducedMargin * px.scale : 0;
    step([&](const auto& in, Plane& out) { HalveColumns(in, margin, out); });
  }
  for (int s = 1; s < py.scale; s *= 2) {
    const int margin = s == 1 ? kReducedMargin * py.scale : 0;
    step([&](const auto& in, Plane& out) { HalveRows(in, margin, out); });
  }
  if (px.blur) step([&](const auto& in, Plane& out) { BlurRows(in, px.kernel, out, scratch); });
  if (px.scale > 1) {
    UpsampleColumns(*current, px.scale, w, *spare, scratch);
    std::swap(current, spare);
  }
  if (!current) {  // a blur of the columns only, at full scale
    spare->resize(w, h);
    for (int y = 0; y < h; ++y) Widen<kUnitBits>(spare->row(y), source.row(y), size_t(w) * kChannels);
    current = spare;
    spare = &planes[1];
  }
  if (py.scale > 1) {
    spare->resize(current->width, current->height);
    PlaneSink into{*spare};
    BlurColumns(*current, py.kernel, into);
    UpsampleRows(*spare, py.scale, h, sink);
  } else if (py.blur) {
    BlurColumns(*current, py.kernel, sink);
  } else {
    for (int y = 0; y < h; ++y) sink.commit(y, current->row(y));
  }
  // What a screen-sized blur needs stays; a larger one's buffers go.
  for (Plane& plane : planes)
    if (plane.data.size() > kKeptChannels) plane = Plane{};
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
  BlurPixels(data, w, h, stride, sigmaX, sigmaY);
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

// platform/toolkit/painting/effects.h
//
// Painting effects over cairo:
// - BlendMode: how a source is composed onto what lies below, mapped onto
//   cairo's operators ("color" is the HSL colour mode);
// - LinearGradient / RadialGradient: gradients placed in a rectangle by
//   alignment units, turned into cairo patterns;
// - ColorFilter: a colour with a blend mode, or a 4 × 5 colour matrix;
// - GaussianBlur: a blur of a whole image whose edges are clamped;
// - BoxFit / ApplyBoxFit: how an input size is fitted into an output size.
//
// Example:
//   toolkit::LinearGradient g{.begin = toolkit::Alignment::CenterLeft(),
//                             .end = toolkit::Alignment::CenterRight(),
//                             .colors = {toolkit::Color(0xFFFF0000), toolkit::Color(0xFF0000FF)}};
//   cairo_pattern_t* p = toolkit::CreateGradientPattern(g, rect);   // caller destroys
#pragma once

#include <array>
#include <optional>
#include <variant>
#include <vector>

#include <cairo.h>

#include "platform/toolkit/painting/color.h"
#include "platform/toolkit/painting/geometry.h"

namespace toolkit {

class Image;

enum class BlendMode {
  kClear, kSrc, kDst, kSrcOver, kDstOver, kSrcIn, kDstIn, kSrcOut, kDstOut, kSrcATop, kDstATop,
  kXor, kPlus, kMultiply, kScreen, kOverlay, kDarken, kLighten, kColorDodge, kColorBurn,
  kHardLight, kSoftLight, kDifference, kExclusion, kHue, kSaturation, kColor, kLuminosity,
};

cairo_operator_t ToCairoOperator(BlendMode mode);

// How a gradient continues beyond its ends.
enum class TileMode { kClamp, kRepeated, kMirror };

// A gradient from `begin` to `end` (alignment units of the painted rectangle).
// `stops` (optional) gives each colour's place from 0 to 1; without them the
// colours are spread evenly. `rotation` turns the gradient about the
// rectangle's centre (radians, clockwise).
struct LinearGradient {
  Alignment begin = Alignment::CenterLeft();
  Alignment end = Alignment::CenterRight();
  std::vector<Color> colors{};
  std::vector<double> stops{};
  TileMode tileMode = TileMode::kClamp;
  double rotation = 0;
  bool operator==(const LinearGradient&) const = default;
};

// A gradient around `center` (alignment units) out to `radius`, a fraction of
// the shorter side of the painted rectangle.
struct RadialGradient {
  Alignment center = Alignment::Center();
  double radius = 0.5;
  std::vector<Color> colors{};
  std::vector<double> stops{};
  TileMode tileMode = TileMode::kClamp;
  bool operator==(const RadialGradient&) const = default;
};

using Gradient = std::variant<LinearGradient, RadialGradient>;

// The stops cairo is given: one per colour, clamped to 0..1 and never
// decreasing (out-of-order stops are raised to the one before).
std::vector<double> ResolveGradientStops(const std::vector<Color>& colors, const std::vector<double>& stops);

// A new cairo pattern for `gradient` over `bounds` (user-space coordinates);
// the caller destroys it. Without colours: a transparent solid pattern.
cairo_pattern_t* CreateGradientPattern(const Gradient& gradient, const Rect& bounds);

// A colour filter: a colour composed onto each pixel with a blend mode, or a
// 4 × 5 matrix (rows red, green, blue, alpha; columns red, green, blue,
// alpha, offset in 0..255 units) applied to unpremultiplied values.
struct ColorFilter {
  static ColorFilter Mode(Color color, BlendMode mode) { return ColorFilter{color, mode, std::nullopt}; }
  static ColorFilter Matrix(const std::array<double, 20>& m) {
    return ColorFilter{Color(), BlendMode::kSrcOver, m};
  }
  Color color{};
  BlendMode mode = BlendMode::kSrcIn;
  std::optional<std::array<double, 20>> matrix{};
};

// Applies `filter` to every pixel of `surface` (an ARGB32 image surface). A
// matrix with a value that is not finite leaves the surface as it was.
void ApplyColorFilter(cairo_surface_t* surface, const ColorFilter& filter);
inline constexpr std::array<double, 20> kIdentityColorMatrix = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0,
                                                                0, 0, 1, 0, 0, 0, 0, 0, 1, 0};

// Blurs `surface` (an ARGB32 image surface) with a Gaussian of sigmaX by sigmaY
// pixels; pixels beyond the edges repeat the edge pixel. A sigma that is not
// finite blurs nothing; a negative one counts as 0.
void GaussianBlur(cairo_surface_t* surface, double sigmaX, double sigmaY);

enum class BoxFit { kFill, kContain, kCover, kFitWidth, kFitHeight, kNone, kScaleDown };

// The part of the input that is shown (`source`, in input units, centred)
// and the size it takes in the output (`destination`).
struct FittedSizes {
  Size source;
  Size destination;
  bool operator==(const FittedSizes&) const = default;
};
FittedSizes ApplyBoxFit(BoxFit fit, Size input, Size output);

}  // namespace toolkit

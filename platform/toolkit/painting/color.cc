/*
 * Rounds and clamps colour channels to whole bytes, for opacity changes, blending and the debug
 * string.
 */
#include "platform/toolkit/painting/color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace toolkit {

Color Color::withOpacity(double opacity) const {
  double o = std::clamp(opacity, 0.0, 1.0);
  return withAlpha(int(std::lround(o * 255)));
}

// Blends the stored, unpremultiplied channels one by one; t is not limited, so the clamp keeps
// overshoot within a byte.
Color Color::Lerp(Color a, Color b, double t) {
  auto mix = [t](int x, int y) { return std::clamp(int(std::lround(x + (y - x) * t)), 0, 255); };
  return FromARGB(mix(a.alpha(), b.alpha()), mix(a.red(), b.red()), mix(a.green(), b.green()),
                  mix(a.blue(), b.blue()));
}

std::string Color::toString() const {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "Color(0x%08x)", value);
  return buffer;
}

}  // namespace toolkit

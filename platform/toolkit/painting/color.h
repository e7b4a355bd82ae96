// platform/toolkit/painting/color.h
//
// Color: a 32-bit ARGB colour written 0xAARRGGBB, not premultiplied.
//
// Example:
//   toolkit::Color c(0x80FF0000);
//   c.alpha();              // 128
//   c.withOpacity(0.5);     // 0x80 alpha of the same red
//   toolkit::Color::Lerp(toolkit::Color(0xFF000000), toolkit::Color(0xFFFFFFFF), 0.5);
#pragma once

#include <cstdint>
#include <string>

namespace toolkit {

struct Color {
  uint32_t value = 0;
  constexpr Color() = default;
  constexpr explicit Color(uint32_t argb) : value(argb) {}
  static constexpr Color FromARGB(int a, int r, int g, int b) {
    return Color((uint32_t(a & 0xFF) << 24) | (uint32_t(r & 0xFF) << 16) | (uint32_t(g & 0xFF) << 8) |
                 uint32_t(b & 0xFF));
  }
  static constexpr Color Transparent() { return Color(0); }
  static constexpr Color Black() { return Color(0xFF000000); }
  static constexpr Color White() { return Color(0xFFFFFFFF); }
  constexpr int alpha() const { return int(value >> 24); }
  constexpr int red() const { return int((value >> 16) & 0xFF); }
  constexpr int green() const { return int((value >> 8) & 0xFF); }
  constexpr int blue() const { return int(value & 0xFF); }
  constexpr double opacity() const { return alpha() / 255.0; }
  constexpr bool operator==(const Color&) const = default;
  constexpr Color withAlpha(int a) const { return FromARGB(a, red(), green(), blue()); }
  // The alpha becomes round(opacity · 255), opacity clamped to 0..1.
  Color withOpacity(double opacity) const;
  static Color Lerp(Color a, Color b, double t);
  std::string toString() const;  // "Color(0xff3c4043)"
};

}  // namespace toolkit

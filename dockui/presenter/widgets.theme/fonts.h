// dockui/presenter/widgets.theme/fonts.h
//
// The kit's text font: "VeltraSans", and the fallback families that every kit
// title lists after it, in order: one each for the Arabic (naskh), Bengali,
// Canadian Aboriginal syllabics, Devanagari, Gujarati, Japanese, Kannada,
// Korean, Malayalam, Myanmar, simplified Chinese, Sinhala, Tamil, traditional
// Chinese, Telugu, Thai and Khmer (serif) scripts, then a general sans-serif
// family, a decorative script family and a colour emoji family.
//
// Example:
//   toolkit::TextStyle style{.fontFamily = kVeltraSans, .fontFamilyFallback = kitFontFallback()};
#pragma once

#include <string>
#include <vector>

namespace dockui::presenter {

inline constexpr const char* kVeltraSans = "VeltraSans";
// Its display variant, for large labels.
inline constexpr const char* kVeltraSansDisplay = "VeltraSansDisplay";

// The twenty fallback families, in the order above (one shared list).
const std::vector<std::string>& kitFontFallback();

}  // namespace dockui::presenter

// platform/toolkit/pictures/vec_format.h
//
// `.vec`: precompiled vector pictures. An SVG document is rendered once, at
// build time, onto cairo's script surface; the device replays the script into
// a recording surface instead of parsing SVG at run time.
//
// Layout (all integers little-endian):
//   offset  size  field
//   0       8     magic "\x89VEC\r\n\x1A\n"
//   8       4     version (1)
//   12      8     intrinsic width (IEEE-754 double, logical pixels, > 0)
//   20      8     intrinsic height (likewise)
//   28      4     script length in bytes (n)
//   32      n     the drawing as cairo script, one page, drawn in
//                 [0, width] × [0, height]
// Nothing may follow the script. A file that breaks any of these rules is
// refused as a whole.
//
// Example:
//   std::vector<uint8_t> vec = toolkit::CompileVec(svgBytes);   // at build time
//   auto picture = toolkit::ParseVec(vec);                      // on the device
//   picture->size();                                            // the SVG's size
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/toolkit/painting/geometry.h"

namespace toolkit {

inline constexpr uint8_t kVecMagic[8] = {0x89, 'V', 'E', 'C', '\r', '\n', 0x1A, '\n'};
inline constexpr uint32_t kVecVersion = 1;
inline constexpr size_t kVecHeaderSize = 32;
// The largest script a `.vec` may carry.
inline constexpr uint32_t kVecMaxScriptBytes = 64u << 20;

struct VecFile {
  Size size;
  std::string script;
};

// Writes a `.vec` of `file`.
std::vector<uint8_t> EncodeVec(const VecFile& file);
// Reads a `.vec`; fails with a PictureDecodeException.
VecFile DecodeVec(std::span<const uint8_t> bytes);

}  // namespace toolkit

// ispture/translators/bayer_pattern_util.h
//
// Bayer patterns as the hardware codes them:
//  - GetMainIspPixelOrder(): the main ISP's code, the position of the quad's
//    top-left colour in the list (Gr, R, B, Gb);
//  - GetHarnetPixelOrder(): the second ISP's code, which the v9aa registers also
//    use, its position in the list (R, Gr, Gb, B);
//  - cadmo::translators::ChannelAt(): the colour channel (0 R, 1 Gr, 2 Gb, 3 B) at
//    each Bayer position (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right).
// A pattern other than 0 to 3 gives code 0 after one error line "Invalid
// bayer_pattern: " with the value's name (empty for an unknown number); errno is
// kept.
//
// Example:
//   kestcam::GetMainIspPixelOrder(kestcam::GRBG);  // 0
//   kestcam::GetHarnetPixelOrder(kestcam::GRBG);   // 1
//   cadmo::translators::ChannelAt(kestcam::GRBG);  // {1, 0, 3, 2}: Gr, R, B, Gb
#pragma once

#include <array>

#include "ispture/export.h"
#include "ispture/v9_shared/protos/common.pb.h"

namespace kestcam {

ISPTURE_EXPORT int GetMainIspPixelOrder(BayerPattern bayer_pattern);
ISPTURE_EXPORT int GetHarnetPixelOrder(BayerPattern bayer_pattern);

}  // namespace kestcam

namespace cadmo::translators {

enum Channel { kR = 0, kGr = 1, kGb = 2, kB = 3 };

// The channel at each Bayer position; a pattern other than 0 to 3 reads as RGGB
// (without a log line: the pixel-order functions log it).
std::array<int, 4> ChannelAt(kestcam::BayerPattern bayer_pattern);

}  // namespace cadmo::translators

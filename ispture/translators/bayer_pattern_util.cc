// Bayer pattern codes of the main and the second ISP.
#include "ispture/translators/bayer_pattern_util.h"

#include <string>

#include "cadmo/log.h"
#include "cadmo/str_cat.h"

namespace kestcam {

namespace {

// Indexed by the pattern: RGGB, BGGR, GRBG, GBRG.
constexpr int kMainIspOrder[4] = {1, 2, 0, 3};
// Entry p is the Channel number of the quad's top-left colour, so it must stay equal to
// ChannelAt(p)[0]: for BGGR both give 3 (kB), for GBRG both give 2 (kGb).
constexpr int kHarnetOrder[4] = {0, 3, 1, 2};

// Guards the table lookups in both getters: the enum can carry a number outside 0 to 3, which
// would index past the four entries.
bool IsKnown(BayerPattern p) { return p >= 0 && p <= 3; }

int InvalidPattern(BayerPattern p) {
  if (cadmo::IsLogSeverityOn(cadmo::LogSeverity::kError)) {
    cadmo::ErrnoKeeper keep_errno;
    const auto* value = BayerPattern_descriptor()->FindValueByNumber(p);
    cadmo::LogLine(cadmo::LogSeverity::kError, "v9_shared/bvq/translators/bayer_pattern_util", cadmo::PublishedLine(21),
                   cadmo::StrCat("Invalid bayer_pattern: ", value != nullptr ? value->name() : ""));
  }
  // 0 is also a real code (GRBG on the main ISP, RGGB on the second), so the result alone does not
  // tell a caller that the pattern was invalid.
  return 0;
}

}  // namespace

int GetMainIspPixelOrder(BayerPattern bayer_pattern) {
  return IsKnown(bayer_pattern) ? kMainIspOrder[bayer_pattern] : InvalidPattern(bayer_pattern);
}

int GetHarnetPixelOrder(BayerPattern bayer_pattern) {
  return IsKnown(bayer_pattern) ? kHarnetOrder[bayer_pattern] : InvalidPattern(bayer_pattern);
}

}  // namespace kestcam

namespace cadmo::translators {

std::array<int, 4> ChannelAt(kestcam::BayerPattern bayer_pattern) {
  switch (bayer_pattern) {
    case kestcam::BGGR: return {kB, kGb, kGr, kR};
    case kestcam::GRBG: return {kGr, kR, kB, kGb};
    case kestcam::GBRG: return {kGb, kB, kR, kGr};
    default: return {kR, kGr, kGb, kB};
  }
}

}  // namespace cadmo::translators

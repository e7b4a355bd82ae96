// Colour-region detection: five hue/saturation/value boxes.
#include "ispture/translators/skind_translator.h"

#include <cstdint>

#include "cadmo/trace.h"
#include "ispture/translators/isp_tuning_block.h"
#include "ispture/translators/translator_util.h"
#include "ispture/v9_shared/bvq/protos/skind_param.pb.h"

namespace cadmo {

using kestcam::brindlecove::SkindDynamicParam;
using kestcam::brindlecove::SkindStaticParam;
using kestcam::brindlecove::SkindTuning;
using translators::kTraceLevel;
using translators::Masked;
using translators::RoundClamp;

namespace {

using O = SkindOutput;
using D = SkindDynamicParam;
using Getter = float (D::*)() const;

// Converts five colour boxes, with their smoothing shifts and enables, into a SkindOutput record.
// For tuned values, a table of member getters picks a region's floats, Convert turns them into
// integer codes, and WriteRegion stores them. The defaults skip the conversion and feed ready-made
// codes to the same WriteRegion. The getter table, the enable table and the default table share
// one region index, so their orders must agree.
struct RegionFields {
  Getter hue_min, hue_max, sat_min, sat_max, val_min, val_max, hue_shift, sat_shift, val_shift;
};

// Pastes the region prefix onto the nine getter names. The order must follow RegionFields: all
// members have the same type, so a swapped pair would compile and silently exchange two bounds.
#define ISPTURE_SKIND_REGION(p)                                                                            \
  {&D::p##_hue_min,          &D::p##_hue_max,          &D::p##_sat_min, &D::p##_sat_max, &D::p##_val_min, \
   &D::p##_val_max,          &D::p##_hue_smooth_shift, &D::p##_sat_smooth_shift, &D::p##_val_smooth_shift}
const RegionFields kRegions[O::kRegions] = {ISPTURE_SKIND_REGION(skin), ISPTURE_SKIND_REGION(skin_b),
                                            ISPTURE_SKIND_REGION(sky), ISPTURE_SKIND_REGION(grass),
                                            ISPTURE_SKIND_REGION(extra)};
#undef ISPTURE_SKIND_REGION

using Switch = bool (SkindStaticParam::*)() const;
// Entry r supplies the enable bit for region r, so this list keeps the order of kRegions above.
const Switch kEnables[O::kRegions] = {&SkindStaticParam::enable_skin, &SkindStaticParam::enable_skin_b,
                                      &SkindStaticParam::enable_sky, &SkindStaticParam::enable_grass,
                                      &SkindStaticParam::enable_extra};

// Every bit of word 2's field but the five enables is 1.
constexpr uint32_t kEnableConstant = 0x1DDDDD;

struct Region {
  uint32_t hue_min;  // 11-bit two's complement
  uint32_t hue_max, sat_min, sat_max, val_min, val_max;
  uint32_t hue_shift, sat_shift, val_shift;
};

// Expects codes already in range, since it does no limiting itself. The three shifts are packed
// one per byte: 5, 7 and 6 become 0x060705.
void WriteRegion(uint32_t r, const Region& v, O& out) {
  out.Set(O::HueMin(r), v.hue_min);
  out.Set(O::HueMax(r), v.hue_max);
  out.Set(O::SatMin(r), v.sat_min);
  out.Set(O::SatMax(r), v.sat_max);
  out.Set(O::ValMin(r), v.val_min);
  out.Set(O::ValMax(r), v.val_max);
  out.Set(O::SmoothShifts(r), v.hue_shift | v.sat_shift << 8 | v.val_shift << 16);
}

// Negative input is limited to 0 before the cast to unsigned, and large input to max. For example,
// 0.45 * 1023 = 460.35 gives 460, and a shift of 0.875 * 8 gives 7.
uint32_t Fraction(float value, float scale, int64_t max) {
  return static_cast<uint32_t>(RoundClamp(value * scale, 0, max));
}

Region Convert(const D& d, const RegionFields& f) {
  // The lower hue bound may be negative (a box through 0 degrees); it scales
  // before it divides, the upper bound divides first.
  const float hue_min = (d.*f.hue_min)() * 768.0f / 360.0f;
  // The two orders can differ in the last bit of a float, which may change the code near a
  // rounding boundary, so keep them as they are.
  const float hue_max = (d.*f.hue_max)() / 360.0f * 768.0f;
  // A full circle is 768 steps. A lower bound of -30 degrees becomes -64, stored in 11 bits as
  // 1984. The values follow the member order of Region.
  return {Masked(RoundClamp(hue_min, -768, 768), 11),
          static_cast<uint32_t>(RoundClamp(hue_max, 0, 768)),
          Fraction((d.*f.sat_min)(), 1023.0f, 1023),
          Fraction((d.*f.sat_max)(), 1023.0f, 1023),
          Fraction((d.*f.val_min)(), 1023.0f, 1023),
          Fraction((d.*f.val_max)(), 1023.0f, 1023),
          Fraction((d.*f.hue_shift)(), 8.0f, 8),
          Fraction((d.*f.sat_shift)(), 8.0f, 8),
          Fraction((d.*f.val_shift)(), 8.0f, 8)};
}

// These are final codes, not degrees or fractions. The first lower hue, 2018, is the step count
// -30 in 11 bits, or about -14 degrees.
constexpr Region kDefaultRegions[O::kRegions] = {
    {2018, 75, 128, 460, 450, 1023, 7, 7, 7},  // hue -30
    {30, 55, 328, 790, 300, 900, 5, 7, 6},
    {400, 525, 180, 900, 440, 1023, 5, 7, 6},
    {117, 304, 247, 1000, 120, 1023, 5, 7, 6},
    {0, 0, 0, 0, 0, 0, 0, 0, 0},
};

}  // namespace

Status TranslateSkind(const TuningBlock& block, SkindOutput& out) {
  auto trace = PerfTrace(kTraceLevel, "TranslateSkind");
  const SkindTuning* tuning = nullptr;
  // Returns before the first write, so a refused block leaves the record unchanged.
  if (Status s = translators::CheckedTuning(block, tuning); !s.ok()) return s;
  const SkindStaticParam& s = tuning->static_param();

  out.Set(O::kBypass, !tuning->enable());
  out.Set(O::kLowPower, s.enable_low_power());
  uint32_t enables = kEnableConstant;
  // Region r owns bit 1 + 4 * r, the bit left clear in each group of four in the constant. With
  // only regions 0 and 2 on, the field becomes 0x1DDFDF.
  for (uint32_t r = 0; r < O::kRegions; ++r) enables |= uint32_t{(s.*kEnables[r])()} << (1 + 4 * r);
  out.Set(O::kEnables, enables);
  // Boxes are written for disabled regions too, and also when the whole block is bypassed.
  for (uint32_t r = 0; r < O::kRegions; ++r) WriteRegion(r, Convert(tuning->dynamic_param(), kRegions[r]), out);
  return OkStatus();
}

Status GetDefaultSkind(SkindOutput& out, SkindFixedOutput& fixed) {
  auto trace = PerfTrace(kTraceLevel, "GetDefaultSkind");
  out.Set(O::kBypass, 0);
  out.Set(O::kLowPower, 0);
  // Regions 0 to 3 are on; region 4 is off, in line with its all-zero row in kDefaultRegions.
  for (uint32_t r = 0; r < O::kRegions; ++r) out.Set(O::Enable(r), r < 4 ? 1 : 0);
  for (uint32_t r = 0; r < O::kRegions; ++r) WriteRegion(r, kDefaultRegions[r], out);
  fixed.words[0] = 0x00040001;
  fixed.words[1] = 0x00040006;
  // Words 0 and 1 are assigned whole, while here only bits 0 to 15 of word 2 are addressed.
  fixed.Set(BitField::InWord(2, 0, 15), 1);
  return OkStatus();
}

}  // namespace cadmo

// Region and face controls: region map extension, region sharpening and noise,
// and the enlarged face rectangles.
#include "ispture/translators/snadd_translator.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "cadmo/trace.h"
#include "ispture/translators/fixed_fields.h"
#include "ispture/translators/isp_tuning_block.h"
#include "ispture/translators/translator_util.h"
#include "ispture/v9_shared/bvq/protos/snadd_param.pb.h"

namespace cadmo {

using kestcam::brindlecove::SnaddDynamicParam;
using kestcam::brindlecove::SnaddStaticParam;
using kestcam::brindlecove::SnaddTuning;
using translators::kTraceLevel;
using translators::Masked;
using translators::RoundClamp;
using translators::FixedField;

namespace {

using O = SnaddItpOutput;
using D = SnaddDynamicParam;
using Getter = float (D::*)() const;

// One region field of words 2 to 9: value x scale (or (1 - value) x scale),
// rounded and clamped to [0, max].
struct Scaled {
  // Bit positions are inclusive at both ends, so 0 to 5 is a six-bit field. The scale has to fit
  // in it: 31 does here, as does 255 in bits 0 to 7.
  uint32_t word, lo, hi;
  // A pointer to the message's getter, so that one row of a table ties a tuning value to its place
  // in the record.
  Getter value;
  // Serves as both the multiplier and the upper clamp in Write, so a tuning value of 1.0 gives the
  // largest number the field may hold.
  float scale;
  // Set for the grass texture index alone: there 0.25 is written as (1 - 0.25) x 255 = 191.25,
  // rounded to 191, and a larger tuning value gives a smaller field.
  bool one_minus = false;
};

// The two skin reductions of word 3 come first: a face level control that is
// on writes 0 in their place.
const Scaled kSkinSharpeningReduction{3, 0, 5, &D::skin_sharpening_reduction, 31};
const Scaled kSkinNoiseAddReduction{3, 8, 13, &D::skin_noise_add_reduction, 31};
// The rows share words with kConstants but not bits. In word 2 the rows take bits 0 to 7 and 16 to
// 23, and the constants take 8 to 15 and 24 to 31. A new row must keep clear of both tables.
const Scaled kRegionFields[] = {
    {2, 0, 7, &D::extend_skin_map_by_texture_index, 255},
    {2, 16, 23, &D::extend_skin_map_by_edge_index, 255},
    {3, 16, 23, &D::extend_skin_b_map_by_texture_index, 255},
    {4, 0, 7, &D::extend_skin_b_map_by_edge_index, 255},
    {4, 16, 20, &D::skin_b_sharpening_reduction, 31},
    {5, 0, 5, &D::skin_b_noise_add_reduction, 31},
    {6, 0, 7, &D::extend_sky_map_by_texture_index, 255},
    {6, 16, 23, &D::extend_sky_map_by_edge_index, 255},
    {7, 0, 5, &D::sky_sharpening_reduction, 31},
    {7, 8, 13, &D::sky_noise_add_reduction, 31},
    {8, 0, 7, &D::extend_grass_map_by_texture_index, 255, true},
    {8, 16, 23, &D::extend_grass_map_by_edge_index, 255},
    {9, 0, 5, &D::grass_sharpening_power, 31},
    {9, 8, 13, &D::grass_noise_add_power, 31},
};

constexpr FixedField kConstants[] = {
    {2, 8, 10, 7},  {2, 11, 15, 0}, {2, 24, 26, 7},  {2, 27, 31, 0},       {3, 24, 26, 7},  {3, 27, 31, 0},
    {4, 8, 10, 7},  {4, 11, 15, 0}, {4, 21, 21, 0},  {6, 8, 10, 7},        {6, 11, 15, 0},  {6, 24, 27, 8},
    {6, 28, 31, 0}, {8, 8, 10, 7},  {8, 11, 15, 0},  {8, 24, 26, 7},       {8, 27, 31, 0},  {10, 0, 16, 0x37BD},
    {10, 21, 23, 0}};

// These belong to the separate fixed record and are written only by WriteFixed on the defaults
// path; kConstants goes into the translated record on each full translation.
constexpr FixedField kFixed[] = {
    {0, 0, 9, 384}, {1, 0, 4, 0},  {2, 0, 11, 2048}, {3, 0, 11, 0},        {4, 0, 5, 4},  {5, 0, 8, 0},
    {6, 0, 9, 958}, {7, 0, 31, 0x114B2540},          {8, 0, 5, 2},         {8, 8, 13, 3}, {9, 0, 2, 1},
    {10, 0, 10, 0}, {12, 0, 25, 0}, {13, 0, 11, 1}};

void Write(O& out, const Scaled& f, const D& d) {
  const float v = (d.*f.value)();
  // The clamp comes after the scaling, so values outside 0 to 1 saturate instead of spilling into
  // neighbouring bits: 0.2039 x 255 = 51.99 is written as 52, 1.5 as 255 and -0.1 as 0.
  out.Set(BitField::InWord(f.word, f.lo, f.hi),
          RoundClamp(f.one_minus ? (1.0f - v) * f.scale : v * f.scale, 0, static_cast<int64_t>(f.scale)));
}

void WriteRegions(const SnaddStaticParam& s, const D& d, O& out) {
  for (const Scaled& f : kRegionFields) Write(out, f, d);
  Write(out, kSkinSharpeningReduction, d);
  Write(out, kSkinNoiseAddReduction, d);
  // The two overrides must follow the Write calls above, which would otherwise put the tuned
  // reduction back over the 0.
  if (s.enable_face_beautification_sharp_level_control()) out.Set(BitField::InWord(3, 0, 5), 0);
  if (s.enable_face_beautification_noise_level_control()) out.Set(BitField::InWord(3, 8, 13), 0);
}

// The face's edges moved out by ratio x its size, clamped to the image.
struct Margins {
  int64_t left, top, right, bottom;
};
// Example: a face with left 10, top 20, right 60 and bottom 100 in a 100 x 150 image, with ratios
// 0.2 and 0.3, is 50 wide and 80 high. The edges move by 10 and 24, giving left 0, top -4 clamped
// to 0, right 70 and bottom 124.
Margins Enlarged(const FaceRect& r, float width_ratio, float height_ratio, int32_t image_width,
                 int32_t image_height) {
  // The sizes are taken in 64 bits so that no pair of corners can overflow.
  const auto w = static_cast<float>(int64_t{r.right} - r.left);
  const auto h = static_cast<float>(int64_t{r.bottom} - r.top);
  // A negative image size becomes an upper bound of 0, which keeps the clamp range from turning
  // inside out; that axis then collapses to 0.
  const int64_t max_x = std::max(image_width, 0);
  const int64_t max_y = std::max(image_height, 0);
  return {RoundClamp(static_cast<float>(r.left) - width_ratio * w, 0, max_x),
          RoundClamp(static_cast<float>(r.top) - height_ratio * h, 0, max_y),
          RoundClamp(width_ratio * w + static_cast<float>(r.right), 0, max_x),
          RoundClamp(height_ratio * h + static_cast<float>(r.bottom), 0, max_y)};
}

void WriteFaces(const SnaddInput& input, const D& d, O& out) {
  // Faces beyond the record's slots are dropped in list order, so the caller's first kFaces
  // entries are the ones kept.
  const size_t n = std::min<size_t>(input.face_regions.size(), O::kFaces);
  // The loop runs over the slots and not over the faces, so that slots without a face get zero
  // margins and do not keep those of an earlier frame.
  for (uint32_t i = 0; i < O::kFaces; ++i) {
    FaceRect face;
    Margins margin{0, 0, 0, 0};
    if (i < n) {
      face = input.face_regions[i];
      margin = Enlarged(face, d.radial_face_margin_width_ratio(), d.radial_face_margin_height_ratio(),
                        input.image_resolution.width, input.image_resolution.height);
    }
    // The face's own corners are written as the caller gave them; only the enlarged rectangle
    // below has been clamped to the image.
    out.Set(O::Slot(O::kFaceLeft, i), Masked(face.left, 16));
    out.Set(O::Slot(O::kFaceTop, i), Masked(face.top, 16));
    out.Set(O::Slot(O::kFaceRight, i), Masked(face.right, 16));
    out.Set(O::Slot(O::kFaceBottom, i), Masked(face.bottom, 16));
    out.Set(O::Slot(O::kMarginLeft, i), Masked(margin.left, 16));
    out.Set(O::Slot(O::kMarginTop, i), Masked(margin.top, 16));
    out.Set(O::Slot(O::kMarginRight, i), Masked(margin.right, 16));
    out.Set(O::Slot(O::kMarginBottom, i), Masked(margin.bottom, 16));
  }
}

void WriteFaceLevels(const D& d, O& out) {
  // Sharpness and noise levels are centred on an offset of 0.5: a level of 0.5 or less gives 0,
  // 1.0 gives 32, and 1.5 or more gives 64. Brightness has no offset, so 1.0 already reaches its
  // limit of 32.
  const int64_t sharp = RoundClamp((d.face_sharp_level() - 0.5f) * 64.0f, 0, 64);
  const int64_t noise = RoundClamp((d.face_noise_level() - 0.5f) * 64.0f, 0, 64);
  const int64_t brightness = RoundClamp(d.face_brightness_level() * 32.0f, 0, 32);
  // 1048575 is the largest 20-bit number, so a gain of 1.0 fills 20 bits. Such a value is too wide
  // for 16 bits, and it is placed through RadialGain instead of Slot.
  const int64_t gain_x = RoundClamp(d.radial_face_margin_gain_x() * 1048575.0f, 0, 1048575);
  const int64_t gain_y = RoundClamp(d.radial_face_margin_gain_y() * 1048575.0f, 0, 1048575);
  // The levels come from the tuning and not from the faces, so the same numbers go into each slot,
  // including slots that hold no face.
  for (uint32_t i = 0; i < O::kFaces; ++i) {
    out.Set(O::Slot(O::kFaceSharpLevel, i), sharp);
    out.Set(O::Slot(O::kFaceNoiseLevel, i), noise);
    out.Set(O::Slot(O::kFaceBrightnessLevel, i), brightness);
    out.Set(O::RadialGain(O::kRadialMarginGainX, i), gain_x);
    out.Set(O::RadialGain(O::kRadialMarginGainY, i), gain_y);
  }
  out.Set(O::kFaceBrightnessGain, RoundClamp(d.face_brightness_gain() * 1024.0f, 0, 1024));
}

SnaddTuning DefaultMessage() {
  SnaddTuning t;
  t.set_enable(true);
  SnaddStaticParam* s = t.mutable_static_param();
  s->set_enable_low_power(false);
  s->set_enable_face_beautification(false);
  s->set_enable_face_beautification_sharp_level_control(false);
  s->set_enable_face_beautification_noise_level_control(false);
  s->set_enable_face_beautification_brightness_gain_control(false);
  s->set_face_brightness_gain_luminance_only(false);
  constexpr std::array<float, 24> kValues = {0.2039f,  0.62745f, 0.03922f, 0.47843f, 0.3871f, 0.19355f,
                                             0.3871f,  0.19355f, 0.3804f,  0.75686f, 0.2903f, 0.2903f,
                                             0.89412f, 0.29412f, 0.32258f, 0.2258f,  0.0f,    0.0f,
                                             0.2f,     0.3f,     0.0f,     0.0f,     0.0f,    0.25f};
  D* d = t.mutable_dynamic_param();
  const auto* descriptor = D::descriptor();
  const auto* reflection = d->GetReflection();
  // The position in kValues is the field number less one: 0.2039 goes to field 1 and 0.25 to field
  // 24. This relies on fields 1 to 24 all existing as single floats; renumbering the message would
  // silently move values, and a gap would give a null descriptor.
  for (int number = 1; number <= static_cast<int>(kValues.size()); ++number) {
    reflection->SetFloat(d, descriptor->FindFieldByNumber(number), kValues[static_cast<size_t>(number - 1)]);
  }
  return t;
}

void WriteFixed(SnaddItpFixedOutput& fixed) {
  translators::WriteFixedFields(kFixed, fixed);
  // The table stops at word 13; the rest of the record is cleared here so that its content does
  // not depend on what the caller passed in.
  for (uint32_t w = 14; w < SnaddItpFixedOutput::kWordCount; ++w) fixed.words[w] = 0;
}

}  // namespace

Status TranslateSnadd(const SnaddInput& input, const TuningBlock& block, SnaddItpOutput& out, EdgeMode edge_mode) {
  auto trace = PerfTrace(kTraceLevel, "TranslateSnadd");
  if (edge_mode == EdgeMode::kOff) {
    out.Set(O::kBypass, 1);
    return OkStatus();
  }
  // Refused only when both sides are 0. This and the block check below come before the first write
  // of a full translation, which is what keeps the record unchanged on failure.
  if (input.image_resolution.width == 0 && input.image_resolution.height == 0) {
    return InvalidArgumentError("Input image resolution is zero.");
  }
  const SnaddTuning* tuning = nullptr;
  if (Status s = translators::CheckedTuning(block, tuning); !s.ok()) return s;
  const SnaddStaticParam& s = tuning->static_param();
  const D& d = tuning->dynamic_param();

  // The record stores bypass, the inverse of the message's enable. A disabled tuning still has its
  // remaining fields translated, unlike the kOff path above.
  out.Set(O::kBypass, !tuning->enable());
  out.Set(O::kLowPower, s.enable_low_power());
  out.Set(O::kFaceBeautification, s.enable_face_beautification());
  out.Set(O::kFaceSharpLevelControl, s.enable_face_beautification_sharp_level_control());
  out.Set(O::kFaceNoiseLevelControl, s.enable_face_beautification_noise_level_control());
  out.Set(O::kFaceBrightnessGainControl, s.enable_face_beautification_brightness_gain_control());
  out.Set(O::kFaceBrightnessGainLumaOnly, s.face_brightness_gain_luminance_only());
  WriteRegions(s, d, out);
  WriteFaces(input, d, out);
  WriteFaceLevels(d, out);
  translators::WriteFixedFields(kConstants, out);
  return OkStatus();
}

Status GetDefaultSnadd(SnaddItpOutput& out, SnaddItpFixedOutput& fixed) {
  auto trace = PerfTrace(kTraceLevel, "GetDefaultSnadd");
  const std::array<FaceRect, SnaddItpOutput::kFaces> faces{};
  const SnaddInput input{faces, {4032, 3024}};
  // The defaults take the same path as a real tuning, so a change in scaling in TranslateSnadd
  // reaches them too. The mode must not be kOff, which would set bypass and skip the default
  // values. The empty faces have no width or height, so their margins come out as 0.
  return translators::DefaultsThroughTranslator(
      DefaultMessage(),
      [&](const TuningBlock& block) { return TranslateSnadd(input, block, out, EdgeMode{2}); },
      [&] { WriteFixed(fixed); });
}

}  // namespace cadmo

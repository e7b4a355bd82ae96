// Black level and digital gain: the pipeline record, the v9aa black-level and
// digital-gain registers, their defaults and the dynamic black level.
#include "ispture/translators/blc_online_translator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "cadmo/log.h"
#include "cadmo/str_cat.h"
#include "cadmo/trace.h"
#include "ispture/framework/isp_tuning_block.h"
#include "ispture/translators/bayer_pattern_util.h"
#include "ispture/translators/isp_tuning_block.h"
#include "ispture/translators/translator_util.h"

namespace cadmo {

using kestcam::brindlecove::BlcTuning;
using translators::kInvalidTuningBlock;
using translators::kOutputIsNull;
using translators::kTraceLevel;

namespace {

// Source name attached to the log lines and to the statuses passed on by CADMO_RETURN_IF_ERROR.
constexpr const char* kSource = "v9_shared/bvq/translators/blc_online_translator";
// The largest product of digital gain and stretch gain the hardware holds.
constexpr int kMaxDigitalGain = 32;
// Largest 14-bit code, 2^14 - 1. The pipeline gains are ratios against it.
constexpr float kPipelineFullScale = 16383.f;  // 14 bits
// This is 2^15 itself, not the largest code, so an offset must stay strictly below it for the
// stretch gain to be finite.
constexpr double kRegisterFullScale = 32768.0;  // 15 bits
constexpr std::string_view kEmptyOffsets = "Offsets can't be empty in blc dynamic parameters.";

using OffsetLists = std::array<const google::protobuf::RepeatedField<float>*, 4>;

// R, Gr, Gb, B.
OffsetLists ListsOf(const kestcam::brindlecove::BlcDynamicParam& d) {
  // The pointers refer to lists inside the message, so the result must not outlive it. ChannelAt()
  // values are used as indices into this array, which fixes the order.
  return {&d.offsets_r(), &d.offsets_gr(), &d.offsets_gb(), &d.offsets_b()};
}

// Guards the Get(0) calls: reading the first element of an empty repeated field is not allowed.
bool AnyEmpty(const OffsetLists& lists) {
  return std::any_of(lists.begin(), lists.end(), [](const auto* l) { return l->empty(); });
}

// The severity test comes first so that no text is built when errors are not logged. The text in
// under goes directly before the number 32; TranslateDg passes a space there.
void LogGainCapped(std::string_view under, float digital_gain, double stretch) {
  if (!IsLogSeverityOn(LogSeverity::kError)) return;
  ErrnoKeeper keep_errno;
  LogLine(LogSeverity::kError, kSource, PublishedLine(212),
          StrCat("Max digital gain * stretch_gain should be under", std::string(under), kMaxDigitalGain,
                 ". If not, it is capped to kMaxDigitalGain: ", digital_gain, " ", stretch));
}

// Slot of value k (0..3) of the channel at Bayer position p in the 4 x 4 tile:
// a Bayer quad per quadrant, or one colour per quadrant on a quad-Bayer sensor.
int SlotOf(int p, int k, bool quad_bayer) {
  // The quadrant comes from p on a quad-Bayer sensor and from k otherwise; the other index picks
  // the place inside it. For p = 1 and k = 2, quad-Bayer gives row 1, column 2, slot 6, and plain
  // Bayer gives row 2, column 1, slot 9. Either way the 16 pairs reach 16 different slots.
  const int row = quad_bayer ? 2 * (p / 2) + k / 2 : 2 * (k / 2) + p / 2;
  const int column = quad_bayer ? 2 * (p % 2) + k % 2 : 2 * (k % 2) + p % 2;
  return 4 * row + column;
}

// A 15-bit two's complement slot as a signed value.
int DecodeSlot(uint64_t slot) { return slot > 16383 ? static_cast<int>(slot) - 32768 : static_cast<int>(slot); }

// The digital-gain register from the stretch gains; the shared tail of both
// digital-gain translators.
Status WriteDgRegister(const std::array<double, 4>& stretch, kestcam::BayerPattern bayer_pattern,
                       float digital_gain, std::string_view under, DgConfigValue& out) {
  // Written as a negated comparison so that a NaN gain is rejected too. It precedes the first
  // Set(), so a rejected gain leaves the register as it was.
  if (!(digital_gain >= 1.0f)) return InvalidArgumentError("Digital gain is lower than 1!");
  // The message's enable flag is not passed to this function, so the register is enabled whatever
  // that flag says.
  out.Set(DgConfigValue::kEnable, 1);
  out.Set(DgConfigValue::kPixelOrder, kestcam::GetHarnetPixelOrder(bayer_pattern));
  for (int c = 0; c < 4; ++c) {
    float gain = digital_gain;
    // The cap is applied per channel, starting again from the requested gain each time. A channel
    // with a large stretch can be capped while the others keep the full digital gain.
    if (stretch[c] * gain > kMaxDigitalGain) {
      gain = static_cast<float>(kMaxDigitalGain / stretch[c]);
      LogGainCapped(under, digital_gain, stretch[c]);
    }
    // Fixed point with 16 fraction bits. An offset of 2048 gives a stretch of 32768 / 30720 =
    // 1.0667, and with digital gain 1 the value is 69905.07, stored as 69905. A product at the cap
    // of 32 is about 2097152, well inside the upper clamp.
    const int64_t value = translators::TruncateClamp(stretch[c] * gain * 65536.0, 1, 16777216);
    out.SetSwDgainChannel(c, static_cast<unsigned>(value));
  }
  return OkStatus();
}

}  // namespace

namespace translators {

// Works on a partly filled message as well as an empty one, and running it twice changes nothing
// more.
void SetDefaultTuning(BlcTuning& tuning) {
  tuning.set_enable(true);
  // Touching the part marks it as present; without it the pipeline and black-level overloads of
  // TranslateBlc reject the message.
  tuning.mutable_static_param();
  auto* d = tuning.mutable_dynamic_param();
  for (auto* list : {d->mutable_offsets_r(), d->mutable_offsets_gr(), d->mutable_offsets_gb(),
                     d->mutable_offsets_b()}) {
    while (list->size() < 4) list->Add(64.0f);
    // Truncate() may only shorten a list, so the loop above first brings it to at least four
    // entries.
    list->Truncate(4);
  }
}

// Only the first value of each list is used, so one entry is enough here, while the pipeline
// record needs four. Depths of 16 and more are refused, but there is no lower limit. On a failure
// at a later channel, the results of earlier channels are already stored.
Status CalculateV9AAOffsetGains(const BlcTuning& tuning, int sensor_bit_depth, std::array<double, 4>* offsets,
                                std::array<double, 4>* gains) {
  if (sensor_bit_depth >= 16) {
    return InvalidArgumentError(StrCat("Sensor bit depth is larger than v9aa pipeline!", sensor_bit_depth));
  }
  const OffsetLists lists = ListsOf(tuning.dynamic_param());
  if (AnyEmpty(lists)) return InvalidArgumentError(kEmptyOffsets);
  // Bit depths far below 0 only make the scale infinite; never overflow the exponent.
  const int exponent = static_cast<int>(std::clamp<int64_t>(15 - int64_t{sensor_bit_depth}, -1000, 1000));
  // Moves values from the sensor's depth to 15 bits. At 10 bits the scale is 2^5 = 32, so an
  // offset of 64 becomes 2048 and its stretch gain 32768 / 30720 = 1.0667.
  const float scale = std::ldexp(1.0f, exponent);
  for (int c = 0; c < 4; ++c) {
    double offset = static_cast<double>(lists[c]->Get(0) * scale);
    // At full scale the stretch gain's denominator is zero; not-a-number fails too.
    if (!(offset < kRegisterFullScale)) {
      return InvalidArgumentError(StrCat("Offset is too large to calculate stretch gain! ", offset));
    }
    // A negative black level counts as 0, which keeps the stretch gain at 1 or above.
    offset = std::max(offset, 0.0);
    (*offsets)[c] = offset;
    (*gains)[c] = kRegisterFullScale / (kRegisterFullScale - offset);
  }
  return OkStatus();
}

}  // namespace translators

// Works in two passes: the scaled offsets go into the slots first, then the gains are computed
// from the slots as stored. A disabled message only sets the bypass field; its offsets and gains
// are still checked and written.
Status TranslateBlc(const TuningBlock& block, const BlcInput& input, BlcIppOutput& out) {
  auto trace = PerfTrace(kTraceLevel, "TranslateBlc");
  const BlcTuning* tuning = GetTuningProto<BlcTuning>(block);
  if (tuning == nullptr) return InvalidArgumentError(kInvalidTuningBlock);
  if (!tuning->has_dynamic_param()) return InvalidArgumentError(translators::kNoRegionInfo);
  if (!tuning->has_static_param()) return InvalidArgumentError(translators::kNoStaticInfo);
  const int bit_depth = input.sensor_bit_depth;
  if (bit_depth < 1 || bit_depth > 16) {
    return InvalidArgumentError(StrCat("Sensor bit depth doesn't match with hardware pipeline ", bit_depth));
  }
  out.Set(BlcIppOutput::kBypass, !tuning->enable());
  out.Set(BlcIppOutput::kMonoSensor, input.sensor_type == kestcam::SENSOR_TYPE_MONO);
  out.Set(BlcIppOutput::kWord1Bit1, 1);
  out.Set(BlcIppOutput::kWord1Bit2, 1);
  out.Set(BlcIppOutput::kWord1Bit3, 0);

  const OffsetLists lists = ListsOf(tuning->dynamic_param());
  // Each list must hold exactly four values because the loop below reads Get(0) to Get(3), one for
  // each place a channel has in the 4 x 4 tile.
  for (const auto* list : lists) {
    if (list->size() != 4) {
      return InvalidArgumentError(StrCat("Offsets size is wrong: ", tuning->dynamic_param().DebugString()));
    }
  }
  for (int slot = 0; slot < BlcIppOutput::kSlots; ++slot) out.Set(BlcIppOutput::Offset(slot), 0);
  const bool quad_bayer = input.sensor_type == kestcam::SENSOR_TYPE_QUAD_BAYER;
  // Moves values to 14 bits: a factor of 16 at 10 bits and 0.25 at 16 bits.
  const double scale = std::ldexp(1.0, 14 - bit_depth);
  const std::array<int, 4> channel_at = translators::ChannelAt(input.bayer_pattern);
  // Offsets are stored negated, as amounts to add. A level of 64 at 10 bits becomes -1024, which
  // in 15-bit two's complement is 32768 - 1024 = 31744; DecodeSlot() turns it back into -1024.
  for (int p = 0; p < 4; ++p) {
    const auto& list = *lists[channel_at[p]];
    for (int k = 0; k < 4; ++k) {
      out.Set(BlcIppOutput::Offset(SlotOf(p, k, quad_bayer)),
              translators::RoundMasked(-(static_cast<double>(list.Get(k)) * scale), 15));
    }
  }

  // A local copy, because the cap below may lower it before the slot gains are computed.
  float digital_gain = input.digital_gain;
  if (!(digital_gain >= 1.0f)) {
    return InvalidArgumentError(StrCat("digital_gain should be higher than 1.0f ", digital_gain));
  }
  // The most negative offset leaves the smallest range and so needs the largest stretch. That one
  // slot decides the gain format shared by all slots.
  int min_offset = std::numeric_limits<int>::max();
  for (int slot = 0; slot < BlcIppOutput::kSlots; ++slot) {
    min_offset = std::min(min_offset, DecodeSlot(out.Get(BlcIppOutput::Offset(slot))));
  }
  const float stretch = kPipelineFullScale / (kPipelineFullScale + static_cast<float>(min_offset));
  int gain_format;
  // The format is the number of integer bits of a 14-bit fraction format, so 4 covers totals below
  // 16 and 5 those below 32. With offsets of -1024 the stretch is 16383 / 15359 = 1.06667: digital
  // gain 1 selects 4, while 15 gives 16.00007 and selects 5.
  if (digital_gain * stretch < 16) {
    gain_format = 4;
  } else if (digital_gain * stretch < kMaxDigitalGain) {
    gain_format = 5;
  } else {
    // Logged before the assignment below so that the line shows the gain that was asked for.
    LogGainCapped("", digital_gain, stretch);
    digital_gain = kMaxDigitalGain / stretch;
    // A total gain of 32 needs the format with 9 fraction bits.
    gain_format = 5;
  }
  out.Set(BlcIppOutput::kGainFormat, gain_format);
  // Format 4 leaves 10 fraction bits (1024) and format 5 leaves 9 (512). A total of 32 is then 32
  // * 512 = 16384, which fits the 15-bit field, whereas 32 * 1024 would not.
  const float fraction_scale = static_cast<float>(1 << (14 - gain_format));
  for (int slot = 0; slot < BlcIppOutput::kSlots; ++slot) {
    // Reads the rounded offset back from the record, so each gain matches the offset the hardware
    // will apply. For -1024 and digital gain 20 in format 5, 1.06667 * 20 * 512 = 10922.7 is
    // stored as 10922.
    const float d = static_cast<float>(DecodeSlot(out.Get(BlcIppOutput::Offset(slot))));
    const float gain = kPipelineFullScale / (d + kPipelineFullScale) * digital_gain * fraction_scale;
    out.Set(BlcIppOutput::Gain(slot),
            translators::Masked(translators::TruncateClamp(gain, 0, std::numeric_limits<int64_t>::max()), 15));
  }
  return OkStatus();
}

// Needs the static part to be present although no value is read from it. The gains computed
// alongside the offsets are not used here.
Status TranslateBlc(const TuningBlock& block, const BlcInput& input, BlcConfigValue* out) {
  auto trace = PerfTrace(kTraceLevel, "TranslateBlc");
  if (out == nullptr) return InvalidArgumentError(kOutputIsNull);
  const BlcTuning* tuning = GetTuningProto<BlcTuning>(block);
  if (tuning == nullptr) return InvalidArgumentError(kInvalidTuningBlock);
  if (!tuning->has_static_param()) return translators::NoStaticParam("BlcTuning");
  // Enable and pixel order are set before the dynamic part is checked, so they are already changed
  // when a later check fails.
  out->Set(BlcConfigValue::kEnable, tuning->enable());
  out->Set(BlcConfigValue::kPixelOrder, kestcam::GetHarnetPixelOrder(input.bayer_pattern));
  if (!tuning->has_dynamic_param()) return translators::NoDynamicParam("BlcTuning");
  std::array<double, 4> offsets{};
  std::array<double, 4> gains{};
  CADMO_RETURN_IF_ERROR(translators::CalculateV9AAOffsetGains(*tuning, input.sensor_bit_depth, &offsets, &gains),
                        PublishedLine(262), kSource);
  for (int c = 0; c < 4; ++c) {
    // The offsets were limited to 0 up to just below 32768, so this only drops the fraction.
    out->Set(BlcConfigValue::kOffset[c], translators::Masked(translators::TruncateClamp(offsets[c], 0, 0xFFFF), 16));
  }
  return OkStatus();
}

// Uses the gains and ignores the offsets, the reverse of the black-level overload. The static part
// is not required.
Status TranslateBlc(const TuningBlock& block, const BlcInput& input, DgConfigValue* out) {
  auto trace = PerfTrace(kTraceLevel, "TranslateBlc");
  if (out == nullptr) return InvalidArgumentError(kOutputIsNull);
  const BlcTuning* tuning = GetTuningProto<BlcTuning>(block);
  if (tuning == nullptr) return InvalidArgumentError(kInvalidTuningBlock);
  if (!tuning->has_dynamic_param()) return translators::NoDynamicParam("BlcTuning");
  std::array<double, 4> offsets{};
  std::array<double, 4> gains{};
  CADMO_RETURN_IF_ERROR(translators::CalculateV9AAOffsetGains(*tuning, input.sensor_bit_depth, &offsets, &gains),
                        PublishedLine(291), kSource);
  return WriteDgRegister(gains, input.bayer_pattern, input.digital_gain, "", *out);
}

// Same calculation as the digital-gain overload of TranslateBlc, so for equal inputs both give the
// same register; only the spacing in the log line differs. Keep the two in step.
Status TranslateDg(const TuningBlock& block, const DgInput& input, DgConfigValue& out) {
  auto trace = PerfTrace(kTraceLevel, "TranslateDg");
  const BlcTuning* tuning = GetTuningProto<BlcTuning>(block);
  if (tuning == nullptr) return InvalidArgumentError(kInvalidTuningBlock);
  if (!tuning->has_dynamic_param()) return translators::NoDynamicParam("BlcTuning");
  std::array<double, 4> offsets{};
  std::array<double, 4> gains{};
  CADMO_RETURN_IF_ERROR(translators::CalculateV9AAOffsetGains(*tuning, input.sensor_bit_depth, &offsets, &gains),
                        PublishedLine(330), kSource);
  return WriteDgRegister(gains, input.bayer_pattern, input.digital_gain, " ", out);
}

namespace {

BlcTuning DefaultTuning() {
  BlcTuning tuning;
  translators::SetDefaultTuning(tuning);
  return tuning;
}

// The default offsets of 64 are in units of this 10-bit depth; changing the depth alone would
// rescale every default register.
BlcInput DefaultInput() { return {kestcam::RGGB, kestcam::SENSOR_TYPE_BAYER, 10, 1.0f}; }

}  // namespace

// The defaults come from the real translator, so a change in TranslateBlc changes them as well.
// The fixed record does not depend on the tuning.
Status GetDefaultBlc(BlcIppOutput& out, BlcIppFixedOutput& fixed) {
  auto trace = PerfTrace(kTraceLevel, "GetDefaultBlc");
  return translators::DefaultsThroughTranslator(
      DefaultTuning(), [&](const TuningBlock& block) { return TranslateBlc(block, DefaultInput(), out); },
      [&] {
        fixed.Set(BlcIppFixedOutput::kWord0, 16383);
        fixed.Set(BlcIppFixedOutput::kWord1, 16385);
        // Clears the remaining words so that the caller's old contents do not survive.
        for (size_t w = 2; w < BlcIppFixedOutput::kWordCount; ++w) fixed.words[w] = 0;
      });
}

// The type of out selects the TranslateBlc overload inside the lambda, here the black-level
// register. The null check comes first, before a message is built.
Status GetDefaultBlc(BlcConfigValue* out) {
  auto trace = PerfTrace(kTraceLevel, "GetDefaultBlc");
  if (out == nullptr) return InvalidArgumentError(kOutputIsNull);
  return translators::DefaultsThroughTranslator(
      DefaultTuning(), [&](const TuningBlock& block) { return TranslateBlc(block, DefaultInput(), out); });
}

// The same lambda text as above, but this pointer type selects the digital-gain overload.
Status GetDefaultBlc(DgConfigValue* out) {
  auto trace = PerfTrace(kTraceLevel, "GetDefaultBlc");
  if (out == nullptr) return InvalidArgumentError(kOutputIsNull);
  return translators::DefaultsThroughTranslator(
      DefaultTuning(), [&](const TuningBlock& block) { return TranslateBlc(block, DefaultInput(), out); });
}

Status GetDefaultDg(DgConfigValue& out) {
  auto trace = PerfTrace(kTraceLevel, "GetDefaultDg");
  return translators::DefaultsThroughTranslator(DefaultTuning(), [&](const TuningBlock& block) {
    return TranslateDg(block, DgInput{kestcam::RGGB, 10, 1.0f}, out);
  });
}

// Returns the levels as they stand in the message, at the sensor's own scale and without looking
// at the enable flag. There is no status: a caller can tell the fallback from real values of 64
// only by the log line.
std::array<float, 4> GetDynamicBlc(const TuningBlock& block, kestcam::BayerPattern bayer_pattern) {
  const BlcTuning* tuning = GetTuningProto<BlcTuning>(block);
  // The order of the tests matters: the pointer is checked before it is used, and the lists are
  // examined last.
  if (tuning == nullptr || !tuning->has_dynamic_param() || AnyEmpty(ListsOf(tuning->dynamic_param()))) {
    if (IsLogSeverityOn(LogSeverity::kError)) {
      ErrnoKeeper keep_errno;
      LogLine(LogSeverity::kError, kSource, PublishedLine(372),
              "Blc tuning block is empty. Return default 64 value for offsets.");
    }
    return {64.0f, 64.0f, 64.0f, 64.0f};
  }
  const OffsetLists lists = ListsOf(tuning->dynamic_param());
  const std::array<int, 4> channel_at = translators::ChannelAt(bayer_pattern);
  std::array<float, 4> out{};
  // Reorders from channel to Bayer position. If channel_at were {1, 0, 3, 2}, the result would be
  // the first Gr, R, B and Gb values.
  for (int p = 0; p < 4; ++p) out[p] = lists[channel_at[p]]->Get(0);
  return out;
}

}  // namespace cadmo

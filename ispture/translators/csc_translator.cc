// The RGB-to-YUV conversion: 4:2:0 and 4:2:2 records and the b0 register.
#include <string>

#include "cadmo/str_cat.h"
#include "cadmo/trace.h"
#include "ispture/framework/isp_tuning_block.h"
#include "ispture/translators/colour_translators.h"
#include "ispture/translators/isp_tuning_block.h"
#include "ispture/translators/translator_util.h"
#include "ispture/v9_shared/bvq/protos/rgb_yuv_conversion_param.pb.h"

namespace cadmo {

using kestcam::brindlecove::RgbYuvConversionStaticParam;
using kestcam::brindlecove::RgbYuvConversionTuning;
using translators::kInvalidTuningBlock;
using translators::kNoStaticInfo;
using translators::kOutputIsNull;
using translators::kTraceLevel;
using translators::RoundClamp;

namespace {

// Minimum list lengths. The checks below reject only shorter lists, so a tenth coefficient or a
// fourth offset passes and is not read.
constexpr int kCoefficients = 9;
constexpr int kOffsets = 3;

// Names the list and the length it did have, so a message can tell an absent list (0) from a
// truncated one.
Status TooFew(const char* list, int size) {
  return InvalidArgumentError(StrCat("Tuning data has too few ", list, " values: ", std::to_string(size)));
}

// Has to run before any indexed read of the coefficients, because the loops below use fixed
// indices 0 to 8 without looking at the size.
Status CheckCoefficients(const RgbYuvConversionStaticParam& s) {
  if (s.rgb2yuv_coefficients_size() < kCoefficients) {
    return TooFew("rgb2yuv_coefficients", s.rgb2yuv_coefficients_size());
  }
  return OkStatus();
}

// Needed by the two records only. The register overload takes no offsets and accepts tuning
// without them.
Status CheckOffsets(const RgbYuvConversionStaticParam& s) {
  if (s.rgb2yuv_offsets_size() < kOffsets) return TooFew("rgb2yuv_offsets", s.rgb2yuv_offsets_size());
  return OkStatus();
}

// One sign bit and 14 fraction bits.
int64_t RecordCode(float v) { return RoundClamp(v * 16384.0, -16384, 16383); }

// The checks and fields both records share, up to the coefficients.
template <typename Record>
Status StartRecord(const RgbYuvConversionTuning* tuning, Record& out, const RgbYuvConversionStaticParam** s) {
  // The callers have already rejected a null `tuning`. On success `*s` points into that message,
  // so it is usable only while the message lives.
  if (!tuning->has_static_param()) return InvalidArgumentError(kNoStaticInfo);
  *s = &tuning->static_param();
  // Both lists are checked before the first Set here, so a short list leaves the bypass bit and
  // the coefficients as they were.
  if (Status status = CheckCoefficients(**s); !status.ok()) return status;
  if (Status status = CheckOffsets(**s); !status.ok()) return status;
  // A disabled tuning is still translated in full; only this bit differs.
  out.Set(Record::kBypass, !tuning->enable());
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      // The list is row-major: row 1, column 2 reads index 5. With the defaults, 0.5 becomes 8192
      // and -0.1687 becomes -2764, stored in 15-bit two's complement as 30004. A coefficient of
      // 1.0 would be 16384 and is limited to 16383.
      out.Set(Record::Coefficient(row, column),
              translators::Masked(RecordCode((*s)->rgb2yuv_coefficients(row * 3 + column)), 15));
    }
  }
  return OkStatus();
}

// Kept apart from StartRecord() so that the 4:2:0 overload can check its bit depths before the
// offsets are written.
template <typename Record>
void WriteOffsets(const RgbYuvConversionStaticParam& s, Record& out) {
  for (int row = 0; row < 3; ++row) {
    // Offsets share the coefficients' scale and limits but sit in 16-bit fields, so the sign
    // extends one bit further: 0.5 gives 8192 and -0.25 gives 61440.
    out.Set(Record::Offset(row), translators::Masked(RecordCode(s.rgb2yuv_offsets(row)), 16));
  }
}

// Only 0 and 1 are accepted, because the callers reduce the value to one bit (1 sets kUFirst) and
// another number would pass as 0.
Status FormatCheck(const CscInput& input) {
  if (input.yuv_format != 0 && input.yuv_format != 1) {
    return InvalidArgumentError(StrCat("YUV U, V start format is wrong: ", std::to_string(input.yuv_format)));
  }
  return OkStatus();
}

// Rows are Y, U, V. The Y row sums to 1 and each chroma row to 0, so a grey input has no chroma
// and lands on the 0.5 offset.
void SetDefaultTuning(RgbYuvConversionTuning* tuning) {
  tuning->set_enable(true);
  auto* s = tuning->mutable_static_param();
  for (float c : {0.299f, 0.587f, 0.114f, -0.1687f, -0.3313f, 0.5f, 0.5f, -0.4187f, -0.0813f}) {
    s->add_rgb2yuv_coefficients(c);
  }
  for (float o : {0.0f, 0.5f, 0.5f}) s->add_rgb2yuv_offsets(o);
}

// Returned by value, so each GetDefaultCsc() overload has its own message to hand over.
RgbYuvConversionTuning DefaultTuning() {
  RgbYuvConversionTuning t;
  SetDefaultTuning(&t);
  return t;
}

// Works for either fixed record that offers Word(0) to Word(7). Words 0, 2 and 4 become 0, and
// words 1, 3 and 5 become 16383.
template <typename Fixed>
void WriteFixedCommon(Fixed& fixed) {
  for (int w = 0; w < 6; ++w) fixed.Set(Fixed::Word(w), w % 2 == 0 ? 0 : 16383);
  fixed.Set(Fixed::Word(6), 1);
  fixed.Set(Fixed::Word(7), 0x2010201);
}

// The output depth is below the input depth, so the 4:2:0 default passes the depth check and sets
// kReduceBitDepth.
constexpr CscInput kDefaultInput{14, 10, 0};

}  // namespace

Status TranslateCsc(const TuningBlock& tuning_block, const CscInput& input, CscYuv420Output& out) {
  auto trace = PerfTrace(kTraceLevel, "TranslateCsc");
  const auto* tuning = GetTuningProto<RgbYuvConversionTuning>(tuning_block);
  if (tuning == nullptr) return InvalidArgumentError(kInvalidTuningBlock);
  if (Status status = FormatCheck(input); !status.ok()) return status;
  // Written ahead of StartRecord(), so this bit changes even when the tuning then turns out to be
  // incomplete.
  out.Set(CscYuv420Output::kUFirst, input.yuv_format == 1);
  const RgbYuvConversionStaticParam* s = nullptr;
  if (Status status = StartRecord(tuning, out, &s); !status.ok()) return status;
  const int in = input.rgb2yuv_input_bit_depth;
  const int outd = input.rgb2yuv_output_bit_depth;
  // Runs after StartRecord(): on this failure the bypass bit and the coefficients are already new,
  // while the depth flags and offsets are not.
  if (outd > in) {
    return InvalidArgumentError(StrCat("Output bit depth can't be larger than input bit depth: ",
                                       std::to_string(outd), std::to_string(in)));
  }
  // Since a larger output depth has been refused, exactly one of these two flags is set.
  out.Set(CscYuv420Output::kSameBitDepth, outd == in);
  out.Set(CscYuv420Output::kReduceBitDepth, outd < in);
  WriteOffsets(*s, out);
  return OkStatus();
}

Status TranslateCsc(const TuningBlock& tuning_block, const CscInput& input, CscYuv422Output& out) {
  auto trace = PerfTrace(kTraceLevel, "TranslateCsc");
  // The format is tested before the tuning block here, so when both are bad the format error is
  // the one reported; the 4:2:0 overload reports the block.
  if (Status status = FormatCheck(input); !status.ok()) return status;
  const auto* tuning = GetTuningProto<RgbYuvConversionTuning>(tuning_block);
  if (tuning == nullptr) return InvalidArgumentError(kInvalidTuningBlock);
  out.Set(CscYuv422Output::kUFirst, input.yuv_format == 1);
  const RgbYuvConversionStaticParam* s = nullptr;
  if (Status status = StartRecord(tuning, out, &s); !status.ok()) return status;
  WriteOffsets(*s, out);
  return OkStatus();
}

Status TranslateCsc(const TuningBlock& tuning_block, CscConfigValue* config) {
  auto trace = PerfTrace(kTraceLevel, "TranslateCsc");
  if (config == nullptr) return InvalidArgumentError(kOutputIsNull);
  const auto* tuning = GetTuningProto<RgbYuvConversionTuning>(tuning_block);
  if (tuning == nullptr) return InvalidArgumentError(kInvalidTuningBlock);
  if (!tuning->has_static_param()) return InvalidArgumentError(kNoStaticInfo);
  const auto& s = tuning->static_param();
  if (Status status = CheckCoefficients(s); !status.ok()) return status;
  config->Set(CscConfigValue::kEnable, tuning->enable());
  for (int k = 0; k < kCoefficients; ++k) {
    // The register counts down the columns, the transpose of the records' order: k = 1 reads list
    // index 3, k = 2 reads 6 and k = 3 reads 1.
    const float c = s.rgb2yuv_coefficients((k % 3) * 3 + k / 3);
    // Twelve fraction bits in 16-bit two's complement, so 1.0 fits here as 4096. 0.299 gives 1225,
    // and -0.1687 gives -691, stored as 64845.
    config->Set(CscConfigValue::Coefficient(k), translators::Masked(RoundClamp(c * 4096.0, -32768, 32767), 16));
  }
  return OkStatus();
}

Status GetDefaultCsc(CscYuv420Output& out, CscYuv420FixedOutput& fixed) {
  auto trace = PerfTrace(kTraceLevel, "GetDefaultCsc");
  // The fixed record does not depend on the tuning and is filled first, so it is complete even if
  // the translation returns an error.
  WriteFixedCommon(fixed);
  fixed.Set(CscYuv420FixedOutput::kWord8, 8);
  return translators::DefaultsThroughTranslator(
      DefaultTuning(), [&](const TuningBlock& block) { return TranslateCsc(block, kDefaultInput, out); });
}

Status GetDefaultCsc(CscYuv422Output& out, CscYuv422FixedOutput& fixed) {
  auto trace = PerfTrace(kTraceLevel, "GetDefaultCsc");
  WriteFixedCommon(fixed);
  return translators::DefaultsThroughTranslator(
      DefaultTuning(), [&](const TuningBlock& block) { return TranslateCsc(block, kDefaultInput, out); });
}

Status GetDefaultCsc(CscConfigValue* config) {
  auto trace = PerfTrace(kTraceLevel, "GetDefaultCsc");
  // Tested here as well as in TranslateCsc(), because the two Set calls below use the pointer
  // first.
  if (config == nullptr) return InvalidArgumentError(kOutputIsNull);
  config->Set(CscConfigValue::kDefaultsLow, 0);
  // The constant takes 34 bits, so it must stay a 64-bit value.
  config->Set(CscConfigValue::kDefaultsHigh, 0x301030301ull);
  return translators::DefaultsThroughTranslator(
      DefaultTuning(), [&](const TuningBlock& block) { return TranslateCsc(block, config); });
}

}  // namespace cadmo

// ispture/translators/translator_util.h
//
// What every block translator shares:
//  - the shared failure texts and the trace level of translate and defaults
//    functions;
//  - the conversions of real values into fields: RoundClamp() (halves away from
//    zero, then clamped), TruncateClamp() (toward zero, then clamped) and
//    RoundMasked() / Masked() (the low bits of the integer, two's complement for
//    negative values). Every conversion is defined for any input: not-a-number
//    reads as 0 and values beyond the integer range saturate, so tuning data
//    can never make a conversion undefined;
//  - DefaultsThroughTranslator(): the defaults shape that runs the block's own
//    translator on a local block around a default message;
//  - CheckedTuning(): typed access with the region and static checks.
// Constant fields given as a table: ispture/translators/fixed_fields.h.
//
// Example:
//   out.Set(Field, RoundClamp(gain * 256, 0, 511));      // 1.5 -> 384, 9.0 -> 511
//   out.Set(Field, RoundMasked(-(offset * 16), 15));     // -1024 -> 31744
//   return DefaultsThroughTranslator(std::move(message),
//       [&](const TuningBlock& block) { return TranslateBlc(block, input, out); },
//       [&] { WriteFixed(fixed); });
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "cadmo/status.h"
#include "cadmo/str_cat.h"
#include "cadmo/tuning.h"
#include "ispture/framework/isp_tuning_block.h"
#include "ispture/translators/isp_tuning_block.h"

namespace cadmo::translators {

inline constexpr int kTraceLevel = 5;

inline constexpr std::string_view kOutputIsNull = "Output is null pointer!";
inline constexpr std::string_view kInvalidTuningBlock = "Invalid TuningBlock!";
inline constexpr std::string_view kNoStaticInfo = "Tuning data doesn't have static info.";
inline constexpr std::string_view kNoRegionInfo = "Tuning data doesn't have region info.";
inline constexpr std::string_view kNoDynamicInfo = "Tuning data doesn't have dynamic info.";

// "<Name> proto doesn't have static param!" and "... dynamic param!", for the
// register translators.
inline Status NoStaticParam(std::string_view message_name) {
  return InvalidArgumentError(StrCat(std::string(message_name), " proto doesn't have static param!"));
}
inline Status NoDynamicParam(std::string_view message_name) {
  return InvalidArgumentError(StrCat(std::string(message_name), " proto doesn't have dynamic param!"));
}

// ToInt64()
//
// `value` toward zero as an integer; not-a-number gives 0 and values beyond the
// 64-bit range saturate.
inline int64_t ToInt64(double value) {
  constexpr double kLimit = 9.2233720368547748e18;  // 2^63, exact in double
  if (std::isnan(value)) return 0;
  if (value >= kLimit) return std::numeric_limits<int64_t>::max();
  if (value <= -kLimit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

inline int64_t Clamp(int64_t value, int64_t lo, int64_t hi) {
  return value < lo ? lo : (value > hi ? hi : value);
}

// RoundClamp()
//
// Rounds halves away from zero, then clamps to lo .. hi.
//
// Example:
//   RoundClamp(-0.5, -8, 7);  // -1
//   RoundClamp(2.5, 0, 255);  // 3
inline int64_t RoundClamp(double value, int64_t lo, int64_t hi) {
  return Clamp(ToInt64(std::round(value)), lo, hi);
}

// TruncateClamp()
//
// Converts toward zero, then clamps to lo .. hi.
inline int64_t TruncateClamp(double value, int64_t lo, int64_t hi) { return Clamp(ToInt64(value), lo, hi); }

// Masked()
//
// The low `bits` bits (1 to 32) of `value`: a negative value becomes its two's
// complement in `bits` bits.
//
// Example:
//   Masked(-1024, 15);  // 31744
inline uint32_t Masked(int64_t value, int bits) {
  const uint64_t mask = bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
  return static_cast<uint32_t>(static_cast<uint64_t>(value) & mask);
}

// RoundMasked()
//
// Rounds halves away from zero, then keeps the low `bits` bits.
inline uint32_t RoundMasked(double value, int bits) { return Masked(ToInt64(std::round(value)), bits); }

// DefaultsThroughTranslator()
//
// Builds a local block around `message`, runs `translate(block)` and, only when
// it succeeds, `write_fixed()`. Returns the translator's status; a failing
// translator leaves the fixed outputs as they were.
template <typename T, typename Translate, typename WriteFixed>
Status DefaultsThroughTranslator(T message, Translate&& translate, WriteFixed&& write_fixed) {
  IspTuningBlock<T> block(std::move(message));
  Status status = std::forward<Translate>(translate)(static_cast<const TuningBlock&>(block));
  if (status.ok()) std::forward<WriteFixed>(write_fixed)();
  return status;
}

template <typename T, typename Translate>
Status DefaultsThroughTranslator(T message, Translate&& translate) {
  return DefaultsThroughTranslator(std::move(message), std::forward<Translate>(translate), [] {});
}

// CheckedTuning()
//
// Points `tuning` at the block's message of type T. Fails with "Invalid
// TuningBlock!" for a block of another type, then with the region-info message
// when the dynamic part is absent, then the static-info message.
template <typename T>
Status CheckedTuning(const TuningBlock& block, const T*& tuning) {
  tuning = GetTuningProto<T>(block);
  if (tuning == nullptr) return InvalidArgumentError(kInvalidTuningBlock);
  if (!tuning->has_dynamic_param()) return InvalidArgumentError(kNoRegionInfo);
  if (!tuning->has_static_param()) return InvalidArgumentError(kNoStaticInfo);
  return OkStatus();
}

}  // namespace cadmo::translators

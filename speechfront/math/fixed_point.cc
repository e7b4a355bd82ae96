/*
 * Computes rounded square roots and a scaled logarithm in integer arithmetic, and converts floats
 * to int32 with saturation. Both root functions share one bit-by-bit routine, while the logarithm
 * splits its input into a power of two and a fraction that indexes a correction table.
 */
#include "speechfront/math/fixed_point.h"

#include <cmath>

namespace speech_fendle {

// Both end entries are 0 because log2(1 + f) equals f at f = 0 and f = 1, which joins the curve at
// powers of two.
const uint16_t kLogLookup[129] = {
    0,    224,  442,  654,  861,  1063, 1259, 1450, 1636, 1817, 1992, 2163, 2329, 2490, 2646,
    2797, 2944, 3087, 3224, 3358, 3487, 3611, 3732, 3848, 3960, 4068, 4172, 4272, 4368, 4460,
    4549, 4633, 4714, 4791, 4864, 4934, 5001, 5063, 5123, 5178, 5231, 5280, 5326, 5368, 5408,
    5444, 5477, 5507, 5533, 5557, 5578, 5595, 5610, 5622, 5631, 5637, 5640, 5641, 5638, 5633,
    5626, 5615, 5602, 5586, 5568, 5547, 5524, 5498, 5470, 5439, 5406, 5370, 5332, 5291, 5249,
    5203, 5156, 5106, 5054, 5000, 4944, 4885, 4825, 4762, 4697, 4630, 4561, 4490, 4416, 4341,
    4264, 4184, 4103, 4020, 3935, 3848, 3759, 3668, 3575, 3481, 3384, 3286, 3186, 3084, 2981,
    2875, 2768, 2659, 2549, 2437, 2323, 2207, 2090, 1971, 1851, 1729, 1605, 1480, 1353, 1224,
    1094, 963,  830,  695,  559,  421,  282,  142,  0,
};

namespace {

// x must not be 0, for which __builtin_clzll is undefined.
int HighestBit(uint64_t x) {
  return 63 - __builtin_clzll(x);
}

// The bit-by-bit integer square root floor(sqrt(x)), rounded up by one when the
// remainder x - root^2 exceeds the root and the root is below `max_root`.
template <typename T>
T RoundedRoot(T x, T max_root) {
  if (x == 0) return 0;
  T remainder = x;
  T root = 0;
  // Starts at the largest power of four not above x. For x = 43 that is 16, and the loop ends with
  // root 6 and remainder 7.
  T bit = T{1} << (HighestBit(x) & ~1);
  while (bit != 0) {
    if (remainder >= root + bit) {
      remainder -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
    bit >>= 2;
  }
  // The midpoint (r + 0.5)^2 is r^2 + r + 0.25, so 43 rounds up to 7 while 42 stays at 6. The cap
  // keeps the callers' narrowing casts from turning the result into 0.
  if (remainder > root && root != max_root) ++root;
  return root;
}

}  // namespace

uint16_t Sqrt32(uint32_t x) {
  return static_cast<uint16_t>(RoundedRoot<uint32_t>(x, 0xFFFF));
}

uint32_t Sqrt64(uint64_t x) {
  if (x <= 0xFFFFFFFFu) return Sqrt32(static_cast<uint32_t>(x));
  return static_cast<uint32_t>(RoundedRoot<uint64_t>(x, 0xFFFFFFFFu));
}

uint32_t ScaledLog(uint32_t x, uint32_t scale) {
  const int e = HighestBit(x);
  uint32_t frac = x - (uint32_t{1} << e);
  frac = e < 16 ? frac << (16 - e) : frac >> (e - 16);
  // k is at most 127, so reading entry k + 1 stays inside the 129 entries.
  const uint32_t k = frac >> 9;
  const int32_t base = static_cast<int32_t>(kLogLookup[k]);
  const int32_t step = static_cast<int32_t>(kLogLookup[k + 1]) - base;
  const int32_t log2 = (e << 16) + static_cast<int32_t>(frac) + base +
                       ((step * static_cast<int32_t>(frac & 0x1FF)) >> 16);
  // The product can exceed 32 bits, hence the 64-bit step. For x = 3, log2 is 103872 and ln
  // becomes 71998.
  const uint32_t ln = static_cast<uint32_t>(
      (static_cast<uint64_t>(static_cast<uint32_t>(log2)) * 45426u + 32768u) >> 16);
  // This product is 32-bit, so ln * scale + 32768 must stay below 2^32.
  return (ln * scale + 32768u) >> 16;
}

int32_t SaturatingTruncate(float value) {
  // NaN fails both comparisons below and would reach the cast, which is undefined for it.
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

}  // namespace speech_fendle

/*
 * Reads one-dimensional barcodes from image lines stored as run lengths, in which bars and spaces
 * alternate and the bars sit at odd run indices. DecodeRows takes each usable line forwards and
 * reversed, and DecodeRow hands it to the readers of the enabled formats. A reader looks for a
 * start pattern, matches the following runs against width tables, checks the ending and any check
 * digits, and reports through MakeOnedCandidate; an empty rawValue means nothing was found.
 * Results of all lines gather in one Candidates list, and those seen on enough lines go to the
 * caller. Readers move their start position by even steps, since an odd step would put it on a
 * space.
 */
#include "codescan/oned/oned_reader.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>

#include "codescan/oned/oned_tables.h"

namespace linnwader {
namespace {

using oned::PatternMatchVariance;

// The "no match" result. It exceeds the average limits below, so a plain `< average` test refuses
// it without a special case.
constexpr int32_t kMaxVariance = INT32_MAX;
// Limits of the pattern matcher, 8 fractional bits.
constexpr int32_t kCode128Individual = 179, kCode128Average = 64;
// In units of 1/256 module: a single run may be off by 179/256, about 0.70 module, and the average
// must stay below 107/256, about 0.42.
constexpr int32_t kEanIndividual = 179, kEanAverage = 107;
constexpr int32_t kItfIndividual = 204, kItfAverage = 107;

// These are row indices into kCode128Patterns as well as the values that enter the checksum.
constexpr int32_t kCode128StartA = 103, kCode128StartB = 104, kCode128StartC = 105;
constexpr int32_t kCode128Stop = 106;
// What these values mean depends on the current code set: in set C, 98 and 99 are plain digit
// pairs.
constexpr int32_t kCode128Shift = 98, kCode128CodeC = 99, kCode128CodeB = 100;
constexpr int32_t kCode128CodeA = 101, kCode128Fnc1 = 102;

// Nine bits with the first run highest and a set bit for a wide run: 128 + 16 + 4 marks runs 1, 4
// and 6, counted from 0. DecodeCode39Pattern builds its result the same way.
constexpr int32_t kCode39Asterisk = 148;
// The row of the start/stop pattern in kCode93Patterns. Data values are therefore 0 to 46, which
// fits the modulo 47 of the check characters.
constexpr int32_t kCode93StartStop = 47;

// The runs of one line, with the bounds checks every reader needs.
class Runs {
 public:
  // Keeps pointers into the row's vectors, so the row must outlive this object and stay unchanged.
  // Taking the shorter size keeps an index valid in both vectors.
  explicit Runs(const ImageRow& row)
      : runs_(row.runs.data()),
        starts_(row.starts.data()),
        n_(static_cast<int64_t>(std::min(row.runs.size(), row.starts.size()))) {}

  int64_t size() const { return n_; }
  // Runs a..b all exist.
  bool Has(int64_t a, int64_t b) const { return a >= 0 && a <= b && b < n_; }
  bool IsLast(int64_t k) const { return k == n_ - 1; }
  // No bounds check here or in at() and Extent(); callers establish the range first with Has() or
  // a comparison with size().
  int64_t width(int64_t k) const { return runs_[k]; }
  const int32_t* at(int64_t k) const { return runs_ + k; }
  // Pixels from the first pixel of run a to the last pixel of run b.
  int64_t Extent(int64_t a, int64_t b) const {
    // With run a starting at 10 and run b starting at 30 with width 4, this gives 24. Widening the
    // start first keeps the sum from overflowing 32 bits.
    return static_cast<int64_t>(starts_[b]) + runs_[b] - starts_[a];
  }
  // The white run before a pattern starting at `first` is at least `needed`;
  // a pattern that starts at the line's first bar needs no quiet zone.
  bool LeadingQuiet(int64_t first, int64_t needed) const {
    // `first` must be at least 1. The order of the tests matters little for memory but decides the
    // rule: run 0 is not measured for the first bar.
    return first == 1 || runs_[first - 1] >= needed;
  }
  // The trailing test applies only when run `after` exists and is not the last.
  bool TrailingApplies(int64_t after) const { return after < n_ - 1; }

 private:
  const int32_t* runs_;
  const int32_t* starts_;
  int64_t n_;
};

// The best of `count` patterns (variance below `average`), or -1.
int32_t BestPattern(const int32_t* runs, const int32_t* patterns, int32_t count, int n,
                    int32_t individual, int32_t average) {
  int32_t best = -1;
  // Starting at the limit makes a variance equal to `average` a refusal, and the strict comparison
  // below keeps the earlier pattern on a tie.
  int32_t bestVariance = average;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t v = PatternMatchVariance(runs, patterns + k * n, n, individual);
    if (v < bestVariance) {
      bestVariance = v;
      best = k;
    }
  }
  return best;
}

// Tests for three runs of one module each, with the same arithmetic as PatternMatchVariance.
// Widths 2, 3, 2 give u = 597 and deviations 85, 171, 85; their sum 341 over 7 pixels is 48, which
// passes. The caller must know that runs at to at + 2 exist.
bool IsGuard111(const Runs& r, int64_t at) {
  const int64_t a = r.width(at), b = r.width(at + 1), c = r.width(at + 2);
  const int64_t sum = a + b + c;
  const int64_t u = sum * 256 / 3;
  // The two outer runs must differ by less than three quarters of a module. Three zero widths also
  // end here, because 0 >= 0 holds.
  if (std::llabs(a - c) * 256 >= (3 * u) >> 2) return false;
  int64_t total = 0;
  for (int64_t w : {a, b, c}) {
    const int64_t d = std::llabs(w * 256 - u);
    if (d > (u * 179) >> 8) return false;
    total += d;
  }
  return sum > 0 && total / sum < 107;
}

// Each reader calls this first, so that an early return leaves no result of an earlier attempt in
// the candidate.
void Fail(Candidate* candidate) {
  candidate->Reset();
  candidate->rawBytes.clear();
}

}  // namespace

namespace oned {

// Returns the mean deviation from the pattern in 1/256 module, or kMaxVariance. For runs 2, 2, 2,
// 3 against 1, 1, 1, 1 the unit is 9 * 256 / 4 = 576, the deviations are 64, 64, 64 and 192, and
// 384 / 9 gives 42. Both arrays must hold n entries.
int32_t PatternMatchVariance(const int32_t* runs, const int32_t* pattern, int n,
                             int32_t maxIndividualVariance) {
  int64_t total = 0, patternLength = 0;
  for (int k = 0; k < n; ++k) {
    total += runs[k];
    patternLength += pattern[k];
  }
  // Fewer pixels than modules cannot show the pattern, and a zero total must not reach the
  // division at the end.
  if (total < patternLength || total <= 0) return kMaxVariance;
  const int64_t unit = total * 256 / patternLength;
  const int64_t consistency = (3 * unit) >> 2;
  // Runs two apart have the same colour when bars and spaces alternate. Those meant to be equally
  // wide must differ by less than three quarters of a module, which catches distortion that the
  // average would hide.
  for (int a = 0; a < n; ++a) {
    for (int b = a + 2; b < n; b += 2) {
      if (pattern[a] == pattern[b] &&
          std::llabs(static_cast<int64_t>(runs[a]) - runs[b]) * 256 >= consistency) {
        return kMaxVariance;
      }
    }
  }
  // The allowance is a share of one module however many modules the run spans, so a wide run gets
  // no more tolerance than a narrow one.
  const int64_t maxIndividual = (unit * maxIndividualVariance) >> 8;
  int64_t variance = 0;
  for (int k = 0; k < n; ++k) {
    const int64_t d = std::llabs(static_cast<int64_t>(runs[k]) * 256 - unit * pattern[k]);
    if (d > maxIndividual) return kMaxVariance;
    variance += d;
  }
  // Dividing by the pixel total makes the result independent of the symbol's scale, so one set of
  // limits serves all sizes.
  const int64_t result = variance / total;
  return result >= kMaxVariance ? kMaxVariance : static_cast<int32_t>(result);
}

namespace {

// The byte of a full-ASCII pair (shift one of $ % / +), or -1.
int DecodeShiftPair(char shift, char c) {
  switch (shift) {
    case '$':
      // 'A' to 'Z' become the control codes 1 to 26.
      return c >= 'A' && c <= 'Z' ? c - 64 : -1;
    case '%':
      // Each group of five fills one gap in ASCII: 'A' gives 27, 'F' gives 59, 'K' gives 91 and
      // 'P' gives 123.
      if (c >= 'A' && c <= 'E') return c - 38;
      if (c >= 'F' && c <= 'J') return c - 11;
      if (c >= 'K' && c <= 'O') return c + 16;
      if (c >= 'P' && c <= 'T') return c + 43;
      // Zero is a valid decoded byte here, which is why failure is -1 and the caller tests for a
      // negative value.
      if (c == 'U') return 0;
      if (c == 'V') return 64;
      if (c == 'W') return 96;
      if (c >= 'X' && c <= 'Z') return 127;
      return -1;
    case '/':
      // 'A' (65) becomes '!' (33), and so on up to 'O', which becomes '/'.
      if (c >= 'A' && c <= 'O') return c - 32;
      return c == 'Z' ? 58 : -1;
    case '+':
      return c >= 'A' && c <= 'Z' ? c + 32 : -1;
    default:
      return -1;
  }
}

// Copies every character except the shifts, which take the next character;
// `shiftOf` gives the shift a character stands for, or 0.
template <typename ShiftOf>
std::string DecodeFullAscii(const std::string& text, ShiftOf shiftOf) {
  std::string out;
  out.reserve(text.size());
  for (size_t k = 0; k < text.size(); ++k) {
    const char shift = shiftOf(text[k]);
    if (shift == 0) {
      out.push_back(text[k]);
      continue;
    }
    // A shift with nothing after it, or with a partner that has no meaning, voids the whole text.
    // The readers take the empty string as a failed symbol.
    if (++k >= text.size()) return {};
    const int decoded = DecodeShiftPair(shift, text[k]);
    if (decoded < 0) return {};
    out.push_back(static_cast<char>(decoded));
  }
  return out;
}

}  // namespace

// The four shifts are ordinary characters of the symbol, so "+AB" becomes "aB", and a literal '+'
// has to be written as a pair, "/K".
std::string DecodeCode39Extended(const std::string& text) {
  return DecodeFullAscii(text, [](char c) {
    return c == '$' || c == '%' || c == '/' || c == '+' ? c : '\0';
  });
}

// The letters a to d stand for the four shift characters, so a real '$', '%', '/' or '+' in the
// text is copied unchanged.
std::string DecodeCode93Extended(const std::string& text) {
  return DecodeFullAscii(text, [](char c) {
    switch (c) {
      case 'a': return '$';
      case 'b': return '%';
      case 'c': return '/';
      case 'd': return '+';
      default: return '\0';
    }
  });
}

// Splits seven runs into wide and narrow without knowing the module size. It tries the distinct
// widths as threshold from the largest down: for 2, 2, 2, 2, 2, 6, 6 the first threshold is 6, two
// runs are wide and the pattern is binary 11. Returns 0 when no split fits.
char DecodeCodabarChar(const int32_t* w) {
  int64_t threshold = INT64_MAX;
  for (;;) {
    int64_t next = -1;
    for (int k = 0; k < 7; ++k) {
      if (w[k] < threshold && w[k] > next) next = w[k];
    }
    if (next < 0) return 0;
    threshold = next;
    int wide = 0;
    int32_t pattern = 0;
    for (int k = 0; k < 7; ++k) {
      if (w[k] >= threshold) {
        ++wide;
        pattern |= 1 << (6 - k);
      }
    }
    // A lower threshold can only add wide runs. Below two it is worth going on; above three no
    // later round can succeed, which also ends the loop.
    if (wide < 2) continue;
    if (wide > 3) return 0;
    int index = -1;
    for (int k = 0; k < 20; ++k) {
      if (kCodabarPatterns[k] == pattern) index = k;
    }
    if (index < 0) continue;
    double narrowSum = 0, wideSum = 0;
    for (int k = 0; k < 7; ++k) (w[k] >= threshold ? wideSum : narrowSum) += w[k];
    const double avgNarrow = narrowSum / (7 - wide), avgWide = wideSum / wide;
    // The wide average must be 1.5 to 4 times the narrow one. Neither divisor above can be zero,
    // since two or three of the seven runs are wide here.
    if (1.5 * avgNarrow > avgWide || 4 * avgNarrow < avgWide) continue;
    const auto bound = [](double v) { return static_cast<int64_t>(v + 0.5); };
    // The averages alone could hide one bad run, so each run must also lie within bounds around
    // its own group. A narrow average of 2 gives an upper bound of 3, from 3.4 rounded.
    const int64_t wideLow = bound(0.172 * avgWide), wideHigh = bound(1.7 * avgWide);
    const int64_t narrowLow = bound(0.129 * avgNarrow), narrowHigh = bound(1.7 * avgNarrow);
    bool inside = true;
    for (int k = 0; k < 7; ++k) {
      const bool isWide = w[k] >= threshold;
      const int64_t low = isWide ? wideLow : narrowLow, high = isWide ? wideHigh : narrowHigh;
      if (w[k] < low || w[k] > high) inside = false;
    }
    if (inside) return kCodabarAlphabet[index];
  }
}

// Of nine runs the three widest count as wide. Returns -1 if one of them is out of proportion to
// the others; the caller still has to look the pattern up, as equal widths yield 0.
int32_t DecodeCode39Pattern(const int32_t* w) {
  int64_t sorted[9];
  for (int k = 0; k < 9; ++k) sorted[k] = w[k];
  std::sort(sorted, sorted + 9, std::greater<int64_t>());
  const int64_t a = sorted[0], b = sorted[1], c = sorted[2], d = sorted[3];
  // Each wide run may be at most half the sum of the three, less one. Widths 6, 6, 6 give a limit
  // of 8 and pass; 12, 4, 4 give 9, and 12 is refused.
  const int64_t threshold = std::max(d, (a + b + c) / 2 - 1);
  if (a > threshold || b > threshold || c > threshold) return -1;
  int32_t pattern = 0;
  for (int k = 0; k < 9; ++k) {
    // Comparing with the fourth widest run means a tie between third and fourth sets fewer than
    // three bits.
    if (w[k] > d) pattern |= 1 << (8 - k);
  }
  return pattern;
}

// Weights 1, 3, 1, 3 run from the right, so the same code serves 8, 12 and 13 digits. "96385074"
// sums to 90 and passes. An empty string fails, which covers a failed ExpandUpce.
bool EanChecksumOk(const std::string& digits) {
  int sum = 0;
  const size_t n = digits.size();
  for (size_t k = 0; k < n; ++k) {
    const char c = digits[n - 1 - k];
    if (c < '0' || c > '9') return false;
    sum += (c - '0') * (k % 2 == 1 ? 3 : 1);
  }
  return n > 0 && sum % 10 == 0;
}

// Restores the 12 digits whose zeros were squeezed out; the sixth middle digit tells where they
// belong. "01234565" has a 6 there and becomes "012345000065".
std::string ExpandUpce(const std::string& e) {
  if (e.size() != 8) return {};
  const std::string head = e.substr(0, 1), d = e.substr(1, 6), check = e.substr(7, 1);
  switch (d[5]) {
    case '0':
    case '1':
    case '2':
      return head + d.substr(0, 2) + d[5] + "0000" + d.substr(2, 3) + check;
    case '3':
      return head + d.substr(0, 3) + "00000" + d.substr(3, 2) + check;
    case '4':
      return head + d.substr(0, 4) + "00000" + d[4] + check;
    default:
      return head + d.substr(0, 5) + "0000" + d[5] + check;
  }
}

}  // namespace oned

// `endRun` is the run just after the symbol, and its start gives the right end. Both points lie on
// the row's own line, in the coordinates of the row as passed, so DecodeRows must mirror those of
// a reversed row.
void MakeOnedCandidate(const std::string& text, int32_t format, int32_t firstRun,
                       int32_t endRun, const ImageRow& row, Candidate* candidate) {
  candidate->Reset();
  candidate->format = format;
  candidate->rawValue = text;
  candidate->rawBytes = text;
  candidate->lineCount = 1;
  const float y = static_cast<float>(row.index);
  const size_t n = std::min(row.runs.size(), row.starts.size());
  float xEnd = 0;
  // A symbol may end with the line's last run, in which case `endRun` equals n and the end of that
  // last run is used.
  if (endRun >= 0 && static_cast<size_t>(endRun) < n) {
    xEnd = static_cast<float>(row.starts[endRun]);
  } else if (n > 0) {
    xEnd = static_cast<float>(static_cast<int64_t>(row.starts[n - 1]) + row.runs[n - 1]);
  }
  const float xStart =
      firstRun >= 0 && static_cast<size_t>(firstRun) < n ? static_cast<float>(row.starts[firstRun]) : 0;
  Point start, end;
  start.x = xStart;
  start.y = y;
  end.x = xEnd;
  end.y = y;
  candidate->points = {start, end};
}

// ---------------------------------------------------------------- Codabar

void DecodeCodabar(const ImageRow& row, const RecognitionOptions& options, Candidate* candidate) {
  // A character is seven runs plus a gap. With the start at run 1, j is 8, the gap; the next
  // character fills 9 to 15 and run 16 becomes the next j.
  Fail(candidate);
  const Runs r(row);
  const int64_t minLength = options.onedRecognitionOptions.codabarMinCodeLength;
  const auto isStartStop = [](char c) { return c >= 'A' && c <= 'D'; };
  int64_t i = 1;
  while (true) {
    // A symbol of the minimum length takes 8 runs per character (the last
    // one's gap being the run after the stop character).
    if (r.size() < 8 * minLength + i || !r.Has(i - 1, i + 7)) return;
    const char start = oned::DecodeCodabarChar(r.at(i));
    // The quiet zone needed is half the width of the start character with its gap, so it scales
    // with the print size.
    if (!isStartStop(start) || !r.LeadingQuiet(i, r.Extent(i, i + 7) / 2)) {
      i += 2;
      continue;
    }
    std::string text(1, start);
    bool found = false;
    int64_t j = i + 7;
    while (true) {
      if (!r.Has(j, j + 8)) break;
      const char c = oned::DecodeCodabarChar(r.at(j + 1));
      if (c == 0) break;
      text.push_back(c);
      if (isStartStop(c)) {
        // The start and stop characters are part of the text and count towards the minimum length.
        // The white run after the stop must exist, but its width is tested only when more runs
        // follow it.
        found = (!r.TrailingApplies(j + 8) || r.width(j + 8) >= r.Extent(j, j + 7) / 2) &&
                static_cast<int64_t>(text.size()) >= minLength;
        break;
      }
      j += 8;
    }
    if (found) {
      MakeOnedCandidate(text, kFormatCodabar, static_cast<int32_t>(i), static_cast<int32_t>(j + 8),
                        row, candidate);
      return;
    }
    // Skips the failed start character and its gap, which lands on the next bar.
    i += 8;
  }
}

// ---------------------------------------------------------------- Code 128

void DecodeCode128(const ImageRow& row, const RecognitionOptions& options, Candidate* candidate) {
  // Works in two stages: it collects values up to the stop while turning them into text, then
  // verifies the checksum and takes back the text of the last value, because the check character
  // is recognised only once the stop follows it.
  Fail(candidate);
  const Runs r(row);
  const int64_t minLength = options.onedRecognitionOptions.code128MinCodeLength;
  int64_t i = 1;
  while (true) {
    if (6 * minLength + i + 12 >= r.size() || !r.Has(i - 1, i + 6)) return;
    int32_t startValue = -1;
    int32_t bestVariance = kCode128Average;
    for (int32_t s = kCode128StartA; s <= kCode128StartC; ++s) {
      const int32_t v =
          PatternMatchVariance(r.at(i), oned::kCode128Patterns[s], 6, kCode128Individual);
      if (v < bestVariance) {
        bestVariance = v;
        startValue = s;
      }
    }
    if (startValue < 0 || !r.LeadingQuiet(i, r.Extent(i, i + 6) / 2)) {
      i += 2;
      continue;
    }
    enum CodeSet { kA, kB, kC };
    CodeSet set = startValue == kCode128StartA ? kA : startValue == kCode128StartB ? kB : kC;
    int64_t checksum = startValue;
    int64_t weight = 0;
    int32_t last = -1;
    // The text length before the latest value, used to cut off whatever the check character added,
    // be it one character, two digits or nothing.
    size_t lengthBeforeLast = 0;
    bool shifted = false;
    bool failed = false;
    std::string text;
    int64_t pos = i + 6;
    while (true) {
      // Running out of runs or meeting an unreadable group gives up the whole row, while a start
      // code in the middle only gives up this start position.
      if (!r.Has(pos, pos + 5)) return;  // the row is abandoned
      const int32_t value = BestPattern(r.at(pos), &oned::kCode128Patterns[0][0], 107, 6,
                                        kCode128Individual, kCode128Average);
      if (value < 0) return;
      if (value == kCode128Stop) break;
      if (value >= kCode128StartA) {
        failed = true;
        break;
      }
      lengthBeforeLast = text.size();
      last = value;
      ++weight;
      checksum += value * weight;
      const bool wasShifted = shifted;
      shifted = false;
      // Handled before the code sets because it means the same in all three: "]C1" while the text
      // is empty, the group separator later on.
      if (value == kCode128Fnc1) {
        if (text.empty()) {
          text = "]C1";
        } else {
          text.push_back('\x1d');
        }
      } else if (set == kC) {
        // Two digits per value, with the leading zero kept: 7 gives "07".
        if (value < 100) {
          text.push_back(static_cast<char>('0' + value / 10));
          text.push_back(static_cast<char>('0' + value % 10));
        } else if (value == kCode128CodeB) {
          set = kB;
        } else if (value == kCode128CodeA) {
          set = kA;
        }
      } else {
        // The same value differs by set: 65 is control code 1 in set A and 'a' in set B.
        if (set == kA && value < 64) {
          text.push_back(static_cast<char>(value + 32));
        } else if (set == kA && value < 96) {
          text.push_back(static_cast<char>(value - 64));
        } else if (set == kB && value < 96) {
          text.push_back(static_cast<char>(value + 32));
        } else if (value == kCode128Shift) {
          // Swaps the sets for one value. From set B, a shift selects A, the next value is read in
          // A, and the swap at the end of that round restores B. `wasShifted` delays this so that
          // the shift does not undo itself.
          set = set == kA ? kB : kA;
          shifted = true;
        } else if (value == kCode128CodeC) {
          set = kC;
        } else if (set == kA && value == kCode128CodeB) {
          set = kB;
        } else if (set == kB && value == kCode128CodeA) {
          set = kA;
        }
      }
      if (wasShifted) set = set == kA ? kB : kA;
      pos += 6;
    }
    if (!failed) {
      // pos + 6 is the stop's last bar, pos + 7 the white run after it.
      const bool quiet =
          r.Has(pos, pos + 6) &&
          (!r.TrailingApplies(pos + 7) || r.width(pos + 7) > r.Extent(pos, pos + 6) / 2);
      // `weight` is still that of the check character, so its own share can be subtracted. Start B
      // (104) and value 33 sum to 137, and 137 % 103 is 34; reading 34 with weight 2 makes 205,
      // and 205 - 68 is 137 again. The text left is "A".
      if (quiet && last >= 0 && (checksum - weight * last) % 103 == last) {
        text.resize(lengthBeforeLast);
        if (!text.empty() && static_cast<int64_t>(text.size()) >= minLength) {
          MakeOnedCandidate(text, kFormatCode128, static_cast<int32_t>(i),
                            static_cast<int32_t>(pos + 7), row, candidate);
          return;
        }
      }
    }
    i += 6;
  }
}

// ---------------------------------------------------------------- Code 39

namespace {

// The check values of the characters, in ISO/IEC 16388 order.
constexpr char kCode39CheckOrder[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";

// Returns 0 for a pattern that is not in the table, which the reader treats as the end of a failed
// symbol.
char Code39Char(int32_t pattern) {
  for (int k = 0; k < 44; ++k) {
    if (oned::kCode39Patterns[k] == pattern) return oned::kCode39Alphabet[k];
  }
  return 0;
}

}  // namespace

// Characters are nine runs plus a gap, so positions advance by ten. The same '*' pattern opens and
// closes the symbol and is not stored in the text.
void DecodeCode39(const ImageRow& row, const RecognitionOptions& options, Candidate* candidate) {
  Fail(candidate);
  const Runs r(row);
  const OnedRecognitionOptions& o = options.onedRecognitionOptions;
  const int64_t minLength = o.code39MinCodeLength;
  int64_t i = 1;
  while (true) {
    if (r.size() < 9 * minLength + i || !r.Has(i - 1, i + 9)) return;
    if (oned::DecodeCode39Pattern(r.at(i)) != kCode39Asterisk ||
        !r.LeadingQuiet(i, r.Extent(i, i + 9) / 2)) {
      i += 2;
      continue;
    }
    std::string text;
    bool found = false;
    int64_t j = i + 10;
    int64_t endRun = 0;
    while (r.Has(j, j + 8)) {
      const int32_t pattern = oned::DecodeCode39Pattern(r.at(j));
      const char c = pattern < 0 ? 0 : Code39Char(pattern);
      if (c == 0) break;
      if (c != '*') {
        text.push_back(c);
        j += 10;
        continue;
      }
      // May be one past the last run when the stop ends the line; MakeOnedCandidate allows for
      // that.
      endRun = j + 9;
      if (r.TrailingApplies(j + 9) && r.width(j + 9) < r.Extent(j - 1, j + 8) / 2) break;
      if (o.code39UseCheckDigit) {
        // The check character is not data, so it is left out of the length.
        if (text.empty() || static_cast<int64_t>(text.size()) - 1 < minLength) break;
        int64_t sum = 0;
        for (size_t k = 0; k + 1 < text.size(); ++k) {
          // An unweighted sum of the values: "CODE39" gives 12 + 24 + 13 + 14 + 3 + 9 = 75, and 75
          // % 43 is 32, so 'W' must follow.
          sum += std::strchr(kCode39CheckOrder, text[k]) - kCode39CheckOrder;
        }
        if (kCode39CheckOrder[sum % 43] != text.back()) break;
        text.pop_back();
      }
      if (static_cast<int64_t>(text.size()) < minLength) break;
      // Comes after the check and the length test because both refer to the characters as printed,
      // before pairs are merged.
      if (o.code39UseExtendedMode) text = oned::DecodeCode39Extended(text);
      found = !text.empty();
      break;
    }
    if (found) {
      MakeOnedCandidate(text, kFormatCode39, static_cast<int32_t>(i), static_cast<int32_t>(endRun),
                        row, candidate);
      return;
    }
    i += 10;
  }
}

// ---------------------------------------------------------------- Code 93

namespace {

int Code93Value(char c) {
  const char* p = std::strchr(oned::kCode93Alphabet, c);
  // strchr also finds the terminating zero, so a zero character needs its own test.
  return p == nullptr || c == 0 ? -1 : static_cast<int>(p - oned::kCode93Alphabet);
}

// The check character at `at` over the characters before it, weights 1..maxWeight.
bool Code93CheckOk(const std::string& text, size_t at, int maxWeight) {
  int64_t sum = 0;
  int weight = 1;
  // Walks leftwards from the character next to `at`, which has weight 1. With maxWeight 20 the
  // 21st character back has weight 1 again. The decrement inside the test lets the unsigned index
  // stop after 0.
  for (size_t k = at; k-- > 0;) {
    sum += Code93Value(text[k]) * weight;
    if (++weight > maxWeight) weight = 1;
  }
  return oned::kCode93Alphabet[sum % 47] == text[at];
}

}  // namespace

void DecodeCode93(const ImageRow& row, const RecognitionOptions& options, Candidate* candidate) {
  Fail(candidate);
  const Runs r(row);
  const int64_t minLength = options.onedRecognitionOptions.code93MinCodeLength;
  int64_t b = 1;
  while (true) {
    if (6 * minLength + b + 12 >= r.size() || !r.Has(b - 1, b + 6)) return;
    if (PatternMatchVariance(r.at(b), oned::kCode93Patterns[kCode93StartStop], 6,
                             kCode128Individual) >= kCode128Average ||
        !r.LeadingQuiet(b, r.Extent(b, b + 6) / 2)) {
      b += 2;
      continue;
    }
    std::string text;
    bool found = false;
    int64_t pos = b + 6;
    // An unreadable group ends only this attempt, and the search goes on from a later bar.
    while (r.Has(pos, pos + 5)) {
      const int32_t value = BestPattern(r.at(pos), &oned::kCode93Patterns[0][0], 48, 6,
                                        kCode128Individual, kCode128Average);
      if (value < 0) break;
      if (value != kCode93StartStop) {
        text.push_back(oned::kCode93Alphabet[value]);
        pos += 6;
        continue;
      }
      // The stop is followed by one more bar, so a seventh run must exist.
      if (!r.Has(pos, pos + 6)) break;
      if (text.size() < 2 || static_cast<int64_t>(text.size()) < minLength) break;
      // The first check character covers the data alone; the second also covers the first. Hence
      // the different positions and weight limits, and the test that the text holds at least two
      // characters.
      if (!Code93CheckOk(text, text.size() - 2, 20) || !Code93CheckOk(text, text.size() - 1, 15)) {
        break;
      }
      text.resize(text.size() - 2);
      // The check characters are computed over the shift letters themselves, so the pairs are
      // decoded only after both have been verified and removed.
      text = oned::DecodeCode93Extended(text);
      found = !text.empty();
      break;
    }
    if (found) {
      MakeOnedCandidate(text, kFormatCode93, static_cast<int32_t>(b), static_cast<int32_t>(pos + 6),
                        row, candidate);
      return;
    }
    b += 6;
  }
}

// ---------------------------------------------------------------- ITF

void DecodeItf(const ImageRow& row, const RecognitionOptions& options, Candidate* candidate) {
  // There is no stop character to run into while reading digits, so the end pattern is located
  // first, from the right, and the digits between are decoded afterwards.
  Fail(candidate);
  const Runs r(row);
  const int64_t minLength = options.onedRecognitionOptions.itfMinCodeLength;
  const int64_t n = r.size();
  for (int64_t i = 1;; i += 2) {
    if (5 * minLength + 7 + i >= n || !r.Has(i - 1, i + 8)) return;
    if (!r.LeadingQuiet(i, r.Extent(i, i + 5) / 2) ||
        PatternMatchVariance(r.at(i), oned::kItfStart, 4, kItfIndividual) >= kItfAverage) {
      continue;
    }
    // `e` is the last run of the digits. They begin at i + 4 and take ten runs a pair, so e must
    // be i + 3 plus a multiple of ten. With i = 1 and n = 40, e starts at 34, leaving runs 35 to
    // 37 for the end pattern; each step left drops one pair.
    int64_t e = n - ((n - i - 8) % 10) - 5;
    bool endFound = false;
    while (e + 1 >= 1 && e + 4 <= n) {
      if (r.Has(e + 1, e + 3) &&
          PatternMatchVariance(r.at(e + 1), oned::kItfEnd, 3, kItfIndividual) < kItfAverage) {
        endFound = true;
        break;
      }
      e -= 10;
    }
    if (!endFound) continue;
    // The white run needs five thirds of the end pattern's width, dividing first: 8 pixels give 8
    // / 3 * 5 = 10.
    if (r.TrailingApplies(e + 4) && r.width(e + 4) < (r.Extent(e + 1, e + 3) / 3) * 5) continue;
    std::string text;
    bool ok = true;
    for (int64_t o = i + 4; o < e; o += 10) {
      if (!r.Has(o, o + 9)) {
        ok = false;
        break;
      }
      // A pair is interleaved, the first digit in the bars and the second in the spaces. They are
      // separated because the matcher reads adjacent entries.
      int32_t bars[5], spaces[5];
      for (int k = 0; k < 5; ++k) {
        bars[k] = static_cast<int32_t>(r.width(o + 2 * k));
        spaces[k] = static_cast<int32_t>(r.width(o + 2 * k + 1));
      }
      const int32_t first =
          BestPattern(bars, &oned::kItfDigits[0][0], 10, 5, kItfIndividual, kItfAverage);
      const int32_t second =
          BestPattern(spaces, &oned::kItfDigits[0][0], 10, 5, kItfIndividual, kItfAverage);
      if (first < 0 || second < 0) {
        ok = false;
        break;
      }
      text.push_back(static_cast<char>('0' + first));
      text.push_back(static_cast<char>('0' + second));
    }
    // The text is empty if the end pattern directly follows the start, with no pair between.
    if (!ok || text.empty() || static_cast<int64_t>(text.size()) < minLength) continue;
    MakeOnedCandidate(text, kFormatItf, static_cast<int32_t>(i), static_cast<int32_t>(e + 4), row,
                      candidate);
    return;
  }
}

// ---------------------------------------------------------------- EAN / UPC

namespace {

// Digits at runs first, first + 4, ...; with `parity`, L and G patterns and
// the G positions as bits (first digit in the highest), else L only.
bool EanDigits(const Runs& r, int64_t first, int count, std::string* text, int32_t* parity) {
  // Rows 0 to 9 of the table are L and 10 to 19 are G, both in digit order, which is why `index %
  // 10` below is the digit.
  const int32_t patterns = parity != nullptr ? 20 : 10;
  for (int k = 0; k < count; ++k) {
    const int64_t at = first + 4 * k;
    if (!r.Has(at, at + 3)) return false;
    const int32_t index = BestPattern(r.at(at), &oned::kEanDigitPatterns[0][0], patterns, 4,
                                      kEanIndividual, kEanAverage);
    if (index < 0) return false;
    text->push_back(static_cast<char>('0' + index % 10));
    // With six digits, a G pattern in the second position sets bit 4, adding 16. Bits are only
    // added, so the caller must start from zero.
    if (parity != nullptr && index >= 10) *parity |= 1 << (count - 1 - k);
  }
  return true;
}

bool EndGuardOk(const Runs& r, int64_t at) {
  if (!r.Has(at, at + 2)) return false;
  // When it is tested, the white run must be at least as wide as the whole guard.
  if (r.TrailingApplies(at + 3) && r.width(at + 3) < r.Extent(at, at + 2)) return false;
  return IsGuard111(r, at);
}

bool MiddleGuardOk(const Runs& r, int64_t at) {
  return r.Has(at, at + 4) &&
         PatternMatchVariance(r.at(at), oned::kEanMiddleGuard, 5, kEanIndividual) < kEanAverage;
}

bool DecodeEan13(const Runs& r, int64_t i, std::string* text, int32_t* format) {
  // The 59 runs are the start guard, 24 runs of digits from i + 3, the middle guard at i + 27, 24
  // more from i + 32 and the end guard at i + 56. The guards are tested first because they are
  // cheaper than matching twelve digits.
  if (!(i + 58 < r.size()) || !EndGuardOk(r, i + 56) || !MiddleGuardOk(r, i + 27)) return false;
  std::string left;
  int32_t parity = 0;
  if (!EanDigits(r, i + 3, 6, &left, &parity)) return false;
  // The first of the 13 digits has no runs of its own; the order of L and G patterns on the left
  // encodes it. An order not in the table is refused.
  int first = -1;
  for (int d = 0; d < 10; ++d) {
    if (oned::kEan13FirstDigitParity[d] == parity) first = d;
  }
  if (first < 0) return false;
  std::string digits(1, static_cast<char>('0' + first));
  digits += left;
  // The right half swaps bars and spaces but keeps the L widths, and only widths are compared, so
  // the L rows suffice.
  if (!EanDigits(r, i + 32, 6, &digits, nullptr) || !oned::EanChecksumOk(digits)) return false;
  // UPC-A is an EAN-13 with a leading zero. Dropping it does not disturb the check digit, as the
  // weights count from the right.
  if (digits[0] == '0') {
    *text = digits.substr(1);
    *format = kFormatUpcA;
  } else {
    *text = digits;
    *format = kFormatEan13;
  }
  return true;
}

bool DecodeEan8(const Runs& r, int64_t i, std::string* text) {
  // The same layout with four digits a side: the middle guard at i + 19, the right digits from i +
  // 24 and the end guard at i + 40, 43 runs in all.
  if (!(i + 42 < r.size()) || !EndGuardOk(r, i + 40) || !MiddleGuardOk(r, i + 19)) return false;
  std::string digits;
  if (!EanDigits(r, i + 3, 4, &digits, nullptr) || !EanDigits(r, i + 24, 4, &digits, nullptr) ||
      !oned::EanChecksumOk(digits)) {
    return false;
  }
  *text = digits;
  return true;
}

bool DecodeUpce(const Runs& r, int64_t i, std::string* text) {
  // There is no middle guard: six digits from i + 3 are followed by a six-run end guard at i + 27,
  // for 33 runs.
  if (!r.Has(i + 27, i + 32)) return false;
  if (r.TrailingApplies(i + 33) && r.width(i + 33) < r.Extent(i + 27, i + 32)) return false;
  if (PatternMatchVariance(r.at(i + 27), oned::kUpceEndGuard, 6, kEanIndividual) >= kEanAverage) {
    return false;
  }
  std::string digits;
  int32_t parity = 0;
  if (!EanDigits(r, i + 3, 6, &digits, &parity)) return false;
  // Neither the system digit nor the check digit is printed as runs; the order of L and G patterns
  // gives both at once. The checksum then has to hold for the expanded number, not for these eight
  // digits.
  for (int system = 0; system < 2; ++system) {
    for (int check = 0; check < 10; ++check) {
      if (oned::kUpceParity[system][check] != parity) continue;
      const std::string upce = static_cast<char>('0' + system) + digits +
                               static_cast<char>('0' + check);
      if (!oned::EanChecksumOk(oned::ExpandUpce(upce))) return false;
      *text = upce;
      return true;
    }
  }
  return false;
}

}  // namespace

void DecodeEanUpc(const ImageRow& row, const RecognitionOptions& options, Candidate* candidate) {
  (void)options;
  Fail(candidate);
  const Runs r(row);
  int64_t i = 1;
  // 33 runs is the shortest of the three layouts, UPC-E; the longer ones test their own length.
  while (i + 32 < r.size()) {
    if (!r.LeadingQuiet(i, r.Extent(i, i + 2)) || !IsGuard111(r, i)) {
      i += 2;
      continue;
    }
    std::string text;
    int32_t format = kFormatEan13;
    int64_t endRun = 0;
    // The longest layout is tried first. These functions write to `text` and `format` only on
    // success, so a failed attempt leaves nothing behind for the next one.
    if (DecodeEan13(r, i, &text, &format)) {
      endRun = i + 59;
    } else if (DecodeEan8(r, i, &text)) {
      format = kFormatEan8;
      endRun = i + 43;
    } else if (DecodeUpce(r, i, &text)) {
      format = kFormatUpcE;
      endRun = i + 33;
    }
    if (!text.empty()) {
      MakeOnedCandidate(text, format, static_cast<int32_t>(i), static_cast<int32_t>(endRun), row,
                        candidate);
      return;
    }
    i += 4;
  }
}

// ---------------------------------------------------------------- rows

namespace {

// A format mask of 0 enables every format.
bool Enabled(int32_t formats, int32_t bits) { return formats == 0 || (formats & bits) != 0; }

}  // namespace

int32_t OnedReader::MinConsistentLines(int32_t format, const OnedRecognitionOptions& o) {
  switch (format) {
    case kFormatCode128: return o.code128MinConsistentLines;
    case kFormatCode39: return o.code39MinConsistentLines;
    case kFormatCode93: return o.code93MinConsistentLines;
    case kFormatCodabar: return o.codabarMinConsistentLines;
    case kFormatEan13:
    case kFormatUpcA: return o.ean13UpcaMinConsistentLines;
    case kFormatEan8: return o.ean8MinConsistentLines;
    case kFormatItf: return o.itfMinConsistentLines;
    case kFormatUpcE: return o.upceMinConsistentLines;
    default: return 1;
  }
}

void OnedReader::DecodeRow(const ImageRow& row, const RecognitionOptions& options,
                           Candidates* rowCandidates) {
  const int32_t formats = options.barcodeFormats;
  Candidate candidate;
  const auto run = [&](int32_t bits, void (*reader)(const ImageRow&, const RecognitionOptions&,
                                                    Candidate*)) {
    if (!Enabled(formats, bits)) return;
    reader(row, options, &candidate);
    if (candidate.rawValue.empty()) return;
    rowCandidates->Merge(std::move(candidate));
    // The old candidate was moved from, so the next reader gets a fresh one.
    candidate = Candidate();
  };
  // One reader covers four formats, so it runs if one of them is wanted, and its result is then
  // tested against the mask by the format actually found.
  if (Enabled(formats, kFormatEan13 | kFormatEan8 | kFormatUpcA | kFormatUpcE)) {
    DecodeEanUpc(row, options, &candidate);
    // A row read as UPC-A is dropped when only EAN-13 was asked for.
    if (!candidate.rawValue.empty() && Enabled(formats, candidate.format)) {
      rowCandidates->Merge(std::move(candidate));
    }
    candidate = Candidate();
  }
  run(kFormatCodabar, DecodeCodabar);
  run(kFormatCode128, DecodeCode128);
  run(kFormatCode39, DecodeCode39);
  run(kFormatCode93, DecodeCode93);
  run(kFormatItf, DecodeItf);
}

void OnedReader::DecodeRows(const BwImage& image, const RecognitionOptions& options,
                            Candidates* out) {
  const std::vector<ImageRow>& lines = image.transposed ? image.columns : image.rows;
  const int32_t count =
      std::min<int32_t>(image.VisibleHeight(), static_cast<int32_t>(lines.size()));
  const float length = static_cast<float>(image.VisibleWidth());
  Candidates accumulated;
  ImageRow reversed;
  for (int32_t y = 0; y < count; ++y) {
    const ImageRow& row = image.GetRleRow(y);
    // A row with a negative index is not read.
    if (row.index < 0) continue;
    DecodeRow(row, options, &accumulated);
    row.ReverseInto(&reversed);
    // Kept apart from the forward results because these points must be mirrored before they are
    // merged. With a length of 100, x = 10 in the reversed row becomes 89.
    Candidates backward;
    DecodeRow(reversed, options, &backward);
    for (Candidate& c : backward.list()) {
      for (Point& p : c.points) p.x = length - p.x - 1;
      accumulated.Merge(std::move(c));
    }
  }
  for (Candidate& c : accumulated.list()) {
    // Tested after the last row, because a count is complete only once both directions of all rows
    // have been merged.
    if (c.lineCount >= MinConsistentLines(c.format, options.onedRecognitionOptions)) {
      out->Merge(std::move(c));
    }
  }
}

}  // namespace linnwader

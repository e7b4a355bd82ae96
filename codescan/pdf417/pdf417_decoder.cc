/*
 * Turns the codewords of a PDF417 symbol into text and raw bytes. DecodeCodewords derives the
 * number of error-correction codewords from the level, has CorrectErrors repair the list in place
 * with polynomial arithmetic modulo 929, settles the length in codeword 0 and passes the list to
 * DecodeBitStream. That loop walks the segments: each mode codeword selects a compaction routine,
 * which takes a position and returns the one where it stopped, or -1 on malformed input where it
 * can fail. DecodeState gathers the output and carries the character encoding from one segment to
 * the next.
 */
#include "codescan/pdf417/pdf417_decoder.h"

#include <algorithm>
#include <utility>

#include "codescan/common/barcode.h"
#include "codescan/common/encodings.h"

namespace linnwader {

// ---- The field and its polynomials -----------------------------------------

Gf929::Gf929() {
  int32_t x = 1;
  // The powers of 3 run through all 928 nonzero residues before repeating, so exp_[928] is 1
  // again, like exp_[0].
  for (int32_t i = 0; i < kSize; ++i) {
    exp_[i] = x;
    x = x * 3 % kSize;
  }
  // Stops one short of the loop above: i = 928 would overwrite log_[1] = 0 with 928. Zero is no
  // power of 3 and gets no logarithm here.
  for (int32_t i = 0; i < kSize - 1; ++i) log_[exp_[i]] = i;
}

const Gf929& Gf929::Get() {
  // Built on the first call; the language makes the initialization of a local static thread-safe.
  static const Gf929 field;
  return field;
}

// Coefficients run from the highest power down to the constant. Leading zeros are stripped so that
// the first coefficient is the leading one: {0, 0, 5, 1} becomes {5, 1}, that is 5x + 1. An empty
// or all-zero list becomes {0}, the one form of the zero polynomial.
Gf929Poly::Gf929Poly(std::vector<int32_t> coefficients) : coefficients_(std::move(coefficients)) {
  auto first = std::find_if(coefficients_.begin(), coefficients_.end(),
                            [](int32_t c) { return c != 0; });
  if (first == coefficients_.end()) {
    coefficients_.assign(1, 0);
  } else {
    coefficients_.erase(coefficients_.begin(), first);
  }
}

Gf929Poly Gf929Poly::Monomial(int32_t degree, int32_t coefficient) {
  if (coefficient == 0) return Gf929Poly({0});
  // One slot for each power from `degree` down to 0: degree 2 with coefficient 5 gives {5, 0, 0}.
  std::vector<int32_t> c(static_cast<size_t>(degree) + 1, 0);
  c[0] = coefficient;
  return Gf929Poly(std::move(c));
}

int32_t Gf929Poly::EvaluateAt(int32_t a) const {
  if (a == 0) return Coefficient(0);
  if (a == 1) {
    int32_t sum = 0;
    for (int32_t c : coefficients_) sum = Gf929::Add(sum, c);
    return sum;
  }
  const Gf929& field = Gf929::Get();
  int32_t result = 0;
  // Horner's rule from the highest power down: {2, 3} at 5 gives 2, then 5 * 2 + 3 = 13. The cases
  // 0 and 1 above are shortcuts to the same result.
  for (int32_t c : coefficients_) result = Gf929::Add(field.Multiply(a, result), c);
  return result;
}

Gf929Poly Gf929Poly::Add(const Gf929Poly& other) const {
  if (IsZero()) return other;
  if (other.IsZero()) return *this;
  const std::vector<int32_t>& longer =
      coefficients_.size() >= other.coefficients_.size() ? coefficients_ : other.coefficients_;
  const std::vector<int32_t>& shorter =
      coefficients_.size() >= other.coefficients_.size() ? other.coefficients_ : coefficients_;
  std::vector<int32_t> sum = longer;
  // The constants sit at the end of both lists, so the shorter one is aligned to the right: {1, 2,
  // 3} + {4, 5} has offset 1 and gives {1, 6, 8}. If leading terms cancel, the constructor trims
  // them.
  const size_t offset = longer.size() - shorter.size();
  for (size_t i = 0; i < shorter.size(); ++i) sum[offset + i] = Gf929::Add(sum[offset + i], shorter[i]);
  return Gf929Poly(std::move(sum));
}

Gf929Poly Gf929Poly::Multiply(const Gf929Poly& other) const {
  if (IsZero() || other.IsZero()) return Gf929Poly({0});
  const Gf929& field = Gf929::Get();
  // Degrees add up, so the sizes add up less one. Both lists start at their highest power, hence
  // index i + j is the right slot without any reversal.
  std::vector<int32_t> product(coefficients_.size() + other.coefficients_.size() - 1, 0);
  for (size_t i = 0; i < coefficients_.size(); ++i) {
    for (size_t j = 0; j < other.coefficients_.size(); ++j) {
      product[i + j] =
          Gf929::Add(product[i + j], field.Multiply(coefficients_[i], other.coefficients_[j]));
    }
  }
  return Gf929Poly(std::move(product));
}

Gf929Poly Gf929Poly::Multiply(int32_t scalar) const {
  if (scalar == 0) return Gf929Poly({0});
  if (scalar == 1) return *this;
  const Gf929& field = Gf929::Get();
  std::vector<int32_t> product = coefficients_;
  for (int32_t& c : product) c = field.Multiply(c, scalar);
  return Gf929Poly(std::move(product));
}

Gf929Poly Gf929Poly::MultiplyByMonomial(int32_t degree, int32_t coefficient) const {
  if (coefficient == 0) return Gf929Poly({0});
  const Gf929& field = Gf929::Get();
  // The extra zeros at the low end are the multiplication by x^degree: {2, 3} times 4x^2 gives {8,
  // 12, 0, 0}.
  std::vector<int32_t> product(coefficients_.size() + static_cast<size_t>(degree), 0);
  for (size_t i = 0; i < coefficients_.size(); ++i) {
    product[i] = field.Multiply(coefficients_[i], coefficient);
  }
  return Gf929Poly(std::move(product));
}

Gf929Poly Gf929Poly::Negative() const {
  std::vector<int32_t> negative = coefficients_;
  // The outer modulo keeps 0 at 0; without it the result would be 929, which is not a field
  // element.
  for (int32_t& c : negative) c = (Gf929::kSize - c) % Gf929::kSize;
  return Gf929Poly(std::move(negative));
}

// ---- Error correction -------------------------------------------------------

namespace {

bool AllFieldElements(const std::vector<int32_t>& codewords) {
  return std::all_of(codewords.begin(), codewords.end(),
                     [](int32_t c) { return c >= 0 && c < Gf929::kSize; });
}

// S[numEC - i] = R(3^i) for i = numEC ... 1; true when all are 0.
bool Syndromes(const std::vector<int32_t>& codewords, int32_t numEC,
               std::vector<int32_t>* syndromes) {
  const Gf929& field = Gf929::Get();
  // The first codeword is the coefficient of the highest power, so the codeword at index p belongs
  // to x^(count - 1 - p). CorrectErrors relies on this when it turns a location into an index.
  const Gf929Poly received(codewords);
  syndromes->assign(numEC, 0);
  bool clean = true;
  for (int32_t i = numEC; i >= 1; --i) {
    // Storing R(3^numEC) first makes the list a polynomial in the same highest-first order, with
    // R(3) as its constant term, ready for RunEuclidean.
    const int32_t s = received.EvaluateAt(field.Exp(i));
    (*syndromes)[numEC - i] = s;
    if (s != 0) clean = false;
  }
  return clean;
}

// The error locator and evaluator by extended Euclid; false when the
// remainders do not lead to a usable locator.
bool RunEuclidean(Gf929Poly a, Gf929Poly b, int32_t r, Gf929Poly* sigma, Gf929Poly* omega) {
  const Gf929& field = Gf929::Get();
  if (a.Degree() < b.Degree()) std::swap(a, b);
  Gf929Poly rLast = std::move(a);
  Gf929Poly rCur = std::move(b);
  Gf929Poly tLast({0});
  Gf929Poly tCur({1});
  // Dividing stops once the remainder's degree falls below half the number of error-correction
  // codewords. With 8 of them the remainder ends at degree 3 or less, which leaves room for a
  // locator of up to 4 errors.
  while (rCur.Degree() >= r / 2) {
    Gf929Poly rLastLast = std::move(rLast);
    Gf929Poly tLastLast = std::move(tLast);
    rLast = std::move(rCur);
    tLast = std::move(tCur);
    // The previous remainder is the divisor of this round; zero has no inverse.
    if (rLast.IsZero()) return false;
    rCur = std::move(rLastLast);
    Gf929Poly q({0});
    const int32_t dlt = field.Inverse(rLast.Leading());
    // Long division: each pass cancels the leading term of rCur and adds the matching term to q.
    // The zero test is needed when rLast is a constant, because the degree comparison alone would
    // then hold forever.
    while (rCur.Degree() >= rLast.Degree() && !rCur.IsZero()) {
      const int32_t d = rCur.Degree() - rLast.Degree();
      const int32_t scale = field.Multiply(rCur.Leading(), dlt);
      q = q.Add(Gf929Poly::Monomial(d, scale));
      rCur = rCur.Subtract(rLast.MultiplyByMonomial(d, scale));
    }
    // Negating q * tLast - tLastLast gives tLastLast - q * tLast, the same recurrence the
    // remainders follow. It keeps tCur times the syndrome polynomial equal to rCur modulo x^r.
    tCur = q.Multiply(tLast).Subtract(tLastLast).Negative();
  }
  const int32_t sigmaTildeAtZero = tCur.Coefficient(0);
  if (sigmaTildeAtZero == 0) return false;
  // Both results are scaled by the same factor, so the locator's constant term becomes 1 while the
  // quotient used for the magnitudes stays the same.
  const int32_t inverse = field.Inverse(sigmaTildeAtZero);
  *sigma = tCur.Multiply(inverse);
  *omega = rCur.Multiply(inverse);
  return true;
}

}  // namespace

// Returns the number of codewords corrected, 0 when the syndromes are already zero and -1 on
// failure. Repairs go into a copy that replaces the input only after a second syndrome check, so a
// failed call leaves `codewords` as it was. `erasures` takes part only in the count check; the
// positions to repair come from the locator alone.
int32_t Pdf417Decoder::CorrectErrors(std::vector<int32_t>* codewords, int32_t numECCodewords,
                                     const std::vector<int32_t>& erasures) {
  const int32_t count = static_cast<int32_t>(codewords->size());
  if (count > Gf929::kSize || count < numECCodewords || numECCodewords < 0 ||
      static_cast<size_t>(numECCodewords) < erasures.size() || count == 0 ||
      !AllFieldElements(*codewords)) {
    return -1;
  }
  std::vector<int32_t> syndromes;
  if (Syndromes(*codewords, numECCodewords, &syndromes)) return 0;

  const Gf929& field = Gf929::Get();
  Gf929Poly sigma({0}), omega({0});
  if (!RunEuclidean(Gf929Poly::Monomial(numECCodewords, 1), Gf929Poly(syndromes), numECCodewords,
                    &sigma, &omega)) {
    return -1;
  }
  // Chien search: the roots of sigma are the inverses of the error locations.
  const int32_t numErrors = sigma.Degree();
  std::vector<int32_t> locations;
  // Zero is skipped because it has no inverse. The search can end at numErrors roots, since a
  // polynomial has no more roots than its degree.
  for (int32_t i = 1; i < Gf929::kSize && static_cast<int32_t>(locations.size()) < numErrors;
       ++i) {
    if (sigma.EvaluateAt(i) == 0) locations.push_back(field.Inverse(i));
  }
  // A locator of degree 0 finds nothing although the syndromes say that
  // something is wrong: that is no correction.
  if (static_cast<int32_t>(locations.size()) != numErrors || numErrors == 0) return -1;

  // Forney: magnitudes from the evaluator and the locator's formal derivative.
  std::vector<int32_t> derivative(numErrors, 0);
  // The term of x^i becomes i times its coefficient at x^(i - 1), which has index numErrors - i.
  // For s2 x^2 + s1 x + 1 the list is {2 * s2, s1}.
  for (int32_t i = 1; i <= numErrors; ++i) {
    derivative[numErrors - i] = field.Multiply(i, sigma.Coefficient(i));
  }
  const Gf929Poly formalDerivative(std::move(derivative));
  std::vector<int32_t> corrected = *codewords;
  for (int32_t location : locations) {
    // The logarithm counts from the last codeword: with 20 codewords, location 9 = 3^2 means index
    // 20 - 1 - 2 = 17. A negative index points before the first codeword, so the locator does not
    // describe an error in this symbol.
    const int32_t position = count - 1 - field.Log(location);
    if (position < 0) return -1;
    const int32_t xi = field.Inverse(location);
    const int32_t denominator = formalDerivative.EvaluateAt(xi);
    if (denominator == 0) return -1;
    // The magnitude is -omega(xi) / sigma'(xi), the amount by which the received value is too
    // large; it is therefore subtracted.
    const int32_t magnitude = field.Multiply(Gf929::Subtract(0, omega.EvaluateAt(xi)),
                                             field.Inverse(denominator));
    corrected[position] = Gf929::Subtract(corrected[position], magnitude);
  }
  // The corrected set must be a codeword; a miscorrection beyond capacity
  // would otherwise pass as data.
  if (!Syndromes(corrected, numECCodewords, &syndromes)) return -1;
  *codewords = std::move(corrected);
  return numErrors;
}

// ---- Decoding ---------------------------------------------------------------

namespace {

// Values from 900 up control the decoding; 0 to 899 carry data.
constexpr int32_t kTextLatch = 900;
constexpr int32_t kByteLatch = 901;
constexpr int32_t kNumericLatch = 902;
constexpr int32_t kByteShift = 913;
constexpr int32_t kMacroTerminator = 922;
constexpr int32_t kMacroOptionalField = 923;
constexpr int32_t kByteLatch6 = 924;
constexpr int32_t kEciUserDefined = 925;
constexpr int32_t kEciGeneral = 926;
constexpr int32_t kEciCharset = 927;
constexpr int32_t kMacroBlock = 928;

// Indexed by the sub-mode value. Values 25 to 29 of the mixed sub-mode have no entry, as
// TextCompaction handles them itself.
constexpr char kMixedChars[25] = {'0', '1', '2', '3', '4', '5', '6', '7', '8',
                                  '9', '&', '\r', '\t', ',', ':', '#', '-', '.',
                                  '$', '/', '+', '%', '*', '=', '^'};
// Indexed by values 0 to 28; 29 leads back to upper case.
constexpr char kPunctChars[29] = {';', '<', '>', '@', '[', '\\', ']', '_', '`', '~',
                                  '!', '\r', '\t', ',', ':', '\n', '-', '.', '$', '/',
                                  '"', '|', '*', '(', ')', '?', '{', '}', '\''};

// The codewords that end a byte segment without being consumed.
bool EndsByteSegment(int32_t code) {
  return code == kTextLatch || code == kByteLatch || code == kNumericLatch ||
         code == kMacroTerminator || code == kMacroOptionalField || code == kByteLatch6 ||
         code == kMacroBlock;
}

// The length descriptor, bounded by the codewords present.
int32_t DataEnd(const std::vector<int32_t>& codewords) {
  if (codewords.empty()) return 0;
  // TextCompaction reads up to this bound without checks of its own, so a descriptor of 50 over 40
  // codewords must yield 40 and a negative one 0.
  return std::clamp<int32_t>(codewords[0], 0, static_cast<int32_t>(codewords.size()));
}

// The two shift modes last for a single value, after which TextCompaction goes back to the mode
// saved in `prior`. The others hold until changed.
enum class Mode { kAlpha, kLower, kMixed, kPunct, kAlphaShift, kPunctShift };

// Text and raw bytes grow side by side: both append methods store the undecoded bytes and add the
// decoded characters to the text.
struct DecodeState {
  std::string text;
  std::string bytes;
  int32_t encoding = kEncodingIso8859_1;
  EncodingsConverter* converter = nullptr;

  // Text-compaction characters and digits go to the text unchanged; a byte
  // shifted into text above 0x7F is a character of the current encoding, and
  // each run of such bytes is decoded as one.
  void AppendPlain(const std::string& s) {
    bytes += s;
    size_t i = 0;
    while (i < s.size()) {
      size_t j = i;
      const bool high = static_cast<unsigned char>(s[i]) >= 0x80;
      while (j < s.size() && (static_cast<unsigned char>(s[j]) >= 0x80) == high) ++j;
      if (high) {
        text += Encodings::Decode(std::string_view(s).substr(i, j - i), encoding, converter);
      } else {
        text.append(s, i, j - i);
      }
      i = j;
    }
  }
  // The segment is decoded as a whole, not split at 0x80 as above, because multi-byte encodings
  // may use low bytes as part of a character.
  void AppendBytes(const std::string& s) {
    bytes += s;
    text += Encodings::Decode(s, encoding, converter);
  }
};

// Writes the low 48 bits, highest byte first. The codewords {0, 0, 0, 1, 2} make 1 * 900 + 2 =
// 902, written as 0, 0, 0, 0, 3, 134.
void AppendValueBytes(int64_t value, std::string* out) {
  char six[6];
  for (int k = 5; k >= 0; --k) {
    six[k] = static_cast<char>(value & 0xFF);
    value >>= 8;
  }
  out->append(six, 6);
}

// Five codewords become six bytes only if the segment goes on after them; the last one to five
// codewords give one byte each. To know this, `code` is read one ahead of `group`: when the fifth
// codeword joins the group, `code` already holds the sixth. Five codewords followed by a latch
// thus give five bytes, six give seven. The caller guarantees p < end for the first read.
int32_t ByteCompaction901(const std::vector<int32_t>& codewords, int32_t p, int32_t end,
                          std::string* out) {
  std::vector<int32_t> group;
  int64_t value = 0;
  int32_t code = codewords[p++];
  bool ended = false;
  while (p < end && !ended) {
    group.push_back(code);
    value = value * 900 + code;
    code = codewords[p];
    // p stays on the ending codeword so that DecodeBitStream can read it as the next mode.
    if (EndsByteSegment(code)) {
      ended = true;
    } else {
      ++p;
      if (group.size() == 5) {
        AppendValueBytes(value, out);
        group.clear();
        value = 0;
      }
    }
  }
  // When the data ran out, the codeword read ahead has not joined the group yet.
  if (p == end && code <= 899) group.push_back(code);
  for (int32_t c : group) out->push_back(static_cast<char>(c & 0xFF));
  return p;
}

// Every five codewords become six bytes, also at the end of the segment, unlike ByteCompaction901.
// A rest of fewer than five yields nothing. Values above 899 that do not end the segment are
// stepped over.
int32_t ByteCompaction924(const std::vector<int32_t>& codewords, int32_t p, int32_t end,
                          std::string* out) {
  int64_t value = 0;
  int32_t count = 0;
  while (p < end) {
    const int32_t code = codewords[p];
    if (code <= 899) {
      value = value * 900 + code;
      ++count;
      ++p;
    } else if (EndsByteSegment(code)) {
      break;
    } else {
      ++p;
    }
    if (count == 5) {
      AppendValueBytes(value, out);
      value = 0;
      count = 0;
    }
  }
  return p;
}

// Numeric compaction; -1 when a group does not convert.
int32_t NumericCompaction(const std::vector<int32_t>& codewords, int32_t p, int32_t end,
                          std::string* out) {
  std::vector<int32_t> group;
  bool ended = false;
  while (p < end && !ended) {
    const int32_t code = codewords[p];
    // Marks the last codeword so that the group is flushed below in this same pass.
    if (p + 1 == end) ended = true;
    if (code <= 899) {
      group.push_back(code);
      ++p;
    } else if (code == kTextLatch || code == kByteLatch || code == kMacroTerminator ||
               code == kMacroOptionalField || code == kByteLatch6 || code == kMacroBlock) {
      ended = true;
    } else {
      ++p;
    }
    // A group is complete at 15 codewords, the most NumericGroupToDecimal accepts, at a repeated
    // 902, or at the end of the segment. The empty test matters when a latch directly follows a
    // full group, since a count of 0 would be refused.
    if (!group.empty() && (group.size() == 15 || code == kNumericLatch || ended)) {
      std::string digits;
      if (!Pdf417Decoder::NumericGroupToDecimal(group.data(), static_cast<int32_t>(group.size()),
                                                &digits)) {
        return -1;
      }
      out->append(digits);
      group.clear();
    }
  }
  return p;
}

// The macro control block from `p` (after its 928); the position after it, or
// -1 when it is malformed. Its fields do not reach the result.
int32_t MacroBlock(const std::vector<int32_t>& codewords, int32_t p, int32_t end) {
  if (p + 2 > end) return -1;
  std::string digits;
  if (!Pdf417Decoder::NumericGroupToDecimal(&codewords[p], 2, &digits) || digits.empty()) {
    return -1;
  }
  // The segment index: two base-900 digits give at most six decimal ones.
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
  }
  std::string fileId;
  // Serves only to step over the codewords up to the next control codeword; the characters are
  // discarded.
  int32_t q = Pdf417Decoder::TextCompaction(codewords, p + 2, &fileId);
  if (q >= static_cast<int32_t>(codewords.size())) return -1;
  if (codewords[q] == kMacroTerminator) {
    ++q;
  } else if (codewords[q] == kMacroOptionalField) {
    if (q >= end) return -1;
    ++q;
    while (q < end) {
      const int32_t c = codewords[q];
      if (c < 900) {
        ++q;
      } else if (c == kMacroTerminator) {
        q += 2;
        break;
      } else {
        return -1;
      }
    }
  }
  return q;
}

}  // namespace

// Works in two passes: codewords are first split into base-30 values, then a state machine turns
// the values into characters. Returns the position of the codeword that ended the segment, which
// is not consumed. The end comes from codeword 0, so that must hold the final length before the
// call.
int32_t Pdf417Decoder::TextCompaction(const std::vector<int32_t>& codewords, int32_t position,
                                      std::string* out) {
  const int32_t end = DataEnd(codewords);
  // Sub-mode values; a byte shift carries its byte in the second member.
  std::vector<std::pair<int32_t, int32_t>> values;
  int32_t p = std::max(position, 0);
  while (p < end) {
    const int32_t c = codewords[p];
    if (c >= 0 && c < 900) {
      // One codeword holds two values: 817 is 27 and 7. From upper case, 27 switches to lower case
      // and 7 gives 'h'; a second 817 is then a shift and 'H'.
      values.push_back({c / 30, 0});
      values.push_back({c % 30, 0});
      ++p;
    } else if (c == kTextLatch) {
      // Split values stay below 30, so 900 and 913 can stand in the same list as markers without
      // being mistaken for them.
      values.push_back({kTextLatch, 0});
      ++p;
    } else if (c == kByteShift) {
      // A shift without its byte is left unconsumed; DecodeBitStream reads it as the next mode and
      // then finds its position at the end.
      if (p + 1 >= end) break;
      values.push_back({kByteShift, codewords[p + 1]});
      p += 2;
    } else if (c == kByteLatch || c == kNumericLatch || c == kMacroTerminator ||
               c == kMacroOptionalField || c == kByteLatch6 || c == kMacroBlock) {
      break;
    } else {
      ++p;
    }
  }

  Mode mode = Mode::kAlpha, prior = Mode::kAlpha;
  auto byteOf = [](int32_t b) { return static_cast<char>(b & 0xFF); };
  for (const auto& [v, byte] : values) {
    if (v == kTextLatch) {
      mode = Mode::kAlpha;
      continue;
    }
    switch (mode) {
      case Mode::kAlpha:
      case Mode::kLower:
        if (v < 26) {
          out->push_back(static_cast<char>((mode == Mode::kAlpha ? 'A' : 'a') + v));
        } else if (v == 26) {
          out->push_back(' ');
        } else if (v == 27) {
          if (mode == Mode::kAlpha) {
            mode = Mode::kLower;
          } else {
            // The shift is entered from lower case only, so `prior` brings the mode back there
            // after one character.
            prior = mode;
            mode = Mode::kAlphaShift;
          }
        } else if (v == 28) {
          mode = Mode::kMixed;
        } else if (v == 29) {
          // Emits nothing by itself, so a 29 that fills the unused second half of the last
          // codeword leaves no trace in the text.
          prior = mode;
          mode = Mode::kPunctShift;
        } else if (v == kByteShift) {
          out->push_back(byteOf(byte));
        }
        break;
      case Mode::kMixed:
        if (v < 25) {
          out->push_back(kMixedChars[v]);
        } else if (v == 25) {
          mode = Mode::kPunct;
        } else if (v == 26) {
          out->push_back(' ');
        } else if (v == 27) {
          mode = Mode::kLower;
        } else if (v == 28) {
          mode = Mode::kAlpha;
        } else if (v == 29) {
          prior = Mode::kMixed;
          mode = Mode::kPunctShift;
        } else if (v == kByteShift) {
          out->push_back(byteOf(byte));
        }
        break;
      case Mode::kPunct:
        if (v < 29) {
          out->push_back(kPunctChars[v]);
        } else if (v == 29) {
          mode = Mode::kAlpha;
        } else if (v == kByteShift) {
          out->push_back(byteOf(byte));
        }
        break;
      case Mode::kAlphaShift:
        if (v < 26) {
          out->push_back(static_cast<char>('A' + v));
        } else if (v == 26) {
          out->push_back(' ');
        }
        mode = prior;
        break;
      case Mode::kPunctShift:
        if (v < 29) {
          out->push_back(kPunctChars[v]);
          mode = prior;
        } else if (v == 29) {
          // Here 29 is a switch to upper case, not a character, so the saved mode is dropped.
          mode = Mode::kAlpha;
        } else if (v == kByteShift) {
          out->push_back(byteOf(byte));
          mode = prior;
        } else {
          mode = prior;
        }
        break;
    }
  }
  return p;
}

// Reads the codewords as one base-900 number whose decimal form must start with 1, and returns the
// digits after that 1. The marker preserves leading zeros: {1, 100} is 1 * 900 + 100 = 1000 and
// gives "000". A group consisting of {1} succeeds with no digits.
bool Pdf417Decoder::NumericGroupToDecimal(const int32_t* codewords, int32_t count,
                                          std::string* digits) {
  if (count <= 0 || count > 15) return false;
  // Little-endian decimal digits of the number, multiplied up by 900.
  std::vector<int32_t> decimal;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t c = codewords[k];
    if (c < 0 || c >= Gf929::kSize) return false;
    int32_t carry = c;
    for (int32_t& d : decimal) {
      const int32_t v = d * 900 + carry;
      d = v % 10;
      carry = v / 10;
    }
    // The remaining carry can add up to three digits at once, such as 928 from the first codeword.
    while (carry > 0) {
      decimal.push_back(carry % 10);
      carry /= 10;
    }
  }
  // Empty when all codewords are 0. The digits are little-endian, so back() is the leading one.
  if (decimal.empty() || decimal.back() != 1) return false;
  digits->clear();
  for (auto it = decimal.rbegin() + 1; it != decimal.rend(); ++it) {
    digits->push_back(static_cast<char>('0' + *it));
  }
  return true;
}

bool Pdf417Decoder::DecodeBitStream(const std::vector<int32_t>& codewords,
                                    EncodingsConverter* converter, Candidate* candidate) {
  const int32_t size = static_cast<int32_t>(codewords.size());
  // Codeword 0 is the length, counting itself, and codeword 1 is read below before the loop
  // starts.
  if (size < 2 || codewords[0] < 0 || codewords[0] > size) return false;
  const int32_t end = codewords[0];
  DecodeState state;
  state.converter = converter;
  // Throughout the loop m is the codeword just read and i the position after it.
  int32_t i = 2;
  int32_t m = codewords[1];
  while (i < end) {
    std::string segment;
    switch (m) {
      case kTextLatch:
        i = TextCompaction(codewords, i, &segment);
        state.AppendPlain(segment);
        break;
      case kByteLatch:
      case kByteLatch6:
        i = m == kByteLatch ? ByteCompaction901(codewords, i, end, &segment)
                            : ByteCompaction924(codewords, i, end, &segment);
        state.AppendBytes(segment);
        break;
      case kNumericLatch:
        i = NumericCompaction(codewords, i, end, &segment);
        if (i < 0) return false;
        state.AppendPlain(segment);
        break;
      case kByteShift:
        segment.push_back(static_cast<char>(codewords[i] & 0xFF));
        state.AppendPlain(segment);
        ++i;
        break;
      case kMacroTerminator:
      case kMacroOptionalField:
        return false;
      case kEciUserDefined:
        // The operand is skipped and the encoding stays the same; 926 has two operands.
        i += 1;
        break;
      case kEciGeneral:
        i += 2;
        break;
      case kEciCharset:
        // Applies to the segments that follow, until another 927 changes it.
        state.encoding = Encodings::GetECIEncoding(codewords[i]);
        i += 1;
        break;
      case kMacroBlock:
        i = MacroBlock(codewords, i, end);
        if (i < 0) return false;
        break;
      default:
        // No mode codeword: m itself is data, so text compaction starts one position back. This
        // makes text the mode of a symbol that begins without a latch.
        i = TextCompaction(codewords, i - 1, &segment);
        state.AppendPlain(segment);
        break;
    }
    if (i < size) {
      // After the last segment this reads the first codeword behind the data, normally error
      // correction. It is never acted on, because i then exceeds `end`.
      m = codewords[i++];
    } else {
      return false;
    }
  }
  if (state.text.empty()) return false;
  candidate->format = kFormatPdf417;
  candidate->rawValue = std::move(state.text);
  candidate->rawBytes = std::move(state.bytes);
  return true;
}

// Expects the matrix in row order, with 0 in the erased cells. `codewords` is changed in place by
// the correction and, for a zero length, in its first element.
bool Pdf417Decoder::DecodeCodewords(std::vector<int32_t>* codewords,
                                    const std::vector<int32_t>& erasures, int32_t ecLevel,
                                    EncodingsConverter* converter, Candidate* candidate) {
  if (ecLevel < 0 || ecLevel > 9) return false;
  const int32_t numEC = 1 << (ecLevel + 1);
  // Level 2 has 8 correction codewords and tolerates 8 / 2 + 3 = 7 erasures here. Level 9 passes
  // the range check above but would need 1024 codewords and is refused by the limit of 512, which
  // level 8 reaches.
  if (static_cast<int64_t>(erasures.size()) > numEC / 2 + 3 || numEC > 512) return false;
  if (CorrectErrors(codewords, numEC, erasures) < 0) return false;
  const int32_t count = static_cast<int32_t>(codewords->size());
  if (count < 4) return false;
  int32_t length = (*codewords)[0];
  if (length > count) return false;
  // A zero descriptor is replaced by the count less the correction codewords. It is stored in the
  // list because DecodeBitStream and TextCompaction take the end of the data from there.
  if (length == 0) {
    if (numEC >= count) return false;
    length = count - numEC;
    (*codewords)[0] = length;
  }
  return DecodeBitStream(*codewords, converter, candidate);
}

}  // namespace linnwader

/*
 * Repairs wrong codewords of a block in place. Decode evaluates the received polynomial at the
 * code's consecutive roots; if any of these syndromes is nonzero, the Euclidean algorithm turns
 * them into one polynomial that locates the errors and one that gives the values to XOR in. The
 * result is evaluated again before success is reported. Products and inverses are table lookups,
 * so Decode first rejects values outside the field. Polynomials and decoders keep a bare pointer
 * to their field, which must outlive them.
 */
#include "codescan/rs/reed_solomon.h"

#include <cstddef>
#include <utility>

namespace linnwader {

GF::GF(int32_t primitive, int32_t fieldBits, int32_t generatorBase)
    : fieldBits_(fieldBits),
      generatorBase_(generatorBase),
      mask_((1 << fieldBits) - 1),
      log_(1 << fieldBits, 0),
      exp_(1 << fieldBits, 0) {
  const int32_t size = 1 << fieldBits;
  int32_t x = 1;
  for (int32_t i = 0; i < size; ++i) {
    exp_[i] = x;
    x <<= 1;
    // A doubled value that leaves the field is reduced by the primitive polynomial: in the QR
    // field 128 doubles to 256, and 256 ^ 285 = 29.
    if (x >= size) x = (x ^ primitive) & mask_;
  }
  // Stops before the last exponent, where exp_ is 1 again, so that log_[1] stays 0. log_[0] is 0
  // too but is no logarithm, which is why Multiply tests for zero first.
  for (int32_t i = 0; i < size - 1; ++i) log_[exp_[i]] = i;
}

// The shared fields differ in primitive polynomial (its bits as a number: 285 is 100011101),
// element width and exponent of the first root. Each is a function-local static, so pointers to it
// stay valid while decoders run.
const GF& GF::QRCodeField() {
  static const GF field(285, 8, 0);
  return field;
}
const GF& GF::DataMatrixField() {
  static const GF field(301, 8, 1);
  return field;
}
const GF& GF::AztecParameterField() {
  static const GF field(19, 4, 1);
  return field;
}
const GF& GF::AztecData64Field() {
  static const GF field(67, 6, 1);
  return field;
}
const GF& GF::AztecData1024Field() {
  static const GF field(1033, 10, 1);
  return field;
}
const GF& GF::AztecData4096Field() {
  static const GF field(4201, 12, 1);
  return field;
}

GFPoly GF::GetZero() const { return GFPoly(this, {0}); }
GFPoly GF::GetOne() const { return GFPoly(this, {1}); }

GFPoly GF::BuildMonomial(int32_t degree, int32_t coefficient) const {
  if (coefficient == 0) return GetZero();
  std::vector<int32_t> c(degree + 1, 0);
  c[0] = coefficient;
  return GFPoly(this, std::move(c));
}

// Keeps at least one coefficient, and a nonzero first one unless the polynomial is zero; Degree
// and IsZero rely on both. {0, 0, 3, 1} becomes {3, 1}, and an empty list becomes {0}.
GFPoly::GFPoly(const GF* field, std::vector<int32_t> coefficients)
    : field_(field), coefficients_(std::move(coefficients)) {
  if (coefficients_.empty()) coefficients_.push_back(0);
  size_t leading = 0;
  while (leading + 1 < coefficients_.size() && coefficients_[leading] == 0) ++leading;
  if (leading > 0) coefficients_.erase(coefficients_.begin(), coefficients_.begin() + leading);
}

int32_t GFPoly::EvaluateAt(int32_t a) const {
  if (a == 0) return Coefficient(0);
  if (a == 1) {
    int32_t sum = 0;
    for (int32_t c : coefficients_) sum ^= c;
    return sum;
  }
  // Horner's scheme from the highest degree down: {3, 1} at 2 gives 2 * 3 ^ 1 = 7.
  int32_t result = coefficients_[0];
  for (size_t i = 1; i < coefficients_.size(); ++i) {
    result = field_->Multiply(a, result) ^ coefficients_[i];
  }
  return result;
}

GFPoly GFPoly::AddOrSubtract(const GFPoly& other) const {
  if (IsZero()) return other;
  if (other.IsZero()) return *this;
  const std::vector<int32_t>& small =
      coefficients_.size() < other.coefficients_.size() ? coefficients_ : other.coefficients_;
  std::vector<int32_t> sum =
      coefficients_.size() < other.coefficients_.size() ? other.coefficients_ : coefficients_;
  // Aligns the constant terms, which are last: {1, 0, 0} plus {3, 1} has offset 1 and gives {1, 3,
  // 1}. Equal leading terms cancel, and the constructor drops them.
  const size_t offset = sum.size() - small.size();
  for (size_t i = 0; i < small.size(); ++i) sum[offset + i] ^= small[i];
  return GFPoly(field_, std::move(sum));
}

GFPoly GFPoly::Multiply(int32_t scalar) const {
  if (scalar == 0) return field_->GetZero();
  if (scalar == 1) return *this;
  std::vector<int32_t> product(coefficients_.size());
  for (size_t i = 0; i < coefficients_.size(); ++i) {
    product[i] = field_->Multiply(coefficients_[i], scalar);
  }
  return GFPoly(field_, std::move(product));
}

GFPoly GFPoly::Multiply(const GFPoly& other) const {
  if (IsZero() || other.IsZero()) return field_->GetZero();
  const std::vector<int32_t>& a = coefficients_;
  const std::vector<int32_t>& b = other.coefficients_;
  std::vector<int32_t> product(a.size() + b.size() - 1, 0);
  for (size_t i = 0; i < a.size(); ++i) {
    for (size_t j = 0; j < b.size(); ++j) product[i + j] ^= field_->Multiply(a[i], b[j]);
  }
  return GFPoly(field_, std::move(product));
}

GFPoly GFPoly::MultiplyByMonomial(int32_t degree, int32_t coefficient) const {
  if (coefficient == 0) return field_->GetZero();
  std::vector<int32_t> product(coefficients_.size() + degree, 0);
  for (size_t i = 0; i < coefficients_.size(); ++i) {
    product[i] = field_->Multiply(coefficients_[i], coefficient);
  }
  return GFPoly(field_, std::move(product));
}

// Works in place, so a false result can leave some codewords already changed.
bool ReedSolomonDecoder::Decode(int32_t twoS, std::vector<int32_t>* codewords) const {
  const int32_t count = static_cast<int32_t>(codewords->size());
  // Keeps the root exponents distinct and inside the table: with base 0 a field of 256 allows twoS
  // up to 255, with base 1 up to 254.
  if (twoS < 0 || count < twoS || twoS >= field_->size() - field_->generatorBase()) return false;
  for (int32_t c : *codewords) {
    if (c < 0 || c >= field_->size()) return false;  // not a field element
  }
  if (twoS == 0) return true;
  const GFPoly received(field_, *codewords);
  std::vector<int32_t> syndromes(twoS, 0);
  bool noError = true;
  for (int32_t j = 0; j < twoS; ++j) {
    const int32_t s = received.EvaluateAt(field_->Exp(field_->generatorBase() + j));
    // Stored backwards because polynomials list the highest degree first: the syndrome of the
    // first root becomes the constant term.
    syndromes[twoS - 1 - j] = s;
    if (s != 0) noError = false;
  }
  if (noError) return true;
  GFPoly sigma = field_->GetZero(), omega = field_->GetZero();
  if (!RunEuclideanAlgorithm(field_->BuildMonomial(twoS, 1), GFPoly(field_, syndromes), twoS,
                             &sigma, &omega)) {
    return false;
  }
  std::vector<int32_t> locations;
  if (!FindErrorLocations(sigma, &locations)) return false;
  const std::vector<int32_t> magnitudes = FindErrorMagnitudes(omega, locations);
  for (size_t i = 0; i < locations.size(); ++i) {
    // A location a^k belongs to the coefficient of x^k, counted from the end: of 26 codewords, k =
    // 25 is index 0, while k = 26 lies before the block and fails.
    const int32_t position = count - 1 - field_->Log(locations[i]);
    if (position < 0) return false;
    (*codewords)[position] ^= magnitudes[i];
  }
  // A pattern of more errors than the code corrects can yield locations that
  // still do not make a code word: confirm before reporting success.
  const GFPoly corrected(field_, *codewords);
  for (int32_t j = 0; j < twoS; ++j) {
    if (corrected.EvaluateAt(field_->Exp(field_->generatorBase() + j)) != 0) return false;
  }
  return true;
}

bool ReedSolomonDecoder::DecodeBytes(const std::vector<uint8_t>& bytes, int32_t twoS,
                                     std::vector<uint8_t>* data) const {
  // Decodes a widened copy, so `data` is untouched on failure.
  std::vector<int32_t> codewords(bytes.begin(), bytes.end());
  if (!Decode(twoS, &codewords)) return false;
  data->assign(codewords.begin(), codewords.end() - twoS);
  return true;
}

// Divides a by b repeatedly until the remainder's degree is below R / 2. Throughout, r equals t
// times the syndrome polynomial modulo x^R, so the final t and r are the locator and evaluator up
// to a common factor.
bool ReedSolomonDecoder::RunEuclideanAlgorithm(GFPoly a, GFPoly b, int32_t R, GFPoly* sigma,
                                               GFPoly* omega) const {
  if (a.Degree() < b.Degree()) std::swap(a, b);
  GFPoly rLast = a, r = b;
  GFPoly tLast = field_->GetZero(), t = field_->GetOne();
  while (r.Degree() >= R / 2) {
    GFPoly rLastLast = rLast, tLastLast = tLast;
    rLast = r;
    tLast = t;
    // With R = 1 the bound is 0 and no degree falls below it; the remainder reaches zero and the
    // decoding ends here. One check codeword detects errors but corrects none.
    if (rLast.IsZero()) return false;
    r = rLastLast;
    GFPoly q = field_->GetZero();
    const int32_t inverse = field_->Inverse(rLast.Coefficient(rLast.Degree()));
    // Each pass cancels the leading term of r. The zero test is needed because the zero polynomial
    // has degree 0 and would never fall below a constant divisor.
    while (r.Degree() >= rLast.Degree() && !r.IsZero()) {
      const int32_t d = r.Degree() - rLast.Degree();
      const int32_t scale = field_->Multiply(r.Coefficient(r.Degree()), inverse);
      q = q.AddOrSubtract(field_->BuildMonomial(d, scale));
      r = r.AddOrSubtract(rLast.MultiplyByMonomial(d, scale));
    }
    t = q.Multiply(tLast).AddOrSubtract(tLastLast);
  }
  // Scaling both by the same inverse makes sigma's constant term 1, which FindErrorLocations
  // needs, and keeps their ratio.
  const int32_t constant = t.Coefficient(0);
  if (constant == 0) return false;
  const int32_t inverse = field_->Inverse(constant);
  *sigma = t.Multiply(inverse);
  *omega = r.Multiply(inverse);
  return true;
}

bool ReedSolomonDecoder::FindErrorLocations(const GFPoly& sigma,
                                            std::vector<int32_t>* locations) const {
  const int32_t e = sigma.Degree();
  // Sigma is then location * x + 1, so its first coefficient is the location itself.
  if (e == 1) {
    locations->push_back(sigma.Coefficient(1));
    return true;
  }
  // The roots of sigma are the inverses of the locations. Fewer roots than its degree mean an
  // uncorrectable block. Degree 0 succeeds with no locations, and Decode's final check then
  // refuses the block.
  for (int32_t i = 1; i < field_->size() && static_cast<int32_t>(locations->size()) < e; ++i) {
    if (sigma.EvaluateAt(i) == 0) locations->push_back(field_->Inverse(i));
  }
  return static_cast<int32_t>(locations->size()) == e;
}

std::vector<int32_t> ReedSolomonDecoder::FindErrorMagnitudes(
    const GFPoly& omega, const std::vector<int32_t>& locations) const {
  const size_t s = locations.size();
  std::vector<int32_t> magnitudes(s);
  for (size_t i = 0; i < s; ++i) {
    const int32_t yi = field_->Inverse(locations[i]);
    int32_t denominator = 1;
    for (size_t j = 0; j < s; ++j) {
      // Locations are distinct, so no factor is zero and the denominator can be inverted. A single
      // error leaves it at 1.
      if (i != j) denominator = field_->Multiply(denominator, 1 ^ field_->Multiply(locations[j], yi));
    }
    int32_t m = field_->Multiply(omega.EvaluateAt(yi), field_->Inverse(denominator));
    // Syndromes that start at a^1 carry one extra factor of the location, which its inverse yi
    // cancels.
    if (field_->generatorBase() != 0) m = field_->Multiply(m, yi);
    magnitudes[i] = m;
  }
  return magnitudes;
}

}  // namespace linnwader

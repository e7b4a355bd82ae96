// codescan/pdf417/pdf417_decoder.h
//
// The last stage of the PDF417 reader:
//  - linnwader::Gf929: the prime field of 929 elements with generator 3, built
//    once per process and shared read-only;
//  - linnwader::Gf929Poly: polynomials over it, highest degree first;
//  - linnwader::Pdf417Decoder: corrects a symbol's codewords (data, then
//    error correction) from their syndromes and decodes the data codewords
//    (text, byte and numeric compaction, ECI, macro control block) into a
//    candidate's raw value and bytes.
//
// Example:
//   std::vector<int32_t> codewords = ...;     // length descriptor first
//   Candidate candidate;
//   if (Pdf417Decoder::DecodeCodewords(&codewords, erasures, /*ecLevel=*/2,
//                                      converter, &candidate)) {
//     candidate.rawValue;                      // the symbol's text
//   }
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "codescan/driver/candidates.h"

namespace linnwader {

class EncodingsConverter;

class Gf929 {
 public:
  static constexpr int32_t kSize = 929;

  static const Gf929& Get();

  int32_t Exp(int32_t i) const { return exp_[i]; }
  // a must be 1 ... 928.
  int32_t Log(int32_t a) const { return log_[a]; }
  int32_t Inverse(int32_t a) const { return exp_[kSize - 1 - log_[a]]; }
  static int32_t Add(int32_t a, int32_t b) { return (a + b) % kSize; }
  static int32_t Subtract(int32_t a, int32_t b) { return (a + kSize - b) % kSize; }
  int32_t Multiply(int32_t a, int32_t b) const {
    if (a < 1 || b < 1) return 0;
    return exp_[(log_[a] + log_[b]) % (kSize - 1)];
  }

 private:
  Gf929();
  std::array<int32_t, kSize> exp_{};
  std::array<int32_t, kSize> log_{};
};

class Gf929Poly {
 public:
  // Leading zeros are dropped; no coefficients at all, or only zeros, give
  // the zero polynomial. Coefficients must be field elements.
  explicit Gf929Poly(std::vector<int32_t> coefficients);
  // c * x^degree; degree must not be negative.
  static Gf929Poly Monomial(int32_t degree, int32_t coefficient);

  int32_t Degree() const { return static_cast<int32_t>(coefficients_.size()) - 1; }
  bool IsZero() const { return coefficients_[0] == 0; }
  // The coefficient of x^degree.
  int32_t Coefficient(int32_t degree) const {
    return coefficients_[coefficients_.size() - 1 - degree];
  }
  int32_t Leading() const { return coefficients_[0]; }
  int32_t EvaluateAt(int32_t a) const;

  Gf929Poly Add(const Gf929Poly& other) const;
  Gf929Poly Subtract(const Gf929Poly& other) const { return Add(other.Negative()); }
  Gf929Poly Multiply(const Gf929Poly& other) const;
  Gf929Poly Multiply(int32_t scalar) const;
  Gf929Poly MultiplyByMonomial(int32_t degree, int32_t coefficient) const;
  Gf929Poly Negative() const;

 private:
  std::vector<int32_t> coefficients_;
};

class Pdf417Decoder {
 public:
  // Corrects `codewords` in place (data codewords, then 2^(ecLevel + 1) error
  // correction codewords) and decodes them into `candidate`. False when the
  // codewords cannot be corrected, the length descriptor does not fit or the
  // data decode to no text.
  static bool DecodeCodewords(std::vector<int32_t>* codewords,
                              const std::vector<int32_t>& erasures, int32_t ecLevel,
                              EncodingsConverter* converter, Candidate* candidate);
  // The number of codewords corrected in place, or -1 when they cannot be
  // (nothing is changed then). Erasure positions only bound how many may be
  // missing; the correction works from the syndromes.
  static int32_t CorrectErrors(std::vector<int32_t>* codewords, int32_t numECCodewords,
                               const std::vector<int32_t>& erasures);
  // Decodes codewords[1 ... codewords[0] - 1].
  static bool DecodeBitStream(const std::vector<int32_t>& codewords,
                              EncodingsConverter* converter, Candidate* candidate);
  // Text compaction from `position` up to the length descriptor; returns the
  // position of the first codeword not consumed.
  static int32_t TextCompaction(const std::vector<int32_t>& codewords, int32_t position,
                                std::string* out);
  // `count` base-900 digits, most significant first, as a decimal string
  // without its leading "1"; false when the number does not start with 1.
  static bool NumericGroupToDecimal(const int32_t* codewords, int32_t count,
                                    std::string* digits);
};

}  // namespace linnwader

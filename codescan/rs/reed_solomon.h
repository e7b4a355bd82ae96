// codescan/rs/reed_solomon.h
//
// Reed-Solomon decoding over binary extension fields:
//  - linnwader::GF: field arithmetic by log and exponent tables, and the shared
//    fields of the QR, Data Matrix and Aztec codes (built once, thread-safe);
//  - linnwader::GFPoly: polynomials over a field, highest degree first;
//  - linnwader::ReedSolomonDecoder: corrects up to twoS / 2 wrong codewords
//    (extended Euclid, a search over every field element, Forney's formula).
//
// Example:
//   linnwader::ReedSolomonDecoder decoder(&linnwader::GF::QRCodeField());
//   std::vector<uint8_t> data;
//   decoder.DecodeBytes(block, /*twoS=*/10, &data);  // data codewords only
#pragma once

#include <cstdint>
#include <vector>

namespace linnwader {

class GFPoly;

class GF {
 public:
  GF(int32_t primitive, int32_t fieldBits, int32_t generatorBase);

  static const GF& QRCodeField();
  static const GF& DataMatrixField();
  static const GF& AztecParameterField();
  static const GF& AztecData64Field();
  static const GF& AztecData1024Field();
  static const GF& AztecData4096Field();

  GFPoly GetZero() const;
  GFPoly GetOne() const;
  GFPoly BuildMonomial(int32_t degree, int32_t coefficient) const;

  int32_t Multiply(int32_t a, int32_t b) const {
    if (a == 0 || b == 0) return 0;
    const int32_t s = log_[a] + log_[b];
    return exp_[(s & mask_) + (s >> fieldBits_)];
  }
  int32_t Inverse(int32_t a) const { return exp_[mask_ - log_[a]]; }
  int32_t Exp(int32_t i) const { return exp_[i]; }
  int32_t Log(int32_t a) const { return log_[a]; }
  int32_t size() const { return mask_ + 1; }
  int32_t fieldBits() const { return fieldBits_; }
  int32_t generatorBase() const { return generatorBase_; }

 private:
  int32_t fieldBits_;
  int32_t generatorBase_;
  int32_t mask_;
  std::vector<int32_t> log_;
  std::vector<int32_t> exp_;
};

class GFPoly {
 public:
  // Leading zero coefficients are dropped while more than one remains.
  GFPoly(const GF* field, std::vector<int32_t> coefficients);

  int32_t Degree() const { return static_cast<int32_t>(coefficients_.size()) - 1; }
  bool IsZero() const { return coefficients_[0] == 0; }
  // The coefficient of x^degree.
  int32_t Coefficient(int32_t degree) const {
    return coefficients_[coefficients_.size() - 1 - degree];
  }
  const std::vector<int32_t>& coefficients() const { return coefficients_; }

  int32_t EvaluateAt(int32_t a) const;
  GFPoly AddOrSubtract(const GFPoly& other) const;
  GFPoly Multiply(int32_t scalar) const;
  GFPoly Multiply(const GFPoly& other) const;
  GFPoly MultiplyByMonomial(int32_t degree, int32_t coefficient) const;

 private:
  const GF* field_;
  std::vector<int32_t> coefficients_;
};

class ReedSolomonDecoder {
 public:
  explicit ReedSolomonDecoder(const GF* field) : field_(field) {}

  // Corrects `codewords` in place; the last twoS are error-correction
  // codewords. True when the result is a valid code word.
  bool Decode(int32_t twoS, std::vector<int32_t>* codewords) const;
  // The same on bytes; on success `data` holds the corrected data codewords.
  bool DecodeBytes(const std::vector<uint8_t>& bytes, int32_t twoS,
                   std::vector<uint8_t>* data) const;

 private:
  bool RunEuclideanAlgorithm(GFPoly a, GFPoly b, int32_t R, GFPoly* sigma, GFPoly* omega) const;
  bool FindErrorLocations(const GFPoly& sigma, std::vector<int32_t>* locations) const;
  std::vector<int32_t> FindErrorMagnitudes(const GFPoly& omega,
                                           const std::vector<int32_t>& locations) const;

  const GF* field_;
};

}  // namespace linnwader

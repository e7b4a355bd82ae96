// Codeword-level helpers for PDF417 tests: the error-correction encoder of the
// code modulo 929 (generator 3, roots 3^1 ... 3^numEC) and the base-900
// packing of byte and numeric compaction, so that test symbols are made by
// our own code.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "codescan/pdf417/pdf417_decoder.h"

namespace linnwader::testing {

// The data codewords followed by 2^(ecLevel + 1) error-correction codewords,
// so that the whole sequence, data first and highest, vanishes at every root.
inline std::vector<int32_t> AppendErrorCorrection(const std::vector<int32_t>& data,
                                                  int32_t ecLevel) {
  const Gf929& field = Gf929::Get();
  const int32_t numEC = 1 << (ecLevel + 1);
  Gf929Poly generator({1});
  for (int32_t i = 1; i <= numEC; ++i) {
    generator = generator.Multiply(Gf929Poly({1, Gf929::Subtract(0, field.Exp(i))}));
  }
  // remainder = data * x^numEC mod generator, by long division.
  std::vector<int32_t> work(data);
  work.resize(data.size() + numEC, 0);
  for (size_t i = 0; i < data.size(); ++i) {
    const int32_t factor = work[i];
    if (factor == 0) continue;
    for (int32_t k = 0; k <= numEC; ++k) {
      const int32_t g = generator.Coefficient(numEC - k);
      work[i + k] = Gf929::Subtract(work[i + k], field.Multiply(factor, g));
    }
  }
  std::vector<int32_t> out(data);
  for (int32_t k = 0; k < numEC; ++k) {
    out.push_back(Gf929::Subtract(0, work[data.size() + k]));
  }
  return out;
}

// Six bytes as five base-900 codewords, most significant first.
inline std::vector<int32_t> ByteGroup(const std::string& six) {
  int64_t value = 0;
  for (unsigned char c : six) value = value * 256 + c;
  std::vector<int32_t> out(5);
  for (int k = 4; k >= 0; --k) {
    out[k] = static_cast<int32_t>(value % 900);
    value /= 900;
  }
  return out;
}

// A decimal string of up to 44 digits as the base-900 codewords of
// "1" + digits, most significant first.
inline std::vector<int32_t> NumericGroup(const std::string& digits) {
  std::string number = "1" + digits;
  std::vector<int32_t> out;
  while (!(number.size() == 1 && number[0] == '0')) {
    std::string quotient;
    int32_t rest = 0;
    for (char c : number) {
      rest = rest * 10 + (c - '0');
      if (!quotient.empty() || rest / 900 > 0) quotient.push_back(static_cast<char>('0' + rest / 900));
      rest %= 900;
    }
    out.push_back(rest);
    number = quotient.empty() ? "0" : quotient;
  }
  std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace linnwader::testing

// The float KISS FFT (Debian's build) behind a header of our own, so that tests
// and benchmarks can compare it with the fixed-point build without including both
// libraries' headers in one translation unit.
#pragma once

#include <complex>
#include <memory>
#include <vector>

namespace speech_fendle::testing {

class FloatRealFft {
 public:
  FloatRealFft(int n, bool inverse);
  ~FloatRealFft();
  FloatRealFft(const FloatRealFft&) = delete;
  FloatRealFft& operator=(const FloatRealFft&) = delete;

  // n samples -> n/2 + 1 values, unscaled.
  void Forward(const float* input, std::complex<float>* output);
  // n/2 + 1 values -> n samples, unscaled (n times the input signal).
  void Inverse(const std::complex<float>* input, float* output);

 private:
  void* config_;
};

}  // namespace speech_fendle::testing

/*
 * Wraps one KISS FFT real-transform configuration, allocated for a single size and direction in
 * the constructor and freed in the destructor, so an object built with inverse set serves Inverse
 * alone and one without it serves Forward alone.
 */
#include "speechfront/math/tests/float_fft_reference.h"

#include <kiss_fftr.h>

namespace speech_fendle::testing {

// The casts below pass std::complex arrays as kiss_fft_cpx, which needs equal element sizes.
static_assert(sizeof(kiss_fft_cpx) == sizeof(std::complex<float>));

FloatRealFft::FloatRealFft(int n, bool inverse)
    : config_(kiss_fftr_alloc(n, inverse ? 1 : 0, nullptr, nullptr)) {}

FloatRealFft::~FloatRealFft() { kiss_fftr_free(static_cast<kiss_fftr_cfg>(config_)); }

void FloatRealFft::Forward(const float* input, std::complex<float>* output) {
  kiss_fftr(static_cast<kiss_fftr_cfg>(config_), input, reinterpret_cast<kiss_fft_cpx*>(output));
}

void FloatRealFft::Inverse(const std::complex<float>* input, float* output) {
  kiss_fftri(static_cast<kiss_fftr_cfg>(config_), reinterpret_cast<const kiss_fft_cpx*>(input),
             output);
}

}  // namespace speech_fendle::testing

// ispture/translators/filter_motion_vectors.h
//
// An edge-preserving low-pass filter over the align stage's motion-vector field
// (see motion_vector_buffer.h): each vector becomes a weighted mean of its 3 x 3
// or 5 x 5 neighbourhood in which neighbours that differ much weigh less or
// nothing, blended with the unfiltered vector by a strength in sixteenths, and
// optionally dropped again when it would move its block too far out of the frame.
//  - ValidateMvFilterOptions(): the options against the hardware filter's limits;
//  - FilterMotionVectors(): the filter. A call it cannot serve (a null buffer,
//    invalid options, an empty image, a field with fewer rows than the filter
//    reaches) copies the input to the output when both exist and logs, at most
//    once per second.
//
// Example:
//   cadmo::MvFilterOptions options;            // 3 x 3, full strength
//   options.lowpass_thresholds = {4, 8, 16};
//   cadmo::FilterMotionVectors(options, {4032, 3024}, in, out);  // 48 rows of 64 words
#pragma once

#include <array>
#include <cstdint>

#include "cadmo/geometry.h"
#include "cadmo/status.h"
#include "ispture/export.h"

namespace cadmo {

struct MvFilterOptions {
  // The hardware filter is in use: its thresholds are 6-bit. The software filter
  // does not read this flag.
  bool enable = false;
  int32_t lowpass_strength = 16;  // 0 to 16, in sixteenths
  // Difference thresholds t0 <= t1 <= t2 that halve a neighbour's weight.
  std::array<int32_t, 3> lowpass_thresholds = {0, 0, 0};
  int32_t filter_size = 3;  // 3 or 5
  bool enable_inpainting = false;
  int32_t inpainting_margin = 0;  // 0 to 255 pixels
};

ISPTURE_EXPORT Status ValidateMvFilterOptions(const MvFilterOptions& options);

// `size` is the image size in pixels; `input` and `output` hold fields of that
// image (MvFilterDownsample(size) vectors, rows padded to eight words).
ISPTURE_EXPORT void FilterMotionVectors(const MvFilterOptions& options, GenericSize<int> size, const void* input,
                                        void* output);

}  // namespace cadmo

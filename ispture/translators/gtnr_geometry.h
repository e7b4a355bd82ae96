// ispture/translators/gtnr_geometry.h
//
// The geometry every temporal-noise-reduction stage shares:
//  - CalculateDownscaling(): how far the image-transform output is scaled down
//    against its crop, split into a residual ratio (at most 2) and 0 or 1 extra
//    power-of-two pyramid levels;
//  - LimitPyramidLevels(): how many pyramid levels a frame can carry, so that the
//    smallest level is at least 65 x 33 pixels;
//  - GetTnrAllocationConfig(): what the camera service allocates for the block.
// Failures are invalid-argument statuses. A ratio mismatch also logs the crop and
// the output size, at most once per second for the whole process.
//
// Example:
//   auto scale = cadmo::CalculateDownscaling(GenericRect<int>::FromLtrb(0, 0, 4032, 3024),
//                                            {1008, 756}, 5);
//   // scale->width_ratio == 2.0f, scale->downscaling_comp_factor == 1
//   cadmo::LimitPyramidLevels({1920, 1080}, 5);  // 4 (120 x 67 at the top)
#pragma once

#include <cstdint>

#include "cadmo/geometry.h"
#include "cadmo/status.h"
#include "cadmo/tuning.h"
#include "ispture/export.h"

namespace cadmo {

struct ScaleInfo {
  // Residual downscaling after the power-of-two part.
  float width_ratio = 1.0f;
  float height_ratio = 1.0f;
  // Extra power-of-two levels that compensate the downscaling: 0 or 1.
  int32_t downscaling_comp_factor = 0;
};

struct TnrAllocationConfig {
  uint8_t bypassFlag0 = 0;  // 1 when the block is disabled
  uint8_t bypassFlag1 = 0;  // the same as bypassFlag0
  int32_t pyramidLevels = 4;
};

// `crop` is the image-transform crop of the input, `resolution` its output size,
// `num_pyramid_levels` the level count in use (4 allows no extra level).
ISPTURE_EXPORT StatusOr<ScaleInfo> CalculateDownscaling(const GenericRect<int>& crop,
                                                        const GenericSize<int>& resolution,
                                                        int num_pyramid_levels);

// The most levels, at most `max_levels`, whose smallest level is at least 65 x 33;
// min(max_levels, 1) (logged) when not even two levels fit.
ISPTURE_EXPORT int LimitPyramidLevels(const GenericSize<int>& size, int max_levels);

// `block` holds a GtnrTuning; `size` is the image-transform output size and `crop`
// its crop. An empty size or an all-zero crop allocates 4 levels.
ISPTURE_EXPORT StatusOr<TnrAllocationConfig> GetTnrAllocationConfig(const TuningBlock& block,
                                                                    const GenericSize<int>& size,
                                                                    const GenericRect<int>& crop);

}  // namespace cadmo

// cadmo/color_correction.h
//
// The frame's colour-correction transform as the camera service hands it to the
// block translators: the first nine values are the 3 x 3 matrix, row by row
// (matrix[3 * row + column]).
#pragma once

#include <array>

namespace cadmo_api {

struct ColorCorrectionTransformParams {
  std::array<float, 9> matrix{};
};

}  // namespace cadmo_api

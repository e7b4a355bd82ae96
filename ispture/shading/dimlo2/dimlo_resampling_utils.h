// ispture/shading/dimlo2/dimlo_resampling_utils.h
//
// Float-grid utilities of the shading correction: resampling, mapping between the
// lens-shading grid (H x W corner points) and the statistics grid ((2H - 2) x
// (2W - 2) cells), forward differences and their integration, and small filters.
//
// Every grid is a column-major Eigen::ArrayXXf whose rows run along the image
// height (y) and whose columns run along its width (x); "R x C" means R rows and
// C columns. Functions that take an output pointer return at once when it is null.
//
// Example:
//   Eigen::ArrayXXf lsc(25, 33), stats;
//   lsc.setConstant(2.0f);
//   dimlo::LscGridToStatsGrid(lsc, &stats);   // stats: 48 x 64, all 2.0
#pragma once

#include <Eigen/Core>

#include <vector>

#include "ispture/export.h"

namespace dimlo {

// --- resampling ---------------------------------------------------------------

// ResampleBicubic()
//
// Evaluates `in` at every pair (y_coords[i], x_coords[j]) with the cubic
// convolution kernel (a = -0.5), rows first; *out becomes y_coords.size() x
// x_coords.size(). Coordinates are in samples (0 .. n - 1); beyond the border the
// missing tap is the linear extrapolation of the last two samples, so a linear
// field is reproduced everywhere. A grid below 4 x 4 leaves *out untouched.
ISPTURE_EXPORT void ResampleBicubic(const std::vector<float>& x_coords,
                                    const std::vector<float>& y_coords, const Eigen::ArrayXXf& in,
                                    Eigen::ArrayXXf* out);

// ResampleBilinear()
//
// The same contract with a bilinear kernel, columns first; positions outside the
// grid extrapolate linearly from the outermost pair. A grid below 2 x 2 leaves
// *out untouched.
ISPTURE_EXPORT void ResampleBilinear(const std::vector<float>& x_coords,
                                     const std::vector<float>& y_coords, const Eigen::ArrayXXf& in,
                                     Eigen::ArrayXXf* out);

// BicubicKernel()
//
// The kernel table of one axis of `size` samples: for entry i of `coords`, the
// first of four taps in (*indices)[i] and the tap weights in row i of *weights
// (N x 4), with the border fold applied. Returns at once if either pointer is null.
ISPTURE_EXPORT void BicubicKernel(int size, const std::vector<float>& coords,
                                  std::vector<int>* indices, Eigen::ArrayXXf* weights);

// --- mapping between the lens-shading and the statistics grids -----------------

// LscGridToStatsGrid()
//
// Samples an H x W lens-shading grid bilinearly at the centres of the (2H - 2) x
// (2W - 2) statistics cells (quarter positions 0.25 and 0.75 of every cell). An
// input below 2 x 2 gives an empty output.
ISPTURE_EXPORT void LscGridToStatsGrid(const Eigen::ArrayXXf& lsc_grid,
                                       Eigen::ArrayXXf* stats_grid);

// StatsGradToLscGrad()
//
// Turns the statistics edge gradients (horizontal h x (w - 1), vertical (h - 1) x
// w) into lens-shading differences (H x (W - 1) and (H - 1) x W).
ISPTURE_EXPORT void StatsGradToLscGrad(const Eigen::ArrayXXf& in_x, const Eigen::ArrayXXf& in_y,
                                       Eigen::ArrayXXf* out_x, Eigen::ArrayXXf* out_y);

// FullStatsGradToLscGrad()
//
// The same from full gradients (one value per statistics cell, both h x w). Inputs
// of different sizes end the process (an invariant of the callers).
ISPTURE_EXPORT void FullStatsGradToLscGrad(const Eigen::ArrayXXf& in_x, const Eigen::ArrayXXf& in_y,
                                           Eigen::ArrayXXf* out_x, Eigen::ArrayXXf* out_y);

// --- gradient fields ----------------------------------------------------------

// ComputeHorizontalGradient() / ComputeVerticalGradient()
//
// Forward differences into a grid the caller has sized (R x (C - 1), or (R - 1) x
// C); nothing is resized, and only the cells both grids have are written.
ISPTURE_EXPORT void ComputeHorizontalGradient(const Eigen::ArrayXXf& in, Eigen::ArrayXXf& out);
ISPTURE_EXPORT void ComputeVerticalGradient(const Eigen::ArrayXXf& in, Eigen::ArrayXXf& out);

// ResampleToFullXGradient() / ResampleToFullYGradient()
//
// One value per cell from edge gradients: the mean of the two edges beside a
// cell, the single edge at the border. `out` must be sized by the caller
// (H x (W + 1), or (H + 1) x W); another size ends the process.
ISPTURE_EXPORT void ResampleToFullXGradient(const Eigen::ArrayXXf& in, Eigen::ArrayXXf& out);
ISPTURE_EXPORT void ResampleToFullYGradient(const Eigen::ArrayXXf& in, Eigen::ArrayXXf& out);

// IntegrateGradients()
//
// The surface whose differences follow grad_x and grad_y, 0 at the anchor (row
// y0, column x0), built in one sweep outwards: cells on the anchor's row and
// column follow their one gradient, every other cell takes the mean of the
// predictions from its neighbours towards the anchor. *out becomes R x C (R =
// rows of grad_x, C = columns of grad_y). An anchor outside the grid, or gradients
// too small for it, leave *out untouched.
ISPTURE_EXPORT void IntegrateGradients(int x0, int y0, const Eigen::ArrayXXf& grad_x,
                                       const Eigen::ArrayXXf& grad_y, Eigen::ArrayXXf* out);

// --- small filters ------------------------------------------------------------

// Gauss_3x3()
//
// In-place 1-2-1 x 1-2-1 smoothing (divided by 16) of the interior; the top and
// bottom rows are smoothed horizontally only, the outer columns vertically only,
// the corners kept. A grid below 4 x 4 ends the process.
ISPTURE_EXPORT void Gauss_3x3(Eigen::ArrayXXf& grid);

// FindNeighborMinVertical()
//
// out(r, c) = min(in(r, c), in(r + 1, c)) into a caller-sized (R - 1) x C grid.
ISPTURE_EXPORT void FindNeighborMinVertical(const Eigen::ArrayXXf& in, Eigen::ArrayXXf& out);

// CalcGradientWeight()
//
// Damps each weight where |grad_a| + |grad_b| exceeds twice `threshold` (0 at
// three times it), keeping it within [0.0005, 1]:
//   weight = min(max(weight * (3 - (|a| + |b|) / max(threshold, 2^-23)), 0.0005), 1)
// A weight that comes out not-a-number counts as 0 before the bounds.
ISPTURE_EXPORT void CalcGradientWeight(float threshold, const Eigen::ArrayXXf& grad_a,
                                       const Eigen::ArrayXXf& grad_b, Eigen::ArrayXXf& weight);

// MultiplyAndLog()
//
// array_out = ln(max(array * array_out, 1e-8)) element-wise, four elements at a
// time with a polynomial logarithm (within 8e-5 of ln) and the full logarithm for
// the remaining n mod 4. A not-a-number product counts as 0. Arrays of different
// sizes end the process.
ISPTURE_EXPORT void MultiplyAndLog(const Eigen::ArrayXXf& array, Eigen::ArrayXXf& array_out);

}  // namespace dimlo

// ispture/framework/lsc_util.h
//
// Operations on lens-shading gain tables (kestcam::LscTables: width x height
// nodes, four row-major channel lists R, Gr, Gb, B; 1.0 corrects nothing):
//  - CalibrateLscTables(): adapts tables tuned on the golden module to the module
//    in hand, from the factory-measured tables of both;
//  - FactorizeLsc(): splits a table into smooth common block gains (>= 1) and
//    per-channel residuals;
//  - LscDownsample2x(): keeps every second node across and down;
//  - LscCropAndResize() / LscCrop(): bilinear resampling of a whole-image grid to
//    a grid over a crop rectangle.
// All arithmetic is single precision. Every failure is invalid-argument; tables
// from tuning files and EEPROMs are checked before any list is indexed, and an
// output that is also the input is read from a copy.
//
// Example:
//   kestcam::LscTables out;
//   cadmo::LscCropAndResize(roi, /*height=*/25, /*width=*/33, calibration, &out);
//   out.width();  // 33
#pragma once

#include <vector>

#include "cadmo/geometry.h"
#include "cadmo/status.h"
#include "ispture/v9_shared/protos/lsc_tables.pb.h"

namespace cadmo {

// CalibrateLscTables()
//
// Scales each tuned gain by golden / device at its node (after normalising both
// by their maxima), channel by channel in the order B, Gb, Gr, R, then divides
// all gains by the smallest one when it is below 1. A failing channel leaves the
// channels before it calibrated.
Status CalibrateLscTables(const kestcam::LscTables& device_eeprom_lsc,
                          const kestcam::LscTables& golden_eeprom_lsc, kestcam::LscTables* tuning);

// FactorizeLsc()
//
// For odd W x H (both >= 3): block_gains gets ((H - 1) / 2) x ((W - 1) / 2) gains,
// one per 2 x 2-cell block, and residual_lsc the input divided node by node by
// the smooth grid rebuilt from them, so that full = residual x M everywhere.
Status FactorizeLsc(const kestcam::LscTables& full_lsc, kestcam::LscTables& residual_lsc,
                    std::vector<float>& block_gains);

// LscDownsample2x()
//
// The nodes of even row and column of an odd-sized table: (W + 1) / 2 x (H + 1) / 2.
Status LscDownsample2x(const kestcam::LscTables& input, kestcam::LscTables* out);

// LscCropAndResize()
//
// Resamples `input`, whose nodes span the whole image of `roi`, to `width` x
// `height` nodes spanning the crop rectangle (note: height first). Output nodes
// beyond the input grid are extrapolated from its two outermost nodes.
Status LscCropAndResize(const GenericRoi<int>& roi, int height, int width,
                        const kestcam::LscTables& input, kestcam::LscTables* output);

// LscListsCoverGrid()
//
// Every gain list holds at least width x height values: what a table must hold
// before any node is indexed or any grid is sized from its declared size.
bool LscListsCoverGrid(const kestcam::LscTables& tables);

// LscCrop()
//
// LscCropAndResize() to the input's own grid size (a copy when the crop is the
// whole image, which does not check the lists: see LscListsCoverGrid()).
Status LscCrop(const GenericRoi<int>& roi, const kestcam::LscTables& input,
               kestcam::LscTables* output);

}  // namespace cadmo

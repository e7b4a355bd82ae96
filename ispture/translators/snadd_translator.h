// ispture/translators/snadd_translator.h
//
// Region and face controls of the YUV pipeline: SnaddTuning with the frame's
// face rectangles, image size and edge mode becomes one SnaddItpOutput record
// (how far the skin, second-skin, sky and grass maps extend by texture and edge,
// the sharpening and added noise in those regions, and up to ten faces with
// their rectangles enlarged by a radial margin and clamped to the image).
// Failures are invalid-argument statuses and leave the record untouched.
//
// Example:
//   cadmo::FaceRect faces[] = {{10, 20, 60, 100}};
//   cadmo::SnaddInput input{faces, {100, 150}};
//   cadmo::Status s = cadmo::TranslateSnadd(input, block, out, cadmo::EdgeMode{2});
#pragma once

#include "cadmo/status.h"
#include "cadmo/tuning.h"
#include "cadmo/yuv_detail_records.h"
#include "ispture/export.h"

namespace cadmo {

// EdgeMode::kOff sets only bypass and returns OK without looking at the input
// or the block.
ISPTURE_EXPORT Status TranslateSnadd(const SnaddInput& input, const TuningBlock& block, SnaddItpOutput& out,
                                     EdgeMode edge_mode);

// The built-in default message with ten empty faces on a 4032 x 3024 image,
// then the fixed record.
ISPTURE_EXPORT Status GetDefaultSnadd(SnaddItpOutput& out, SnaddItpFixedOutput& fixed);

}  // namespace cadmo

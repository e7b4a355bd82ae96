// Random statistics and base tables (finite, zero, negative and non-finite values)
// through both versions' frame operation: every programmed gain must be finite.
#include <Eigen/Core>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "ispture/shading/dimlo2/dimlo.h"

namespace {

// Turns one input into a tint profile, tuning switches and two frames of grids, and runs them
// through an instance of either version. The first byte sets the profile and the switches; the
// other bytes are read cyclically, so a short input still fills whole grids. Both frames go to the
// same instance, so the second one runs on the state that the first left behind. A gain that is
// not finite, or a gain grid of another size, traps and so shows up as a crash.
constexpr int kH = 25, kW = 33;

// Below 128 the low four bits choose, so 7 gives not-a-number and 8 infinity. From 128 up the
// value is linear: 128 gives 0, 192 gives 1 and 255 about 1.98.
float ValueOf(uint8_t byte) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kPalette[16] = {0.0f,  -1.0f, 1e-9f, 0.5f, 1.0f,  2.0f,   100.0f, std::numeric_limits<float>::quiet_NaN(),
                                  kInf, -kInf, 1e-30f, 1.7f, 0.9f, 1e6f, -1e-3f, 1.05f};
  // Half the bytes pick from the palette, half are small values around 1.
  return byte < 128 ? kPalette[byte % 16] : 1.0f + (byte - 192) / 64.0f;
}

void Fill(Eigen::ArrayXXf& grid, int rows, int columns, const uint8_t* data, size_t size, size_t& at) {
  grid.resize(rows, columns);
  for (Eigen::Index i = 0; i < grid.size(); ++i) grid(i) = ValueOf(data[at++ % size]);
}

dimlo::DimloTables Profile(uint8_t choice) {
  dimlo::DimloTables t{Eigen::ArrayXXf::Zero(13, 17), Eigen::ArrayXXf::Zero(13, 17)};
  for (int m = 0; m < 17; ++m) {
    for (int n = 0; n < 13; ++n) {
      switch (choice % 3) {
        case 0:
          break;  // flat
        case 1:
          t.tint_profile_u(n, m) = 0.01f * m + 0.004f * n;
          t.tint_profile_v(n, m) = -0.006f * m + 0.012f * n;
          break;
        default:
          t.tint_profile_u(n, m) = 0.1f * std::sin(0.5f * m) + 0.01f * n * n;
          t.tint_profile_v(n, m) = 0.05f * std::cos(0.7f * n * m);
          break;
      }
    }
  }
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One byte goes to the flags, and at least one must remain because Fill() takes its position
  // modulo size.
  if (size < 2) return 0;
  const uint8_t flags = data[0];
  data += 1;
  size -= 1;
  dimlo::TuningParameters params;
  params.enable_central_normalization = flags & 0x08;
  params.enable_temporal_filter = !(flags & 0x10);
  params.filter_residuals = !(flags & 0x20);
  if (flags & 0x40) params.prj_delta_threshold = 0.0f;
  if (flags & 0x80) params.gradient_threshold = 0.0f;
  for (dimlo::Version version : {dimlo::Version::kBvq, dimlo::Version::kBvqPro}) {
    auto d = dimlo::Create(version, kH, kW);
    d->SetTuningParameters(params);
    d->SetDimloTablesAndCrop(Profile(flags), dimlo::SensorCrop{4000, 3000, 0, 0, 0, 0});
    // Starts again for the second version, so both see the same grids; within a version it runs on
    // from grid to grid and frame to frame.
    size_t at = 0;
    for (int frame = 0; frame < 2; ++frame) {
      dimlo::LscTables base;
      dimlo::LscStats stats;
      Fill(base.gain_r, kH, kW, data, size, at);
      Fill(base.gain_gr, kH, kW, data, size, at);
      Fill(base.gain_gb, kH, kW, data, size, at);
      Fill(base.gain_b, kH, kW, data, size, at);
      Fill(stats.ratio_rg, 2 * kH - 2, 2 * kW - 2, data, size, at);
      Fill(stats.ratio_bg, 2 * kH - 2, 2 * kW - 2, data, size, at);
      Fill(stats.confidence, 2 * kH - 2, 2 * kW - 2, data, size, at);
      const dimlo::LscTables& out = d->ComputeCorrectedTables(base, stats);
      for (const Eigen::ArrayXXf* g : {&out.gain_r, &out.gain_gr, &out.gain_gb, &out.gain_b}) {
        if (g->rows() != kH || g->cols() != kW || !g->isFinite().all()) __builtin_trap();
      }
    }
  }
  return 0;
}

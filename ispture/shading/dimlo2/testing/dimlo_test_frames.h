// Frames made in the tests: base tables, statistics and tint tables for an
// instance of H x W.
#pragma once

#include <Eigen/Core>

#include <cmath>

#include "ispture/shading/dimlo2/testing/grid_test_util.h"
#include "ispture/shading/dimlo2/dimlo.h"
#include "ispture/shading/dimlo2/dimlo_resampling_utils.h"

namespace dimlo::testing {

inline LscTables ConstantTables(int h, int w, float gain) {
  LscTables t;
  t.Resize(h, w);
  t.gain_r.setConstant(gain);
  t.gain_gr.setConstant(gain);
  t.gain_gb.setConstant(gain);
  t.gain_b.setConstant(gain);
  return t;
}

inline LscStats ConstantStats(int h, int w, float ratio, float confidence) {
  LscStats s;
  s.Resize(2 * h - 2, 2 * w - 2);
  s.ratio_rg.setConstant(ratio);
  s.ratio_bg.setConstant(ratio);
  s.confidence.setConstant(confidence);
  return s;
}

// Base tables that vary over the grid like a lens's falloff, different per channel.
inline LscTables VignettedTables(int h, int w) {
  LscTables t;
  const auto falloff = [&](float strength) {
    return GridOf(h, w, [=](int i, int j) {
      const float y = (i - (h - 1) / 2.0f) / h, x = (j - (w - 1) / 2.0f) / w;
      return 1.0f + strength * (x * x + y * y);
    });
  };
  t.gain_r = falloff(2.4f);
  t.gain_gr = falloff(2.0f);
  t.gain_gb = falloff(2.1f);
  t.gain_b = falloff(2.8f);
  return t;
}

// A learned profile that is linear over the sensor, so that its bicubic sampling
// is exact everywhere: u grows to the right, v downwards and to the left.
inline DimloTables LinearTintTables() {
  return DimloTables{GridOf(13, 17, [](int n, int m) { return 0.01f * m + 0.004f * n; }),
                     GridOf(13, 17, [](int n, int m) { return -0.006f * m + 0.012f * n; })};
}

inline SensorCrop FullCrop() { return SensorCrop{4000, 3000, 0, 0, 0, 0}; }

// The statistics of a frame lit so that, through the base tables, the log chroma
// is c_u (c_v) times the learned profile at every statistics cell, with full
// confidence.
inline LscStats TintedStats(const LscTables& base, float c_u, float c_v) {
  const int h = static_cast<int>(base.gain_r.rows()), w = static_cast<int>(base.gain_r.cols());
  const int sh = 2 * h - 2, sw = 2 * w - 2;
  const Eigen::ArrayXXf green = (base.gain_gr + base.gain_gb) * 0.5f;
  Eigen::ArrayXXf r_over_g, b_over_g;
  LscGridToStatsGrid(base.gain_r / green, &r_over_g);
  LscGridToStatsGrid(base.gain_b / green, &b_over_g);
  // Profile positions of the statistics cells with no margins: (k + 0.5) / cells * 16 (or 12).
  const Eigen::ArrayXXf tint_u = GridOf(sh, sw, [&](int r, int k) {
    return 0.01f * ((k + 0.5f) / sw * 16) + 0.004f * ((r + 0.5f) / sh * 12);
  });
  const Eigen::ArrayXXf tint_v = GridOf(sh, sw, [&](int r, int k) {
    return -0.006f * ((k + 0.5f) / sw * 16) + 0.012f * ((r + 0.5f) / sh * 12);
  });
  LscStats s;
  s.ratio_rg = (c_u * tint_u).exp() / r_over_g;
  s.ratio_bg = (c_v * tint_v).exp() / b_over_g;
  s.confidence = Eigen::ArrayXXf::Ones(sh, sw);
  return s;
}

// How far a table set leaves the frame's chroma from flat: the largest relative
// spread of (red or blue gain over green, on the statistics grid) x the measured ratio.
inline float ChromaSpread(const LscTables& t, const LscStats& s) {
  const Eigen::ArrayXXf green = (t.gain_gr + t.gain_gb) * 0.5f;
  Eigen::ArrayXXf r, b;
  LscGridToStatsGrid(t.gain_r / green, &r);
  LscGridToStatsGrid(t.gain_b / green, &b);
  const Eigen::ArrayXXf pr = r * s.ratio_rg, pb = b * s.ratio_bg;
  return std::max(pr.maxCoeff() / pr.minCoeff(), pb.maxCoeff() / pb.minCoeff()) - 1.0f;
}

}  // namespace dimlo::testing

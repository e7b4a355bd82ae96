// ispture/shading/dimlo2/basetable_generator.h
//
// BaseTableGenerator models the frame's red-to-green and blue-to-green shading
// as a blend of two basis tables, base + p x (other - base), fits the blend
// parameter p of each ratio to the frame's shading statistics, smooths it over
// frames, and rewrites the red and blue gains of the tables that the correction
// then starts from.
//
// Example:
//   dimlo::BaseTableGenerator generator(48, 64);   // the statistics grid
//   generator.SetBasisTables(basis);               // exactly two 25 x 33 table sets
//   generator.GenerateTablesForStats(stats, &tables);
//   // tables.gain_r = (rg0 + p_rg x (rg1 - rg0)) x green, likewise gain_b
#pragma once

#include <Eigen/Core>

#include <optional>

#include "cadmo/containers.h"
#include "cadmo/status.h"
#include "ispture/export.h"
#include "ispture/shading/dimlo2/dimlo.h"

namespace dimlo {

class ISPTURE_EXPORT BaseTableGenerator {
 public:
  // One basis table's ratios, on the lens-shading grid and on the statistics grid.
  struct TableStore {
    Eigen::ArrayXXf rg;
    Eigen::ArrayXXf bg;
    Eigen::ArrayXXf rg_stats;
    Eigen::ArrayXXf bg_stats;
  };

  struct MakeTableScaleArgs {
    float weight_threshold;   // log-gradients up to twice this weigh 1, from three times 0
    float initial_parameter;  // where the fit starts
  };

  // The fit's grids, made once for the statistics grid and reused by every pass.
  struct ScratchBuffers {
    ScratchBuffers(int rows, int cols);
    Eigen::ArrayXXf grad_x_delta, grad_x_base, weight_x;  // rows x (cols - 1)
    Eigen::ArrayXXf grad_y_delta, grad_y_base, weight_y;  // (rows - 1) x cols
    Eigen::ArrayXXf log_ratio;                            // rows x cols
    Eigen::ArrayXXf green_mean, clamped_stats;            // sized on first use
  };

  // `rows` x `cols` of the statistics grid (both at least 2).
  BaseTableGenerator(int rows, int cols);

  // Exactly two table sets whose eight grids have one size and whose greens are
  // all positive. Restarts the temporal smoothing once the count is right, also
  // when the tables are then refused (the previous basis stays in place).
  cadmo::Status SetBasisTables(cadmo::Span<const LscTables> tables);

  // Fits both parameters to the statistics, moves the smoothed parameters towards
  // them (all the way on the first frame after SetBasisTables, then by the
  // temporal gain) and applies them to `tables`. Failed-precondition before
  // SetBasisTables; invalid-argument when the statistics or the tables do not
  // have the basis tables' grid sizes (nothing is changed then).
  cadmo::Status GenerateTablesForStats(const LscStats& stats, LscTables* tables);

  // The fitted parameter of one ratio, starting from the smoothed one. Ends the
  // process before SetBasisTables.
  float ComputeRgTableParameter(const Eigen::ArrayXXf& ratio_rg);
  float ComputeBgTableParameter(const Eigen::ArrayXXf& ratio_bg);

  // The p that makes stats x (base + p x delta) as flat as possible, by weighted
  // least squares over its forward differences; the weights ignore strong edges
  // and are recomputed from the current p in each of at most eight passes. The
  // result is clamped to [-5, 5]. All four grids have the statistics grid's size.
  float ComputeTableParameter(const Eigen::ArrayXXf& stats, const Eigen::ArrayXXf& base,
                              const Eigen::ArrayXXf& delta, const MakeTableScaleArgs& args);

  // gain_r = (rg0 + rg_parameter x (rg1 - rg0)) x (gain_gr + gain_gb) / 2, and the
  // same for gain_b; the greens stay. Ends the process before SetBasisTables;
  // invalid-argument for tables of another size than the basis.
  cadmo::Status ApplyBaseTableCorrection(float rg_parameter, float bg_parameter, LscTables* tables);

  bool IsInitialized() const { return basis_.has_value() && basis_delta_.has_value(); }
  float rg_parameter() const { return rg_parameter_; }
  float bg_parameter() const { return bg_parameter_; }

 private:
  std::optional<TableStore> basis_;
  std::optional<TableStore> basis_delta_;
  float min_parameter_ = -5.0f;
  float max_parameter_ = 5.0f;
  float rg_weight_threshold_ = 0.001f;
  float bg_weight_threshold_ = 0.001f;
  float temporal_gain_ = 0.01f;
  ScratchBuffers scratch_;
  float bg_parameter_ = 0.0f;
  float bg_gain_ = temporal_gain_;
  bool has_bg_parameter_ = false;
  float rg_parameter_ = 0.0f;
  float rg_gain_ = temporal_gain_;
  bool has_rg_parameter_ = false;
};

}  // namespace dimlo

// The base-table generator: two basis tables, a weighted least-squares fit of the
// blend parameter per ratio, its temporal smoothing and the rewritten tables.
#include "ispture/shading/dimlo2/basetable_generator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "cadmo/check.h"
#include "cadmo/log.h"
#include "ispture/shading/dimlo2/dimlo_resampling_utils.h"

namespace dimlo {
namespace {

// Models each colour ratio as a first basis table plus a parameter times its difference to the
// second, and steers that parameter from frame to frame. SetBasisTables has to succeed first: it
// stores the ratios and differences on both grids. GenerateTablesForStats then fits on the
// statistics grid, eases the smoothed parameters towards the result and lets
// ApplyBaseTableCorrection rewrite red and blue on the lens-shading grid. Both fits work in the
// shared scratch_, so they run one after the other, and calls on one instance must not overlap.
constexpr const char* kFile = "dimlo2/basetable_generator";
// The fit stops once a pass moves the parameter by less than this.
constexpr double kConvergence = 0.05;
// Bounds the cost of a frame whose fit keeps moving; the value of the last pass is then used as it
// is.
constexpr int kMaxPasses = 8;

using Eigen::ArrayXXf;

bool SameSize(const ArrayXXf& a, const ArrayXXf& b) {
  return a.rows() == b.rows() && a.cols() == b.cols();
}

bool FitsInt32(const ArrayXXf& a) {
  return a.rows() <= std::numeric_limits<int32_t>::max() &&
         a.cols() <= std::numeric_limits<int32_t>::max();
}

// clamp(3 - |gradient| / threshold, 0, 1)
void EdgeWeight(const ArrayXXf& gradient, float threshold, ArrayXXf& weight) {
  // With a threshold of 0.001, a gradient of 0.0025 gives 3 - 2.5 = 0.5. Callers pass one grid as
  // both input and output, which works because each cell depends on itself alone.
  weight = (3.0f - gradient.abs() / threshold).max(0.0f).min(1.0f);
}

}  // namespace

BaseTableGenerator::ScratchBuffers::ScratchBuffers(int rows, int cols)
    : grad_x_delta(rows, cols - 1),
      grad_x_base(rows, cols - 1),
      weight_x(rows, cols - 1),
      grad_y_delta(rows - 1, cols),
      grad_y_base(rows - 1, cols),
      weight_y(rows - 1, cols),
      log_ratio(rows, cols) {}

BaseTableGenerator::BaseTableGenerator(int rows, int cols) : scratch_(rows, cols) {
  // A forward difference needs two neighbouring cells in each direction.
  CADMO_CHECK_GE_AT(kFile, cadmo::PublishedLine(40), rows, 2);
  CADMO_CHECK_GE_AT(kFile, cadmo::PublishedLine(41), cols, 2);
}

cadmo::Status BaseTableGenerator::SetBasisTables(cadmo::Span<const LscTables> tables) {
  if (tables.size() != 2) return cadmo::InvalidArgumentError("Only two basis tables expected.");
  // With the flags cleared, the next computed frame takes its fitted values whole instead of
  // easing away from the old parameters.
  has_rg_parameter_ = false;
  has_bg_parameter_ = false;
  rg_parameter_ = 0.0f;
  bg_parameter_ = 0.0f;

  // One grid is the yardstick for all eight, since the ratios and differences below are formed
  // cell by cell.
  const ArrayXXf& reference = tables[0].gain_b;
  for (const LscTables& t : tables) {
    for (const ArrayXXf* grid : {&t.gain_r, &t.gain_gr, &t.gain_gb, &t.gain_b}) {
      if (!SameSize(*grid, reference) || !FitsInt32(*grid)) {
        return cadmo::InvalidArgumentError("Table of wrong size was provided.");
      }
    }
  }
  // A green of zero (or below) would make the ratios infinite.
  for (const LscTables& t : tables) {
    // A NaN sum compares false and is therefore refused too. The test is on the sum because only
    // the mean of the two greens is used as a divisor.
    if (!((t.gain_gr + t.gain_gb) > 0.0f).all()) {
      return cadmo::InvalidArgumentError("Basis tables need positive green gains.");
    }
  }

  TableStore stores[2];
  for (int k = 0; k < 2; ++k) {
    const ArrayXXf green = (tables[k].gain_gr + tables[k].gain_gb) * 0.5f;
    stores[k].rg = tables[k].gain_r / green;
    stores[k].bg = tables[k].gain_b / green;
    LscGridToStatsGrid(stores[k].rg, &stores[k].rg_stats);
    LscGridToStatsGrid(stores[k].bg, &stores[k].bg_stats);
  }
  TableStore delta;
  // Storing the difference makes p = 0 the first table and p = 1 the second: ratios of 0.5 and 0.7
  // blend to 0.6 at p = 0.5.
  delta.rg = stores[1].rg - stores[0].rg;
  delta.bg = stores[1].bg - stores[0].bg;
  delta.rg_stats = stores[1].rg_stats - stores[0].rg_stats;
  delta.bg_stats = stores[1].bg_stats - stores[0].bg_stats;
  // The move empties stores[0], so it has to follow the subtractions. Replacing both members only
  // here keeps the old basis intact on every refusal above.
  basis_ = std::move(stores[0]);
  basis_delta_ = std::move(delta);
  return cadmo::OkStatus();
}

cadmo::Status BaseTableGenerator::GenerateTablesForStats(const LscStats& stats, LscTables* tables) {
  if (!IsInitialized()) {
    return cadmo::FailedPreconditionError("BaseTableGenerator is not initialized.");
  }
  // The fit indexes the statistics against the basis grids and the scratch; a
  // frame of another size is refused before anything is read.
  if (!SameSize(stats.ratio_rg, basis_->rg_stats) || !SameSize(stats.ratio_bg, basis_->bg_stats) ||
      !SameSize(stats.ratio_rg, scratch_.log_ratio)) {
    return cadmo::InvalidArgumentError("Statistics of wrong size were provided.");
  }
  if (tables == nullptr) return cadmo::InvalidArgumentError("tables is nullptr.");
  for (const ArrayXXf* grid : {&tables->gain_r, &tables->gain_gr, &tables->gain_gb, &tables->gain_b}) {
    if (!SameSize(*grid, basis_->rg)) {
      return cadmo::InvalidArgumentError("Table of wrong size was provided.");
    }
  }

  // The refusals are all behind us here, so a rejected frame leaves the smoothed parameters alone.
  // Each fit starts from the previous smoothed value, which sets the edge weights of its first
  // pass.
  const float p_rg = ComputeRgTableParameter(stats.ratio_rg);
  const float p_bg = ComputeBgTableParameter(stats.ratio_bg);
  // A gain of 1 copies the fitted value on the first frame. Later, at 0.01, a smoothed 1.0 and a
  // fitted 2.0 give 1.01.
  const float rg_gain = has_rg_parameter_ ? rg_gain_ : 1.0f;
  rg_parameter_ = rg_parameter_ + rg_gain * (p_rg - rg_parameter_);
  has_rg_parameter_ = true;
  const float bg_gain = has_bg_parameter_ ? bg_gain_ : 1.0f;
  bg_parameter_ = bg_parameter_ + bg_gain * (p_bg - bg_parameter_);
  has_bg_parameter_ = true;
  return ApplyBaseTableCorrection(rg_parameter_, bg_parameter_, tables);
}

float BaseTableGenerator::ComputeRgTableParameter(const ArrayXXf& ratio_rg) {
  CADMO_CHECK_AT(kFile, cadmo::PublishedLine(121), IsInitialized(),
                 "ComputeRgTableParameter called on uninitialized Generator.");
  return ComputeTableParameter(ratio_rg, basis_->rg_stats, basis_delta_->rg_stats,
                               {rg_weight_threshold_, rg_parameter_});
}

float BaseTableGenerator::ComputeBgTableParameter(const ArrayXXf& ratio_bg) {
  CADMO_CHECK_AT(kFile, cadmo::PublishedLine(127), IsInitialized(),
                 "ComputeBgTableParameter called on uninitialized Generator.");
  return ComputeTableParameter(ratio_bg, basis_->bg_stats, basis_delta_->bg_stats,
                               {bg_weight_threshold_, bg_parameter_});
}

float BaseTableGenerator::ComputeTableParameter(const ArrayXXf& stats, const ArrayXXf& base,
                                                const ArrayXXf& delta, const MakeTableScaleArgs& args) {
  ScratchBuffers& s = scratch_;
  CADMO_CHECK_AT(kFile, cadmo::PublishedLine(135),
                 SameSize(stats, base) && SameSize(stats, delta) && SameSize(stats, s.log_ratio),
                 "grids of the fit must have the statistics grid's size.");
  // The floor keeps zero and negative measured ratios out of the logarithm taken in each pass.
  s.clamped_stats = stats.max(1e-8f);
  const ArrayXXf& clamped = s.clamped_stats;

  // The gradients of S' x D and of -(S' x B) do not depend on p.
  s.log_ratio = clamped * delta;
  // log_ratio is only a work grid here: both gradients of one product must be taken before the
  // next product overwrites it.
  ComputeHorizontalGradient(s.log_ratio, s.grad_x_delta);
  ComputeVerticalGradient(s.log_ratio, s.grad_y_delta);
  // The minus sign moves the base term to the right-hand side: a flat result needs p x grad(S' x
  // D) to equal grad(-(S' x B)).
  s.log_ratio = -(clamped * base);
  ComputeHorizontalGradient(s.log_ratio, s.grad_x_base);
  ComputeVerticalGradient(s.log_ratio, s.grad_y_base);

  float p = args.initial_parameter;
  float p_new = p;
  for (int pass = 1; pass <= kMaxPasses; ++pass) {
    // The blend at the current p decides which cells count as edges, so a better p gives better
    // weights and the fit is repeated.
    s.log_ratio = base + p * delta;
    MultiplyAndLog(clamped, s.log_ratio);
    // The weights take the log-gradients of the current fit; the gradient grids
    // are reused to hold them before they become weights.
    ComputeHorizontalGradient(s.log_ratio, s.weight_x);
    EdgeWeight(s.weight_x, args.weight_threshold, s.weight_x);
    ComputeVerticalGradient(s.log_ratio, s.weight_y);
    EdgeWeight(s.weight_y, args.weight_threshold, s.weight_y);

    // Numerator and denominator of the one-unknown normal equation, summed over both directions: p
    // = sum(w x d x b) / sum(w x d x d).
    const float num = (s.grad_x_delta * s.grad_x_base * s.weight_x).sum() +
                      (s.grad_y_delta * s.grad_y_base * s.weight_y).sum();
    const float den = (s.grad_x_delta.square() * s.weight_x).sum() +
                      (s.grad_y_delta.square() * s.weight_y).sum();
    // The small term avoids 0 / 0. When every weight is 0, or the two basis tables are equal, the
    // numerator is 0 as well and p becomes 0, the first basis table.
    p_new = num / static_cast<float>(static_cast<double>(den) + 1e-8);
    if (p_new < min_parameter_) {
      p_new = min_parameter_;
    } else {
      p_new = std::min(p_new, max_parameter_);
    }
    // The comparison uses the clamped value, so a fit pinned at a limit stops too: a start of 0
    // and a result of 7 gives 5, and a second 5 ends the loop.
    if (std::abs(static_cast<double>(p_new) - static_cast<double>(p)) < kConvergence) break;
    p = p_new;
  }
  return p_new;
}

cadmo::Status BaseTableGenerator::ApplyBaseTableCorrection(float rg_parameter, float bg_parameter,
                                                           LscTables* tables) {
  CADMO_CHECK_AT(kFile, cadmo::PublishedLine(181), IsInitialized(),
                 "ApplyBaseTableCorrection called on uninitialized Generator.");
  if (tables == nullptr) return cadmo::InvalidArgumentError("tables is nullptr.");
  // Callers can reach this method directly, so the sizes are checked here as well as in
  // GenerateTablesForStats.
  for (const ArrayXXf* grid : {&tables->gain_r, &tables->gain_gr, &tables->gain_gb, &tables->gain_b}) {
    if (!SameSize(*grid, basis_->rg)) {
      return cadmo::InvalidArgumentError("Table of wrong size was provided.");
    }
  }
  scratch_.green_mean = (tables->gain_gr + tables->gain_gb) / 2.0f;
  // The incoming red and blue gains are discarded; only the greens carry over. A base ratio of
  // 0.5, a difference of 0.2, a parameter of 0.5 and a mean green of 2 give a red gain of 0.6 x 2
  // = 1.2.
  tables->gain_r = (basis_->rg + rg_parameter * basis_delta_->rg) * scratch_.green_mean;
  tables->gain_b = (basis_->bg + bg_parameter * basis_delta_->bg) * scratch_.green_mean;
  return cadmo::OkStatus();
}

}  // namespace dimlo

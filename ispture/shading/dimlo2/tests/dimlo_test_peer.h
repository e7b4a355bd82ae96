// Access of the tests to the intermediate grids and private steps of a frame.
#pragma once

#include "ispture/shading/dimlo2/dimlo_impl_bvq.h"
#include "ispture/shading/dimlo2/dimlo_impl_bvqpro.h"

namespace dimlo {

// Forwards calls from the tests to private members of both implementations, which have to name
// this class as a friend. It holds no data: each method acts on the instance passed in, and
// overloads pick the version by its type.
class DimloTestPeer {
 public:
  // The reference is mutable, so a test can fill an intermediate grid and then run a single step
  // on it.
  static DimloCommon& Common(DimloImplBvq& d) { return d.common_; }
  static DimloCommon& Common(DimloImplBvqPro& d) { return d.common_; }

  static void EstimateStatsGradients(DimloImplBvq& d, const LscTables& t, const LscStats& s) {
    d.EstimateStatsGradients(t, s);
  }
  // Takes no grids: the step works on what the instance already holds, so earlier steps or writes
  // through Common must come first.
  static void FitLearnedTintProfile(DimloImplBvq& d) { d.FitLearnedTintProfile(); }
  static void IntegrateGradientResidue(DimloImplBvq& d) { d.IntegrateGradientResidue(); }
  static void LogToLinear(DimloImplBvq& d) { d.LogToLinear(); }

  static void EstimateStatsGradients(DimloImplBvqPro& d, const LscTables& t, const LscStats& s) {
    d.EstimateStatsGradients(t, s);
  }
  static void LogToLinear(DimloImplBvqPro& d) { d.LogToLinear(); }
  static void ConstrainTintGradientResidual(DimloImplBvqPro& d, const Eigen::ArrayXXf& ux,
                                            const Eigen::ArrayXXf& uy, const Eigen::ArrayXXf& rx,
                                            const Eigen::ArrayXXf& ry, Eigen::ArrayXXf& fx,
                                            Eigen::ArrayXXf& fy) {
    d.ConstrainTintGradientResidual(ux, uy, rx, ry, fx, fy);
  }
  // Refers to the instance's own grid.
  static const Eigen::ArrayXXf& UnitTintXU(DimloImplBvqPro& d) { return d.unit_tint_x_u_; }
  static const Eigen::ArrayXXf& UnitTintYU(DimloImplBvqPro& d) { return d.unit_tint_y_u_; }
};

}  // namespace dimlo

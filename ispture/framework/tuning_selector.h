// ispture/framework/tuning_selector.h
//
// TuningSelector remembers the loaded tuning use cases in a tree keyed by small
// ordinal components (kind, dynamic range, sensor, sensor mode, camera use case,
// coarse to fine) and finds the loaded use case nearest to a request: at each
// level the exact component, else the nearest lower one, else the smallest.
//
// Example:
//   selector.Add(SENSOR7,FULL_16_9_1080P_30FPS,VIDEO_RECORDING);
//   selector.GetClosestMatch(SENSOR8,...);  // the sensor-7 use case
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "cadmo/status.h"
#include "ispture/v9_shared/protos/tuning_usecase.pb.h"

namespace kestcam {

class TuningSelector {
 public:
  struct Node {
    TuningUsecase usecase;
    std::map<uint32_t, std::unique_ptr<Node>> children;
  };

  // A non-zero sensor with both mode and use case 0.
  static bool IsSensorOnlyUsecase(const TuningUsecase& usecase);
  // The key vector of length 7, 11 or 13 (empty for camera sensor 0).
  std::vector<uint32_t> GetKeyVector(const TuningUsecase& usecase) const;
  // Stores the use case at the end of its key path; the last one added wins. A use
  // case with camera sensor 0 is refused with an error line.
  void Add(const TuningUsecase& usecase);
  // The nearest stored use case (the empty use case when the walk ends where
  // none was stored); invalid-argument for camera sensor 0.
  cadmo::StatusOr<TuningUsecase> GetClosestMatch(const TuningUsecase& usecase) const;

 private:
  void AddHelper(std::vector<uint32_t>::const_iterator begin,
                 std::vector<uint32_t>::const_iterator end, const TuningUsecase& usecase,
                 Node* node);
  Node root_;
};

}  // namespace kestcam

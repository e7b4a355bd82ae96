/*
 * Finds, for a requested use case, a near one among those added. GetKeyVector() turns a use case
 * into a list of numbers through three fixed tables. Add() stores the use case at the end of that
 * path in the tree under root_, and GetClosestMatch() walks the tree with the requested key,
 * taking a neighbouring branch where the exact one is absent. Both build their keys the same way,
 * so editing a table number or the key order changes which use case is picked.
 */
#include "ispture/framework/tuning_selector.h"

#include <array>

#include "cadmo/containers.h"
#include "cadmo/log.h"

namespace kestcam {
namespace {

constexpr const char* kFile = "ispture/v9_shared/tuning_selector";
// Larger than the table numbers, so at a level where it was not itself added, an unknown value
// falls back to the largest branch present.
constexpr uint32_t kMissing = 0xFFFFFFFF;

using Components4 = std::array<uint32_t, 4>;
using Components3 = std::array<uint32_t, 3>;

// Numbers are compared from left to right, so sensors sharing more leading ones are nearer.
// Sensors 7 {1, 1, 1, 2} and 8 {1, 1, 1, 3} part only at the last number, while 10 {1, 2, 0, 0}
// leaves them at the second. The map is never freed, so the reference stays valid even during
// static destruction.
const cadmo::FlatHashMap<uint32_t, Components4>& SensorTable() {
  static const auto* table = new cadmo::FlatHashMap<uint32_t, Components4>{
      {1, {1, 1, 1, 1}},   {7, {1, 1, 1, 2}},   {8, {1, 1, 1, 3}},   {12, {1, 1, 1, 4}},
      {2, {1, 1, 1, 5}},   {9, {1, 1, 1, 6}},   {11, {1, 1, 1, 7}},  {3, {1, 1, 2, 8}},
      {5, {1, 1, 2, 9}},   {6, {1, 1, 2, 10}},  {13, {1, 1, 2, 11}}, {4, {1, 1, 2, 12}},
      {10, {1, 2, 0, 0}},  {19, {1, 3, 1, 1}},  {20, {1, 3, 1, 3}},  {21, {1, 3, 2, 9}},
      {14, {2, 4, 0, 0}},  {22, {2, 5, 1, 2}},  {29, {2, 5, 1, 7}},  {23, {2, 5, 1, 13}},
      {35, {2, 5, 1, 14}}, {24, {2, 5, 1, 3}},  {25, {2, 5, 2, 15}}, {36, {2, 5, 2, 16}},
      {26, {2, 6, 1, 2}},  {31, {2, 6, 1, 17}}, {27, {2, 6, 1, 3}},  {28, {2, 6, 2, 15}},
      {37, {2, 6, 2, 18}}, {32, {2, 7, 1, 19}}, {33, {2, 7, 1, 20}}, {34, {2, 7, 2, 21}},
      {40, {2, 8, 1, 9}},  {41, {2, 8, 2, 9}},  {42, {2, 9, 1, 19}}, {43, {2, 9, 1, 22}},
      {44, {2, 9, 1, 15}}, {45, {2, 9, 1, 3}},  {46, {2, 9, 3, 9}},  {47, {2, 9, 4, 15}},
  };
  return *table;
}

const cadmo::FlatHashMap<uint32_t, Components4>& SensorModeTable() {
  static const auto* table = new cadmo::FlatHashMap<uint32_t, Components4>{
      {FULL_4_3_FULL_15_30FPS, {1, 1, 1, 2}},        {FULL_16_9_FULL_15FPS, {1, 2, 1, 1}},
      {FULL_16_9_FULL_15_30FPS, {1, 2, 1, 2}},       {FULL_16_9_FULL_30FPS, {1, 2, 1, 3}},
      {FULL_16_9_FULL_30_60FPS, {1, 2, 1, 4}},       {FULL_16_9_FULL_60FPS, {1, 2, 1, 5}},
      {FULL_16_9_720P_15FPS, {1, 2, 5, 1}},          {FULL_16_9_720P_30FPS, {1, 2, 5, 3}},
      {FULL_16_9_1080P_30FPS, {1, 2, 4, 3}},         {FULL_16_9_1080P_30_60FPS, {1, 2, 4, 4}},
      {FULL_16_9_1080P_60FPS, {1, 2, 4, 5}},         {FULL_16_9_2160P_30FPS, {1, 2, 3, 3}},
      {FULL_16_9_2160P_60FPS, {1, 2, 3, 5}},         {BINNING2X2_4_3_FULL_15_30FPS, {2, 1, 1, 2}},
      {BINNING2X2_16_9_FULL_15FPS, {2, 2, 1, 1}},    {BINNING2X2_16_9_FULL_30FPS, {2, 2, 1, 3}},
      {BINNING2X2_16_9_720P_15FPS, {2, 2, 5, 1}},    {BINNING2X2_16_9_720P_30FPS, {2, 2, 5, 3}},
      {BINNING2X2_16_9_720P_240FPS, {2, 2, 5, 8}},   {BINNING2X2_16_9_1080P_30_60FPS, {2, 2, 4, 4}},
      {BINNING2X2_16_9_1080P_60FPS, {2, 2, 4, 5}},   {BINNING2X2_16_9_1080P_90FPS, {2, 2, 4, 6}},
      {BINNING2X2_16_9_1080P_120FPS, {2, 2, 4, 7}},  {BINNING2X2_16_9_1080P_240FPS, {2, 2, 4, 8}},
  };
  return *table;
}

// The table maps the retired HDR viewfinder usecases as well: tuning files written
// for them still name them, so their schema marks them deprecated, not gone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
const cadmo::FlatHashMap<uint32_t, Components3>& CameraUsecaseTable() {
  static const auto* table = new cadmo::FlatHashMap<uint32_t, Components3>{
      {VIEWFINDER, {1, 1, 1}},          {VIEWFINDER_3P, {1, 1, 6}},
      {VIEWFINDER_TORCH, {1, 1, 2}},    {VIEWFINDER_TORCH_3P, {1, 1, 7}},
      {VIEWFINDER_HDRNET, {1, 1, 3}},   {VIEWFINDER_HDRNET_TORCH, {1, 1, 4}},
      {VIEWFINDER_LOWLUME, {1, 1, 5}},  {VIEWFINDER_LOWLUME_3P, {1, 1, 8}},
      {SNAPSHOT, {1, 2, 1}},            {SNAPSHOT_TORCH, {1, 2, 2}},
      {SNAPSHOT_3P, {1, 2, 6}},         {SNAPSHOT_TORCH_3P, {1, 2, 7}},
      {VIDEO_VIEWFINDER, {2, 1, 1}},    {VIDEO_VIEWFINDER_TORCH, {2, 1, 2}},
      {VIDEO_VIEWFINDER_3P, {2, 1, 6}}, {VIDEO_VIEWFINDER_TORCH_3P, {2, 1, 7}},
      {VIDEO_RECORDING, {2, 3, 1}},     {VIDEO_RECORDING_TORCH, {2, 3, 2}},
      {VIDEO_RECORDING_3P, {2, 3, 6}},  {VIDEO_RECORDING_TORCH_3P, {2, 3, 7}},
      {VIDEO_LIVESHOT, {2, 4, 1}},      {VIDEO_LIVESHOT_TORCH, {2, 4, 2}},
      {VIDEO_LIVESHOT_3P, {2, 4, 6}},   {VIDEO_LIVESHOT_TORCH_3P, {2, 4, 7}},
      {VIDEO_VIEWFINDER_BT2020_HLG, {2, 1, 9}}, {VIDEO_RECORDING_BT2020_HLG, {2, 3, 9}},
  };
  return *table;
}
#pragma GCC diagnostic pop

// Appends N numbers even for an unknown key, which keeps the later components at their usual depth
// in the tree.
template <typename Map, size_t N>
void Append(const Map& map, uint32_t key, std::vector<uint32_t>* out) {
  auto it = map.find(key);
  for (size_t i = 0; i < N; ++i) out->push_back(it == map.end() ? kMissing : it->second[i]);
}

std::string InvalidText(const TuningUsecase& usecase) {
  return "Invalid tuning use case: " + usecase.ShortDebugString();
}

}  // namespace

bool TuningSelector::IsSensorOnlyUsecase(const TuningUsecase& usecase) {
  return usecase.camera_sensor() != 0 && usecase.sensor_mode() == 0 && usecase.camera_usecase() == 0;
}

std::vector<uint32_t> TuningSelector::GetKeyVector(const TuningUsecase& usecase) const {
  std::vector<uint32_t> key;
  if (usecase.camera_sensor() == 0) return key;
  // Splits sensor-only tuning from the rest at the root; a look-up crosses over only when its own
  // branch is absent.
  key.push_back(IsSensorOnlyUsecase(usecase) ? 1 : 2);
  const int cu = usecase.camera_usecase();
  // Stands before the sensor, so an HLG request prefers HLG tuning of another sensor to standard
  // tuning of its own.
  key.push_back(cu == VIDEO_VIEWFINDER_BT2020_HLG || cu == VIDEO_RECORDING_BT2020_HLG ||
                        cu == VIEWFINDER_BT2020_HLG
                    ? 2
                    : 1);
  Append<decltype(SensorTable()), 4>(SensorTable(), usecase.camera_sensor(), &key);
  // Ends the key at 7 numbers and ignores the camera use case. The closing 0 sorts before the
  // table's mode numbers, which start at 1.
  if (usecase.sensor_mode() == INVALID_SENSOR_MODE) {
    key.push_back(0);
    return key;
  }
  Append<decltype(SensorModeTable()), 4>(SensorModeTable(), usecase.sensor_mode(), &key);
  if (usecase.camera_usecase() == INVALID_CAMERA_USECASE) {
    key.push_back(0);
    return key;
  }
  Append<decltype(CameraUsecaseTable()), 3>(CameraUsecaseTable(), usecase.camera_usecase(), &key);
  return key;
}

void TuningSelector::Add(const TuningUsecase& usecase) {
  // An empty key would make AddHelper() write into the root itself.
  if (usecase.camera_sensor() == 0) {
    cadmo::LogLine(cadmo::LogSeverity::kError, kFile, cadmo::PublishedLine(1), InvalidText(usecase));
    return;
  }
  const std::vector<uint32_t> key = GetKeyVector(usecase);
  AddHelper(key.begin(), key.end(), usecase, &root_);
}

void TuningSelector::AddHelper(std::vector<uint32_t>::const_iterator begin,
                               std::vector<uint32_t>::const_iterator end,
                               const TuningUsecase& usecase, Node* node) {
  for (; begin != end; ++begin) {
    std::unique_ptr<Node>& child = node->children[*begin];
    if (!child) child = std::make_unique<Node>();
    node = child.get();
  }
  // Use cases with equal keys share this node, and the last one added replaces the earlier.
  node->usecase.CopyFrom(usecase);
}

// Only a missing sensor is an error. An OK status does not mean an exact match, so compare the
// result if that matters.
cadmo::StatusOr<TuningUsecase> TuningSelector::GetClosestMatch(const TuningUsecase& usecase) const {
  if (usecase.camera_sensor() == 0) return cadmo::InvalidArgumentError(InvalidText(usecase));
  const std::vector<uint32_t> key = GetKeyVector(usecase);
  const Node* node = &root_;
  for (uint32_t k : key) {
    // A stored key can be shorter than the requested one: the walk then stops at its leaf. The
    // check also keeps the code below from dereferencing end() of an empty map.
    if (node->children.empty()) break;
    auto it = node->children.lower_bound(k);
    // The choice is made level by level and never undone. With sensors 7 and 12 stored (last
    // numbers 2 and 4), a request for sensor 8 (3) finds 4 and steps back to 2, sensor 7; sensor 1
    // (1) has nothing lower and takes 2 as well.
    if (it == node->children.end() || it->first != k) {
      // Nearest lower key, else the smallest one.
      if (it != node->children.begin()) --it;
    }
    node = it->second.get();
  }
  return node->usecase;
}

}  // namespace kestcam

// Fuzzes the loading of a tuning folder and the per-frame fill of its blocks: the
// input's records become the folder's tuning, fallback-map and golden files, the
// provider loads the folder, and every block of every use case the tuning files
// name is filled (interpolated) at fixed and fuzzed camera states.
//
// Input: records of [kind byte][length, 2 bytes little-endian][bytes]; kind % 4:
// 0 a tuning file, 1 a fallback map, 2 a golden calibration record, 3 a camera
// state (binary protobuf) to fill at.
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/stubs/logging.h>

#include "ispture/framework/tuning_provider_base.h"
#include "ispture/v9_shared/bvq/protos/tuning_tree_set.pb.h"
#include "platform/log/log.h"
#include "testing/systest/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using google::protobuf::Descriptor;
using google::protobuf::Message;

class Provider : public kestcam::TuningProviderBase {};

fs::path g_folder;
std::vector<const Descriptor*> g_blocks;

// The block message of each tree of the tree set: blc -> BlcTuning.
std::vector<const Descriptor*> BlockMessages() {
  const Descriptor* set = kestcam::brindlecove::TuningTreeSet::descriptor();
  std::vector<const Descriptor*> blocks;
  for (int i = 0; i < set->field_count(); ++i) {
    std::string name;
    bool upper = true;
    for (char c : set->field(i)->name()) {
      if (c == '_') {
        upper = true;
        continue;
      }
      name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      upper = false;
    }
    const Descriptor* block =
        google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(set->file()->package() + "." + name +
                                                                                 "Tuning");
    if (block != nullptr) blocks.push_back(block);
  }
  return blocks;
}

kestcam::CameraState State(float gain, float cct) {
  kestcam::CameraState state;
  state.mutable_level_coordinates()->set_real_gain(gain);
  state.mutable_level_coordinates()->set_cct(cct);
  return state;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static bool done = false;  // libFuzzer calls this; the corpus replay does not
  if (done) return 0;
  done = true;
  platform::log::SetSink([](platform::log::Priority, std::string_view, std::string_view) {});
  google::protobuf::SetLogHandler([](google::protobuf::LogLevel, const char*, int, const std::string&) {});
  // The tuning folder of every input, for the process; removed at exit.
  static const systest::TempDir folder("tuningfuzz");
  g_folder = folder.path();
  g_blocks = BlockMessages();
  if (g_blocks.empty()) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool initialized = (LLVMFuzzerInitialize(nullptr, nullptr), true);
  (void)initialized;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(g_folder, ignored)) fs::remove(entry.path(), ignored);

  std::vector<kestcam::TuningUsecase> usecases;
  std::vector<kestcam::CameraState> states = {State(1, 5000), State(3, 2800), State(0, 0), State(-1, -1),
                                              State(std::numeric_limits<float>::infinity(), 1e30f),
                                              State(std::nanf(""), std::nanf(""))};
  size_t at = 0;
  for (int n = 0; at + 3 <= size && n < 16; ++n) {
    const uint8_t kind = data[at] % 4;
    size_t length = data[at + 1] | (static_cast<size_t>(data[at + 2]) << 8);
    at += 3;
    if (length > size - at) length = size - at;
    const std::string bytes(reinterpret_cast<const char*>(data + at), length);
    at += length;
    if (kind == 3) {
      kestcam::CameraState state;
      if (state.ParseFromString(bytes)) states.push_back(state);
      continue;
    }
    static const char* const kNames[] = {".binarypb", ".fallback_map.binarypb",
                                         ".golden_sensor_factory_calibration_data.binarypb"};
    std::ofstream(g_folder / ("f" + std::to_string(n) + kNames[kind]), std::ios::binary) << bytes;
    kestcam::TuningUsecaseData usecase;
    if (kind == 0 && usecase.ParseFromString(bytes)) usecases.push_back(usecase.tuning_usecase());
  }

  Provider provider;
  if (!provider.Load({g_folder.string()}, kestcam::brindlecove::TuningTreeSet::descriptor(), nullptr).ok()) return 0;
  for (const kestcam::TuningUsecase& usecase : usecases) {
    for (const Descriptor* block : g_blocks) {
      std::unique_ptr<Message> tuning(
          google::protobuf::MessageFactory::generated_factory()->GetPrototype(block)->New());
      for (const kestcam::CameraState& state : states) {
        for (int mode = 0; mode < 4; ++mode) {
          tuning->Clear();
          (void)provider.FillSubBlockTuning(usecase, state, tuning.get(), (mode & 1) != 0, (mode & 2) != 0);
        }
      }
    }
  }
  return 0;
}

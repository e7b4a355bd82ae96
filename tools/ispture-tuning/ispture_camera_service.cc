// ispture_camera_service <libispture.so> <work folder>
//
// Drives the tuning library the way the camera service does: loads it with
// dlopen, generates a tuning folder with trees for every block of the library's
// tuning tree set under a device root inside <work folder>, creates the tuning
// controller of the sample product, opens a capture session and, per frame,
// creates a tuning point, interpolates all 25 blocks, writes the tuning use case
// into result metadata, reports the point and waits on it; then closes the
// session and prints a summary.
#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <google/protobuf/any.pb.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>

#include "cadmo/camera_metadata.h"
#include "cadmo/camera_types.h"
#include "cadmo/containers.h"
#include "cadmo/tuning.h"

namespace {

namespace fs = std::filesystem;
using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

using CalibrationMap = cadmo::FlatHashMap<cadmo::TuningSensorKey, cadmo_api::LensShadingCalibrationData>;
using CreateFn = cadmo::StatusOr<std::shared_ptr<cadmo::TuningController>> (*)(cadmo::ProductId, const CalibrationMap&);
// The factory's symbol, as the camera service resolves it.
constexpr const char* kFactorySymbol =
    "_ZN5cadmo22CreateTuningControllerENS_9ProductIdERKN4absl7debian313flat_hash_mapINS_15TuningSensorKeyEN9cadmo_"
    "api26LensShadingCalibrationDataENS2_13hash_internal4HashIS4_EESt8equal_toIS4_ESaISt4pairIKS4_S6_EEEE";
constexpr const char* kTuningDir = "apex/com.veltra.marlo.camera.hal/etc/lib64/camera";
constexpr int kFrames = 8;

const Descriptor* Find(const std::string& name) {
  return google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(name);
}

std::string BlockPrefix(const std::string& field) {
  std::string out = "kestcam.brindlecove.";
  bool upper = true;
  for (char c : field) {
    if (c == '_') {
      upper = true;
    } else {
      out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      upper = false;
    }
  }
  return out;
}

// One use case: every tree enabled, two gain nodes with empty parameters.
bool WriteUsecase(google::protobuf::DynamicMessageFactory& factory, const std::string& path) {
  const Descriptor* data_d = Find("kestcam.TuningUsecaseData");
  const Descriptor* set_d = Find("kestcam.brindlecove.TuningTreeSet");
  if (data_d == nullptr || set_d == nullptr) return false;
  std::unique_ptr<Message> set(factory.GetPrototype(set_d)->New());
  for (int i = 0; i < set_d->field_count(); ++i) {
    const FieldDescriptor* f = set_d->field(i);
    Message* tree = set->GetReflection()->MutableMessage(set.get(), f, &factory);
    const Descriptor* tree_d = tree->GetDescriptor();
    tree->GetReflection()->SetBool(tree, tree_d->FindFieldByName("enable"), true);
    const std::string prefix = BlockPrefix(f->name());
    const Descriptor* static_d = Find(prefix + "StaticParam");
    const Descriptor* dynamic_d = Find(prefix + "DynamicParam");
    if (static_d == nullptr || dynamic_d == nullptr) return false;
    auto* any = static_cast<google::protobuf::Any*>(
        tree->GetReflection()->MutableMessage(tree, tree_d->FindFieldByName("static_param"), &factory));
    any->PackFrom(*factory.GetPrototype(static_d));
    Message* level = tree->GetReflection()->MutableMessage(tree, tree_d->FindFieldByName("dynamic_top_level"), &factory);
    const Descriptor* level_d = level->GetDescriptor();
    level->GetReflection()->SetEnumValue(level, level_d->FindFieldByName("type"),
                                         level_d->FindFieldByName("type")->enum_type()->FindValueByName("GAIN")->number());
    for (auto [lo, hi] : {std::pair{0.f, 4.f}, std::pair{8.f, 64.f}}) {
      Message* node = level->GetReflection()->AddMessage(level, level_d->FindFieldByName("nodes"), &factory);
      const Descriptor* node_d = node->GetDescriptor();
      node->GetReflection()->SetFloat(node, node_d->FindFieldByName("lower"), lo);
      node->GetReflection()->SetFloat(node, node_d->FindFieldByName("upper"), hi);
      static_cast<google::protobuf::Any*>(
          node->GetReflection()->MutableMessage(node, node_d->FindFieldByName("dynamic_param"), &factory))
          ->PackFrom(*factory.GetPrototype(dynamic_d));
    }
  }
  std::unique_ptr<Message> data(factory.GetPrototype(data_d)->New());
  Message* usecase = data->GetReflection()->MutableMessage(data.get(), data_d->FindFieldByName("tuning_usecase"), &factory);
  const Descriptor* u_d = usecase->GetDescriptor();
  usecase->GetReflection()->SetUInt32(usecase, u_d->FindFieldByName("camera_sensor"), 7);
  usecase->GetReflection()->SetEnumValue(
      usecase, u_d->FindFieldByName("sensor_mode"),
      u_d->FindFieldByName("sensor_mode")->enum_type()->FindValueByName("FULL_16_9_1080P_30FPS")->number());
  usecase->GetReflection()->SetEnumValue(
      usecase, u_d->FindFieldByName("camera_usecase"),
      u_d->FindFieldByName("camera_usecase")->enum_type()->FindValueByName("VIDEO_RECORDING")->number());
  static_cast<google::protobuf::Any*>(
      data->GetReflection()->MutableMessage(data.get(), data_d->FindFieldByName("tuning_tree_set"), &factory))
      ->PackFrom(*set);
  std::ofstream out(path, std::ios::binary);
  return data->SerializeToOstream(&out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: ispture_camera_service <libispture.so> <work folder>\n";
    return 2;
  }
  const fs::path root = fs::absolute(argv[2]) / "device";
  fs::remove_all(root);
  fs::create_directories(root / kTuningDir);
  setenv("DEVICE_ROOT", root.c_str(), 1);

  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::cerr << "dlopen: " << dlerror() << "\n";
    return 1;
  }
  auto create = reinterpret_cast<CreateFn>(dlsym(library, kFactorySymbol));
  if (create == nullptr) {
    std::cerr << "dlsym: " << dlerror() << "\n";
    return 1;
  }
  {
    google::protobuf::DynamicMessageFactory factory;
    factory.SetDelegateToGeneratedFactory(true);  // Any and the schemas: the generated classes
    if (!WriteUsecase(factory, (root / kTuningDir / "sensor7_video_recording.binarypb").string())) {
      std::cerr << "cannot write the tuning folder\n";
      return 1;
    }
  }

  auto controller = create(cadmo::ProductId::kProductC, CalibrationMap());
  if (!controller.ok()) {
    std::cerr << "CreateTuningController: " << controller.status().ToString() << "\n";
    return 1;
  }
  std::cout << "controller: " << (*controller)->GetInstanceName() << "\n";
  const Descriptor* set_d = Find("kestcam.brindlecove.TuningTreeSet");
  std::vector<std::string> names;
  for (int i = 0; i < set_d->field_count(); ++i) {
    names.push_back(BlockPrefix(set_d->field(i)->name()).substr(sizeof("kestcam.brindlecove.") - 1) + "Tuning");
  }
  cadmo::FlatHashSet<std::string_view> requested(names.begin(), names.end());

  cadmo::TuningInfo info;
  info.sensor_module_spec = {cadmo_api::CameraPosition::kRear, cadmo_api::LensType::kNormal,
                             cadmo_api::LightSpectrum::kVisible};
  info.stream_size = {1920, 1080};
  info.sensor_mode_info = {4032, 3024, 0, 30, 30, 0, 1, 1, 0, 0};
  const cadmo::UseCase use_case(3, false, false, false, true, {}, 1, 0);

  (*controller)->NotifyCaptureSessionOpen();
  int tuned = 0, reused = 0, failed = 0;
  std::shared_ptr<const cadmo::TuningBundle> previous;
  std::vector<int> tag_values;
  for (int frame = 0; frame < kFrames; ++frame) {
    cadmo::TuningCoordinates coordinates;
    coordinates.real_gain = frame < kFrames / 2 ? 2.f : 16.f;  // one change half way
    coordinates.frame_count = 1;
    auto point = (*controller)->CreateTuningPoint(use_case, info, coordinates, frame);
    auto bundle = (*controller)->Interpolate(point, requested);
    if (!bundle.ok()) {
      std::cout << "frame " << frame << ": " << bundle.status().ToString() << "\n";
      ++failed;
    } else {
      for (const std::string& name : names) {
        auto block = (*bundle)->GetBlock(name);
        if (block == nullptr) continue;
        ++tuned;
        if (previous != nullptr && previous->GetBlock(name) == block) ++reused;
      }
      previous = *bundle;
    }
    cadmo::CameraMetadata metadata;
    if (!(*controller)->UpdateTuningMetadata(*point, &metadata).ok()) ++failed;
    tag_values = metadata.FindInt(0x830000AE).value_or(std::vector<int>{});
    (*controller)->SignalProducedTuningPoint(point).IgnoreError();
    if (!point->WaitForDone(cadmo::Seconds(10)).ok()) ++failed;
  }
  (*controller)->NotifyCaptureSessionClose();
  std::cout << "frames: " << kFrames << ", blocks per request: " << names.size() << "\n"
            << "blocks tuned: " << tuned << ", reused from the cache: " << reused << "\n"
            << "tuningUseCase:";
  for (int v : tag_values) std::cout << " " << v;
  std::cout << "\n";
  previous.reset();
  controller->reset();
  return failed == 0 && tuned == kFrames * static_cast<int>(names.size()) ? 0 : 1;
}

// Fuzzes the sensor calibration: factory lens-shading tables of sensor modules
// become per-sensor calibration data (cropped and resampled to the tuning grid),
// which, with golden calibration records, is applied to tree sets and to
// dynamic-shading static parameters.
//
// Input: records of [kind byte][length, 2 bytes little-endian][bytes]; kind % 5:
// 0 a sensor module's factory tables (below), 1 a golden calibration record,
// 2 a tree set, 3 a dynamic-shading static parameter (each binary protobuf),
// 4 a module's tables as they stand (a binary lsc table message, used as is).
// A module record: product, position, lens type, spectrum, grid width, grid
// height (1 byte each), image width and height, crop width, height, left and
// top (2 bytes each, signed), the four channel lengths (1 byte each), then the
// gains (4-byte floats, repeated when fewer than the channels take).
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <google/protobuf/stubs/logging.h>

#include "ispture/framework/bvq_sensor_eeprom_calibration.h"
#include "ispture/framework/tuning_eeprom_util.h"
#include "ispture/v9_shared/bvq/protos/tuning_tree_set.pb.h"
#include "platform/log/log.h"

namespace {

using cadmo_api::LensShadingCalibrationData;
using kestcam::brindlecove::LscDynamicParam;
using kestcam::brindlecove::TuningTreeSet;

class Provider : public kestcam::brindlecove::TuningProvider {};

constexpr cadmo::ProductId kProducts[] = {
    cadmo::ProductId::kUnknown,  cadmo::ProductId::kProductA, cadmo::ProductId::kProductB,
    cadmo::ProductId::kProductC, cadmo::ProductId::kProductD, cadmo::ProductId::kProductE,
    cadmo::ProductId::kProductF, cadmo::ProductId::kProductG, cadmo::ProductId::kProductH,
    cadmo::ProductId::kProductI, cadmo::ProductId::kProductJ, cadmo::ProductId::kProductK,
    cadmo::ProductId::kProductL, cadmo::ProductId::kProductM, cadmo::ProductId::kProductN,
    cadmo::ProductId::kProductO, cadmo::ProductId::kProductP,
};

class Reader {
 public:
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}
  uint8_t Byte() { return at_ < bytes_.size() ? static_cast<uint8_t>(bytes_[at_++]) : 0; }
  int32_t Short() {
    const uint16_t low = Byte();
    return static_cast<int16_t>(low | (Byte() << 8));
  }
  std::string Rest() const { return at_ < bytes_.size() ? bytes_.substr(at_) : std::string(); }

 private:
  const std::string& bytes_;
  size_t at_ = 0;
};

struct Module {
  cadmo::ProductId product;
  cadmo::TuningSensorKey key;
  LensShadingCalibrationData data;
};

Module ParseModule(const std::string& bytes, int n) {
  Reader in(bytes);
  Module m;
  m.product = kProducts[in.Byte() % std::size(kProducts)];
  m.key.name = "module" + std::to_string(n);
  m.key.sensor_module.position = static_cast<cadmo_api::CameraPosition>(in.Byte() % 4);
  m.key.sensor_module.lens_type = static_cast<cadmo_api::LensType>(in.Byte() % 7);
  m.key.sensor_module.spectrum = static_cast<cadmo_api::LightSpectrum>(in.Byte() % 2);
  LensShadingCalibrationData& d = m.data;
  d.grid_width = in.Byte();
  d.grid_height = in.Byte();
  d.image_width = in.Short();
  d.image_height = in.Short();
  d.crop_width = in.Short();
  d.crop_height = in.Short();
  d.crop_left = in.Short();
  d.crop_top = in.Short();
  size_t lengths[4];
  for (size_t& length : lengths) length = in.Byte() * 4u;  // up to 1020 gains, 33 x 25 among them
  const std::string gains = in.Rest();
  std::vector<float>* channels[] = {&d.gain_r, &d.gain_gr, &d.gain_gb, &d.gain_b};
  size_t next = 0;
  for (int c = 0; c < 4; ++c) {
    for (size_t i = 0; i < lengths[c]; ++i) {
      float gain = 1.0f;
      if (gains.size() >= sizeof(float)) {
        std::memcpy(&gain, gains.data() + next, sizeof(float));
        next = next + 2 * sizeof(float) <= gains.size() ? next + sizeof(float) : 0;
      }
      channels[c]->push_back(gain);
    }
  }
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static bool done = false;  // libFuzzer calls this; the corpus replay does not
  if (done) return 0;
  done = true;
  platform::log::SetSink([](platform::log::Priority, std::string_view, std::string_view) {});
  google::protobuf::SetLogHandler([](google::protobuf::LogLevel, const char*, int, const std::string&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool initialized = (LLVMFuzzerInitialize(nullptr, nullptr), true);
  (void)initialized;

  std::vector<Module> modules;
  std::vector<kestcam::GoldenSensorFactoryCalibrationData> goldens;
  std::vector<TuningTreeSet> tree_sets;
  std::vector<kestcam::DimloStaticParam> static_params;
  std::vector<std::unique_ptr<cadmo::BvqSensorEepromData>> as_is;
  size_t at = 0;
  for (int n = 0; at + 3 <= size && n < 12; ++n) {
    const uint8_t kind = data[at] % 5;
    size_t length = data[at + 1] | (static_cast<size_t>(data[at + 2]) << 8);
    at += 3;
    if (length > size - at) length = size - at;
    const std::string bytes(reinterpret_cast<const char*>(data + at), length);
    at += length;
    switch (kind) {
      case 0:
        modules.push_back(ParseModule(bytes, n));
        break;
      case 1:
        if (goldens.emplace_back().ParseFromString(bytes)) break;
        goldens.pop_back();
        break;
      case 2:
        if (tree_sets.emplace_back().ParseFromString(bytes)) break;
        tree_sets.pop_back();
        break;
      case 3:
        if (static_params.emplace_back().ParseFromString(bytes)) break;
        static_params.pop_back();
        break;
      default: {
        auto eeprom = std::make_unique<cadmo::BvqSensorEepromData>();
        if (eeprom->lsc_tables_device_eeprom_data.ParseFromString(bytes)) as_is.push_back(std::move(eeprom));
        break;
      }
    }
  }

  // Calibration data as the camera service builds it: the modules of each
  // product the records name, one map per product.
  std::vector<std::shared_ptr<kestcam::SensorEepromDataMap>> maps;
  for (size_t i = 0; i < modules.size(); ++i) {
    bool seen = false;
    for (size_t j = 0; j < i; ++j) seen |= modules[j].product == modules[i].product;
    if (seen) continue;
    cadmo::FlatHashMap<cadmo::TuningSensorKey, LensShadingCalibrationData> calibration;
    for (const Module& m : modules) {
      if (m.product == modules[i].product) calibration.emplace(m.key, m.data);
    }
    if (auto map = cadmo::internal::BuildTuningEepromData(modules[i].product, calibration)) maps.push_back(map);
  }
  std::vector<const kestcam::SensorEepromData*> eeproms;
  for (const auto& map : maps) {
    for (const auto& [sensor, entry] : *map) eeproms.push_back(entry.get());
  }
  for (const auto& entry : as_is) eeproms.push_back(entry.get());

  Provider provider;
  for (const kestcam::SensorEepromData* eeprom : eeproms) {
    for (const auto& golden : goldens) {
      for (const TuningTreeSet& tree_set : tree_sets) {
        TuningTreeSet calibrated = tree_set;
        (void)provider.ApplySensorEepromCalibration(*eeprom, golden, &calibrated);
      }
      for (const kestcam::DimloStaticParam& static_param : static_params) {
        kestcam::DimloStaticParam calibrated = static_param;
        (void)cadmo::ApplySensorEepromCalibration<LscDynamicParam>(*eeprom, golden, {}, &calibrated);
      }
    }
  }
  return 0;
}

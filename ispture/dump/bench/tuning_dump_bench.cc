// A whole tuning dump request (every section but the face results, whose fence
// wait would dominate, and a few block entries) against serializing the finished
// record once: what the sorting and copying add over the serialization itself.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "cadmo/translator_metadata.h"
#include "ispture/dump/tests/dump_test_payloads.h"
#include "cadmo/log.h"
#include "ispture/dump/bvq_tuning_dump_controller.h"
#include "ispture/framework/isp_tuning_block.h"
#include "ispture/v9_shared/bvq/protos/dpc_param.pb.h"
#include "ispture/v9_shared/bvq/protos/gamma_param.pb.h"
#include "ispture/v9_shared/bvq/protos/gtnr_param.pb.h"
#include "ispture/v9_shared/bvq/protos/ltm_param.pb.h"
#include "ispture/v9_shared/bvq/protos/rgb_yuv_conversion_param.pb.h"

namespace cadmo {
namespace {

namespace payloads = testing_payloads;
// Both the tuning point entry and the controllers take this one value, so the request and the
// controller that handles it agree on the product.
constexpr ProductId kProduct = ProductId::kProductC;

// Takes the payload by value and moves it into a shared object of its own concrete type P. The tag
// is kLong because both benchmarks request the dump for that exposure; keep the two in step.
template <typename P>
TuningMetadataDump Entry(std::string name, P payload) {
  return {std::move(name), std::make_shared<P>(std::move(payload)), cadmo_api::ExposureType::kLong};
}

struct Request {
  // The members declared below have default initializers, which run before this body, so eis and
  // grid are already filled when the entries are built from them.
  Request() {
    // One bundle backs the DPC, GTNR and LTM entries. Its blocks are default-constructed, and the
    // results of AddBlock are deliberately discarded.
    auto bundle = std::make_shared<IspTuningBundle>();
    (void)bundle->AddBlock(std::make_shared<IspTuningBlock<kestcam::brindlecove::DpcTuning>>());
    (void)bundle->AddBlock(std::make_shared<IspTuningBlock<kestcam::brindlecove::GtnrTuning>>());
    (void)bundle->AddBlock(std::make_shared<IspTuningBlock<kestcam::brindlecove::GammaTuning>>());
    (void)bundle->AddBlock(std::make_shared<IspTuningBlock<kestcam::brindlecove::RgbYuvConversionTuning>>());
    (void)bundle->AddBlock(std::make_shared<IspTuningBlock<kestcam::brindlecove::LtmTuning>>());
    GtnrNmapTuningInput nmap;
    entries = {
        Entry("TuningPoint", payloads::Point(kProduct)),
        Entry("SensorConfig", payloads::Sensor(ColorFilterArrangement::kRggb, cadmo_api::ExposureMode::kSingle)),
        Entry("SensorOutput", SensorOutputMetadata()),
        Entry("AutoWhiteBalance", payloads::Awb()),
        Entry("FinalScalerSetting", payloads::Scaler("kalu-mcsc", 2)),
        Entry("RawToYuvScalerSetting", payloads::Scaler("kalu-raw", 1)),
        Entry("LtmItpOutputName", LtmItpOutputMetadata()),
        Entry("LtmV9aaOutputName", LtmV9aaOutputMetadata()),
        Entry("LtmControllerInput", payloads::LtmInput(2.0f)),
        Entry("LtmControllerOutput", LtmControllerOutputMetadata(grid)),
        Entry("DimloControllerInput", payloads::Dimlo()),
        Entry("ElectronicImageStabilization", eis.Payload()),
        Entry("DpcTuning", DpcTranslatorMetadata(bundle, DpcInput{kestcam::RGGB, kestcam::SENSOR_TYPE_BAYER, 10, 1,
                                                                  4032, 3024, 1})),
        Entry("GtnrNmap", GtnrNmapTranslatorMetadata(bundle, nmap, std::vector<float>(256, 1.0f), {}, {}, nullptr)),
        Entry("LtmTuning", LtmTranslatorMetadata(bundle, GenericRect<int>::FromLtrb(0, 0, 4032, 3024))),
    };
  }
  payloads::EisValues eis;
  // The value count has to follow the sizes: 8 * 6 * 4 * 2 = 384. Change them together.
  LtmControllerOutput grid = payloads::LtmOutput({8, 6, 4, 2}, std::vector<uint16_t>(384, 0x3C00), {0.5f, 1.0f});
  std::vector<TuningMetadataDump> entries;
};

// The request and the controller are built once before the loop, so their cost stays out of the
// timing; each iteration repeats the dump on the same entries.
void BM_FullRequest(benchmark::State& state) {
  SetMinLogSeverity(LogSeverity::kError);  // the record's info lines would dominate
  Request request;
  BvqTuningDumpController controller(kProduct);
  for (auto _ : state) {
    auto bytes = controller.GenerateSerializedTuningData(request.entries, cadmo_api::ExposureType::kLong);
    // Keeps the compiler from dropping a result that nothing reads.
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_FullRequest);

// Baseline: the same record, already built, serialized once per iteration.
void BM_SerializeFinishedRecord(benchmark::State& state) {
  // Set here as well, since a benchmark filter can run this one alone.
  SetMinLogSeverity(LogSeverity::kError);
  Request request;
  BvqTuningDumpController controller(kProduct);
  kestcam::TuningDebugMetadata record;
  // One untimed request supplies the record: its bytes are parsed back into a message, so the loop
  // measures serialization only.
  auto bytes = controller.GenerateSerializedTuningData(request.entries, cadmo_api::ExposureType::kLong);
  // ok() comes first because the bytes may be read only when the request succeeded; the short
  // circuit skips the parse otherwise.
  if (!bytes.ok() || !record.ParseFromString(*bytes)) {
    state.SkipWithError("the request failed");
    return;
  }
  for (auto _ : state) {
    // A new string each time, so its allocation is part of the baseline.
    std::string out = record.SerializeAsString();
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_SerializeFinishedRecord);

}  // namespace
}  // namespace cadmo

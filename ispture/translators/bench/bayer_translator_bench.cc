// The five Bayer-domain blocks of one frame (defect pixel correction, green
// imbalance, sensor gamma, Bayer denoise, demosaic) into their pipeline records,
// beside a plain copy of the same five records.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "ispture/framework/isp_tuning_block.h"
#include "ispture/translators/bayer_translators.h"
#include "ispture/v9_shared/bvq/protos/disparity_param.pb.h"
#include "ispture/v9_shared/bvq/protos/dmsc_param.pb.h"
#include "ispture/v9_shared/bvq/protos/dpc_param.pb.h"
#include "ispture/v9_shared/bvq/protos/hqdns_param.pb.h"
#include "ispture/v9_shared/bvq/protos/sensor_gamma_param.pb.h"

namespace {

namespace bvq = kestcam::brindlecove;

struct BayerRecords {
  cadmo::DpcIppOutput dpc;
  cadmo::DisparityIppOutput disparity;
  cadmo::SensorGammaIppOutput sensor_gamma;
  cadmo::HqdnsOutput hqdns;
  cadmo::DmscOutput dmsc;
};

// The inputs of the five translators, built by the member initializers. Constructing one frame
// before the timed loop keeps the message building out of the measurement.
struct BayerFrame {
  cadmo::IspTuningBlock<bvq::DpcTuning> dpc{cadmo::translators::dpc::GetDefaultTuning()};
  cadmo::IspTuningBlock<bvq::DisparityTuning> disparity{Disparity()};
  cadmo::IspTuningBlock<bvq::SensorGammaTuning> sensor_gamma{SensorGamma()};
  cadmo::IspTuningBlock<bvq::HqdnsTuning> hqdns{Hqdns()};
  cadmo::IspTuningBlock<bvq::DmscTuning> dmsc{Dmsc()};

  static bvq::DisparityTuning Disparity() {
    bvq::DisparityTuning t;
    cadmo::translators::SetDefaultTuning(&t);
    return t;
  }
  static bvq::SensorGammaTuning SensorGamma() {
    bvq::SensorGammaTuning t;
    t.set_enable(true);
    // The bound is inclusive because the sensor curve has 129 points. The square root maps point 0
    // to 0, point 32 to 0.5 and point 128 to 1, so the curve rises throughout and is not the
    // identity.
    for (int i = 0; i <= 128; ++i) t.mutable_dynamic_param()->add_gamma_y(std::sqrt(static_cast<float>(i) / 128.f));
    return t;
  }
  static bvq::HqdnsTuning Hqdns() {
    bvq::HqdnsTuning t;
    t.set_enable(true);
    // Calling the mutable accessor marks the submessage as present, although none of its fields is
    // set here.
    t.mutable_static_param();
    auto* d = t.mutable_dynamic_param();
    for (int i = 0; i < 8; ++i) {
      // Luma grows with the square of the index, from 0 to 0.049 at entry 7, while chroma grows
      // linearly, from 0 to 0.014. Both lists get eight entries.
      d->add_std_lut_y(0.001f * static_cast<float>(i * i));
      d->add_std_lut_c(0.002f * static_cast<float>(i));
    }
    d->set_std_factor_r(1.0f);
    d->set_std_factor_g(1.0f);
    d->set_std_factor_b(1.0f);
    d->set_residual_limit_reduce(128.0f);
    return t;
  }
  static bvq::DmscTuning Dmsc() {
    bvq::DmscTuning t;
    t.set_enable(true);
    t.mutable_static_param();
    auto* d = t.mutable_dynamic_param();
    const auto* descriptor = d->GetDescriptor();
    // Reflection fills the fields without naming them, so a float field added to the message is
    // covered too. SetFloat accepts singular float fields only: a repeated field or one of another
    // type would abort here.
    for (int i = 0; i < descriptor->field_count(); ++i) d->GetReflection()->SetFloat(d, descriptor->field(i), 0.25f);
    return t;
  }
};

void BM_BayerTranslators(benchmark::State& state) {
  const BayerFrame frame;
  // Static storage keeps the records off the stack and at one address; each iteration overwrites
  // the results of the one before.
  static BayerRecords out;
  const float wb[4] = {2.0f, 1.0f, 1.0f, 1.5f};
  const cadmo::DpcInput dpc{kestcam::RGGB, kestcam::SENSOR_TYPE_BAYER, 10, 1.0f, 4032, 3024, 2};
  const cadmo::DisparityInput disparity{kestcam::RGGB, kestcam::SENSOR_TYPE_BAYER, 10, 1.0f, 4032, 3024};
  const cadmo::HqdnsConfig hqdns{kestcam::RGGB, kestcam::SENSOR_TYPE_BAYER, {4032, 3024}, 1.0f, wb, 1};
  const cadmo::DmscInput dmsc{kestcam::RGGB, kestcam::SENSOR_TYPE_BAYER, 4032};
  for (auto _ : state) {
    benchmark::DoNotOptimize(cadmo::TranslateDpc(frame.dpc, dpc, out.dpc));
    benchmark::DoNotOptimize(cadmo::TranslateDisparity(frame.disparity, disparity, out.disparity));
    // Any mode but 0 will make the translator read the curve; mode 0 would set bypass without
    // reading the block and leave almost nothing to time.
    benchmark::DoNotOptimize(
        cadmo::TranslateSensorGammaPro(frame.sensor_gamma, out.sensor_gamma, static_cast<cadmo::TonemapMode>(2)));
    benchmark::DoNotOptimize(cadmo::TranslateHqdnsB0(frame.hqdns, hqdns, out.hqdns));
    benchmark::DoNotOptimize(cadmo::TranslateDmsc(frame.dmsc, dmsc, out.dmsc));
    benchmark::ClobberMemory();
  }
}

void BM_BayerTranslators_Baseline(benchmark::State& state) {
  static BayerRecords source;
  static BayerRecords out;
  for (auto _ : state) {
    // Letting the address escape keeps the compiler from treating the source, which nothing here
    // writes, as known zeros and turning the copy into a plain fill.
    benchmark::DoNotOptimize(&source);
    // Copies the five records as one run of bytes, padding included, which requires them to be
    // trivially copyable.
    std::memcpy(&out, &source, sizeof(out));
    benchmark::DoNotOptimize(&out);
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_BayerTranslators);
BENCHMARK(BM_BayerTranslators_Baseline);

}  // namespace

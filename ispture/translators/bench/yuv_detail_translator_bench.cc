// The YUV pipeline's detail blocks for one frame (spatial noise reduction, noise
// and sharpness mixing, region and face controls, colour regions, sharpening,
// noise filter and edge detection), beside a plain copy of the same records.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>

#include "ispture/framework/isp_tuning_block.h"
#include "ispture/translators/nsmix_online_translator.h"
#include "ispture/translators/sharp_nfltr_edgedet_translators.h"
#include "ispture/translators/skind_translator.h"
#include "ispture/translators/snadd_translator.h"
#include "ispture/translators/stk_online_translator.h"
#include "ispture/v9_shared/bvq/protos/edgedet_param.pb.h"
#include "ispture/v9_shared/bvq/protos/nfltr_param.pb.h"
#include "ispture/v9_shared/bvq/protos/nsmix_param.pb.h"
#include "ispture/v9_shared/bvq/protos/rgb_yuv_conversion_param.pb.h"
#include "ispture/v9_shared/bvq/protos/sharp_param.pb.h"
#include "ispture/v9_shared/bvq/protos/skind_param.pb.h"
#include "ispture/v9_shared/bvq/protos/snadd_param.pb.h"
#include "ispture/v9_shared/bvq/protos/stk_param.pb.h"

namespace {

namespace bvq = kestcam::brindlecove;

// Row-major 3 x 3 identity. Conversion() copies it into both colour matrices and the benchmark
// passes its data() pointer as the ccm, so it needs storage that outlives the calls, which
// namespace scope gives.
constexpr std::array<float, 9> kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// Unlike the messages from Switched(), this one fills its dynamic lists value by value. The four
// levels step by 0.5 from 2.0 to 3.5 and are shared by the three horizontal lists and the vertical
// one.
bvq::StkTuning Stk() {
  bvq::StkTuning t;
  t.set_enable(true);
  t.mutable_static_param()->set_enable_prepostgamma(true);
  auto* d = t.mutable_dynamic_param();
  for (int i = 0; i < 4; ++i) {
    const float level = 2.0f + 0.5f * static_cast<float>(i);
    d->add_horizontal_nr_mid_freq(level);
    d->add_horizontal_nr_low_freq(level);
    d->add_horizontal_nr_lowest_freq(level);
    d->add_vertical_nr(level);
  }
  // The luma control climbs from 0.75 at i = 0 to 0.75 + 30 / 120 = 1.0 at i = 30. The forward and
  // inverse gamma tables get the same ramp, 0 to 15000 in steps of 500.
  for (int i = 0; i < 31; ++i) {
    d->add_luma_based_nr_control(0.75f + static_cast<float>(i) / 120.0f);
    d->add_forward_gamma_table(static_cast<float>(i * 500));
    d->add_inverse_gamma_table(static_cast<float>(i * 500));
  }
  for (int i = 0; i < 2; ++i) {
    d->add_horizontal_nr_low_freq_coring(0.01f);
    d->add_horizontal_nr_lowest_freq_coring(0.02f);
  }
  d->set_vertical_nr_filter_length(6);
  d->set_radial_gain(0.5f);
  d->set_flat_ratio_from_center(0.8f);
  return t;
}

// The coefficients are appended, so the order of kIdentity becomes the order in the message. This
// block has no translator call of its own: it is reached through the pointer in stk_input.
bvq::RgbYuvConversionTuning Conversion() {
  bvq::RgbYuvConversionTuning t;
  for (float v : kIdentity) {
    t.mutable_static_param()->add_rgb2yuv_coefficients(v);
    t.mutable_static_param()->add_yuv2rgb_coefficients(v);
  }
  return t;
}

bvq::NsmixTuning Nsmix() {
  bvq::NsmixTuning t;
  t.set_enable(true);
  t.mutable_static_param();
  auto* d = t.mutable_dynamic_param();
  for (int i = 0; i < 4; ++i) {
    d->add_edge_limits(0.14f);
    d->add_texture_limits(0.31f);
  }
  for (int i = 0; i < 3; ++i) {
    d->add_noise_shape_gains(0.06f);
    d->add_noise_shape_thresholds(0.1f);
  }
  // Dividing by 31 rather than 32 makes the last of the 32 entries exactly 1.0.
  for (int k = 0; k < 32; ++k) d->add_noise_gain_lut(static_cast<float>(k) / 31.0f);
  return t;
}

// Calling the mutable accessors is enough to mark both submessages as present, so the parts exist
// while their fields keep the proto defaults. T must offer set_enable() and both accessors.
template <typename T>
T Switched() {
  T t;
  t.set_enable(true);
  t.mutable_static_param();
  t.mutable_dynamic_param();
  return t;
}

// The messages and records of one frame.
struct YuvDetailFrame {
  // The blocks are built once with the frame, which keeps protobuf construction out of the timed
  // loop.
  cadmo::IspTuningBlock<bvq::StkTuning> stk{Stk()};
  cadmo::IspTuningBlock<bvq::RgbYuvConversionTuning> conversion{Conversion()};
  cadmo::IspTuningBlock<bvq::NsmixTuning> nsmix{Nsmix()};
  cadmo::IspTuningBlock<bvq::SnaddTuning> snadd{Switched<bvq::SnaddTuning>()};
  cadmo::IspTuningBlock<bvq::SkindTuning> skind{Switched<bvq::SkindTuning>()};
  cadmo::IspTuningBlock<bvq::SharpTuning> sharp{Switched<bvq::SharpTuning>()};
  cadmo::IspTuningBlock<bvq::NfltrTuning> nfltr{Switched<bvq::NfltrTuning>()};
  cadmo::IspTuningBlock<bvq::EdgedetTuning> edgedet{Switched<bvq::EdgedetTuning>()};
  // The coordinates belong to the 4032 x 3024 frame given in snadd_input; the largest are 3900 and
  // 3000. Change them together with that size.
  std::array<cadmo::FaceRect, 4> faces = {{{100, 100, 500, 600}, {1000, 900, 1300, 1300}, {2000, 100, 2200, 400},
                                           {3000, 2000, 3900, 3000}}};
  std::array<float, 4> gains = {2.0f, 1.0f, 1.0f, 1.6f};

  // One output per translator call. Grouping them lets the baseline copy all of them with a single
  // memcpy, so a record added here enlarges the baseline too and should come with its translator
  // call. The members must stay trivially copyable for that memcpy.
  struct Records {
    cadmo::StkOutput stk;
    cadmo::NsmixItpOutput nsmix;
    cadmo::SnaddItpOutput snadd;
    cadmo::SkindOutput skind;
    cadmo::SharpItpOutput sharp;
    cadmo::NfltrItpOutput nfltr;
    cadmo::EdgedetItpOutput edgedet;
  };
};

void BM_TranslateYuvDetailFrame(benchmark::State& state) {
  // The inputs below hold pointers into this frame (conversion, gains), so it must be declared
  // before them and live through the loop.
  const YuvDetailFrame frame;
  cadmo::StkInputConfig stk_input;
  stk_input.sensor_resolution = {4032, 3024};
  stk_input.bds_scale_x = stk_input.bds_scale_y = stk_input.unit_scale_value = 1;
  stk_input.rgb_yuv_conversion = &frame.conversion;
  stk_input.ccm = kIdentity.data();
  stk_input.stk_mode = 1;
  const cadmo::NsmixInput nsmix_input{static_cast<kestcam::SensorType>(1), 4032, 3024, 1};
  const cadmo::SnaddInput snadd_input{frame.faces, {4032, 3024}};
  const cadmo::NfltrInput nfltr_input{kestcam::RGGB, frame.gains.data()};
  static YuvDetailFrame::Records out;
  // No call reads a record written by another, so their order does not affect the results. The
  // records are reused and overwritten on each pass. Only the translations are timed, since all
  // inputs were prepared above.
  for (auto _ : state) {
    benchmark::DoNotOptimize(cadmo::TranslateStkB0(stk_input, frame.stk, out.stk));
    benchmark::DoNotOptimize(cadmo::TranslateNsmixB0(frame.nsmix, nsmix_input, out.nsmix));
    benchmark::DoNotOptimize(cadmo::TranslateSnadd(snadd_input, frame.snadd, out.snadd, cadmo::EdgeMode{2}));
    benchmark::DoNotOptimize(cadmo::TranslateSkind(frame.skind, out.skind));
    benchmark::DoNotOptimize(cadmo::TranslateSharpB0(frame.sharp, kestcam::RGGB, out.sharp));
    benchmark::DoNotOptimize(cadmo::TranslateNfltr(frame.nfltr, nfltr_input, out.nfltr));
    benchmark::DoNotOptimize(cadmo::TranslateEdgedet(frame.edgedet, out.edgedet));
    // Makes the compiler treat the records as observed, so their stores cannot be dropped or
    // merged across iterations.
    benchmark::ClobberMemory();
  }
}

// Gives the cost of merely moving as many bytes as the translators' records occupy. The difference
// between the two timings is the work spent on reading messages and computing values.
void BM_TranslateYuvDetailFrame_Baseline(benchmark::State& state) {
  static YuvDetailFrame::Records source;
  static YuvDetailFrame::Records out;
  for (auto _ : state) {
    std::memcpy(&out, &source, sizeof(out));
    benchmark::DoNotOptimize(out);  // the copy must happen: nothing else reads it
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_TranslateYuvDetailFrame);
BENCHMARK(BM_TranslateYuvDetailFrame_Baseline);

}  // namespace

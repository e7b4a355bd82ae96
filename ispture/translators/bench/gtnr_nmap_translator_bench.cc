// The full noise-map translation of a 4032 x 3024 frame (colour coefficients,
// intensity tables, grid steps, 33 x 25 lens-shading tables halved and cropped,
// noise model), beside a plain copy of its 935-word record.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "ispture/framework/isp_tuning_block.h"
#include "ispture/translators/gtnr_online_translator.h"
#include "ispture/v9_shared/bvq/protos/gamma_param.pb.h"
#include "ispture/v9_shared/bvq/protos/gtnr_param.pb.h"
#include "ispture/v9_shared/bvq/protos/rgb_yuv_conversion_param.pb.h"
#include "ispture/v9_shared/protos/lsc_tables.pb.h"

namespace {

void BM_CopyNmapRecord(benchmark::State& state) {
  cadmo::GtnrNmapOutput in, out;
  // The product is cut to 32 bits. As the multiplier is odd, no two words are equal: they start 0,
  // 2654435761, 1013904226.
  for (size_t i = 0; i < in.words.size(); ++i) in.words[i] = static_cast<uint32_t>(i * 2654435761u);
  for (auto _ : state) {
    std::memcpy(out.words.data(), in.words.data(), sizeof(in.words));
    benchmark::DoNotOptimize(out.words.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyNmapRecord);

void BM_TranslateNmap(benchmark::State& state) {
  kestcam::brindlecove::GtnrTuning tuning;
  tuning.set_enable(true);
  tuning.mutable_static_param()->set_num_pyramid_levels(5);
  auto* dy = tuning.mutable_dynamic_param();
  dy->set_noise_scale(1.0f);
  dy->set_radial_gain(0.8f);
  // The 32 gains climb in steps of 1/64, from 1.0 to 1.484375.
  for (int k = 0; k < 32; ++k) dy->add_noise_scale_gains(1.0f + k / 64.0f);
  kestcam::brindlecove::GammaTuning gamma;
  // The inclusive bound gives 65 points. The positions go to the static part and the curve values
  // to the dynamic part, so both lists must be filled in step to keep entry i of one matched with
  // entry i of the other.
  for (int i = 0; i <= 64; ++i) {
    gamma.mutable_static_param()->add_gamma_x(i / 64.0f);
    gamma.mutable_dynamic_param()->add_gamma_g(std::pow(i / 64.0f, 1 / 2.2f));
  }
  kestcam::brindlecove::RgbYuvConversionTuning conversion;
  // Only the three luma weights are supplied; they add up to 1.
  for (float c : {0.299f, 0.587f, 0.114f}) conversion.mutable_static_param()->add_rgb2yuv_coefficients(c);
  kestcam::LscTables shading;
  shading.set_width(33);
  shading.set_height(25);
  for (int i = 0; i < 33 * 25; ++i) {
    // i % 33 is the column, so the gain rises from 1.0 at the left edge to 1.5 at column 32, the
    // same in every row. All four channels receive the same value.
    const float g = 1.0f + (i % 33) / 64.0f;
    shading.add_lsc_grid_gain_r(g);
    shading.add_lsc_grid_gain_gr(g);
    shading.add_lsc_grid_gain_gb(g);
    shading.add_lsc_grid_gain_b(g);
  }
  // The messages are moved into their blocks, so tuning, gamma and conversion must not be read
  // below this point.
  const cadmo::IspTuningBlock<kestcam::brindlecove::GtnrTuning> block(std::move(tuning));
  const cadmo::IspTuningBlock<kestcam::brindlecove::GammaTuning> gamma_block(std::move(gamma));
  const cadmo::IspTuningBlock<kestcam::brindlecove::RgbYuvConversionTuning> conversion_block(std::move(conversion));
  const cadmo_api::ColorCorrectionTransformParams ccm{{1.6f, -0.4f, -0.2f, -0.3f, 1.5f, -0.2f, 0, -0.6f, 1.6f}};
  const std::array<float, 4> wb = {2.0f, 1.0f, 1.0f, 1.5f};
  const std::vector<float> gtm(256, 1.5f);
  cadmo::GtnrNmapInput input;
  // The input keeps the addresses of ccm, gamma_block, shading, wb and conversion_block rather
  // than copies. These locals have to outlive the timed loop, which they do by living until the
  // function returns.
  input.ccm = &ccm;
  input.gamma = &gamma_block;
  input.lsc_tables = &shading;
  input.wb = &wb;
  input.rgb2yuv = &conversion_block;
  input.gtm_gain = gtm;
  input.itsc_out_crop = cadmo::GenericRect<int>::FromLtrb(0, 0, 4032, 3024);
  // Two thirds of the crop in each direction: 4032 to 2688 and 3024 to 2016.
  input.itsc_out_resolution = {2688, 2016};
  input.gp_input_resolution = {4032, 3024};
  input.noise_model = {1e-5, 2e-6};
  cadmo::GtnrNmapOutput out;
  for (auto _ : state) {
    // A failed translation marks the run as an error, so the time of an early return is not
    // reported as a result.
    if (!cadmo::TranslateGtnr(block, input, out).ok()) state.SkipWithError("translation failed");
    benchmark::DoNotOptimize(out.words.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TranslateNmap);

}  // namespace

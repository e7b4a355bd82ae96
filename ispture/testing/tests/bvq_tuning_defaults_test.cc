/*
 * Pins the default tuning blocks that the harness builds: their enable flags, the contents of
 * their lists and tables, and the GTNR blocks byte for byte against protoc's encoding of the same
 * fields. The makers return base-class pointers, so helpers cast each block to its message type,
 * and reflection reads the enable flags where one loop handles many message types. The last test
 * covers the functions that modify a GTNR block in place.
 */
#include "ispture/testing/bvq_tuning_defaults.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ispture/testing/protoc_tool.h"
#include "ispture/v9_shared/bvq/protos/blc_param.pb.h"
#include "ispture/v9_shared/bvq/protos/disparity_param.pb.h"
#include "ispture/v9_shared/bvq/protos/dpc_param.pb.h"
#include "ispture/v9_shared/bvq/protos/gamma_param.pb.h"
#include "ispture/v9_shared/bvq/protos/gtnr_param.pb.h"
#include "ispture/v9_shared/bvq/protos/gtnr_sharpener_param.pb.h"
#include "ispture/v9_shared/bvq/protos/lsc_param.pb.h"
#include "ispture/v9_shared/bvq/protos/lsc_stats_param.pb.h"
#include "ispture/v9_shared/bvq/protos/ltm_param.pb.h"
#include "ispture/v9_shared/bvq/protos/rgb_yuv_conversion_param.pb.h"
#include "ispture/v9_shared/bvq/protos/sensor_gamma_param.pb.h"
#include "ispture/v9_shared/bvq/protos/wb_param.pb.h"

namespace cadmo_testing {
namespace {

namespace bc = kestcam::brindlecove;

// The reference points into the block, so the block must outlive it. ListsAndTables therefore
// keeps each block in a local; a temporary passed here lasts to the end of the full expression,
// which is long enough for a chained SerializeAsString.
template <typename X>
const X& Tuning(const std::unique_ptr<cadmo::TuningBlock>& block) {
  auto* typed = dynamic_cast<const cadmo::IspTuningBlock<X>*>(block.get());
  EXPECT_NE(typed, nullptr) << block->GetName();
  return typed->tuning();
}

// Copies a repeated field into a vector, so that one comparison checks length and values together,
// and exactly.
template <typename F>
std::vector<float> Values(const F& field) {
  return std::vector<float>(field.begin(), field.end());
}

// static_param.enable of a message: present and its value.
std::pair<bool, bool> StaticEnable(const google::protobuf::Message& tuning) {
  const auto* r = tuning.GetReflection();
  const auto* field = tuning.GetDescriptor()->FindFieldByName("static_param");
  // The message type must declare static_param, as HasField needs a real field; one that is
  // declared but unset gives {false, false}.
  if (!r->HasField(tuning, field)) return {false, false};
  const auto& s = r->GetMessage(tuning, field);
  const auto* enable = s.GetDescriptor()->FindFieldByName("enable");
  // A static_param type that has no enable field answers the same as a missing static_param, so
  // kAbsent in the table below covers both cases.
  if (enable == nullptr) return {false, false};
  return {s.GetReflection()->HasField(s, enable), s.GetReflection()->GetBool(s, enable)};
}

// The message of a block of X; a bad cast throws and fails the test.
template <typename X>
const google::protobuf::Message& As(const cadmo::TuningBlock& block) {
  return dynamic_cast<const cadmo::IspTuningBlock<X>&>(block).tuning();
}

// Presence is checked as well as the value, because GetBool also answers false for an unset field
// and a block that never wrote enable would pass as switched off.
bool Enable(const google::protobuf::Message& tuning) {
  const auto* field = tuning.GetDescriptor()->FindFieldByName("enable");
  EXPECT_TRUE(tuning.GetReflection()->HasField(tuning, field));
  return tuning.GetReflection()->GetBool(tuning, field);
}

TEST(HarnessDefaults, EnableSwitchesBlocksAndTheirStaticPart) {
  // What static_param.enable should be: equal to the argument, not present, or true even when the
  // block is off.
  enum StaticMode { kFollows, kAbsent, kAlwaysOn };
  struct Case {
    const char* name;
    // Plain function pointers let makers of different block types share one loop. The As instance
    // in a row must match the type its maker returns, or the cast throws.
    std::unique_ptr<cadmo::TuningBlock> (*make)(bool);
    const google::protobuf::Message& (*message)(const cadmo::TuningBlock&);
    StaticMode static_enable;
  };
  const Case cases[] = {
      {"DisparityTuning", GetGreenImbalanceDefaults, As<bc::DisparityTuning>, kFollows},
      {"BlcTuning", GetBlcDefaults, As<bc::BlcTuning>, kFollows},
      {"RgbYuvConversionTuning", GetCscDefaults, As<bc::RgbYuvConversionTuning>, kFollows},
      {"GammaTuning", GetGammaDefaults, As<bc::GammaTuning>, kFollows},
      {"DpcTuning", GetDpcDefaults, As<bc::DpcTuning>, kFollows},
      {"GtnrSharpenerTuning", gtnr::GetSharpenerDefaults, As<bc::GtnrSharpenerTuning>, kFollows},
      {"GammaTuning", gtnr::GetGammaDefaults, As<bc::GammaTuning>, kFollows},
      {"RgbYuvConversionTuning", gtnr::GetRgbYuvConversionDefaults,
       As<bc::RgbYuvConversionTuning>, kFollows},
      {"LscStatsTuning", GetLscStatsDefaults, As<bc::LscStatsTuning>, kAbsent},
      {"SensorGammaTuning", GetSensorGammaDefaults, As<bc::SensorGammaTuning>, kAbsent},
      {"LtmTuning", GetLtmDefaults, As<bc::LtmTuning>, kAlwaysOn},
  };
  for (const Case& c : cases) {
    // Both states are tried, so a maker that ignores its argument fails in one of them.
    for (bool e : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (e ? " on" : " off"));
      auto block = c.make(e);
      // A wrong name ends the test here, before the message cast gets the chance to throw.
      ASSERT_EQ(block->GetName(), c.name);
      const auto& message = c.message(*block);
      EXPECT_EQ(Enable(message), e);
      const auto [present, value] = StaticEnable(message);
      if (c.static_enable == kAbsent) {
        EXPECT_FALSE(present);
      } else {
        EXPECT_TRUE(present);
        // For DisparityTuning with e false this wants false; for LtmTuning with e false it still
        // wants true.
        EXPECT_EQ(value, c.static_enable == kFollows ? e : true);
      }
    }
  }
}

TEST(HarnessDefaults, ListsAndTables) {
  for (bool e : {false, true}) {
    auto blc = GetBlcDefaults(e);
    const auto& d = Tuning<bc::BlcTuning>(blc).dynamic_param();
    // A disabled block holds four zeros per channel rather than empty lists. An enabled one has
    // 3.2 in the first place of each channel's list and zeros after it.
    const std::vector<float> want = e ? std::vector<float>{3.2f, 0, 0, 0} : std::vector<float>(4, 0);
    for (const auto* list : {&d.offsets_r(), &d.offsets_gr(), &d.offsets_gb(), &d.offsets_b()}) {
      EXPECT_EQ(Values(*list), want);
    }
  }

  auto csc_off = GetCscDefaults(false);
  const auto& off = Tuning<bc::RgbYuvConversionTuning>(csc_off).static_param();
  // Switched off, the conversion still writes its lists at full length, 3 offsets and 9
  // coefficients per direction, all zero.
  EXPECT_EQ(Values(off.rgb2yuv_offsets()), std::vector<float>(3, 0));
  EXPECT_EQ(Values(off.rgb2yuv_coefficients()), std::vector<float>(9, 0));
  EXPECT_EQ(Values(off.yuv2rgb_coefficients()), std::vector<float>(9, 0));
  auto csc_on = GetCscDefaults(true);
  const auto& on = Tuning<bc::RgbYuvConversionTuning>(csc_on).static_param();
  // The forward coefficients are not pinned to numbers here; they serve as the reference for the
  // GTNR conversion below.
  EXPECT_EQ(Values(on.rgb2yuv_offsets()), (std::vector<float>{0, 0.5f, 0.5f}));
  EXPECT_EQ(Values(on.yuv2rgb_coefficients()),
            (std::vector<float>{1, 0, 1.402f, 1, -0.34414f, -0.71414f, 1, 1.772f, 0}));
  // The GTNR conversion carries the forward coefficients only, whatever enable is.
  auto gtnr_csc = gtnr::GetRgbYuvConversionDefaults(false);
  const auto& g = Tuning<bc::RgbYuvConversionTuning>(gtnr_csc).static_param();
  EXPECT_EQ(Values(g.rgb2yuv_coefficients()), Values(on.rgb2yuv_coefficients()));
  // Size 0 means that the list was not written at all, unlike the zero-filled lists of the
  // disabled block above.
  EXPECT_EQ(g.rgb2yuv_offsets_size(), 0);
  EXPECT_EQ(g.yuv2rgb_coefficients_size(), 0);

  auto ramp = GetSensorGammaDefaults(true);
  const auto& y = Tuning<bc::SensorGammaTuning>(ramp).dynamic_param().gamma_y();
  // An ASSERT, since the lines below index up to 128. The points checked fit i / 129: y[1] is 1 /
  // 129, about 0.00775, and y[128] is 128 / 129, about 0.99225, so the ramp ends just short of 1.
  ASSERT_EQ(y.size(), 129);
  EXPECT_EQ(y[0], 0.0f);
  EXPECT_FLOAT_EQ(y[1], 0.007751938f);
  EXPECT_NEAR(y[128], 0.99225f, 1e-5);
  auto flat_gamma = GetSensorGammaDefaults(false);
  EXPECT_EQ(Values(Tuning<bc::SensorGammaTuning>(flat_gamma).dynamic_param().gamma_y()),
            std::vector<float>(129, 0));

  // The four gains go to the tables in the order r, gr, gb, b. Each table is flat and has 33 * 25
  // = 825 points.
  auto lsc = GetLscDefaults(true, {1.5f, 1.0f, 1.0f, 2.0f});
  const auto& t = Tuning<bc::LscTuning>(lsc);
  EXPECT_FALSE(t.has_static_param());
  const auto& tables = t.dynamic_param().lsc_tables();
  EXPECT_EQ(tables.width(), 33);
  EXPECT_EQ(tables.height(), 25);
  EXPECT_EQ(Values(tables.lsc_grid_gain_r()), std::vector<float>(825, 1.5f));
  EXPECT_EQ(Values(tables.lsc_grid_gain_gr()), std::vector<float>(825, 1.0f));
  EXPECT_EQ(Values(tables.lsc_grid_gain_gb()), std::vector<float>(825, 1.0f));
  EXPECT_EQ(Values(tables.lsc_grid_gain_b()), std::vector<float>(825, 2.0f));

  auto dpc = GetDpcDefaults(true);
  const auto& dp = Tuning<bc::DpcTuning>(dpc).dynamic_param();
  EXPECT_EQ(dp.v9aa_dpc_threshold(), 0.375f);
  EXPECT_EQ(Values(dp.omni_tol_var_rb_scales()), std::vector<float>(5, 0));
  EXPECT_EQ(Values(dp.predespeckle_main_thresholds()), std::vector<float>(5, 0));
  // The lists above are written out as zeros, whereas this field must stay unset.
  EXPECT_FALSE(dp.has_max_mask_level());

  auto gamma = gtnr::GetGammaDefaults(true);
  const auto& gt = Tuning<bc::GammaTuning>(gamma);
  // 65 entries make 64 the last index, where the red curve reaches 1. Green and blue must repeat
  // the red curve entry for entry.
  EXPECT_EQ(gt.static_param().gamma_x_size(), 65);
  EXPECT_EQ(gt.static_param().gamma_x(1), 0.001953f);
  EXPECT_EQ(gt.dynamic_param().gamma_r_size(), 65);
  EXPECT_EQ(gt.dynamic_param().gamma_r(64), 1.0f);
  EXPECT_EQ(Values(gt.dynamic_param().gamma_g()), Values(gt.dynamic_param().gamma_r()));
  EXPECT_EQ(Values(gt.dynamic_param().gamma_b()), Values(gt.dynamic_param().gamma_r()));

  // Built with false, yet radial_power still has its value: the argument does not blank the
  // dynamic part of this block.
  auto green = GetGreenImbalanceDefaults(false);
  const auto& gi = Tuning<bc::DisparityTuning>(green);
  EXPECT_FALSE(gi.static_param().enable_5x7());
  EXPECT_EQ(gi.dynamic_param().radial_power(), 0.12549f);
  EXPECT_FALSE(gi.dynamic_param().has_slope_threshold_low());

  // A name that the bundle does not hold gives null. The bundle is a temporary, which is enough
  // because the pointer is only compared.
  EXPECT_EQ(CreateEmptyBvqTuningBundle()->GetBlock("BlcTuning"), nullptr);
}

// The text-built blocks equal the same fields written out and encoded by protoc.
TEST(HarnessDefaults, TextBuiltBlocksMatchProtoc) {
  cadmo::testing::ProtocTool protoc;
  // Adjacent literals join with nothing between them, so a piece that ends between two tokens
  // needs its trailing space.
  const std::string common_dynamic =
      "min_curr_weights: [0.4, 0.4, 0.5, 0.5, 0.5] c_middle: 16 noise_factors: [1, 0.5, 0.5, 0.25, "
      "0.25] chroma_min_curr_weight: 0.5 chroma_noise_factor: 0.25 alignment_error_multiplier: 0.8 "
      "aliasing_flat_shift_threshold: 0.0075 valid_gradient_intensity: 0.03125 "
      "matching_error_weighting: 0.375 motion_sigmoid_slope_denominator: 0.125 "
      "motion_penalty_strength: 1.0 noise_scale: 1.0";
  const std::string common_static =
      "enable_inpainting: true enable_zero_motion_vector_check: true num_pyramid_levels: 5 "
      "enable_luma_levels: [true, true, true, true, true]";
  std::string gains;
  // Text format lets a repeated field be given one element at a time, so 32 rounds make a list of
  // 32 ones. The leading space separates each from the text before it.
  for (int i = 0; i < 32; ++i) gains += " noise_scale_gains: 1";
  // Compared with the chroma text below, this one adds enable_mvlpf and the 32 gains but leaves
  // out static_param.enable.
  const std::string defaults = "enable: true static_param { " + common_static +
                               " enable_mvlpf: false } dynamic_param { " + common_dynamic + gains +
                               " }";
  const std::string chroma = "enable: true static_param { enable: true " + common_static +
                             " } dynamic_param { " + common_dynamic + " }";
  // Comparing the serialized bytes also catches a field that the block sets and the text lacks. A
  // text that protoc refuses cannot pass unnoticed, as encode then fails the test.
  EXPECT_EQ(Tuning<bc::GtnrTuning>(gtnr::GetGtnrDefaults()).SerializeAsString(),
            protoc.encode("kestcam.brindlecove.GtnrTuning", defaults));
  EXPECT_EQ(Tuning<bc::GtnrTuning>(gtnr::GetDenoiseChromaAndLuma()).SerializeAsString(),
            protoc.encode("kestcam.brindlecove.GtnrTuning", chroma));

  // Nine entries of 1/16, shared by the radial sharpening lists of all three levels.
  const std::string nine = "[0.0625, 0.0625, 0.0625, 0.0625, 0.0625, 0.0625, 0.0625, 0.0625, 0.0625]";
  const std::string sharpener_dynamic =
      "dynamic_param { soft_clip_strength: 0.0625 "
      "noise_model_lut_level_1_y: [0.1329, 0.1945, 0.2287, 0.2463, 0.2502, 0.2434, 0.2317, 0.1955, 0.13] "
      "noise_model_lut_level_2_y: [0.086, 0.1662, 0.2199, 0.2454, 0.2502, 0.2346, 0.1984, 0.1681, 0.086] "
      "noise_model_lut_level_3_y: [0.089, 0.1642, 0.219, 0.2454, 0.2502, 0.2336, 0.1906, 0.129, 0.089] "
      "noise_model_radial_gain_lut_level_1: [0.2502, 0.2669, 0.2815, 0.2952, 0.3089, 0.3089, 0.3089, 0.3089, 0.3089] "
      "noise_model_radial_gain_lut_level_2: [0.2502, 0.2688, 0.2786, 0.2884, 0.2972, 0.2972, 0.2972, 0.2972, 0.2972] "
      "noise_model_radial_gain_lut_level_3: [0.2502, 0.2600, 0.2708, 0.2757, 0.2805, 0.2805, 0.2805, 0.2805, 0.2805] "
      "noise_model_luma_strengths: [0.06256, 0.06256, 0.06256] "
      "radial_sharpening_gain_lut_level_1: " + nine + " radial_sharpening_gain_lut_level_2: " + nine +
      " radial_sharpening_gain_lut_level_3: " + nine +
      " curve_lut_spec_l1: [8, 31, 64, 128, 62] curve_lut_spec_l2: [6, 41, 64, 128, 61] "
      "curve_lut_spec_l3: [6, 41, 64, 128, 62] }";
  for (bool e : {false, true}) {
    const std::string flag = e ? "true" : "false";
    // The argument moves both enable flags together and nothing else; the curves are the same on
    // and off.
    const std::string text = "enable: " + flag + " static_param { enable: " + flag +
                             " enable_low_power: false select_ink_mode_disable_soft_clip: 0 } " +
                             sharpener_dynamic;
    EXPECT_EQ(Tuning<bc::GtnrSharpenerTuning>(gtnr::GetSharpenerDefaults(e)).SerializeAsString(),
              protoc.encode("kestcam.brindlecove.GtnrSharpenerTuning", text));
  }
}

TEST(HarnessDefaults, GtnrModifiersChangeGtnrBlocksOnly) {
  auto block = gtnr::GetGtnrDefaults();
  // Points into the block, so the checks below see what the modifiers change in place.
  auto* t = dynamic_cast<cadmo::IspTuningBlock<bc::GtnrTuning>*>(block.get())->mutable_tuning();
  // A 9 is planted first to tell replacing from appending: the list must end as 1, 2, 3 and not as
  // 9, 1, 2, 3.
  t->mutable_dynamic_param()->add_mvlpf_diff_thresholds(9);
  const std::string before = t->SerializeAsString();
  gtnr::SetGtnrMvlpfDefaults(block.get());
  EXPECT_TRUE(t->static_param().enable_mvlpf());
  EXPECT_EQ(Values(t->dynamic_param().mvlpf_diff_thresholds()), (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(t->dynamic_param().mvlpf_strength(), 1.0f);
  // Still absent at this point, which shows that the flag comes from the low-power call and not
  // from the MVLPF one.
  EXPECT_FALSE(t->static_param().has_enable_low_power());
  gtnr::SetGtnrDenoiseLowPowerMode(block.get());
  EXPECT_TRUE(t->static_param().enable_low_power());
  EXPECT_NE(t->SerializeAsString(), before);

  // Another block type, or none, is left as it is.
  auto wb = std::make_unique<cadmo::IspTuningBlock<bc::WbTuning>>();
  // Gives the block some content, so that clearing it would show in the byte comparison as well as
  // adding to it.
  wb->mutable_tuning()->set_enable(true);
  const std::string wb_before = wb->tuning().SerializeAsString();
  gtnr::SetGtnrMvlpfDefaults(wb.get());
  gtnr::SetGtnrDenoiseLowPowerMode(wb.get());
  EXPECT_EQ(wb->tuning().SerializeAsString(), wb_before);
  // There is nothing to compare for null; the check is that both calls return.
  gtnr::SetGtnrMvlpfDefaults(nullptr);
  gtnr::SetGtnrDenoiseLowPowerMode(nullptr);
}

}  // namespace
}  // namespace cadmo_testing

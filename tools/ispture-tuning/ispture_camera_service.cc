// ispture_camera_service <libispture.so> <work folder>
//
// Drives the tuning library the way the camera service does: linked against the
// shipped shared library, it calls the library's exported entry points as the
// library's own headers declare them (nothing else of the library is visible to
// it). It generates a tuning folder with trees for every block of the library's
// tuning tree set under a device root inside <work folder>, creates the tuning
// controller of the sample product, opens a capture session and, per frame,
// creates a tuning point, interpolates every block, translates the black-level
// and lens-shading blocks into their register values (printed word by word),
// translates the colour blocks (colour lookup table, gamma, RGB-to-YUV
// conversion, region shift), the detail blocks (sharpening and noise, noise
// and sharpness mixing, region and face controls, colour regions, sharpening,
// noise filter, edge detection) and the Bayer blocks (defect pixel correction,
// green imbalance, sensor gamma, Bayer denoise, demosaic) into their records and
// registers, writes the tuning
// use case into result metadata, reports the point and waits
// on it; runs the lens-shading correction of the library on each frame (synthetic
// tinted statistics, debugging on so that the correction logs its tint
// projections and dumps the statistics) and prints what it programs; then closes
// the session and prints a summary. Every tenth frame it also hands the library's
// tuning dump controller the frame's tuning point, sensor configuration and the
// inputs of the blocks it translated, and writes the record it gets back to
// <work folder>/tuning_dump/frame<N>.binarypb. Every block of the library's
// registry is either translated by a step or listed as tuned only (the library
// has no translator for it): the build stops at a registry block that is
// neither, and the run fails when the steps take other blocks than the listed.
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <google/protobuf/any.pb.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>
#include <google/protobuf/text_format.h>

#include "cadmo/bayer_records.h"
#include "cadmo/camera_metadata.h"
#include "cadmo/camera_types.h"
#include "cadmo/colour_records.h"
#include "cadmo/containers.h"
#include "cadmo/dimlo_data.h"
#include "cadmo/gtnr_records.h"
#include "cadmo/isp_records.h"
#include "cadmo/local_tone_mapping_data.h"
#include "cadmo/ltm_records.h"
#include "cadmo/translator_metadata.h"
#include "cadmo/tuning.h"
#include "cadmo/tuning_dump_controller.h"
#include "cadmo/tuning_metadata.h"
#include "cadmo/yuv_detail_records.h"
#include "cadmo_registers/bvq/v9aa.h"
#include "cadmo_registers/bvq/itp.h"
#include "cadmo_registers/bvq/v9aa_bayer.h"
#include "cadmo_registers/bvq/v9aa_gamma.h"
#include "cadmo_registers/bvq/v9aa_generic.h"
#include "cadmo_registers/bvq_b0/v9aa.h"
#include "ispture/dump/bvq_tuning_dump_controller.h"
#include "ispture/framework/isp_tuning_block.h"
#include "ispture/framework/tuning_factory.h"
#include "ispture/shading/bvq_dimlo_controller_impl.h"
#include "ispture/translators/bayer_translators.h"
#include "ispture/translators/blc_online_translator.h"
#include "ispture/translators/colour_translators.h"
#include "ispture/translators/gtnr_online_translator.h"
#include "ispture/translators/gtnr_sharpener_translator.h"
#include "ispture/translators/lsc_online_translator.h"
#include "ispture/translators/ltm_online_translator.h"
#include "ispture/translators/nsmix_online_translator.h"
#include "ispture/translators/sharp_nfltr_edgedet_translators.h"
#include "ispture/translators/skind_translator.h"
#include "ispture/translators/snadd_translator.h"
#include "ispture/translators/stk_online_translator.h"
#include "ispture/translators/testing/registry_blocks.h"
#include "ispture/v9_shared/protos/lsc_tables.pb.h"

namespace {

namespace fs = std::filesystem;
using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

using CalibrationMap = cadmo::LensShadingCalibrationMap;
constexpr const char* kTuningDir = "apex/com.veltra.marlo.camera.hal/etc/lib64/camera";

// The register records the translators fill.
using cadmo_registers::bvq::v9aa::BlcConfigValue;
using cadmo_registers::bvq::v9aa::DgConfigValue;
using cadmo_registers::bvq::v9aa::DpcConfigValue;
using cadmo_registers::bvq::v9aa::GammaLutValue;
using cadmo_registers::bvq::v9aa::GreenImbalanceLutValue;
using cadmo_registers::bvq::v9aa::GtmLutValue;
using cadmo_registers::bvq::v9aa::LinearizationLutValue;
using cadmo_registers::bvq::v9aa::LscLutValue;
using cadmo_registers::bvq::v9aa_generic::GammaConfigValue;
using cadmo_registers::bvq::v9aa_generic::GreenImbalanceConfigValue;
using cadmo_registers::bvq::v9aa_generic::GtmConfigValue;
using cadmo_registers::bvq::v9aa_generic::LinearizationConfigValue;
using cadmo_registers::bvq::v9aa_generic::LscConfigValue;
using cadmo_registers::bvq::v9aa_generic::LscStatsConfigValue;
using cadmo_registers::bvq_b0::v9aa::CscConfigValue;

constexpr int kFrames = 8;

const Descriptor* Find(const std::string& name) {
  return google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(name);
}

// Sample tuning values of the blocks that the harness translates: black levels
// 64 at the low gain node and 96 at the high one; a lens-shading table that
// rises from 1.0 at the centre, more steeply at the high gain node.
void FillSample(const std::string& block, int node_index, Message* param) {
  const google::protobuf::Reflection* r = param->GetReflection();
  const Descriptor* d = param->GetDescriptor();
  if (block == "kestcam.brindlecove.Blc") {
    for (const char* name : {"offsets_r", "offsets_gr", "offsets_gb", "offsets_b"}) {
      for (int k = 0; k < 4; ++k) r->AddFloat(param, d->FindFieldByName(name), 64.f + 32.f * node_index);
    }
  } else if (block == "kestcam.brindlecove.Gtnr") {
    // Temporal noise reduction: merge weights and noise factors, the noise map's
    // 32 intensity gains (rising at the high gain node) and the motion-vector filter.
    std::string gains;
    for (int k = 0; k < 32; ++k) gains += " noise_scale_gains: " + std::to_string(1.f + node_index * k / 64.f);
    google::protobuf::TextFormat::MergeFromString(
        "min_curr_weights: [0.4, 0.4, 0.5, 0.5, 0.5] noise_factors: [1, 0.5, 0.5, 0.25, 0.25] noise_scale: 1 "
        "radial_gain: 0.8 motion_sigmoid_theta: 0.1 motion_sigmoid_slope_denominator: 0.5 "
        "motion_penalty_strength: 0.5 mvlpf_strength: 1 mvlpf_diff_thresholds: [8, 16, 24]" + gains,
        param);
  } else if (block == "kestcam.brindlecove.GtnrSharpener") {
    // The sharpener after it: flat curves, a noise model that peaks at mid grey.
    google::protobuf::TextFormat::MergeFromString(
        "soft_clip_strength: 0.0625 curve_lut_spec_l1: [8, 31, 64, 128, 62] curve_lut_spec_l2: [6, 41, 64, 128, 61] "
        "curve_lut_spec_l3: [6, 41, 64, 128, 62] "
        "noise_model_lut_level_1_y: [0.13, 0.19, 0.23, 0.25, 0.25, 0.24, 0.23, 0.2, 0.13] "
        "noise_model_lut_level_2_y: [0.09, 0.17, 0.22, 0.25, 0.25, 0.23, 0.2, 0.17, 0.09] "
        "noise_model_lut_level_3_y: [0.09, 0.16, 0.22, 0.25, 0.25, 0.23, 0.19, 0.13, 0.09] "
        "noise_model_luma_strengths: [0.0625, 0.0625, 0.0625] "
        "radial_sharpening_gain_lut_level_1: [0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25] "
        "radial_sharpening_gain_lut_level_2: [0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25] "
        "radial_sharpening_gain_lut_level_3: [0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25] "
        "noise_model_radial_gain_lut_level_1: [0.25, 0.27, 0.28, 0.3, 0.31, 0.31, 0.31, 0.31, 0.31] "
        "noise_model_radial_gain_lut_level_2: [0.25, 0.27, 0.28, 0.29, 0.3, 0.3, 0.3, 0.3, 0.3] "
        "noise_model_radial_gain_lut_level_3: [0.25, 0.26, 0.27, 0.28, 0.28, 0.28, 0.28, 0.28, 0.28]",
        param);
  } else if (block == "kestcam.brindlecove.Gamma") {
    // A gamma curve, brighter at the high gain node.
    for (const char* name : {"gamma_r", "gamma_g", "gamma_b"}) {
      for (int i = 0; i <= 64; ++i) {
        r->AddFloat(param, d->FindFieldByName(name), std::pow(i / 64.f, 1.f / (2.f + 0.4f * node_index)));
      }
    }
  } else if (block == "kestcam.brindlecove.Clut") {
    // UV tables of 17 x 17 x 17 nodes: a gentle tilt along the first axis,
    // stronger at the high gain node.
    for (int k = 0; k < 4913; ++k) {
      const float t = (k % 17) / 16.f - 0.5f;
      r->AddFloat(param, d->FindFieldByName("lut_u"), (0.2f + 0.1f * node_index) * t);
      r->AddFloat(param, d->FindFieldByName("lut_v"), -(0.2f + 0.1f * node_index) * t);
    }
  } else if (block == "kestcam.brindlecove.Prc") {
    // Twenty regions around the hue circle, each shifting hue by 10 degrees
    // (20 at the high gain node) and saturation by a tenth.
    for (int region = 0; region < 20; ++region) {
      const float hue = 18.f * region;
      for (auto [name, value] :
           {std::pair{"outer_hue_low", hue}, std::pair{"outer_hue_high", hue + 18.f},
            std::pair{"outer_sat_low", 0.1f}, std::pair{"outer_sat_high", 0.9f}, std::pair{"outer_val_low", 0.1f},
            std::pair{"outer_val_high", 0.9f}, std::pair{"inner_distance_hue_low", 4.f},
            std::pair{"inner_distance_hue_high", 4.f}, std::pair{"inner_distance_sat_low", 0.1f},
            std::pair{"inner_distance_sat_high", 0.1f}, std::pair{"inner_distance_val_low", 0.1f},
            std::pair{"inner_distance_val_high", 0.1f}, std::pair{"shift_vector_hue", 10.f + 10.f * node_index},
            std::pair{"shift_vector_sat", 0.1f}, std::pair{"shift_vector_val", 0.f}}) {
        r->AddFloat(param, d->FindFieldByName(name), value);
      }
    }
  } else if (block == "kestcam.brindlecove.Stk") {
    // Noise reduction strengths, stronger at the high gain node, over a square-root
    // forward gamma and its inverse (14-bit codes).
    const float strength = 1.5f + node_index;
    for (const char* name : {"horizontal_nr_mid_freq", "horizontal_nr_low_freq", "horizontal_nr_lowest_freq",
                             "vertical_nr"}) {
      for (int i = 0; i < 4; ++i) r->AddFloat(param, d->FindFieldByName(name), strength + 0.25f * i);
    }
    for (int i = 0; i < 31; ++i) {
      const float t = i / 30.f;
      r->AddFloat(param, d->FindFieldByName("luma_based_nr_control"), 0.75f + 0.25f * t);
      r->AddFloat(param, d->FindFieldByName("forward_gamma_table"), std::round(16383.f * std::sqrt(t)));
      r->AddFloat(param, d->FindFieldByName("inverse_gamma_table"), std::round(16383.f * t * t));
    }
    for (const char* name : {"horizontal_nr_low_freq_coring", "horizontal_nr_lowest_freq_coring"}) {
      for (int i = 0; i < 2; ++i) r->AddFloat(param, d->FindFieldByName(name), 0.01f * (i + 1));
    }
    r->SetInt32(param, d->FindFieldByName("vertical_nr_filter_length"), 6);
    r->SetFloat(param, d->FindFieldByName("y_addback_gain"), 0.5f);
    r->SetFloat(param, d->FindFieldByName("radial_gain"), 0.4f + 0.1f * node_index);
  } else if (block == "kestcam.brindlecove.Nsmix") {
    // Limits, noise shape and a noise gain curve that rises with the gain node.
    for (float v : {0.14f, 0.12f, 0.16f, 0.09f}) r->AddFloat(param, d->FindFieldByName("edge_limits"), v);
    for (float v : {0.31f, 0.11f, 0.31f, 0.1f}) r->AddFloat(param, d->FindFieldByName("texture_limits"), v);
    for (float v : {0.03f, 0.06f, 0.065f}) r->AddFloat(param, d->FindFieldByName("noise_shape_gains"), v);
    for (int i = 0; i < 3; ++i) r->AddFloat(param, d->FindFieldByName("noise_shape_thresholds"), 0.1f * i);
    for (int k = 0; k < 32; ++k) {
      r->AddFloat(param, d->FindFieldByName("noise_gain_lut"), (k / 31.f) * (0.25f + 0.25f * node_index));
    }
  } else if (block == "kestcam.brindlecove.Dpc") {
    // Defect thresholds that rise with the gain node.
    const float gain = 1.f + node_index;
    for (auto [name, base] : {std::pair{"predespeckle_main_thresholds", 0.03f},
                              std::pair{"direction_effective_thresholds", 0.72f}, std::pair{"dir_base_thresholds", 0.01f},
                              std::pair{"omni_dynamic_threshold_weights", 0.011f},
                              std::pair{"omni_std_thresholds", 0.014f}, std::pair{"omni_tol_var_green_scales", 0.19f},
                              std::pair{"omni_tol_var_rb_scales", 0.19f}}) {
      for (int k = 0; k < 5; ++k) r->AddFloat(param, d->FindFieldByName(name), std::min(1.f, base * gain * (1 + 0.1f * k)));
    }
    r->SetFloat(param, d->FindFieldByName("contrast_diff_factor"), 0.25f);
    r->SetFloat(param, d->FindFieldByName("max_mask_level"), 0.5f);
    r->SetFloat(param, d->FindFieldByName("v9aa_dpc_threshold"), 0.2f * node_index);
  } else if (block == "kestcam.brindlecove.Disparity") {
    for (auto [name, value] : {std::pair{"disparity_threshold_low", 0.0625f}, std::pair{"disparity_threshold_high", 0.125f},
                               std::pair{"slope_threshold_low", 0.0025f}, std::pair{"slope_threshold_high", 0.005f},
                               std::pair{"radial_power", 0.125f}, std::pair{"radial_limit", 0.04f}}) {
      r->SetFloat(param, d->FindFieldByName(name), value * (1.f + node_index));
    }
  } else if (block == "kestcam.brindlecove.SensorGamma") {
    // A mild lift of the dark end, stronger at the high gain node.
    for (int i = 0; i <= 128; ++i) {
      r->AddFloat(param, d->FindFieldByName("gamma_y"), std::pow(i / 128.f, 1.f / (1.1f + 0.1f * node_index)));
    }
  } else if (block == "kestcam.brindlecove.Hqdns") {
    // Noise standard deviations that grow with intensity and with the gain node.
    for (int i = 0; i < 8; ++i) {
      r->AddFloat(param, d->FindFieldByName("std_lut_y"), (0.0005f + 0.0015f * i) * (1.f + node_index));
      r->AddFloat(param, d->FindFieldByName("std_lut_c"), (0.001f + 0.002f * i) * (1.f + node_index));
    }
    for (const char* name : {"std_factor_r", "std_factor_g", "std_factor_b"}) {
      r->SetFloat(param, d->FindFieldByName(name), 1.f + 0.5f * node_index);
    }
    for (auto [name, value] : {std::pair{"shading_param_a", 2.4f}, std::pair{"slope_est_support", 8.f},
                               std::pair{"slope_thresh_low", 8.f}, std::pair{"slope_thresh_high", 64.f},
                               std::pair{"residual_coring_reduce", 16.f}, std::pair{"residual_limit_reduce", 128.f},
                               std::pair{"g_lpf_for_g_denoise", 3.f}, std::pair{"rb_lpf_for_g_denoise", 4.f},
                               std::pair{"g_lpf_for_rb_denoise", 4.f}, std::pair{"rb_lpf_for_rb_denoise", 4.f},
                               std::pair{"return_noise_g_factor", 16.f}, std::pair{"return_noise_limit_g", 64.f}}) {
      r->SetFloat(param, d->FindFieldByName(name), value);
    }
  } else if (block == "kestcam.brindlecove.Dmsc") {
    // Every demosaic weight and threshold at a quarter, a little higher at the high
    // gain node.
    for (int i = 0; i < d->field_count(); ++i) r->SetFloat(param, d->field(i), 0.25f + 0.05f * node_index);
  } else if (block == "kestcam.brindlecove.Snadd") {
    // Skin and sky sharpen less, grass more; faces get a margin of a fifth of
    // their size and sharpen a little more at the low gain node.
    for (auto [name, value] :
         {std::pair{"extend_skin_map_by_texture_index", 0.2f}, std::pair{"extend_skin_map_by_edge_index", 0.6f},
          std::pair{"skin_sharpening_reduction", 0.4f}, std::pair{"skin_noise_add_reduction", 0.2f},
          std::pair{"extend_sky_map_by_texture_index", 0.4f}, std::pair{"sky_sharpening_reduction", 0.3f},
          std::pair{"extend_grass_map_by_texture_index", 0.9f}, std::pair{"grass_sharpening_power", 0.3f},
          std::pair{"radial_face_margin_gain_x", 0.5f}, std::pair{"radial_face_margin_gain_y", 0.5f},
          std::pair{"radial_face_margin_width_ratio", 0.2f}, std::pair{"radial_face_margin_height_ratio", 0.3f},
          std::pair{"face_sharp_level", 0.75f - 0.25f * node_index}, std::pair{"face_brightness_gain", 0.25f}}) {
      r->SetFloat(param, d->FindFieldByName(name), value);
    }
  } else if (block == "kestcam.brindlecove.Skind") {
    // Skin, sky and grass boxes in hue (degrees), saturation and value.
    for (auto [name, value] :
         {std::pair{"skin_hue_min", -14.f}, std::pair{"skin_hue_max", 35.f}, std::pair{"skin_sat_min", 0.125f},
          std::pair{"skin_sat_max", 0.45f}, std::pair{"skin_val_min", 0.44f}, std::pair{"skin_val_max", 1.f},
          std::pair{"skin_hue_smooth_shift", 0.875f}, std::pair{"sky_hue_min", 187.5f},
          std::pair{"sky_hue_max", 246.f}, std::pair{"sky_sat_min", 0.18f}, std::pair{"sky_sat_max", 0.88f},
          std::pair{"grass_hue_min", 55.f}, std::pair{"grass_hue_max", 142.5f},
          std::pair{"grass_val_max", 1.f - 0.1f * node_index}}) {
      r->SetFloat(param, d->FindFieldByName(name), value);
    }
  } else if (block == "kestcam.brindlecove.Sharp") {
    r->SetFloat(param, d->FindFieldByName("lc_threshold"), 0.003f);
    r->SetFloat(param, d->FindFieldByName("lc_suppression"), 0.45f + 0.05f * node_index);
    r->SetFloat(param, d->FindFieldByName("lc_power"), 0.5f);
  } else if (block == "kestcam.brindlecove.LtmDeltaY") {
    for (int i = 0; i < 27; ++i) r->AddFloat(param, d->FindFieldByName("lut"), (i % 3) * 0.25f + node_index);
  } else if (block == "kestcam.brindlecove.Ltm") {
    for (const char* name : {"short_tet_filter_strength", "long_tet_filter_strength", "grid_filter_strength"}) {
      r->SetFloat(param, d->FindFieldByName(name), 0.5f + 0.25f * node_index);
    }
  } else if (block == "kestcam.brindlecove.Lsc") {
    Message* tables = r->MutableMessage(param, d->FindFieldByName("lsc_tables"));
    const google::protobuf::Reflection* tr = tables->GetReflection();
    const Descriptor* td = tables->GetDescriptor();
    tr->SetInt32(tables, td->FindFieldByName("width"), 33);
    tr->SetInt32(tables, td->FindFieldByName("height"), 25);
    for (const char* name : {"lsc_grid_gain_r", "lsc_grid_gain_gr", "lsc_grid_gain_gb", "lsc_grid_gain_b"}) {
      for (int i = 0; i < 33 * 25; ++i) {
        const float dx = (i % 33 - 16) / 16.f;
        const float dy = (i / 33 - 12) / 12.f;
        tr->AddFloat(tables, td->FindFieldByName(name), 1.f + (0.5f + node_index) * (dx * dx + dy * dy));
      }
    }
    google::protobuf::TextFormat::MergeFromString(
        "dimlo_dynamic_param { gradient_threshold: 0.04 limiter_threshold: 0.01 prj_delta_threshold: 0.15 "
        "tint_update_gain: 0.15 }",
        param);
  }
}

// Static samples: the gamma curve's 65 inputs and a 3 x 3 x 3 delta-Y table on
// linear input with the HLG curve.
void FillStaticSample(const std::string& block, Message* param) {
  const google::protobuf::Reflection* r = param->GetReflection();
  const Descriptor* d = param->GetDescriptor();
  if (block == "kestcam.brindlecove.Gamma") {
    for (int i = 0; i <= 64; ++i) r->AddFloat(param, d->FindFieldByName("gamma_x"), i / 64.f);
  } else if (block == "kestcam.brindlecove.Gtnr") {
    google::protobuf::TextFormat::MergeFromString(
        "num_pyramid_levels: 5 enable_luma_levels: [true, true, true, true, true] enable_mvlpf: true "
        "enable_inpainting: true",
        param);
  } else if (block == "kestcam.brindlecove.Clut") {
    // The full-range BT.601 YUV-to-RGB matrix, input curves off.
    google::protobuf::TextFormat::MergeFromString(
        "yuv2rgb { enable: true matrix: [1, 0, 1.402, 1, -0.34414, -0.71414, 1, 1.772, 0] }", param);
  } else if (block == "kestcam.brindlecove.Stk") {
    r->SetBool(param, d->FindFieldByName("enable_prepostgamma"), true);
  } else if (block == "kestcam.brindlecove.Disparity") {
    google::protobuf::TextFormat::MergeFromString(
        "enable_5x7: true enable_slope_estimation: true max_slope_allowed_low: 0.046875 "
        "max_slope_allowed_high: 0.046875",
        param);
  } else if (block == "kestcam.brindlecove.Skind") {
    for (const char* name : {"enable_skin", "enable_sky", "enable_grass"}) {
      r->SetBool(param, d->FindFieldByName(name), true);
    }
  } else if (block == "kestcam.brindlecove.Snadd") {
    r->SetBool(param, d->FindFieldByName("enable_face_beautification"), true);
    r->SetBool(param, d->FindFieldByName("enable_face_beautification_sharp_level_control"), true);
  } else if (block == "kestcam.brindlecove.RgbYuvConversion") {
    // The full-range BT.601 RGB-to-YUV conversion, chroma offsets at mid-range.
    google::protobuf::TextFormat::MergeFromString(
        "rgb2yuv_coefficients: [0.299, 0.587, 0.114, -0.168736, -0.331264, 0.5, 0.5, -0.418688, -0.081312] "
        "rgb2yuv_offsets: [0, 0.5, 0.5] yuv2rgb_coefficients: [1, 0, 1.402, 1, -0.34414, -0.71414, 1, 1.772, 0]",
        param);
  } else if (block == "kestcam.brindlecove.LtmDeltaY") {
    r->SetInt32(param, d->FindFieldByName("lut_size"), 3);
    r->SetEnumValue(param, d->FindFieldByName("input_space"), 2);     // LINEAR
    r->SetEnumValue(param, d->FindFieldByName("post_ltm_curve"), 3);  // HLG_CURVE
  } else if (block == "kestcam.brindlecove.Lsc") {
    // The correction and luma shading on, over a learned tint profile that is
    // linear across the sensor.
    std::string u, v;
    for (int n = 0; n < 13; ++n) {
      for (int m = 0; m < 17; ++m) {
        u += " tint_profile_u: " + std::to_string(0.01f * m + 0.004f * n);
        v += " tint_profile_v: " + std::to_string(-0.006f * m + 0.012f * n);
      }
    }
    google::protobuf::TextFormat::MergeFromString(
        "enable_dimlo: true enable_alsc: true dimlo_static_param { dimlo_tables { width: 17 height: 13" + u + v +
            " } filter_residuals: true enable_temporal_filter: true sat_ratio_threshold: 0.6 dimlo_version: "
            "DIMLO_BVQ }",
        param);
  }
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
    std::unique_ptr<Message> static_param(factory.GetPrototype(static_d)->New());
    FillStaticSample(prefix, static_param.get());
    any->PackFrom(*static_param);
    Message* level = tree->GetReflection()->MutableMessage(tree, tree_d->FindFieldByName("dynamic_top_level"), &factory);
    const Descriptor* level_d = level->GetDescriptor();
    level->GetReflection()->SetEnumValue(level, level_d->FindFieldByName("type"),
                                         level_d->FindFieldByName("type")->enum_type()->FindValueByName("GAIN")->number());
    int node_index = 0;
    for (auto [lo, hi] : {std::pair{0.f, 4.f}, std::pair{8.f, 64.f}}) {
      Message* node = level->GetReflection()->AddMessage(level, level_d->FindFieldByName("nodes"), &factory);
      const Descriptor* node_d = node->GetDescriptor();
      node->GetReflection()->SetFloat(node, node_d->FindFieldByName("lower"), lo);
      node->GetReflection()->SetFloat(node, node_d->FindFieldByName("upper"), hi);
      std::unique_ptr<Message> param(factory.GetPrototype(dynamic_d)->New());
      FillSample(prefix, node_index++, param.get());
      static_cast<google::protobuf::Any*>(
          node->GetReflection()->MutableMessage(node, node_d->FindFieldByName("dynamic_param"), &factory))
          ->PackFrom(*param);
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

template <typename Record>
std::string Words(const Record& record, size_t count) {
  std::string out;
  char word[12];
  for (size_t i = 0; i < count && i < Record::kWordCount; ++i) {
    std::snprintf(word, sizeof(word), " %08x", record.words[i]);
    out += word;
  }
  return out;
}

// Every block of the library's registry as this harness drives it: the blocks
// its steps below translate, and those the library has no translator for (tuned
// and counted only). A block added to the registry without a place here stops
// the build; main() fails when the steps take other blocks than those listed as
// translated.
constexpr std::string_view kTranslatedBlocks[] = {
    "BlcTuning", "ClutTuning", "DisparityTuning", "DmscTuning", "DpcTuning", "EdgedetTuning",
    "GammaTuning", "GtnrSharpenerTuning", "GtnrTuning", "HqdnsTuning", "LscStatsTuning", "LscTuning",
    "LtmTuning", "LtmDeltaYTuning", "NfltrTuning", "NsmixTuning", "PrcTuning", "RgbYuvConversionTuning",
    "SensorGammaTuning", "SharpTuning", "SkindTuning", "SnaddTuning", "StkTuning"};
constexpr std::string_view kTunedOnlyBlocks[] = {"CcmTuning", "WbTuning"};
static_assert(cadmo::translators::testing::AllInRegistry(kTranslatedBlocks) &&
                  cadmo::translators::testing::AllInRegistry(kTunedOnlyBlocks),
              "ispture_camera_service.cc lists a tuning block that the registry lacks");
#define ISPTURE_DRIVEN_BLOCK(message, bypass_bit)                                                          \
  static_assert(cadmo::translators::testing::Holds(kTranslatedBlocks, #message) ||                         \
                    cadmo::translators::testing::Holds(kTunedOnlyBlocks, #message),                        \
                "the tuning block " #message " is not driven by ispture_camera_service.cc: translate it in " \
                "a step and add it to kTranslatedBlocks");
ISPTURE_BVQ_TUNING_BLOCKS(ISPTURE_DRIVEN_BLOCK)
#undef ISPTURE_DRIVEN_BLOCK

// The names of the blocks the steps have taken from their bundles.
std::set<std::string, std::less<>>& TakenBlocks() {
  static std::set<std::string, std::less<>> taken;
  return taken;
}

// A step's block of the bundle, noted as taken.
std::shared_ptr<const cadmo::TuningBlock> Take(const cadmo::TuningBundle& bundle, std::string_view name) {
  TakenBlocks().emplace(name);
  return bundle.GetBlock(name);
}

// Whether the steps took exactly the blocks listed as translated; says which
// differ on standard error.
bool TookTheListedBlocks() {
  bool same = true;
  for (std::string_view name : kTranslatedBlocks) {
    if (!TakenBlocks().contains(name)) {
      std::cerr << name << " is listed as translated, but no step takes it\n";
      same = false;
    }
  }
  for (const std::string& name : TakenBlocks()) {
    if (!cadmo::translators::testing::Holds(kTranslatedBlocks, name)) {
      std::cerr << name << " is translated by a step, but not listed in kTranslatedBlocks\n";
      same = false;
    }
  }
  return same;
}

// Prints each failed status of one frame; true when none failed.
bool ReportFailures(int frame, std::span<const cadmo::Status> statuses) {
  bool ok = true;
  for (const cadmo::Status& s : statuses) {
    if (!s.ok()) {
      std::cout << "frame " << frame << ": " << s.ToString() << "\n";
      ok = false;
    }
  }
  return ok;
}

// The black-level and lens-shading registers of one frame's bundle (RGGB, 10-bit
// 4032 x 3024 Bayer sensor, digital gain 1.5), one line per register.
bool TranslateFrame(int frame, const cadmo::TuningBundle& bundle) {
  const auto rggb = static_cast<kestcam::BayerPattern>(0);
  const auto bayer = static_cast<kestcam::SensorType>(1);
  auto blc = Take(bundle, "BlcTuning");
  auto lsc = Take(bundle, "LscTuning");
  auto lsc_stats = Take(bundle, "LscStatsTuning");
  if (blc == nullptr || lsc == nullptr || lsc_stats == nullptr) return false;
  BlcConfigValue blc_register;
  DgConfigValue dg_register;
  LscConfigValue lsc_config;
  LscLutValue lsc_lut;
  LscStatsConfigValue stats_config;
  const cadmo::Status statuses[] = {
      cadmo::TranslateBlc(*blc, cadmo::BlcInput{rggb, bayer, 10, 1.5f}, &blc_register),
      cadmo::TranslateDg(*blc, cadmo::DgInput{rggb, 10, 1.5f}, dg_register),
      cadmo::TranslateLsc(*lsc, cadmo::LscInput{rggb, 4032, 3024, 2}, lsc_config, lsc_lut),
      cadmo::TranslateLscStats(*lsc_stats, cadmo::LscStatsInput{rggb, 4032, 3024}, stats_config)};
  const bool ok = ReportFailures(frame, statuses);
  std::cout << "frame " << frame << " blc:" << Words(blc_register, 3) << " dg:" << Words(dg_register, 4)
            << " lsc:" << Words(lsc_config, 8) << " lut[0]:" << Words(lsc_lut, 8)
            << " lsc_stats:" << Words(stats_config, 9) << "\n";
  return ok;
}

// The tone-mapping registers of one frame's bundle over the default tone-mapping
// data and region, one line.
bool TranslateToneMapping(int frame, const cadmo::TuningBundle& bundle) {
  auto ltm = Take(bundle, "LtmTuning");
  auto gamma = Take(bundle, "GammaTuning");
  auto delta_y = Take(bundle, "LtmDeltaYTuning");
  auto data = cadmo::GetDefaultLocalToneMappingDataV1();
  if (ltm == nullptr || gamma == nullptr || delta_y == nullptr || !data.ok()) return false;
  static cadmo::LtmItpOutput ltm_record;
  GtmConfigValue gtm_config;
  GtmLutValue gtm_lut;
  cadmo::LtmGammaItpOutput gamma_record;
  static cadmo::LtmDeltaYOutput delta_y_record;
  cadmo::LtmHdrnetV2Output hdrnet{};
  const cadmo::Status statuses[] = {
      cadmo::TranslateLtm(*ltm, cadmo::GenericRect<int>::FromLtrb(0, 0, 4032, 3024), **data, ltm_record),
      cadmo::TranslateLtm(*ltm, **data, gtm_config, gtm_lut),
      cadmo::TranslateLtmGamma(*ltm, *gamma, gamma_record),
      cadmo::TranslateLtm(*delta_y, delta_y_record),
      cadmo::TranslateLtm(*ltm, hdrnet)};
  const bool ok = ReportFailures(frame, statuses);
  std::cout << "frame " << frame << " ltm:" << Words(ltm_record, 3) << " precision "
            << ltm_record.Get(cadmo::LtmItpOutput::kTransSlopeFracBit) << " scales "
            << ltm_record.Get(cadmo::LtmItpOutput::kSlcgridGridXScale) << "/"
            << ltm_record.Get(cadmo::LtmItpOutput::kSlcgridGridYScale) << " grid[0]:"
            << ltm_record.Get(cadmo::LtmItpOutput::BilateralGrid(0)) << " gtm:" << Words(gtm_config, 3)
            << " gtm_lut[128]:" << gtm_lut.Get(GtmLutValue::Entry(128)) << " gamma:" << Words(gamma_record, 4)
            << " delta_y: size " << delta_y_record.lutSize << " space " << delta_y_record.inputSpace << " curve "
            << delta_y_record.postLtmCurve << " lut[26] " << delta_y_record.lut[26] << " hdrnet: "
            << hdrnet.enable << " " << hdrnet.shortTetFilterStrength << "\n";
  return ok;
}

// The colour records and registers of one frame's bundle under a tone map that
// leaves the curve to the tuning (mode 1), 14-bit input to 10-bit YUV, V first;
// one line, a few words of each.
bool TranslateColour(int frame, const cadmo::TuningBundle& bundle) {
  auto clut = Take(bundle, "ClutTuning");
  auto gamma = Take(bundle, "GammaTuning");
  auto csc = Take(bundle, "RgbYuvConversionTuning");
  auto prc = Take(bundle, "PrcTuning");
  if (clut == nullptr || gamma == nullptr || csc == nullptr || prc == nullptr) return false;
  const auto mode = static_cast<cadmo::TonemapMode>(1);
  const cadmo::Tonemap tonemap{1, {}};
  const cadmo::CscInput csc_input{14, 10, 0};
  static cadmo::ClutDnsOutput clut_record;
  cadmo::GammaItpOutput gamma_record;
  cadmo::TonemapCurve curve;
  GammaConfigValue gamma_config;
  GammaLutValue gamma_lut;
  cadmo::CscYuv420Output csc420;
  cadmo::CscYuv422Output csc422;
  CscConfigValue csc_config;
  cadmo::PrcOutput prc_record;
  const cadmo::Status statuses[] = {cadmo::TranslateClut(*clut, clut_record, mode),
                                    cadmo::TranslateGamma(*gamma, tonemap, gamma_record, curve),
                                    cadmo::TranslateGamma(*gamma, tonemap, gamma_config, gamma_lut),
                                    cadmo::TranslateCsc(*csc, csc_input, csc420),
                                    cadmo::TranslateCsc(*csc, csc_input, csc422),
                                    cadmo::TranslateCsc(*csc, &csc_config),
                                    cadmo::TranslatePrc(*prc, prc_record, mode)};
  const bool ok = ReportFailures(frame, statuses);
  std::cout << "frame " << frame << " clut:" << Words(clut_record, 8)
            << " uv[1638]: " << std::hex << clut_record.Get(cadmo::ClutDnsOutput::UvLut(1638)) << std::dec
            << " gamma:" << Words(gamma_record, 4) << " gamma_x[32]: "
            << gamma_record.Get(cadmo::GammaItpOutput::GammaX(32)) << " gamma_r[32]: "
            << gamma_record.Get(cadmo::GammaItpOutput::Gamma(0, 32)) << " curve: " << curve.green.size()
            << " points, green[32] " << (curve.green.size() > 32 ? curve.green[32].y : -1.f)
            << " gamma_reg:" << Words(gamma_config, 1) << Words(gamma_lut, 4)
            << " csc420:" << Words(csc420, 12) << " csc422:" << Words(csc422, 4)
            << " csc_reg:" << Words(csc_config, 5) << " prc:" << Words(prc_record, 4) << "\n";
  return ok;
}

// The detail records of one frame's bundle: the sharpening and noise block over
// the frame's RGB-to-YUV conversion and an identity colour correction (4032 x
// 3024 sensor, no crop, no binning), and the noise and sharpness mixing of the
// Bayer sensor; one line.
bool TranslateDetail(int frame, const cadmo::TuningBundle& bundle) {
  auto stk = Take(bundle, "StkTuning");
  auto nsmix = Take(bundle, "NsmixTuning");
  auto csc = Take(bundle, "RgbYuvConversionTuning");
  if (stk == nullptr || nsmix == nullptr || csc == nullptr) return false;
  static constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  cadmo::StkInputConfig stk_input;
  stk_input.sensor_resolution = {4032, 3024};
  stk_input.bds_scale_x = stk_input.bds_scale_y = stk_input.unit_scale_value = 1;
  stk_input.rgb_yuv_conversion = csc.get();
  stk_input.ccm = kIdentity;
  stk_input.stk_mode = 1;
  const cadmo::NsmixInput nsmix_input{static_cast<kestcam::SensorType>(1), 4032, 3024, 1};
  cadmo::StkOutput stk_record;
  cadmo::NsmixItpOutput nsmix_record;
  const cadmo::Status statuses[] = {cadmo::TranslateStkB0(stk_input, *stk, stk_record),
                                    cadmo::TranslateNsmixB0(*nsmix, nsmix_input, nsmix_record)};
  const bool ok = ReportFailures(frame, statuses);
  std::cout << "frame " << frame << " stk:" << Words(stk_record, 8) << " nr_control[0]: "
            << stk_record.Get(cadmo::StkOutput::Slot(cadmo::StkOutput::kLumaNrControl)) << " mid_mantissa[0]: "
            << stk_record.Get(cadmo::StkOutput::Slot(cadmo::StkOutput::kMidMantissa)) << " nsmix:"
            << Words(nsmix_record, 4) << " noise_gain[31]: "
            << nsmix_record.Get(cadmo::NsmixItpOutput::NoiseGain(31)) << "\n";
  return ok;
}

// The Bayer records of one frame's bundle (RGGB Bayer sensor, 4032 x 3024, white
// balance 2.0, 1.0, 1.0, 1.5, every block on); one line.
bool TranslateBayer(int frame, const cadmo::TuningBundle& bundle) {
  auto dpc = Take(bundle, "DpcTuning");
  auto disparity = Take(bundle, "DisparityTuning");
  auto sensor_gamma = Take(bundle, "SensorGammaTuning");
  auto hqdns = Take(bundle, "HqdnsTuning");
  auto dmsc = Take(bundle, "DmscTuning");
  if (dpc == nullptr || disparity == nullptr || sensor_gamma == nullptr || hqdns == nullptr || dmsc == nullptr) {
    return false;
  }
  const auto rggb = static_cast<kestcam::BayerPattern>(0);
  const auto bayer = static_cast<kestcam::SensorType>(1);
  const auto mode = static_cast<cadmo::TonemapMode>(1);
  static constexpr float kWbGains[4] = {2.0f, 1.0f, 1.0f, 1.5f};
  const cadmo::DpcInput dpc_input{rggb, bayer, 10, 1.0f, 4032, 3024, 1};
  const cadmo::DisparityInput disparity_input{rggb, bayer, 10, 1.0f, 4032, 3024};
  const cadmo::HqdnsConfig hqdns_config{rggb, bayer, {4032, 3024}, 1.0f, kWbGains, 1};
  const cadmo::DmscInput dmsc_input{rggb, bayer, 4032};
  cadmo::DpcIppOutput dpc_record;
  DpcConfigValue dpc_register;
  cadmo::DisparityIppOutput disparity_record;
  GreenImbalanceConfigValue green_config;
  GreenImbalanceLutValue green_lut;
  cadmo::SensorGammaIppOutput sensor_gamma_record;
  LinearizationConfigValue linearization_config;
  LinearizationLutValue linearization_lut;
  cadmo::HqdnsOutput hqdns_record;
  cadmo::DmscOutput dmsc_record;
  const cadmo::Status statuses[] = {
      cadmo::TranslateDpc(*dpc, dpc_input, dpc_record),
      cadmo::TranslateDpc(*dpc, dpc_input, &dpc_register),
      cadmo::TranslateDisparity(*disparity, disparity_input, disparity_record),
      cadmo::TranslateDisparity(*disparity, disparity_input, green_config, green_lut),
      cadmo::TranslateSensorGammaPro(*sensor_gamma, sensor_gamma_record, mode),
      cadmo::TranslateSensorGamma(*sensor_gamma, rggb, linearization_config, linearization_lut, mode),
      cadmo::TranslateHqdnsB0(*hqdns, hqdns_config, hqdns_record),
      cadmo::TranslateDmsc(*dmsc, dmsc_input, dmsc_record)};
  const bool ok = ReportFailures(frame, statuses);
  std::cout << "frame " << frame << " dpc:" << Words(dpc_record, 5) << " dpc_reg:" << Words(dpc_register, 4)
            << " disparity:" << Words(disparity_record, 6) << " green_lut[64]: "
            << green_lut.Get(GreenImbalanceLutValue::SlopeLimit(64)) << "/"
            << green_lut.Get(GreenImbalanceLutValue::Threshold(64)) << " sensor_gamma[32]: "
            << sensor_gamma_record.Get(cadmo::SensorGammaIppOutput::Point(32)) << " linearization[32]: "
            << linearization_lut.Get(LinearizationLutValue::Entry(32, 0)) << " hqdns:" << Words(hqdns_record, 8)
            << " dmsc:" << Words(dmsc_record, 6) << "\n";
  return ok;
}

// The temporal noise reduction records of one frame's bundle: a 4032 x 3024
// crop scaled to 2016 x 1512 on a 4032 x 3024 pyramid input, flat tone-mapping
// gains, an identity colour correction, daylight white balance and lens
// shading of 1.2 everywhere; one line.
bool TranslateTnr(int frame, const cadmo::TuningBundle& bundle) {
  auto gtnr = Take(bundle, "GtnrTuning");
  auto sharpener = Take(bundle, "GtnrSharpenerTuning");
  auto gamma = Take(bundle, "GammaTuning");
  auto csc = Take(bundle, "RgbYuvConversionTuning");
  if (gtnr == nullptr || sharpener == nullptr || gamma == nullptr || csc == nullptr) return false;
  const auto crop = cadmo::GenericRect<int>::FromLtrb(0, 0, 4032, 3024);
  const std::vector<float> gtm128(128, 1.0f), gtm256(256, 1.0f), gtm257(257, 1.0f);
  cadmo::GtnrGpyrInput gpyr_input;
  gpyr_input.gp_input_resolution = {4032, 3024};
  gpyr_input.itsc_out_crop = crop;
  gpyr_input.itsc_out_resolution = {2016, 1512};
  gpyr_input.bayer_pattern = static_cast<kestcam::BayerPattern>(0);
  gpyr_input.ipp_bit_depth = 10;
  gpyr_input.gtm_gain = gtm128;
  const cadmo::GtnrAlignInput align_input{{4032, 3024}, crop, {2016, 1512}, std::nullopt};
  const cadmo::GtnrMergeInput merge_input{10, 10, {4032, 3024}, std::nullopt};
  const cadmo::Tarn60AlignInput tarn60_input{{4032, 3024}, {2016, 1512}};
  const cadmo_api::ColorCorrectionTransformParams ccm{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  const std::array<float, 4> wb = {2.0f, 1.0f, 1.0f, 1.5f};
  // The tables' class comes from the library: made through its prototype and
  // filled through reflection.
  const Descriptor* tables_d = Find("kestcam.LscTables");
  std::unique_ptr<Message> tables(
      google::protobuf::MessageFactory::generated_factory()->GetPrototype(tables_d)->New());
  const google::protobuf::Reflection* r = tables->GetReflection();
  r->SetInt32(tables.get(), tables_d->FindFieldByName("width"), 17);
  r->SetInt32(tables.get(), tables_d->FindFieldByName("height"), 13);
  for (const char* name : {"lsc_grid_gain_r", "lsc_grid_gain_gr", "lsc_grid_gain_gb", "lsc_grid_gain_b"}) {
    for (int i = 0; i < 17 * 13; ++i) r->AddFloat(tables.get(), tables_d->FindFieldByName(name), 1.2f);
  }
  const auto& shading = static_cast<const kestcam::LscTables&>(*tables);
  cadmo::GtnrNmapInput nmap_input;
  nmap_input.ccm = &ccm;
  nmap_input.gamma = gamma.get();
  nmap_input.lsc_tables = &shading;
  nmap_input.wb = &wb;
  nmap_input.rgb2yuv = csc.get();
  nmap_input.gtm_gain = gtm256;
  nmap_input.itsc_out_crop = crop;
  nmap_input.itsc_out_resolution = {2016, 1512};
  nmap_input.gp_input_resolution = {4032, 3024};
  nmap_input.noise_model = {1e-5, 2e-6};
  cadmo::GtnrGpyrOutput gpyr;
  cadmo::GtnrAlignOutput align, align_b0;
  cadmo::GtnrMergeOutput merge, merge_b0;
  cadmo::GtnrMvlpfOutput mvlpf;
  cadmo::Tarn60AlignOutput tarn60;
  cadmo::GtnrNmapOutput nmap;
  cadmo::GtnrSharpenerOutput sharp;
  const cadmo::Status statuses[] = {cadmo::TranslateGtnr(*gtnr, gpyr_input, gpyr),
                                    cadmo::TranslateGtnr(*gtnr, align_input, align),
                                    cadmo::TranslateGtnrB0(*gtnr, align_input, align_b0),
                                    cadmo::TranslateGtnr(*gtnr, merge_input, merge),
                                    cadmo::TranslateGtnrB0(*gtnr, merge_input, merge_b0),
                                    cadmo::TranslateGtnr(*gtnr, mvlpf),
                                    cadmo::TranslateGtnr(*gtnr, tarn60_input, tarn60),
                                    cadmo::TranslateGtnr(*gtnr, nmap_input, nmap),
                                    cadmo::TranslateGtnrSharpener(*sharpener, cadmo::Span<const float>(gtm257), sharp)};
  const bool ok = ReportFailures(frame, statuses);
  char sharp_bytes[3 * 16 + 1] = {};
  for (int i = 0; i < 16; ++i) std::snprintf(sharp_bytes + 3 * i, 4, " %02x", sharp.bytes[30 + i]);
  std::cout << "frame " << frame << " gpyr:" << Words(gpyr, 10) << " align:" << Words(align, 12)
            << " align_b0[5]: " << align_b0.words[5] << " merge:" << Words(merge, 13)
            << " merge_b0[1]: " << merge_b0.words[1] << " mvlpf: " << mvlpf.strength << " "
            << mvlpf.diffThresholds[0] << " " << mvlpf.diffThresholds[1] << " " << mvlpf.diffThresholds[2]
            << " tarn60: " << tarn60.alignHeight << " nmap:" << Words(nmap, 16)
            << " nmap lut[128]: " << nmap.words[16 + 128] << " shading[0]: " << nmap.words[272]
            << " sharpener noise:" << sharp_bytes << "\n";
  return ok;
}

// The region, colour-region, sharpening, noise filter and edge detection
// records of one frame's bundle: one face in the middle of a 4032 x 3024 RGGB
// frame (the face moves with the frame), white-balance gains of daylight; one line.
bool TranslateSmallDetail(int frame, const cadmo::TuningBundle& bundle) {
  auto snadd = Take(bundle, "SnaddTuning");
  auto skind = Take(bundle, "SkindTuning");
  auto sharp = Take(bundle, "SharpTuning");
  auto nfltr = Take(bundle, "NfltrTuning");
  auto edgedet = Take(bundle, "EdgedetTuning");
  if (snadd == nullptr || skind == nullptr || sharp == nullptr || nfltr == nullptr || edgedet == nullptr) {
    return false;
  }
  const cadmo::FaceRect faces[] = {{1800 + 10 * frame, 1200, 2200 + 10 * frame, 1700}};
  const cadmo::SnaddInput snadd_input{faces, {4032, 3024}};
  static constexpr float kGains[4] = {2.0f, 1.0f, 1.0f, 1.6f};
  const cadmo::NfltrInput nfltr_input{static_cast<kestcam::BayerPattern>(0), kGains};
  cadmo::SnaddItpOutput snadd_record;
  cadmo::SkindOutput skind_record;
  cadmo::SharpItpOutput sharp_record;
  cadmo::NfltrItpOutput nfltr_record;
  cadmo::EdgedetItpOutput edgedet_record;
  const cadmo::Status statuses[] = {cadmo::TranslateSnadd(snadd_input, *snadd, snadd_record, cadmo::EdgeMode{2}),
                                    cadmo::TranslateSkind(*skind, skind_record),
                                    cadmo::TranslateSharpB0(*sharp, static_cast<kestcam::BayerPattern>(0),
                                                            sharp_record),
                                    cadmo::TranslateNfltr(*nfltr, nfltr_input, nfltr_record),
                                    cadmo::TranslateEdgedet(*edgedet, edgedet_record)};
  const bool ok = ReportFailures(frame, statuses);
  using S = cadmo::SnaddItpOutput;
  std::cout << "frame " << frame << " snadd:" << Words(snadd_record, 4) << " face margin: "
            << snadd_record.Get(S::Slot(S::kMarginLeft, 0)) << "," << snadd_record.Get(S::Slot(S::kMarginTop, 0))
            << "," << snadd_record.Get(S::Slot(S::kMarginRight, 0)) << ","
            << snadd_record.Get(S::Slot(S::kMarginBottom, 0))
            << " sharp_level: " << snadd_record.Get(S::Slot(S::kFaceSharpLevel, 0)) << " skind:"
            << Words(skind_record, 5) << " sharp:" << Words(sharp_record, 5) << " nfltr:" << Words(nfltr_record, 5)
            << " edgedet:" << Words(edgedet_record, 2) << "\n";
  return ok;
}

// Statistics of a scene whose colour shading, after the sample's lens-shading
// tables (equal in all channels), is 1.5 times the learned u profile and -1 times
// the v profile; every pixel counted, the buffer already complete.
std::unique_ptr<cadmo_api::CommonPixelGridStatistics> TintedStatistics() {
  auto stats = std::make_unique<cadmo_api::CommonPixelGridStatistics>();
  for (int r = 0; r < 48; ++r) {
    for (int c = 0; c < 64; ++c) {
      const float x = (c + 0.5f) / 64 * 16, y = (r + 0.5f) / 48 * 12;
      auto& cell = stats->mutable_cell(static_cast<size_t>(r) * 64 + c);
      cell.gr = cell.gb = 1000;
      cell.r = static_cast<int32_t>(std::lround(1000 * std::exp(1.5f * (0.01f * x + 0.004f * y))));
      cell.b = static_cast<int32_t>(std::lround(1000 * std::exp(-1.0f * (-0.006f * x + 0.012f * y))));
      cell.count_0 = 100;
    }
  }
  stats->Complete(cadmo::OkStatus());
  return stats;
}

// One frame of the correction: the programmed block's colour ratios at a corner
// and at the centre, the luma grid there, and the block's lens-shading registers.
bool CorrectFrame(int frame, cadmo::DimloContext& context, std::shared_ptr<cadmo::TuningPoint> point,
                  const cadmo_api::CommonPixelGridStatistics& stats) {
  cadmo::DimloContext::InputData in;
  in.stats = &stats;
  in.tuning_point = std::move(point);
  in.sensor_roi = cadmo::GenericRoi<int>({4032, 3024}, cadmo::GenericRect<int>::FromLtrb(0, 0, 4032, 3024));
  in.frame_number = frame;
  in.frame_rate = 30.0f;
  in.timestamp = absl::FromUnixMillis(1'700'000'000'000 + frame * 34);
  cadmo::DimloContext::OutputData out;
  const cadmo::Status s = context.Process(in, out);
  if (!s.ok() || !out.has_output || out.lsc_tuning == nullptr || out.luma_lsc == nullptr) {
    std::cout << "frame " << frame << " correction: " << s.ToString() << "\n";
    return false;
  }
  const cadmo::LscTuningBlock& programmed = *out.lsc_tuning;
  const kestcam::LscTables& t = programmed.GetLscTables();
  const auto ratios = [&](int index) {
    char text[48];
    std::snprintf(text, sizeof(text), "%.4f/%.4f", t.lsc_grid_gain_r(index) / t.lsc_grid_gain_gr(index),
                  t.lsc_grid_gain_b(index) / t.lsc_grid_gain_gb(index));
    return std::string(text);
  };
  LscConfigValue lsc_config;
  LscLutValue lsc_lut;
  const cadmo::Status translated =
      cadmo::TranslateLsc(programmed, cadmo::LscInput{static_cast<kestcam::BayerPattern>(0), 4032, 3024, 2}, lsc_config,
                    lsc_lut);
  char luma[64];
  std::snprintf(luma, sizeof(luma), "%.4f/%.4f", out.luma_lsc->data()[0], out.luma_lsc->data()[6 * 16 + 8]);
  std::cout << "frame " << frame << " correction: r/g b/g corner " << ratios(0) << " centre " << ratios(12 * 33 + 16)
            << " luma corner/centre " << luma << (out.luma_lsc->enabled ? " (on)" : " (off)")
            << " lsc:" << Words(lsc_config, 8) << " lut[0]:" << Words(lsc_lut, 8) << "\n";
  if (!translated.ok()) std::cout << "frame " << frame << ": " << translated.ToString() << "\n";
  return translated.ok();
}

// The frame's tuning dump: its tuning point, sensor configuration and the inputs of
// blocks it translated, written as one record.
bool DumpFrame(int frame, const cadmo::TuningDumpController& dumper, std::shared_ptr<cadmo::TuningPoint> point,
               std::shared_ptr<const cadmo::TuningBundle> bundle, const fs::path& dir) {
  const auto rggb = static_cast<kestcam::BayerPattern>(0);
  const auto bayer = static_cast<kestcam::SensorType>(1);
  auto tuning_point = std::make_shared<cadmo::TuningPointMetadata>();
  tuning_point->tuning_point = std::move(point);
  auto sensor = std::make_shared<cadmo::SensorConfigMetadata>();
  sensor->color_filter_arrangement = cadmo::ColorFilterArrangement::kRggb;
  sensor->sensor_width = 4032;
  sensor->sensor_height = 3024;
  sensor->bit_depth = 10;
  sensor->sensor_analog_gain = 2.0f;
  sensor->sensor_digital_gain = 1.0f;
  const auto long_exposure = cadmo_api::ExposureType::kLong;
  std::vector<cadmo::TuningMetadataDump> entries = {
      {"TuningPoint", tuning_point, long_exposure},
      {"SensorConfig", sensor, long_exposure},
      {"BlcTuning", std::make_shared<cadmo::BlcTranslatorMetadata>(bundle, rggb, bayer, 10, 1.5f), long_exposure},
      {"DpcTuning",
       std::make_shared<cadmo::DpcTranslatorMetadata>(bundle, cadmo::DpcInput{rggb, bayer, 10, 1.0f, 4032, 3024, 1}),
       long_exposure},
      {"LscTuning",
       std::make_shared<cadmo::LscTranslatorMetadata>(bundle, cadmo::LscInput{rggb, 4032, 3024, 1}, nullptr),
       long_exposure},
  };
  for (const char* name : {"ClutTuning", "GammaTuning", "EdgedetTuning", "PrcTuning", "SkindTuning"}) {
    entries.push_back({name, std::make_shared<cadmo::PlainTranslatorMetadata>(bundle), long_exposure});
  }
  auto record = dumper.GenerateSerializedTuningData(entries, long_exposure);
  if (!record.ok()) {
    std::cout << "frame " << frame << " tuning dump: " << record.status().ToString() << "\n";
    return false;
  }
  fs::create_directories(dir);
  const fs::path path = dir / ("frame" + std::to_string(frame) + ".binarypb");
  std::ofstream(path, std::ios::binary) << *record;
  std::cout << "frame " << frame << " tuning dump: " << dumper.GetInstanceName() << ", " << record->size()
            << " bytes\n";
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: ispture_camera_service <work folder>\n";
    return 2;
  }
  const fs::path root = fs::absolute(argv[1]) / "device";
  fs::remove_all(root);
  fs::create_directories(root / kTuningDir);
  setenv("DEVICE_ROOT", root.c_str(), 1);
  // The correction's debugging: projections logged, statistics dumped, read from
  // the device's property file and debug configuration.
  {
    const fs::path properties = root / "properties.txt";
    std::ofstream(properties) << "vendor.camera.debug.dimlo.debug_enable=true\n"
                                 "vendor.camera.debug.dimlo.debug_latch=1\n";
    setenv("DEVICE_PROPERTIES_FILE", properties.c_str(), 1);
    fs::create_directories(root / "data/vendor/camera");
    std::ofstream(root / "data/vendor/camera/debug_config.txt")
        << "debug_parameters { tint_visualization_gain: 1 }\nduration_frames: 1\ndump_counter: 1\n";
  }

  {
    google::protobuf::DynamicMessageFactory factory;
    factory.SetDelegateToGeneratedFactory(true);  // Any and the schemas: the generated classes
    if (!WriteUsecase(factory, (root / kTuningDir / "sensor7_video_recording.binarypb").string())) {
      std::cerr << "cannot write the tuning folder\n";
      return 1;
    }
  }

  auto controller = cadmo::CreateTuningController(cadmo::ProductId::kProductC, CalibrationMap());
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

  auto correction = cadmo::CreateBvqDimloController(*controller);
  auto stream = correction->AcquireContext("rear");
  if (!stream.ok()) {
    std::cerr << "AcquireContext: " << stream.status().ToString() << "\n";
    return 1;
  }
  std::cout << "correction controller: " << correction->GetInstanceName() << "\n";
  const auto statistics = TintedStatistics();

  // The sample product has no tuning dump; this identifier has one.
  auto dumper = cadmo::CreateTuningDumpController(static_cast<cadmo::ProductId>(0x1DD01F01));
  if (dumper == nullptr) {
    std::cerr << "CreateTuningDumpController: no tuning dump for the product\n";
    return 1;
  }
  (*controller)->NotifyCaptureSessionOpen();
  int tuned = 0, reused = 0, failed = 0, corrected = 0;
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
      if (!TranslateFrame(frame, **bundle)) ++failed;
      if (!TranslateToneMapping(frame, **bundle)) ++failed;
      if (!TranslateColour(frame, **bundle)) ++failed;
      if (!TranslateDetail(frame, **bundle)) ++failed;
      if (!TranslateBayer(frame, **bundle)) ++failed;
      if (!TranslateSmallDetail(frame, **bundle)) ++failed;
      if (!TranslateTnr(frame, **bundle)) ++failed;
      if (frame % 10 == 0 && !DumpFrame(frame, *dumper, point, *bundle, fs::absolute(argv[1]) / "tuning_dump")) {
        ++failed;
      }
      if (CorrectFrame(frame, **stream, point, *statistics)) {
        ++corrected;
      } else {
        ++failed;
      }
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
            << "frames corrected: " << corrected << ", statistics dumps: "
            << (fs::exists(root / "data/vendor/camera/debug_dump")
                    ? std::distance(fs::directory_iterator(root / "data/vendor/camera/debug_dump"),
                                    fs::directory_iterator())
                    : 0)
            << "\n"
            << "tuningUseCase:";
  for (int v : tag_values) std::cout << " " << v;
  std::cout << "\n";
  previous.reset();
  stream->reset();
  correction.reset();
  dumper.reset();
  controller->reset();
  const bool took_the_listed = TookTheListedBlocks();
  return failed == 0 && took_the_listed && tuned == kFrames * static_cast<int>(names.size()) ? 0 : 1;
}

// Random bytes as the frame's inputs and as each block message of the registry,
// through every translator and defaults function: none may read beyond a list,
// abort or convert a real out of range. The block messages come from the
// registry's table, and the build stops when a registry block has no translator
// here (kTranslatedBlocks below).
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "cadmo/log.h"
#include "ispture/framework/isp_tuning_block.h"
#include "ispture/protos/bvq_tuning_block_table.h"
#include "ispture/translators/bayer_translators.h"
#include "ispture/translators/blc_online_translator.h"
#include "ispture/translators/filter_motion_vectors.h"
#include "ispture/translators/gtnr_geometry.h"
#include "ispture/translators/gtnr_online_translator.h"
#include "ispture/translators/gtnr_sharpener_translator.h"
#include "ispture/translators/colour_translators.h"
#include "ispture/translators/lsc_online_translator.h"
#include "ispture/translators/ltm_online_translator.h"
#include "ispture/translators/nsmix_online_translator.h"
#include "ispture/translators/sharp_nfltr_edgedet_translators.h"
#include "ispture/translators/skind_translator.h"
#include "ispture/translators/snadd_translator.h"
#include "ispture/translators/stk_online_translator.h"
#include "ispture/translators/testing/registry_blocks.h"

namespace {

using cadmo::translators::testing::AllInRegistry;
using cadmo::translators::testing::Holds;

// The registry's blocks whose own translators the loop below runs (every block
// message goes through all of them), and those the library has no translator
// for, whose messages go through the others all the same.
constexpr std::string_view kTranslatedBlocks[] = {
    "BlcTuning", "ClutTuning", "DisparityTuning", "DmscTuning", "DpcTuning", "EdgedetTuning",
    "GammaTuning", "GtnrSharpenerTuning", "GtnrTuning", "HqdnsTuning", "LscStatsTuning", "LscTuning",
    "LtmTuning", "LtmDeltaYTuning", "NfltrTuning", "NsmixTuning", "PrcTuning", "RgbYuvConversionTuning",
    "SensorGammaTuning", "SharpTuning", "SkindTuning", "SnaddTuning", "StkTuning"};
// The checks below accept a name in either list, so a block that gains a translator has to be
// moved to kTranslatedBlocks by hand.
constexpr std::string_view kUntranslatedBlocks[] = {"CcmTuning", "WbTuning"};
// This catches a listed name that the registry no longer has; the macro below catches the reverse,
// a registry block in neither list. Neither check sees whether the loop really calls the
// translator.
static_assert(AllInRegistry(kTranslatedBlocks) && AllInRegistry(kUntranslatedBlocks),
              "translators_fuzz.cc lists a tuning block that the registry lacks");
// Expands to one check per registry entry. The name is turned into a string for the lookup and for
// the message; the second parameter is unused but must be there, because the table passes two
// arguments.
#define ISPTURE_FUZZED_BLOCK(message, bypass_bit)                                                            \
  static_assert(Holds(kTranslatedBlocks, #message) || Holds(kUntranslatedBlocks, #message),                 \
                "the tuning block " #message " has no translator in translators_fuzz.cc: call its translate " \
                "and defaults functions in the fuzz loop and add it to kTranslatedBlocks");
ISPTURE_BVQ_TUNING_BLOCKS(ISPTURE_FUZZED_BLOCK)
#undef ISPTURE_FUZZED_BLOCK

// The first bytes give the inputs; short inputs read zeros.
class Header {
 public:
  // Copies at most kSize bytes; the rest of `bytes_` keeps its zeros.
  Header(const uint8_t* data, size_t size) {
    // The empty input may come with a null pointer, which memcpy must not get.
    if (size > 0) std::memcpy(bytes_, data, size < sizeof(bytes_) ? size : sizeof(bytes_));
  }
  // Reads the next value in sequence. It copies bytes instead of casting a pointer because the
  // offsets are not aligned: the gain, for one, starts at byte 6.
  template <typename T>
  T Take() {
    T value{};
    // A read that would pass the end gives zero. `used_` advances all the same, so every later
    // read gives zero too.
    if (used_ + sizeof(T) <= sizeof(bytes_)) std::memcpy(&value, bytes_ + used_, sizeof(T));
    used_ += sizeof(T);
    return value;
  }
  // The body starts at this offset, so a change moves the meaning of every saved input. The reads
  // below use 22 of the 24 bytes.
  static constexpr size_t kSize = 24;

 private:
  uint8_t bytes_[kSize] = {};
  size_t used_ = 0;
};

// The same bytes can be parsed as any message type, and the result is wrapped the way the
// translators take it.
template <typename T>
cadmo::IspTuningBlock<T> Parse(const uint8_t* data, size_t size) {
  T message;
  // A failed parse leaves what was read so far: translators get that too.
  (void)message.ParseFromArray(data, static_cast<int>(size));
  return cadmo::IspTuningBlock<T>(std::move(message));
}

// Every registry block's message parsed from the bytes, in registry order.
std::vector<std::unique_ptr<const cadmo::TuningBlock>> ParseEveryBlock(const uint8_t* data, size_t size) {
  std::vector<std::unique_ptr<const cadmo::TuningBlock>> blocks;
// Each message type parses the whole body from its start, not a share of it. A block added to the
// registry is picked up here without an edit.
#define ISPTURE_PARSE_BLOCK(message, bypass_bit)                               \
  blocks.push_back(std::make_unique<cadmo::IspTuningBlock<kestcam::brindlecove::message>>( \
      Parse<kestcam::brindlecove::message>(data, size)));
  ISPTURE_BVQ_TUNING_BLOCKS(ISPTURE_PARSE_BLOCK)
#undef ISPTURE_PARSE_BLOCK
  return blocks;
}

// The values must stay 0 to 2 without a gap, because the layout is cast from a number taken modulo
// 3.
enum class GridLayout { kInterleaved, kPlanar, kOneCell };

// Tone-mapping data of a shape taken from the inputs, its entries the body's
// bytes over and over: inside and just outside what the translators accept,
// interleaved or planar, or of any declared size with every cell on the same
// entries (zero strides).
cadmo::LocalToneMappingDataV1 ToneMappingData(int width, int height, int depth, int channels, GridLayout layout,
                                              int bytes_per_entry, int curve_points, const uint8_t* body,
                                              size_t body_size) {
  using Data = cadmo::LocalToneMappingDataV1;
  // Strides count entries along width, height, depth and channel. For a 2 x 2 x 3 grid of 2
  // channels the interleaved strides are 2, 4, 8, 1 and the planar ones 1, 2, 4, 12; both put the
  // last cell's last channel at entry 23 of 24. The products are computed for the chosen layout
  // alone, which matters because one-cell extents reach 65535 and their product would overflow an
  // int.
  const std::array<int, 4> strides =
      layout == GridLayout::kPlanar      ? std::array<int, 4>{1, width, width * height, width * height * depth}
      : layout == GridLayout::kOneCell ? std::array<int, 4>{0, 0, 0, 1}
                                         : std::array<int, 4>{channels, channels * width, channels * width * height, 1};
  Data::Grid grid(Data::Desc(4, {width, height, depth, channels}, strides, bytes_per_entry));
  Data::Array curve(Data::Desc(1, {curve_points, 1, 1, 1}, {1, 0, 0, 0}, 4));
  for (Data::Array* array : {&grid, &curve}) {
    auto* bytes = static_cast<uint8_t*>(array->GetMutableData());
    // The body length is tested before the modulo, so an empty body neither divides by zero nor
    // writes anything.
    for (size_t i = 0; i < array->ByteSize() && body_size > 0; ++i) bytes[i] = body[i % body_size];
  }
  Data data(std::move(grid), std::move(curve));
  // One to three trailing bytes that do not fill a float are dropped. The copy goes through memcpy
  // because the body need not be aligned for floats.
  std::vector<float> map(body_size / 4);
  if (!map.empty()) std::memcpy(map.data(), body, map.size() * 4);
  data.SetGlobalToneMap(std::move(map));
  return data;
}

}  // namespace

// The entry point that libFuzzer calls for each input. The header supplies enums, sizes and option
// bits, and the body is reused from its first byte as protobuf messages, tables, gains and
// rectangles. After the inputs are built, each block goes through each translator in the loop.
// Results are not compared: a run fails by crashing or by a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A static initialiser runs once per process. Raising the minimum severity silences the errors
  // that refused inputs would log, such as those from FilterMotionVectors.
  static const bool quiet = [] {
    cadmo::SetMinLogSeverity(cadmo::LogSeverity::kFatal);
    return true;
  }();
  (void)quiet;
  // The order of the Take calls is the input format: pattern at byte 0, sensor at 1, bit depth at
  // 2, gain at 6, width at 10, height at 12, mode at 14 and levels at 18.
  Header header(data, size);
  // The cast is deliberately unchecked, so negative numbers and values without an enumerator reach
  // the translators.
  const auto pattern = static_cast<kestcam::BayerPattern>(header.Take<int8_t>());
  const auto sensor = static_cast<kestcam::SensorType>(header.Take<int8_t>());
  const int bit_depth = header.Take<int32_t>();
  const float gain = header.Take<float>();
  const uint16_t width = header.Take<uint16_t>();
  const uint16_t height = header.Take<uint16_t>();
  const int32_t mode = header.Take<int32_t>();
  // A pyramid level count from the whole int32 range, for the geometry and as
  // the temporal noise reduction block's num_pyramid_levels.
  const int32_t levels = header.Take<int32_t>();
  // The empty input may come with a null pointer; the body then points at a
  // byte of its own, so that no memcpy below is given null.
  static const uint8_t kNoBytes = 0;
  // For an input shorter than the header the body points just past the data and its size is 0. An
  // input of 30 bytes gives a body of 6 bytes from offset 24.
  const uint8_t* body = size == 0 ? &kNoBytes : data + (size < Header::kSize ? size : Header::kSize);
  const size_t body_size = size < Header::kSize ? 0 : size - Header::kSize;

  // The blocks that other translators take as inputs, by name.
  const auto lsc_stats = Parse<kestcam::brindlecove::LscStatsTuning>(body, body_size);
  // These blocks hold the same bytes as the entries of `parsed` but keep their concrete type,
  // which the inputs below need.
  const auto ltm = Parse<kestcam::brindlecove::LtmTuning>(body, body_size);
  const auto gamma = Parse<kestcam::brindlecove::GammaTuning>(body, body_size);
  const auto conversion = Parse<kestcam::brindlecove::RgbYuvConversionTuning>(body, body_size);
  // A copy of the message, so that the level count can be replaced before it is wrapped again.
  kestcam::brindlecove::GtnrTuning gtnr_levels_message =
      Parse<kestcam::brindlecove::GtnrTuning>(body, body_size).tuning();
  // Asking for the static part creates it if the body held none, so this block has one for every
  // input.
  gtnr_levels_message.mutable_static_param()->set_num_pyramid_levels(levels);
  const cadmo::IspTuningBlock<kestcam::brindlecove::GtnrTuning> gtnr_levels(std::move(gtnr_levels_message));
  // Every registry block's message, and the temporal noise reduction block again
  // with the header's level count.
  const auto parsed = ParseEveryBlock(body, body_size);
  // These pointers do not own anything: `parsed` and `gtnr_levels` must outlive the loop that uses
  // them.
  std::vector<const cadmo::TuningBlock*> blocks;
  for (const auto& block : parsed) blocks.push_back(block.get());
  blocks.push_back(&gtnr_levels);
  // Two bits give 0 to 3, and 3 folds back to 0, so the interleaved layout comes up for two of the
  // four values. The mask keeps the result non-negative even when `mode` is negative.
  const auto layout = static_cast<GridLayout>(((mode >> 8) & 3) % 3);
  const bool one_cell = layout == GridLayout::kOneCell;
  // Without the one-cell layout the grid is at most 17 x 13 x 11, so its memory stays small, and
  // any extent may be 0. The one-cell layout takes the raw 16-bit values. Channels are 2 or 3,
  // entries 2 or 4 bytes and curve points 128 or 129, each switched by one particular header
  // value.
  const auto tone_mapping = ToneMappingData(one_cell ? width : width % 18, one_cell ? height : height % 14,
                                            one_cell ? (mode >> 16) & 0xFFFF : (mode & 0xFF) % 12,
                                            2 + (sensor == 3), layout, 2 + 2 * (pattern == 5),
                                            128 + (bit_depth == 129), body, body_size);
  // The four edges come from unrelated values, so the rectangle can be reversed or wider than an
  // int can express.
  const auto roi = cadmo::GenericRect<int>::FromLtrb(bit_depth, mode, std::bit_cast<int32_t>(gain), width);

  const cadmo::BlcInput blc_input{pattern, sensor, bit_depth, gain};
  const cadmo::DgInput dg_input{pattern, bit_depth, gain};
  const cadmo::LscInput lsc_input{pattern, width, height, mode};
  const cadmo::LscStatsInput stats_input{pattern, width, height};

  // The output records are static, so they stay off the stack and keep what earlier calls wrote.
  // Nothing in this function reads them back, so leftovers do not affect the run.
  static cadmo::BlcIppOutput blc_record;
  static cadmo::BlcIppFixedOutput blc_fixed;
  static cadmo::BlcConfigValue blc_register;
  static cadmo::DgConfigValue dg_register;
  static cadmo::LscIppOutput lsc_record;
  static cadmo::LscIppFixedOutput lsc_fixed;
  static cadmo::LscConfigValue lsc_config;
  static cadmo::LscLutValue lsc_lut;
  static cadmo::LscStatsConfigValue lsc_stats_config;
  static cadmo::LtmItpOutput ltm_record;
  static cadmo::LtmItpFixedOutput ltm_fixed;
  static cadmo::GtmConfigValue gtm_config;
  static cadmo::GtmLutValue gtm_lut;
  static cadmo::LtmGammaItpOutput ltm_gamma;
  static cadmo::LtmGammaItpFixedOutput ltm_gamma_fixed;
  static cadmo::LtmDeltaYOutput ltm_delta_y_record;
  static cadmo::LtmHdrnetV2Output ltm_hdrnet;
  // One entry longer than the shorter length that GetGtmLut is offered at the end, so both lengths
  // fit.
  static unsigned short gtm_table[257];
  static cadmo::GtnrGpyrOutput gpyr_record;
  static cadmo::GtnrGpyrFixedOutput gpyr_fixed;

  // The pyramid's gain curve from the body (its length follows the header), and
  // geometry from the header's values.
  std::vector<float> gtm_gain(127 + (mode & 1) + ((mode >> 1) & 1), 1.0f);
  // The curve has 127, 128 or 129 entries by the two lowest mode bits. Entries that the body does
  // not reach stay 1.
  std::memcpy(gtm_gain.data(), body, std::min(body_size, gtm_gain.size() * sizeof(float)));
  cadmo::GtnrGpyrInput gpyr_input;
  gpyr_input.gp_input_resolution = {width, height};
  gpyr_input.itsc_out_crop = roi;
  // Two separate 12-bit parts of `mode`, each 0 to 4095, so a zero output size is possible.
  gpyr_input.itsc_out_resolution = {(mode >> 2) & 0xFFF, (mode >> 14) & 0xFFF};
  gpyr_input.bayer_pattern = pattern;
  gpyr_input.ipp_bit_depth = bit_depth;
  // The span refers to the vector's storage, so `gtm_gain` must not be resized before the loop has
  // finished.
  gpyr_input.gtm_gain = cadmo::Span<const float>(gtm_gain.data(), gtm_gain.size());
  // The gain is any float pattern, NaN and infinity included, and with a zero header both
  // denominators and the numerator are 0.
  gpyr_input.gain_denominator_a = gain;
  gpyr_input.gain_denominator_b = static_cast<float>(bit_depth);
  gpyr_input.gain_numerator = static_cast<float>(mode);

  // A motion-vector field from the body, with options from the header.
  const cadmo::GenericSize<int> image{width % 1100, height % 700};
  // The largest image is 1099 x 699 pixels, which in blocks of 64 is 18 x 11 vectors; rows padded
  // to eight words make that 24 x 11. If the two moduli above grow, these buffers must grow with
  // them.
  std::vector<uint32_t> field_in(24 * 11, 0), field_out(field_in.size(), 0);
  std::memcpy(field_in.data(), body, std::min(body_size, field_in.size() * 4));
  cadmo::MvFilterOptions mv_options;
  mv_options.enable = (mode >> 26) & 1;
  // Runs from -2 to 29, so both sides of the valid 0 to 16 are tried.
  mv_options.lowpass_strength = (mode & 0x1F) - 2;
  // The first two reach 127, beyond the limit of 63 that applies when `enable` is set. The third
  // is any 32-bit value, negative ones included.
  mv_options.lowpass_thresholds = {(mode >> 5) & 0x7F, (mode >> 12) & 0x7F, bit_depth};
  // Gives 2, 3, 4 or 5: bit 19 adds two and bit 27 takes one away, so the sizes 2 and 4 exercise
  // the refusal.
  mv_options.filter_size = 3 + 2 * ((mode >> 19) & 1) - ((mode >> 27) & 1);
  mv_options.enable_inpainting = (mode >> 20) & 1;
  mv_options.inpainting_margin = (mode >> 21) & 0x1F;
  // The filter needs no tuning block, so it runs once per input, outside the loop. It validates
  // the options itself; the direct call after it covers the validator also when the filter refuses
  // a size first.
  cadmo::FilterMotionVectors(mv_options, image, field_in.data(), field_out.data());
  (void)cadmo::ValidateMvFilterOptions(mv_options);
  (void)cadmo::LimitPyramidLevels({width, height}, levels);
  (void)cadmo::LimitPyramidLevels({bit_depth, mode}, levels);
  // The other temporal noise reduction stages: the same geometry; for the noise
  // map a gamma curve whose knots are the body's floats (any value, the inputs
  // list possibly shorter), lens-shading tables of a shape from the header with
  // the body's floats (possibly short lists) and a tone curve of 255 to 257 gains.
  const cadmo::GtnrAlignInput align_input{{width, height}, roi, gpyr_input.itsc_out_resolution,
                                          (mode & 8) != 0 ? std::optional<int32_t>(bit_depth) : std::nullopt};
  // The remainder takes the sign of `mode`, so the second value runs from -11 to 11. The
  // converging frame count is shared with the align input and is absent unless bit 3 of `mode` is
  // set.
  const cadmo::GtnrMergeInput merge_input{bit_depth, mode % 12, {width, height}, align_input.brightness_converging_frame_count};
  const cadmo::Tarn60AlignInput tarn60_input{{width, height}, {mode, bit_depth}};
  static cadmo::GtnrAlignOutput align_record;
  static cadmo::GtnrAlignFixedOutput align_fixed;
  static cadmo::GtnrMergeOutput merge_record;
  static cadmo::GtnrMergeFixedOutput merge_fixed;
  static cadmo::GtnrMvlpfOutput mvlpf_record;
  static cadmo::Tarn60AlignOutput tarn60_record;
  static cadmo::GtnrNmapOutput nmap_record;
  static cadmo::GtnrNmapFixedOutput nmap_fixed;
  static cadmo::GtnrSharpenerOutput sharpener_record;
  static cadmo::GtnrSharpenerFixedOutput sharpener_fixed;
  std::vector<float> body_floats(body_size / 4);
  if (!body_floats.empty()) std::memcpy(body_floats.data(), body, body_floats.size() * 4);
  kestcam::brindlecove::GammaTuning knots;
  // At most 511 knots, and never more than the body has floats, so the indexing below stays inside
  // `body_floats`.
  const int knot_count = static_cast<int>(std::min<size_t>(body_floats.size(), static_cast<size_t>(mode & 0x1FF)));
  for (int i = 0; i < knot_count; ++i) {
    // With bit 9 of `mode` set the last knot is left out, so the input list is one shorter than
    // the output list: four knots give three x values and four g values.
    if (i + ((mode >> 9) & 1) < knot_count) knots.mutable_static_param()->add_gamma_x(body_floats[i]);
    // The same floats in reverse order, so the two lists differ without using more of the body.
    knots.mutable_dynamic_param()->add_gamma_g(body_floats[knot_count - 1 - i]);
  }
  const cadmo::IspTuningBlock<kestcam::brindlecove::GammaTuning> knots_block(std::move(knots));
  kestcam::LscTables shading;
  constexpr int kShapes[4][2] = {{17, 13}, {33, 25}, {16, 12}, {3, 3}};
  const int shape = (mode >> 10) & 3;
  shading.set_width(kShapes[shape][0]);
  shading.set_height(kShapes[shape][1]);
  // Bit 12 makes each list one entry short of its declared shape: 17 x 13 then comes with 220
  // gains instead of 221.
  const int nodes = kShapes[shape][0] * kShapes[shape][1] - ((mode >> 12) & 1);
  for (auto* list : {shading.mutable_lsc_grid_gain_r(), shading.mutable_lsc_grid_gain_gr(),
                     shading.mutable_lsc_grid_gain_gb(), shading.mutable_lsc_grid_gain_b()}) {
    // An empty body gives gains of 1, which also keeps the modulo away from a zero size.
    for (int i = 0; i < nodes; ++i) list->Add(body_floats.empty() ? 1.0f : body_floats[i % body_floats.size()]);
  }
  // The remainder is negative when `mode` is, so the length runs from 253 to 257.
  std::vector<float> nmap_gtm(255 + (mode >> 13) % 3, gain);
  std::copy_n(body_floats.begin(), std::min(body_floats.size(), nmap_gtm.size()), nmap_gtm.begin());
  // A diagonal matrix whose first and last entries vary, so a NaN or an infinity can enter the
  // colour conversion.
  const cadmo_api::ColorCorrectionTransformParams nmap_ccm{{body_floats.size() > 0 ? body_floats[0] : 1.0f, 0, 0, 0, 1,
                                                            0, 0, 0, gain}};
  // The first and last gains have opposite signs, so a finite non-zero `gain` gives one negative
  // white-balance gain.
  const std::array<float, 4> nmap_wb = {gain, 1.0f, static_cast<float>(bit_depth), -gain};
  // The input holds pointers and spans to the locals above, which therefore have to live until the
  // loop ends.
  cadmo::GtnrNmapInput nmap_input;
  // Bit 14 withholds the matrix, to cover a null pointer.
  nmap_input.ccm = (mode & 0x4000) != 0 ? nullptr : &nmap_ccm;
  // Bit 15 chooses between the gamma block parsed from the body and the one built from knots. The
  // latter reaches list shapes that random bytes would seldom parse into.
  nmap_input.gamma = (mode & 0x8000) != 0 ? static_cast<const cadmo::TuningBlock*>(&gamma) : &knots_block;
  nmap_input.lsc_tables = &shading;
  nmap_input.wb = &nmap_wb;
  nmap_input.rgb2yuv = &conversion;
  nmap_input.gtm_gain = cadmo::Span<const float>(nmap_gtm.data(), nmap_gtm.size());
  nmap_input.itsc_out_crop = roi;
  nmap_input.itsc_out_resolution = gpyr_input.itsc_out_resolution;
  nmap_input.gp_input_resolution = {width, height};
  // The factor brings the second term down to between about -215 and 215; the first is the raw
  // float.
  nmap_input.noise_model = {static_cast<double>(gain), static_cast<double>(bit_depth) * 1e-7};
  const std::vector<float> sharpener_gtm(256 + (mode & 1), gain);
  // The detail blocks read the frame's geometry from the same header values and
  // the colour matrix from the body.
  std::array<float, 9> ccm{};
  // Entries beyond a short body stay 0.
  std::memcpy(ccm.data(), body, body_size < sizeof(ccm) ? body_size : sizeof(ccm));
  cadmo::StkInputConfig stk_input;
  // Sizes and scales here are full 32-bit values, so negative and very large geometry reaches the
  // translator.
  stk_input.sensor_resolution = {bit_depth, mode};
  stk_input.sensor_crop = {width, height};
  stk_input.bayer_crop = {mode, bit_depth};
  stk_input.bds_scale_x = bit_depth;
  stk_input.bds_scale_y = std::bit_cast<int32_t>(gain);
  stk_input.unit_scale_value = mode;
  stk_input.rgb_yuv_conversion = &conversion;
  // An odd pattern value withholds the matrix, to cover the null case.
  stk_input.ccm = (pattern & 1) != 0 ? nullptr : ccm.data();
  stk_input.stk_mode = 1 - (sensor & 1);
  static cadmo::StkOutput stk_record;
  static cadmo::StkFixedOutput stk_fixed;
  static cadmo::ClutDnsOutput clut_record;
  static cadmo::GammaItpOutput gamma_record;
  static cadmo::GammaItpFixedOutput gamma_fixed;
  static cadmo::GammaConfigValue gamma_config;
  static cadmo::GammaLutValue gamma_lut;
  static cadmo::CscYuv420Output csc420;
  static cadmo::CscYuv420FixedOutput csc420_fixed;
  static cadmo::CscYuv422Output csc422;
  static cadmo::CscYuv422FixedOutput csc422_fixed;
  static cadmo::CscConfigValue csc_config;
  static cadmo::PrcOutput prc_record;
  static cadmo::PrcConfigurationValue prc_config;
  // A request curve from the body's floats, split over the three channels.
  cadmo::Tonemap tonemap;
  tonemap.mode = mode & 1 ? 0 : 2;
  // Each point takes 8 bytes and the points go to red, green and blue in turn, at most 30 to each.
  // A body of 8 bytes therefore gives red one point and leaves the other two curves empty.
  for (size_t i = 0; i + 8 <= body_size && i < 8 * 90; i += 8) {
    cadmo::GenericPoint<float> p;
    std::memcpy(&p.x, body + i, 4);
    std::memcpy(&p.y, body + i + 4, 4);
    (i / 8 % 3 == 0 ? tonemap.curve.red : i / 8 % 3 == 1 ? tonemap.curve.green : tonemap.curve.blue).push_back(p);
  }
  const cadmo::CscInput csc_input{bit_depth, static_cast<int>(width % 20), static_cast<int>(height % 3)};
  const cadmo::NsmixInput nsmix_input{sensor, width, height, mode};
  static cadmo::NsmixItpOutput nsmix_record;
  static cadmo::NsmixItpFixedOutput nsmix_fixed;
  // The Bayer blocks: the header's geometry (signed, so that negative and zero
  // sizes come too) and white-balance gains from the body.
  std::array<float, 4> wb_gains{};
  std::memcpy(wb_gains.data(), body, body_size < sizeof(wb_gains) ? body_size : sizeof(wb_gains));
  // Reading the 16 bits as signed turns 65535 into -1 and 40000 into -25536.
  const int bayer_width = static_cast<int16_t>(width);
  const int bayer_height = static_cast<int16_t>(height);
  // A zero `mode` takes the early return in both TranslateDpc overloads; any other value goes on
  // to the block.
  const cadmo::DpcInput dpc_input{pattern, sensor, bit_depth, gain, bayer_width, bayer_height, mode};
  const cadmo::DisparityInput disparity_input{pattern, sensor, bit_depth, gain, bayer_width, bayer_height};
  const cadmo::HqdnsConfig hqdns_config{pattern, sensor, {bayer_width, bayer_height}, gain,
                                        (mode & 2) != 0 ? nullptr : wb_gains.data(), mode};
  const cadmo::DmscInput dmsc_input{pattern, sensor, bit_depth};
  static cadmo::DpcIppOutput dpc_record;
  static cadmo::DpcIppFixedOutput dpc_fixed;
  static cadmo::DpcConfigValue dpc_register;
  static cadmo::DisparityIppOutput disparity_record;
  static cadmo::DisparityIppFixedOutput disparity_fixed;
  static cadmo::GreenImbalanceConfigValue green_config;
  static cadmo::GreenImbalanceLutValue green_lut;
  static cadmo::SensorGammaIppOutput sensor_gamma_record;
  static cadmo::SensorGammaIppFixedOutput sensor_gamma_fixed;
  static cadmo::LinearizationConfigValue linearization_config;
  static cadmo::LinearizationLutValue linearization_lut;
  static cadmo::HqdnsOutput hqdns_record;
  static cadmo::HqdnsFixedOutput hqdns_fixed;
  static cadmo::DmscOutput dmsc_record;
  static cadmo::DmscFixedOutput dmsc_fixed;
  // Up to twelve face rectangles from the body.
  std::vector<cadmo::FaceRect> faces(std::min<size_t>(body_size / sizeof(cadmo::FaceRect), 12));
  // The rectangles are raw bytes, so their coordinates can be of any size or order.
  if (!faces.empty()) std::memcpy(faces.data(), body, faces.size() * sizeof(cadmo::FaceRect));
  // An even `mode` makes the frame width 0.
  const cadmo::SnaddInput snadd_input{faces, {width * (mode & 1), height}};
  static cadmo::SnaddItpOutput snadd_record;
  static cadmo::SnaddItpFixedOutput snadd_fixed;
  static cadmo::SkindOutput skind_record;
  static cadmo::SkindFixedOutput skind_fixed;
  static cadmo::SharpItpOutput sharp_record;
  static cadmo::SharpItpFixedOutput sharp_fixed;
  // Bit 1 of the pattern withholds the gains, to cover the null case.
  const cadmo::NfltrInput nfltr_input{pattern, (pattern & 2) != 0 ? nullptr : wb_gains.data()};
  static cadmo::NfltrItpOutput nfltr_record;
  static cadmo::NfltrItpFixedOutput nfltr_fixed;
  static cadmo::EdgedetItpOutput edgedet_record;
  static cadmo_registers::bvq::itp::EdgedetMagnitudeControlValue edgedet_register;
  // Most pairs are a translator and a block of another type, which tests the type check; the
  // matching pair tests the translation itself. A new translator needs its call here and its
  // defaults call in the list below. Each Status is dropped because a refusal is an acceptable
  // result.
  for (const cadmo::TuningBlock* block : blocks) {
    cadmo::TranslateBlc(*block, blc_input, blc_record).IgnoreError();
    cadmo::TranslateBlc(*block, blc_input, &blc_register).IgnoreError();
    cadmo::TranslateBlc(*block, blc_input, &dg_register).IgnoreError();
    cadmo::TranslateDg(*block, dg_input, dg_register).IgnoreError();
    (void)cadmo::GetDynamicBlc(*block, pattern);
    cadmo::TranslateLsc(*block, lsc_input, lsc_record).IgnoreError();
    cadmo::TranslateLsc(*block, lsc_input, lsc_config, lsc_lut).IgnoreError();
    cadmo::TranslateLscStats(*block, stats_input, lsc_stats_config).IgnoreError();
    cadmo::TranslateLtm(*block, roi, tone_mapping, ltm_record).IgnoreError();
    cadmo::TranslateLtm(*block, tone_mapping, gtm_config, gtm_lut).IgnoreError();
    (void)cadmo::GetGtmEnabled(*block);
    cadmo::TranslateLtm(*block, ltm_delta_y_record).IgnoreError();
    cadmo::TranslateLtm(*block, ltm_hdrnet).IgnoreError();
    // Here the block under test stands in the gamma position, while the first argument is the
    // tone-mapping block parsed from the same body.
    cadmo::TranslateLtmGamma(ltm, *block, ltm_gamma).IgnoreError();
    cadmo::TranslateGtnr(*block, gpyr_input, gpyr_record).IgnoreError();
    cadmo::TranslateGtnr(*block, align_input, align_record).IgnoreError();
    cadmo::TranslateGtnrB0(*block, align_input, align_record).IgnoreError();
    cadmo::TranslateGtnr(*block, merge_input, merge_record).IgnoreError();
    cadmo::TranslateGtnrB0(*block, merge_input, merge_record).IgnoreError();
    cadmo::TranslateGtnr(*block, mvlpf_record).IgnoreError();
    cadmo::TranslateGtnr(*block, tarn60_input, tarn60_record).IgnoreError();
    cadmo::TranslateGtnr(*block, nmap_input, nmap_record).IgnoreError();
    // A body of at least 257 floats supplies the curve; the size test is what makes the fixed span
    // length of 257 valid. Otherwise the constant curve of 256 or 257 entries is used.
    cadmo::TranslateGtnrSharpener(*block, body_floats.size() > 256 ? cadmo::Span<const float>(body_floats.data(), 257)
                                                                   : cadmo::Span<const float>(sharpener_gtm),
                                  sharpener_record)
        .IgnoreError();
    (void)cadmo::GetTnrAllocationConfig(*block, gpyr_input.itsc_out_resolution, roi);
    cadmo::TranslateStkB0(stk_input, *block, stk_record).IgnoreError();
    // The whole 32-bit value is cast, so modes without an enumerator are passed as well.
    cadmo::TranslateClut(*block, clut_record, static_cast<cadmo::TonemapMode>(mode)).IgnoreError();
    // Declared inside the loop so that each block starts with a fresh curve.
    cadmo::TonemapCurve curve;
    cadmo::TranslateGamma(*block, tonemap, gamma_record, curve).IgnoreError();
    cadmo::TranslateGamma(*block, tonemap, gamma_config, gamma_lut).IgnoreError();
    cadmo::TranslateCsc(*block, csc_input, csc420).IgnoreError();
    cadmo::TranslateCsc(*block, csc_input, csc422).IgnoreError();
    cadmo::TranslateCsc(*block, &csc_config).IgnoreError();
    cadmo::TranslatePrc(*block, prc_record, static_cast<cadmo::TonemapMode>(mode)).IgnoreError();
    cadmo::TranslateNsmixB0(*block, nsmix_input, nsmix_record).IgnoreError();
    cadmo::TranslateDpc(*block, dpc_input, dpc_record).IgnoreError();
    cadmo::TranslateDpc(*block, dpc_input, &dpc_register).IgnoreError();
    cadmo::TranslateDisparity(*block, disparity_input, disparity_record).IgnoreError();
    cadmo::TranslateDisparity(*block, disparity_input, green_config, green_lut).IgnoreError();
    cadmo::TranslateSensorGammaPro(*block, sensor_gamma_record, static_cast<cadmo::TonemapMode>(mode)).IgnoreError();
    cadmo::TranslateSensorGamma(*block, pattern, linearization_config, linearization_lut,
                                static_cast<cadmo::TonemapMode>(mode))
        .IgnoreError();
    cadmo::TranslateHqdnsB0(*block, hqdns_config, hqdns_record).IgnoreError();
    cadmo::TranslateDmsc(*block, dmsc_input, dmsc_record).IgnoreError();
    // The shift leaves the top four bits with their sign, so the edge mode runs from -8 to 7.
    cadmo::TranslateSnadd(snadd_input, *block, snadd_record, static_cast<cadmo::EdgeMode>(mode >> 28)).IgnoreError();
    cadmo::TranslateSkind(*block, skind_record).IgnoreError();
    cadmo::TranslateSharpB0(*block, pattern, sharp_record).IgnoreError();
    cadmo::TranslateNfltr(*block, nfltr_input, nfltr_record).IgnoreError();
    cadmo::TranslateEdgedet(*block, edgedet_record).IgnoreError();
  }
  // An odd width offers a table of 256 entries, an even one the full 257. The call depends on no
  // block, so once per input is enough.
  cadmo::GetGtmLut(tone_mapping, cadmo::Span<unsigned short>(gtm_table, 257 - (width & 1))).IgnoreError();
  // This overload takes the message itself instead of the block around it.
  cadmo::TranslateLscStats(lsc_stats.tuning(), stats_input, lsc_stats_config).IgnoreError();
  // The defaults take next to nothing from the input, so repeating them for each input would cost
  // time and add nothing. The empty input also means that the header values used below are all
  // zero.
  if (size == 0) {
    // The defaults, once per run.
    cadmo::GetDefaultBlc(blc_record, blc_fixed).IgnoreError();
    cadmo::GetDefaultBlc(&blc_register).IgnoreError();
    cadmo::GetDefaultBlc(&dg_register).IgnoreError();
    cadmo::GetDefaultDg(dg_register).IgnoreError();
    cadmo::GetDefaultLsc(lsc_fixed).IgnoreError();
    cadmo::GetDefaultLsc(lsc_config, lsc_lut).IgnoreError();
    cadmo::GetDefaultLscStats(lsc_stats_config).IgnoreError();
    cadmo::GetDefaultLtm(ltm_record, ltm_fixed).IgnoreError();
    cadmo::GetDefaultLtmGamma(ltm_gamma, ltm_gamma_fixed).IgnoreError();
    cadmo::GetDefaultGtnr(gpyr_record, gpyr_fixed).IgnoreError();
    cadmo::GetDefaultGtnr(align_record, align_fixed).IgnoreError();
    cadmo::GetDefaultGtnrB0(align_record, align_fixed).IgnoreError();
    cadmo::GetDefaultGtnrPro(align_record, align_fixed).IgnoreError();
    cadmo::GetDefaultGtnr(merge_record, merge_fixed).IgnoreError();
    cadmo::GetDefaultGtnr(nmap_record, nmap_fixed).IgnoreError();
    cadmo::GetDefaultGtnrSharpener(sharpener_record, sharpener_fixed).IgnoreError();
    cadmo::GetDefaultStkB0(stk_input, stk_record, stk_fixed).IgnoreError();
    cadmo::GetDefaultClut(clut_record).IgnoreError();
    cadmo::GetDefaultGamma(gamma_record, gamma_fixed).IgnoreError();
    cadmo::GetDefaultGamma(gamma_config, gamma_lut).IgnoreError();
    cadmo::GetDefaultCsc(csc420, csc420_fixed).IgnoreError();
    cadmo::GetDefaultCsc(csc422, csc422_fixed).IgnoreError();
    cadmo::GetDefaultCsc(&csc_config).IgnoreError();
    cadmo::GetDefaultPrc(prc_record, &prc_config).IgnoreError();
    cadmo::GetDefaultNsmixB0(nsmix_record, nsmix_fixed).IgnoreError();
    cadmo::GetDefaultDpc(dpc_record, dpc_fixed).IgnoreError();
    cadmo::GetDefaultDpc(&dpc_register).IgnoreError();
    cadmo::GetDefaultDisparity(disparity_record, disparity_fixed).IgnoreError();
    cadmo::GetDefaultDisparity(green_config, green_lut).IgnoreError();
    cadmo::GetDefaultSensorGammaPro(sensor_gamma_record, sensor_gamma_fixed).IgnoreError();
    cadmo::GetDefaultSensorGamma(linearization_config, linearization_lut).IgnoreError();
    // The bayer size is 0 x 0 here, since an empty input reads as zeros, and no pattern is given;
    // the next call covers an ordinary frame size with a pattern.
    cadmo::GetDefaultHqdnsB0({bayer_width, bayer_height}, std::nullopt, hqdns_record, hqdns_fixed).IgnoreError();
    cadmo::GetDefaultHqdnsB0({4032, 3024}, pattern, hqdns_record, hqdns_fixed).IgnoreError();
    cadmo::GetDefaultDmsc(dmsc_record, dmsc_fixed).IgnoreError();
    cadmo::GetDefaultSnadd(snadd_record, snadd_fixed).IgnoreError();
    cadmo::GetDefaultSkind(skind_record, skind_fixed).IgnoreError();
    cadmo::GetDefaultSharpB0(sharp_record, sharp_fixed).IgnoreError();
    cadmo::GetDefaultNfltr(nfltr_record, nfltr_fixed).IgnoreError();
    cadmo::GetDefaultEdgedet(edgedet_record, &edgedet_register).IgnoreError();
    // A second call without a register, to cover the null pointer.
    cadmo::GetDefaultEdgedet(edgedet_record, nullptr).IgnoreError();
  }
  // libFuzzer expects 0 for an input that was run normally.
  return 0;
}

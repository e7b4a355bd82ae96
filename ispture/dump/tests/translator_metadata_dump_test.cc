/*
 * Runs FillTranslatorMetadata over records that point at a tuning bundle and checks what lands in
 * the protobuf message of a holder taken by key from a CommonTuningMetadataBundle. Cases()
 * supplies the rows: how to build a record over a given bundle, which holder it belongs to and
 * what that holder should then contain. The first test drives each row through a good fill, a
 * wrong record, a broken first block and a wrong holder; the later tests cover unknown names,
 * plane orders, partial writes, absent values, the lens shading fallback and repeated fills.
 * Blocks carry numeric marks, so a tuning copied from the wrong block shows up as a difference in
 * the compared text or bytes.
 */
#include "ispture/dump/translator_metadata_dump.h"

#include <google/protobuf/text_format.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "cadmo/translator_metadata.h"
#include "ispture/dump/common_tuning_metadata.h"
#include "ispture/framework/bvq_tuning_blocks.h"
#include "ispture/framework/isp_tuning_block.h"
#include "ispture/v9_shared/protos/lsc_tables.pb.h"

namespace cadmo {
namespace {

namespace bvq = kestcam::brindlecove;
using google::protobuf::Message;

// A tuning bundle whose blocks are stored under any name, so a test can put a
// block of one message type under another block's name.
class MapBundle : public TuningBundle {
 public:
  // Looks up by map key and does not consult the block's own GetName(), so a block found under a
  // name may hold another message type. A name that is not in the map gives null, which is how the
  // tests present a missing block.
  std::shared_ptr<const TuningBlock> GetBlock(std::string_view name) const override {
    auto it = blocks.find(std::string(name));
    return it == blocks.end() ? nullptr : it->second;
  }
  Status AddBlock(std::shared_ptr<const TuningBlock> block) override {
    // std::move is only a cast here. The pointer is emptied inside the map value's assignment,
    // after GetName() has been called to form the key.
    blocks[block->GetName()] = std::move(block);
    return OkStatus();
  }
  // Public so that a test can erase a name or put a block of the wrong type under it directly;
  // AddBlock would file that block under its own name instead.
  std::map<std::string, std::shared_ptr<const TuningBlock>> blocks;
};

// A tuning message told apart from every other by an unknown field carrying `mark`.
template <typename T>
std::shared_ptr<const TuningBlock> Block(uint64_t mark) {
  T message;
  // An unknown field works for each message type without naming one of its real fields. Copying a
  // message carries its unknown fields along and text output prints them, so mark 5 appears as
  // `999: 5` and identifies the block that was copied.
  message.GetReflection()->MutableUnknownFields(&message)->AddVarint(999, mark);
  return std::make_shared<IspTuningBlock<T>>(std::move(message));
}

template <typename T>
const T& TuningOf(const TuningBlock& block) {
  return static_cast<const IspTuningBlock<T>&>(block).tuning();
}

// Builds a new bundle on each call, so a test may erase or replace entries without touching
// another test's data. The marks run from 1 to 23 with no repeats; a block added here needs a mark
// of its own, or a mix-up with its twin would go unnoticed. No WbTuning block is included, which
// leaves that type free to act as the wrong one in the tests below.
std::shared_ptr<MapBundle> FullBundle() {
  auto b = std::make_shared<MapBundle>();
  // Stores under the given name instead of going through AddBlock, so the key is exactly the
  // string the tests later erase or look up.
  auto add = [&](std::string name, std::shared_ptr<const TuningBlock> block) { b->blocks[name] = block; };
  add("BlcTuning", Block<bvq::BlcTuning>(1));
  add("ClutTuning", Block<bvq::ClutTuning>(2));
  add("DisparityTuning", Block<bvq::DisparityTuning>(3));
  add("RgbYuvConversionTuning", Block<bvq::RgbYuvConversionTuning>(4));
  add("DmscTuning", Block<bvq::DmscTuning>(5));
  add("DpcTuning", Block<bvq::DpcTuning>(6));
  add("EdgedetTuning", Block<bvq::EdgedetTuning>(7));
  add("GammaTuning", Block<bvq::GammaTuning>(8));
  add("GtnrTuning", Block<bvq::GtnrTuning>(9));
  add("GtnrSharpenerTuning", Block<bvq::GtnrSharpenerTuning>(10));
  add("HqdnsTuning", Block<bvq::HqdnsTuning>(11));
  add("LscTuning", Block<bvq::LscTuning>(12));
  add("LscStatsTuning", Block<bvq::LscStatsTuning>(13));
  add("LtmTuning", Block<bvq::LtmTuning>(14));
  add("LtmDeltaYTuning", Block<bvq::LtmDeltaYTuning>(15));
  add("NfltrTuning", Block<bvq::NfltrTuning>(16));
  add("NsmixTuning", Block<bvq::NsmixTuning>(17));
  add("PrcTuning", Block<bvq::PrcTuning>(18));
  add("SensorGammaTuning", Block<bvq::SensorGammaTuning>(19));
  add("SharpTuning", Block<bvq::SharpTuning>(20));
  add("SkindTuning", Block<bvq::SkindTuning>(21));
  add("SnaddTuning", Block<bvq::SnaddTuning>(22));
  add("StkTuning", Block<bvq::StkTuning>(23));
  return b;
}

// The nine values are expected in the order they are listed, as [1, 0, 0, 0, 2, 0, 0, 0, 3]. Tests
// that count list entries rely on there being nine per matrix.
cadmo_api::ColorCorrectionTransformParams Ccm() {
  cadmo_api::ColorCorrectionTransformParams ccm;
  ccm.matrix = {1, 0, 0, 0, 2, 0, 0, 0, 3};
  return ccm;
}

// Four gains per call, counted by the repeated-fill test. Each is exactly representable in binary,
// so the values parsed from the expected text match the floats without rounding.
cadmo_api::WhiteBalanceConfig Wb() {
  cadmo_api::WhiteBalanceConfig wb;
  wb.gains = {2, 1, 1, 1.5f};
  return wb;
}

using Record = std::shared_ptr<const OpaqueMetadata>;
using MakeRecord = std::function<Record(std::shared_ptr<const TuningBundle>)>;

// One entry of the table. The entry name and the holder key are separate because several entries
// can share a holder: GtnrGpyr, GtnrAlign, GtnrMerge and GtnrNmap all write to the holder under
// GtnrTuning, and LtmDeltaYTuning writes to the one under LtmTuning.
struct Case {
  // The name passed to FillTranslatorMetadata, which selects the filler.
  std::string name;
  std::string key;          // holder key in the dump bundle
  // Goes into the middle of the expected error and is compared letter for letter, so it has to
  // follow the text that the filler produces and not the entry name.
  std::string record_name;  // in the missing-record text
  // An empty value also switches off the broken-block part of the first test for this row.
  std::string first_block;  // the first block looked up; empty when none
  // Takes the bundle as an argument so that the same row can be built over a full bundle and over
  // broken ones.
  MakeRecord make;
  // Fields of the holder that receive a block's tuning: field path and block.
  std::vector<std::pair<std::string, std::string>> tuning;
  // Parsed as text format for the holder's message type. An empty string stands for a holder that
  // receives nothing but tuning.
  std::string inputs;  // the rest of the filled holder, as text
};

template <typename R, typename... A>
MakeRecord Rec(A... inputs) {
  // The inputs are captured by value because the returned function outlives the locals of Cases().
  // It is called several times per row, so the captured inputs are passed on as they are and not
  // moved out; the bundle always comes first in the record's constructor.
  return [=](std::shared_ptr<const TuningBundle> b) -> Record { return std::make_shared<R>(b, inputs...); };
}

GtnrNmapTuningInput NmapInput() {
  GtnrNmapTuningInput in;
  // The corners 40, 8 and 100, 58 give a width of 60 and a height of 50. The holder stores left,
  // top, width and height, so a filler that copied the right and bottom edges would write 100 and
  // 58 and fail the comparison.
  in.itsc_out_crop = GenericRect<int>::FromLtrb(40, 8, 100, 58);
  in.itsc_out_resolution = {60, 50};
  in.gp_input_resolution = {120, 100};
  in.noise_model = {0.25, 0.5};
  return in;
}

std::shared_ptr<const kestcam::LscTables> Tables() {
  auto t = std::make_shared<kestcam::LscTables>();
  // One set field is enough to show in the expected text that the tables were copied.
  t->set_width(7);
  return t;
}

// Builds the rows that the first test walks through. The local input structs are copied into the
// row's function by Rec, so they may go out of scope on return. Values within a struct are mostly
// chosen to differ, so that swapped fields show up in the text.
std::vector<Case> Cases() {
  StkInputConfig stk;
  stk.sensor_resolution = {4000, 3000};
  // Two values fill only the corner: the expected text for this row has left 16 and top 12 with
  // width and height written as 0. The same holds for the Bayer crop below.
  stk.sensor_crop = {16, 12};
  stk.bayer_crop = {4, 2};
  stk.bds_scale_x = 3;
  stk.bds_scale_y = 5;
  stk.unit_scale_value = 8;
  GtnrGpyrInput gpyr;
  gpyr.gp_input_resolution = {120, 100};
  gpyr.itsc_out_crop = GenericRect<int>::FromLtrb(40, 8, 100, 58);
  gpyr.itsc_out_resolution = {60, 50};
  gpyr.bayer_pattern = kestcam::GRBG;
  gpyr.ipp_bit_depth = 12;
  GtnrAlignInput align;
  align.gp_input_resolution = {120, 100};
  align.itsc_out_crop = GenericRect<int>::FromLtrb(40, 8, 100, 58);
  align.itsc_out_resolution = {60, 50};
  // A frame count that is present produces two fields in the expected text, the count itself and
  // is_brightness_changing: true. The merge input below sets none, and its text has neither field.
  align.brightness_converging_frame_count = 4;
  GtnrMergeInput merge;
  merge.itp_out_bit_depth = 10;
  merge.gtnr_merge_out_bit_depth = 12;
  merge.gp_input_resolution = {120, 100};
  // Aggregate initialisation goes by position: pattern, sensor type, resolution, gain. The
  // expected text of the HqdnsTuning row repeats these values under their field names.
  HqdnsConfig hqdns{kestcam::BGGR, kestcam::SENSOR_TYPE_QUAD_BAYER, {640, 480}, 2.5f};
  const auto bayer = kestcam::SENSOR_TYPE_BAYER;
  // Shared by the HqdnsTuning and NfltrTuning rows, which both take Wb() as input.
  const char* kWb = "wb { dynamic_param { wb_gains: [2, 1, 1, 1.5] } }";
  // The Gpyr, Align and Merge rows name no first block because they receive no tuning; LscTuning
  // names none because a missing block is not an error there. The trailing 1 given to DpcInput,
  // LscInput and NsmixInput has no counterpart in the expected text, so a filler that began to
  // write it would fail the comparison. The LscTuning row passes a null block of its own, so its
  // tuning has to come from the bundle.
  return {
      {"BlcTuning", "BlcTuning", "Blc", "BlcTuning",
       Rec<BlcTranslatorMetadata>(kestcam::GBRG, bayer, 10, 1.5f), {{"tuning", "BlcTuning"}},
       "bayer_pattern: GBRG sensor_type: SENSOR_TYPE_BAYER sensor_bit_depth: 10 digital_gain: 1.5"},
      {"ClutTuning", "ClutTuning", "Clut", "ClutTuning", Rec<PlainTranslatorMetadata>(),
       {{"tuning", "ClutTuning"}}, ""},
      {"DisparityTuning", "DisparityTuning", "Disparity", "DisparityTuning",
       Rec<DisparityTranslatorMetadata>(kestcam::BGGR, bayer, 12, 2.0f, 640, 480),
       {{"tuning", "DisparityTuning"}},
       "bayer_pattern: BGGR sensor_type: SENSOR_TYPE_BAYER sensor_bit_depth: 12 digital_gain: 2 "
       "bayer_width: 640 bayer_height: 480"},
      {"RgbYuvConversionTuning", "RgbYuvConversionTuning", "Csc", "RgbYuvConversionTuning",
       Rec<CscTranslatorMetadata>(10, 8, 1), {{"tuning", "RgbYuvConversionTuning"}},
       "rgb2yuv_input_bit_depth: 10 rgb2yuv_output_bit_depth: 8 yuv_format: V_FIRST"},
      {"DmscTuning", "DmscTuning", "Dmsc", "DmscTuning",
       Rec<DmscTranslatorMetadata>(DmscInput{kestcam::RGGB, kestcam::SENSOR_TYPE_MONO, 4032}),
       {{"tuning", "DmscTuning"}}, "bayer_pattern: RGGB sensor_type: SENSOR_TYPE_MONO bayer_width: 4032"},
      {"DpcTuning", "DpcTuning", "Dpc", "DpcTuning",
       Rec<DpcTranslatorMetadata>(DpcInput{kestcam::GRBG, bayer, 10, 4.0f, 4032, 3024, 1}),
       {{"tuning", "DpcTuning"}},
       "bayer_pattern: GRBG sensor_type: SENSOR_TYPE_BAYER sensor_bit_depth: 10 digital_gain: 4 "
       "bayer_width: 4032 bayer_height: 3024"},
      {"EdgedetTuning", "EdgedetTuning", "Edgedet", "EdgedetTuning", Rec<PlainTranslatorMetadata>(),
       {{"tuning", "EdgedetTuning"}}, ""},
      {"GammaTuning", "GammaTuning", "Gamma", "GammaTuning", Rec<PlainTranslatorMetadata>(),
       {{"tuning", "GammaTuning"}}, ""},
      {"GtnrGpyr", "GtnrTuning", "GtnrGpyr", "", Rec<GtnrGpyrTranslatorMetadata>(gpyr), {},
       "gpyr { gp_input_resolution { width: 120 height: 100 } "
       "itsc_out_crop { left: 40 top: 8 width: 60 height: 50 } "
       "itsc_out_resolution { width: 60 height: 50 } bayer_pattern: GRBG ipp_bit_depth: 12 }"},
      {"GtnrAlign", "GtnrTuning", "GtnrAlign", "", Rec<GtnrAlignTranslatorMetadata>(align), {},
       "align { gp_input_resolution { width: 120 height: 100 } "
       "itsc_out_crop { left: 40 top: 8 width: 60 height: 50 } "
       "itsc_out_resolution { width: 60 height: 50 } is_brightness_changing: true "
       "brightness_converging_frame_count: 4 }"},
      {"GtnrMerge", "GtnrTuning", "GtnrMerge", "", Rec<GtnrMergeTranslatorMetadata>(merge), {},
       "merge { itp_out_bit_depth: 10 gtnr_merge_out_bit_depth: 12 "
       "gp_input_resolution { width: 120 height: 100 } }"},
      {"GtnrNmap", "GtnrTuning", "GtnrNmap", "GtnrTuning",
       Rec<GtnrNmapTranslatorMetadata>(NmapInput(), std::vector<float>{0.5f, 0.75f}, Ccm(), Wb(), Tables()),
       {{"tuning", "GtnrTuning"}, {"nmap.gamma", "GammaTuning"}, {"nmap.rgb2yuv", "RgbYuvConversionTuning"}},
       "nmap { ccm { dynamic_param { ccm_gains: [1, 0, 0, 0, 2, 0, 0, 0, 3] } } "
       "lsc_tables { width: 7 } "
       "wb { dynamic_param { wb_gains: [2, 1, 1, 1.5] } } gtm_gain: [0.5, 0.75] "
       "itsc_out_crop { left: 40 top: 8 width: 60 height: 50 } "
       "itsc_out_resolution { width: 60 height: 50 } gp_input_resolution { width: 120 height: 100 } "
       "noise_model: [0.25, 0.5] }"},
      {"GtnrSharpenerTuning", "GtnrSharpenerTuning", "GtnrSharpener", "GtnrSharpenerTuning",
       Rec<GtnrSharpenerTranslatorMetadata>(std::vector<float>{1, 2, 3}), {{"tuning", "GtnrSharpenerTuning"}},
       "gtm_gain_lut: [1, 2, 3]"},
      {"HqdnsTuning", "HqdnsTuning", "Hqdns", "HqdnsTuning", Rec<HqdnsTranslatorMetadata>(hqdns, Wb()),
       {{"tuning", "HqdnsTuning"}},
       std::string("bayer_pattern: BGGR sensor_type: SENSOR_TYPE_QUAD_BAYER "
                   "image_resolution { width: 640 height: 480 } digital_gain: 2.5 ") +
           kWb},
      {"LscTuning", "LscTuning", "Lsc", "",
       Rec<LscTranslatorMetadata>(LscInput{kestcam::RGGB, 4032, 3024, 1}, std::shared_ptr<const TuningBlock>()),
       {{"tuning", "LscTuning"}}, "bayer_pattern: RGGB sensor_width: 4032 sensor_height: 3024"},
      {"LscStatsTuning", "LscStatsTuning", "LscStats", "LscStatsTuning",
       Rec<LscStatsTranslatorMetadata>(LscStatsInput{kestcam::BGGR, 400, 300}), {{"tuning", "LscStatsTuning"}},
       "bayer_pattern: BGGR sensor_width: 400 sensor_height: 300"},
      {"LtmGamma", "LtmGamma", "LtmGamme", "LtmTuning", Rec<PlainTranslatorMetadata>(),
       {{"tuning", "LtmTuning"}, {"gamma", "GammaTuning"}}, ""},
      {"LtmTuning", "LtmTuning", "Ltm", "LtmTuning",
       Rec<LtmTranslatorMetadata>(GenericRect<int>::FromLtrb(10, 20, 110, 70)), {{"tuning", "LtmTuning"}},
       "ltm_roi { left: 10 top: 20 width: 100 height: 50 }"},
      {"LtmDeltaYTuning", "LtmTuning", "LtmDeltaY", "LtmDeltaYTuning", Rec<PlainTranslatorMetadata>(),
       {{"delta_y_tuning", "LtmDeltaYTuning"}}, ""},
      {"NfltrTuning", "NfltrTuning", "Nfltr", "NfltrTuning", Rec<NfltrTranslatorMetadata>(kestcam::GBRG, Wb()),
       {{"tuning", "NfltrTuning"}}, std::string("bayer_pattern: GBRG ") + kWb},
      {"NsmixTuning", "NsmixTuning", "Nsmix", "NsmixTuning",
       Rec<NsmixTranslatorMetadata>(NsmixInput{kestcam::SENSOR_TYPE_MONO, 800, 600, 1}),
       {{"tuning", "NsmixTuning"}}, "sensor_type: SENSOR_TYPE_MONO sensor_width: 800 sensor_height: 600"},
      {"PrcTuning", "PrcTuning", "Prc", "PrcTuning", Rec<PlainTranslatorMetadata>(), {{"tuning", "PrcTuning"}},
       ""},
      {"SensorGammaTuning", "SensorGammaTuning", "SensorGamma", "SensorGammaTuning",
       Rec<BayerPatternTranslatorMetadata>(kestcam::GRBG), {{"tuning", "SensorGammaTuning"}},
       "bayer_pattern: GRBG"},
      {"SharpTuning", "SharpTuning", "Sharp", "SharpTuning", Rec<BayerPatternTranslatorMetadata>(kestcam::BGGR),
       {{"tuning", "SharpTuning"}}, "bayer_pattern: BGGR"},
      {"SkindTuning", "SkindTuning", "Skind", "SkindTuning", Rec<PlainTranslatorMetadata>(),
       {{"tuning", "SkindTuning"}}, ""},
      {"SnaddTuning", "SnaddTuning", "Snadd", "SnaddTuning", Rec<PlainTranslatorMetadata>(),
       {{"tuning", "SnaddTuning"}}, ""},
      {"StkTuning", "StkTuning", "Stk", "StkTuning", Rec<StkTranslatorMetadata>(stk, Ccm()),
       {{"tuning", "StkTuning"}, {"rgb_yuv_conversion", "RgbYuvConversionTuning"}},
       "ccm { dynamic_param { ccm_gains: [1, 0, 0, 0, 2, 0, 0, 0, 3] } } "
       "sensor_resolution { width: 4000 height: 3000 } "
       "sensor_crop { left: 16 top: 12 width: 0 height: 0 } bayer_crop { left: 4 top: 2 width: 0 height: 0 } "
       "bds_scale_x: 3 bds_scale_y: 5 unit_scale_value: 8"},
  };
}

// The sub-message at a dotted field path, made when absent.
Message* At(Message& message, const std::string& path) {
  // For "nmap.gamma" the first pass finds the dot at index 4, steps into nmap and sets start to 5;
  // the second pass finds no dot, steps into gamma and returns it.
  Message* m = &message;
  size_t start = 0;
  while (true) {
    const size_t dot = path.find('.', start);
    const std::string part = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    const auto* field = m->GetDescriptor()->FindFieldByName(part);
    // Expected() uses the result without testing it, so a path in Cases() has to name fields that
    // exist at each level.
    if (field == nullptr) return nullptr;
    // MutableMessage creates the field and marks it as present, which suits building an
    // expectation but would alter a message that is only being inspected. It works for singular
    // message fields; protobuf aborts on other kinds.
    m = m->GetReflection()->MutableMessage(m, field);
    if (dot == std::string::npos) return m;
    start = dot + 1;
  }
}

// The message of a holder of the dump bundle.
Message* MessageOf(TuningMetadata* holder) {
// The holder's static type hides its message, so the macro expands to one dynamic_cast test per
// listed entry and returns at the first match. The returned pointer refers into the holder and
// lives no longer than it. A null holder matches nothing and gives null.
#define ISPTURE_HOLDER_MESSAGE(key, type, field)                                         \
  if (auto* typed = dynamic_cast<CommonTuningMetadata<kestcam::type>*>(holder); typed) { \
    return &typed->proto;                                                                \
  }
  ISPTURE_DUMP_BLOCKS(ISPTURE_HOLDER_MESSAGE)
#undef ISPTURE_HOLDER_MESSAGE
  return nullptr;
}

// The message of `block` when it is an IspTuningBlock of one of `Blocks`; null otherwise.
template <typename... Blocks>
const Message* MessageOfOneOf(const TuningBlock& block, const std::tuple<Blocks...>*) {
  // The tuple pointer exists only to let the compiler deduce Blocks and is not dereferenced, so
  // callers can pass null. The fold below tries each type in turn without stopping early; a failed
  // dynamic_cast passes null to take, which then leaves the result alone.
  const Message* message = nullptr;
  const auto take = [&](const auto* typed) {
    if (typed != nullptr) message = &typed->tuning();
  };
  (take(dynamic_cast<const Blocks*>(&block)), ...);
  return message;
}

const Message& BlockMessage(const TuningBlock& block) {
  // Every block of FullBundle() is an IspTuningBlock<T> of a message of the registry.
  if (const Message* message = MessageOfOneOf(block, static_cast<const internal::BvqBlockTuple*>(nullptr))) {
    return *message;
  }
  // Records a failure without leaving the function, which still has to return a reference. The
  // static message below provides one that stays valid after the return.
  ADD_FAILURE() << "unknown block " << block.GetName();
  static const bvq::BlcTuning kNone;
  return kNone;
}

// What a good record of `c` must leave in its holder: the inputs text plus the
// blocks' messages at their fields.
std::string Expected(const Case& c, const MapBundle& bundle, const Message& prototype) {
  // New() gives an empty message of the prototype's dynamic type and hands over ownership. This
  // lets one function serve all holder types without a template.
  std::unique_ptr<Message> want(prototype.New());
  // Parsing has to come first, because it clears the message and would wipe out tuning copied
  // earlier. EXPECT is used since ASSERT cannot leave a function that returns a value.
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(c.inputs, want.get())) << c.name;
  // For GtnrNmap the path "nmap.gamma" steps into the nmap message that parsing already made, so
  // the gamma tuning joins the parsed inputs there. The map's at() throws if a row names a block
  // that the bundle lacks.
  for (const auto& [path, block] : c.tuning) At(*want, path)->CopyFrom(BlockMessage(*bundle.blocks.at(block)));
  return want->ShortDebugString();
}

// Each part below takes its holder from a new dump bundle, so nothing written in one part can
// satisfy or spoil the checks of the next.
TEST(TranslatorDump, EveryEntryFillsItsHolderOrFailsWithItsText) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const auto bundle = FullBundle();
    {  // A good record.
      CommonTuningMetadataBundle dump;
      TuningMetadata* holder = dump.GetBlockTuningMetadata(c.key);
      // ASSERT stops here on a wrong key, since the next line dereferences the holder.
      ASSERT_NE(holder, nullptr);
      ASSERT_TRUE(FillTranslatorMetadata(c.name, c.make(bundle), *holder).ok());
      const Message* got = MessageOf(holder);
      // The debug strings include the unknown fields, so this checks which block was copied as
      // well as the field values.
      EXPECT_EQ(got->ShortDebugString(), Expected(c, *bundle, *got));
    }
    const std::string prefix = "BvqTuningDumpController: ";
    {  // No record, or a record of another entry's type.
      CommonTuningMetadataBundle dump;
      TuningMetadata* holder = dump.GetBlockTuningMetadata(c.key);
      const std::string want =
          "BvqTuningDumpController::FillTranslatorMetadata can't parse " + c.record_name + "OpaqueMetadata.";
      // A null record and a record of an unrelated type have to give the same code and text. Both
      // go into one holder, and the single size check after the loop covers the two attempts.
      for (Record record : {Record(), Record(std::make_shared<SensorOutputMetadata>())}) {
        Status s = FillTranslatorMetadata(c.name, record, *holder);
        EXPECT_EQ(s.code(), StatusCode::kInvalidArgument);
        EXPECT_EQ(s.message(), want);
      }
      // Even an empty sub-message adds bytes to its parent, so a size of 0 shows that no field was
      // set, not merely that the values are defaults.
      EXPECT_EQ(MessageOf(holder)->ByteSizeLong(), 0u);
    }
    if (!c.first_block.empty()) {  // The first block missing, then of another message type.
      for (const bool mistyped : {false, true}) {
        auto broken = FullBundle();
        if (mistyped) {
          // FullBundle() has no WbTuning block, so this type is wrong for whichever name it
          // replaces. The lookup succeeds and the type check is what has to fail.
          broken->blocks[c.first_block] = Block<bvq::WbTuning>(77);
        } else {
          broken->blocks.erase(c.first_block);
        }
        CommonTuningMetadataBundle dump;
        TuningMetadata* holder = dump.GetBlockTuningMetadata(c.key);
        Status s = FillTranslatorMetadata(c.name, c.make(broken), *holder);
        EXPECT_EQ(s.code(), StatusCode::kInvalidArgument);
        EXPECT_EQ(s.message(), prefix + c.first_block + (mistyped ? " is not valid." : " is a nullptr."));
        // The noise map filler writes step by step, as the missing-gamma test below shows, so an
        // untouched holder is not demanded of it here.
        if (c.name != "GtnrNmap") {
          EXPECT_EQ(MessageOf(holder)->ByteSizeLong(), 0u);
        }
      }
    }
    {  // A holder of another type.
      CommonTuningMetadataBundle dump;
      // PrcTuning serves as the wrong holder for each row except its own, which gets SkindTuning
      // instead.
      TuningMetadata* holder = dump.GetBlockTuningMetadata(c.key == "PrcTuning" ? "SkindTuning" : "PrcTuning");
      Status s = FillTranslatorMetadata(c.name, c.make(bundle), *holder);
      EXPECT_EQ(s.code(), StatusCode::kInvalidArgument);
      // The error names the message type the filler wanted, not the one it was given, so the name
      // is read from the correct holder's descriptor. It is the short name, without the package.
      const std::string held = std::string(MessageOf(dump.GetBlockTuningMetadata(c.key))->GetDescriptor()->name());
      EXPECT_EQ(s.message(), prefix + "can't parse " + held + " from metadata.");
      EXPECT_EQ(MessageOf(holder)->ByteSizeLong(), 0u);
    }
  }
}

// The record is a valid plain one and the holder suits plain records, so only the name can cause
// the failure. "GtnrTuning" is a holder key but not an entry name, "LtmGammaTuning" is close to
// the real entry LtmGamma, and "dpctuning" shows that matching depends on case.
TEST(TranslatorDump, NamesWithoutFillerAreUnimplemented) {
  CommonTuningMetadataBundle dump;
  TuningMetadata* holder = dump.GetBlockTuningMetadata("LtmGamma");
  for (const char* name : {"LtmGammaTuning", "GtnrTuning", "YuvNrTuning", "HlrTuning", "dpctuning", ""}) {
    Status s = FillTranslatorMetadata(name, std::make_shared<PlainTranslatorMetadata>(FullBundle()), *holder);
    EXPECT_EQ(s.code(), StatusCode::kUnimplemented) << name;
    EXPECT_EQ(s.message(),
              std::string("BvqTuningDumpController::FillTranslatorMetadata for ") + name + " is not implemented yet.");
  }
  EXPECT_EQ(MessageOf(holder)->ByteSizeLong(), 0u);
}

// Order 0 maps to U_FIRST and 1 to V_FIRST. Other values, tried here with 7 and -1, still succeed
// and store the invalid format instead of failing the fill.
TEST(TranslatorDump, PlaneOrderGivesYuvFormat) {
  using M = kestcam::CscOnlineTranslatorInputs;
  for (const auto& [order, want] : std::vector<std::pair<int, M::CscYuvDataFormat>>{
           {0, M::U_FIRST}, {1, M::V_FIRST}, {7, M::INVALID_YUV_DATA_FORMAT}, {-1, M::INVALID_YUV_DATA_FORMAT}}) {
    CommonTuningMetadataBundle dump;
    TuningMetadata* holder = dump.GetBlockTuningMetadata("RgbYuvConversionTuning");
    ASSERT_TRUE(FillTranslatorMetadata("RgbYuvConversionTuning",
                                       std::make_shared<CscTranslatorMetadata>(FullBundle(), 10, 8, order), *holder)
                    .ok());
    // The static_cast relies on the key above: the holder under RgbYuvConversionTuning must be the
    // one for M.
    const auto& m = static_cast<CommonTuningMetadata<M>*>(holder)->proto;
    // Presence is checked separately because reading an unset enum field returns its default,
    // which could hide a field that was not written.
    EXPECT_TRUE(m.has_yuv_format()) << order;
    EXPECT_EQ(m.yuv_format(), want) << order;
  }
}

// Pins the order in which the noise map filler writes. Tuning and the colour matrix come before
// the gamma lookup, while white balance and the gain list come after it, so a missing GammaTuning
// leaves the first two in the holder and the last two absent. Moving the lookup would change what
// a failed dump contains.
TEST(TranslatorDump, NoiseMapWritesUntilTheMissingGammaWhileOtherStagesNeedNoTuning) {
  auto bundle = FullBundle();
  bundle->blocks.erase("GammaTuning");
  CommonTuningMetadataBundle dump;
  auto* holder = static_cast<CommonTuningMetadata<kestcam::GtnrOnlineTranslatorInputs>*>(
      dump.GetBlockTuningMetadata("GtnrTuning"));
  Status s = FillTranslatorMetadata(
      "GtnrNmap",
      std::make_shared<GtnrNmapTranslatorMetadata>(bundle, NmapInput(), std::vector<float>{1}, Ccm(), Wb(), Tables()),
      *holder);
  EXPECT_EQ(s.message(), "BvqTuningDumpController: GammaTuning is a nullptr.");
  EXPECT_TRUE(holder->proto.has_tuning());
  EXPECT_EQ(holder->proto.nmap().ccm().dynamic_param().ccm_gains_size(), 9);
  EXPECT_FALSE(holder->proto.nmap().has_gamma());
  EXPECT_FALSE(holder->proto.nmap().has_wb());
  EXPECT_EQ(holder->proto.nmap().gtm_gain_size(), 0);

  GtnrGpyrInput gpyr;
  // Uses the same bundle without gamma and the same half-filled holder. This stage looks up no
  // tuning, so it succeeds and adds its part beside what the failed noise map left.
  EXPECT_TRUE(FillTranslatorMetadata("GtnrGpyr", std::make_shared<GtnrGpyrTranslatorMetadata>(bundle, gpyr), *holder)
                  .ok());
  EXPECT_TRUE(holder->proto.has_gpyr());
}

// Default inputs carry no frame count. The brightness flag then has to stay unset and not be
// written as false, so that a reader can tell "not known" from "not changing". Both entries share
// one holder, and each writes its own sub-message.
TEST(TranslatorDump, AbsentFrameCountLeavesBrightnessUnset) {
  CommonTuningMetadataBundle dump;
  auto* holder = static_cast<CommonTuningMetadata<kestcam::GtnrOnlineTranslatorInputs>*>(
      dump.GetBlockTuningMetadata("GtnrTuning"));
  ASSERT_TRUE(FillTranslatorMetadata("GtnrAlign", std::make_shared<GtnrAlignTranslatorMetadata>(FullBundle(), GtnrAlignInput{}), *holder).ok());
  ASSERT_TRUE(FillTranslatorMetadata("GtnrMerge", std::make_shared<GtnrMergeTranslatorMetadata>(FullBundle(), GtnrMergeInput{}), *holder).ok());
  EXPECT_TRUE(holder->proto.has_align());
  EXPECT_FALSE(holder->proto.align().has_is_brightness_changing());
  EXPECT_FALSE(holder->proto.align().has_brightness_converging_frame_count());
  EXPECT_FALSE(holder->proto.merge().has_is_brightness_changing());
}

// The record's own block wins even though the bundle has one; without it the bundle's LscTuning is
// used. A bundle that lacks the block, or holds another message type under that name, leaves the
// tuning out while the call still succeeds.
TEST(TranslatorDump, LensShadingTuningComesFromTheRecordThenTheBundleThenNowhere) {
  // Mark 50 differs from the 12 that FullBundle() gives its LscTuning, so the first two rows can
  // be told apart.
  auto own = Block<bvq::LscTuning>(50);
  auto bundle = FullBundle();
  auto without = FullBundle();
  without->blocks.erase("LscTuning");
  auto other_type = FullBundle();
  other_type->blocks["LscTuning"] = Block<bvq::WbTuning>(51);
  struct Row {
    std::shared_ptr<MapBundle> bundle;
    std::shared_ptr<const TuningBlock> own;
    const TuningBlock* want;  // null: no tuning
  };
  for (const Row& row : std::vector<Row>{{bundle, own, own.get()},
                                         {bundle, nullptr, bundle->blocks["LscTuning"].get()},
                                         {without, nullptr, nullptr},
                                         {other_type, nullptr, nullptr}}) {
    CommonTuningMetadataBundle dump;
    auto* holder =
        static_cast<CommonTuningMetadata<kestcam::LscOnlineTranslatorInputs>*>(dump.GetBlockTuningMetadata("LscTuning"));
    ASSERT_TRUE(FillTranslatorMetadata(
                    "LscTuning",
                    std::make_shared<LscTranslatorMetadata>(row.bundle, LscInput{kestcam::GBRG, 64, 48, 1}, row.own),
                    *holder)
                    .ok());
    if (row.want == nullptr) {
      // Comparing the whole text also shows that the other inputs are written when no tuning is
      // found.
      EXPECT_EQ(holder->proto.ShortDebugString(), "bayer_pattern: GBRG sensor_width: 64 sensor_height: 48");
    } else {
      // The serialized bytes include the unknown field with the mark, so equal bytes mean that the
      // right block was copied.
      EXPECT_EQ(holder->proto.tuning().SerializeAsString(), BlockMessage(*row.want).SerializeAsString());
    }
  }
}

// Fills the same four holders twice. Repeated fields grow with each entry, while scalars and the
// tuning message end with the values of the second one.
TEST(TranslatorDump, TwoEntriesForOneBlockAppendListsAndKeepTheLaterScalars) {
  CommonTuningMetadataBundle dump;
  TuningMetadata* sharpener = dump.GetBlockTuningMetadata("GtnrSharpenerTuning");
  TuningMetadata* gtnr = dump.GetBlockTuningMetadata("GtnrTuning");
  TuningMetadata* dpc = dump.GetBlockTuningMetadata("DpcTuning");
  TuningMetadata* hqdns = dump.GetBlockTuningMetadata("HqdnsTuning");
  for (int i = 1; i <= 2; ++i) {
    auto bundle = FullBundle();
    // Gives the two passes different marks, 101 and 102, so the surviving tuning can be traced to
    // its pass.
    bundle->blocks["DpcTuning"] = Block<bvq::DpcTuning>(100 + i);
    ASSERT_TRUE(FillTranslatorMetadata("GtnrSharpenerTuning",
                                       std::make_shared<GtnrSharpenerTranslatorMetadata>(bundle, std::vector<float>{1, 2}),
                                       *sharpener)
                    .ok());
    ASSERT_TRUE(FillTranslatorMetadata("GtnrNmap",
                                       std::make_shared<GtnrNmapTranslatorMetadata>(bundle, NmapInput(),
                                                                                    std::vector<float>{3}, Ccm(), Wb(),
                                                                                    nullptr),
                                       *gtnr)
                    .ok());
    ASSERT_TRUE(FillTranslatorMetadata("DpcTuning",
                                       std::make_shared<DpcTranslatorMetadata>(
                                           bundle, DpcInput{kestcam::RGGB, kestcam::SENSOR_TYPE_BAYER, 10, 1.0f * i, 10 * i, 20, 1}),
                                       *dpc)
                    .ok());
    // The width is 8 on the first pass and 16 on the second.
    HqdnsConfig config{kestcam::RGGB, kestcam::SENSOR_TYPE_BAYER, {8 * i, 6}, 1.0f};
    ASSERT_TRUE(FillTranslatorMetadata("HqdnsTuning", std::make_shared<HqdnsTranslatorMetadata>(bundle, config, Wb()),
                                       *hqdns)
                    .ok());
  }
  const auto& nmap = static_cast<CommonTuningMetadata<kestcam::GtnrOnlineTranslatorInputs>*>(gtnr)->proto.nmap();
  // Two gains per pass make four. The counts below follow the same pattern: 1, 2, 9 and 4 values
  // per pass become 2, 4, 18 and 8.
  EXPECT_EQ(static_cast<CommonTuningMetadata<kestcam::GtnrSharpenerOnlineTranslatorInputs>*>(sharpener)
                ->proto.gtm_gain_lut_size(),
            4);
  EXPECT_EQ(nmap.gtm_gain_size(), 2);
  EXPECT_EQ(nmap.noise_model_size(), 4);
  EXPECT_EQ(nmap.ccm().dynamic_param().ccm_gains_size(), 18);
  EXPECT_EQ(nmap.wb().dynamic_param().wb_gains_size(), 8);
  // A null table pointer leaves the field absent instead of creating an empty message.
  EXPECT_FALSE(nmap.has_lsc_tables());
  const auto& d = static_cast<CommonTuningMetadata<kestcam::DpcOnlineTranslatorInputs>*>(dpc)->proto;
  EXPECT_EQ(d.digital_gain(), 2.0f);
  EXPECT_EQ(d.bayer_width(), 20);
  // Mark 102 as the sole unknown field shows that the second tuning replaced the first. Merging
  // the two would have kept 101 in front and left two fields.
  EXPECT_EQ(d.tuning().GetReflection()->GetUnknownFields(d.tuning()).field(0).varint(), 102u);
  EXPECT_EQ(d.tuning().GetReflection()->GetUnknownFields(d.tuning()).field_count(), 1);
  const auto& h = static_cast<CommonTuningMetadata<kestcam::HqdnsOnlineTranslatorInputs>*>(hqdns)->proto;
  EXPECT_EQ(h.image_resolution().width(), 16);
  EXPECT_EQ(h.wb().dynamic_param().wb_gains_size(), 8);
}

}  // namespace
}  // namespace cadmo

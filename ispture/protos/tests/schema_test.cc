// The tuning schemas as compiled into the library: every file is in the generated
// pool with its syntax, the wire facts that stored tuning files rely on hold (each
// checked in process and against protoc itself), and the tree-set field names
// follow the rule by which a block finds its tree.
#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>
#include <google/protobuf/text_format.h>
#include <google/protobuf/util/json_util.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "ispture/bvq/protos/dimlo_debug_config.pb.h"
#include "ispture/v9_shared/protos/bvq_tuning_debug_metadata.pb.h"
#include "ispture/v9_shared/bvq/protos/clut_param.pb.h"
#include "ispture/v9_shared/bvq/protos/tuning_tree_set.pb.h"
#include "ispture/v9_shared/protos/camera_state.pb.h"
#include "ispture/v9_shared/protos/dimlo_params.pb.h"
#include "ispture/v9_shared/protos/simulation_export.pb.h"
#include "ispture/testing/protoc_tool.h"

namespace {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;
using google::protobuf::Message;
using google::protobuf::MessageFactory;

// Creates an empty message from its full name, so the case tables can name types as strings. The
// generated pool knows the types whose generated code is linked into the program; for another name
// the result is null, and callers assert on that. New() allocates a fresh object from the shared
// prototype, and the unique_ptr takes ownership of it.
std::unique_ptr<Message> NewMessage(const std::string& type) {
  const Descriptor* d = DescriptorPool::generated_pool()->FindMessageTypeByName(type);
  if (d == nullptr) return nullptr;
  return std::unique_ptr<Message>(MessageFactory::generated_factory()->GetPrototype(d)->New());
}

// Turns bytes into lower-case hex, two digits each, so that a failed comparison prints readable
// text instead of raw bytes.
std::string Hex(const std::string& bytes) {
  std::string out;
  // Room for two digits and the terminating null that snprintf writes.
  char buf[3];
  // The loop variable is unsigned on purpose. Where char is signed, byte 0x80 would be passed as a
  // negative int and format as ffffff80, of which the buffer keeps just "ff".
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02x", c);
    out += buf;
  }
  return out;
}

// Reads hex digits back into bytes after dropping white space, so the tables can group digits by
// field: "1002 1003" gives the four bytes 10 02 10 03. The grouping carries no meaning and need
// not follow byte boundaries.
std::string Unhex(std::string hex) {
  std::string clean;
  for (char c : hex) {
    // isspace is undefined for negative values other than EOF, hence the cast.
    if (!std::isspace(static_cast<unsigned char>(c))) clean += c;
  }
  std::string out;
  // Writing the bound as i + 1 < size keeps an empty string from wrapping below zero and leaves
  // out an unpaired last digit.
  for (size_t i = 0; i + 1 < clean.size(); i += 2) {
    out += static_cast<char>(std::stoi(clean.substr(i, 2), nullptr, 16));
  }
  return out;
}

using cadmo::testing::ProtocTool;

// Looks up each schema by its path in the generated pool, which also proves that its generated
// code was linked in, and compares the declared syntax. The syntax matters for stored data: it
// decides among other things whether repeated numbers are packed by default and whether enums are
// closed.
TEST(SchemaFiles, EverySchemaIsInTheGeneratedPoolWithItsSyntax) {
  // A file absent from this list is expected to be proto3, so a new proto2 schema needs an entry
  // here as well as in the list of files.
  const std::vector<std::string> proto2 = {
      "ispture/v9_shared/protos/camera_state.proto",
      "ispture/v9_shared/protos/simulation_export.proto",
      "ispture/v9_shared/bvq/protos/lsc_stats_param.proto",
      "ispture/bvq/protos/dimlo_debug_config.proto"};
  // Short names, expanded to full paths by the loop below. The later groups are added with their
  // own directories, since they live elsewhere.
  std::vector<std::string> files = {"common", "lsc_tables", "tuning_tree", "camera_state",
                                    "tuning_usecase", "dimlo_params", "simulation_export",
                                    "golden_sensor_factory_calibration_data"};
  for (auto& f : files) f = "ispture/v9_shared/protos/" + f + ".proto";
  for (const char* b :
       {"tuning_tree_set", "sensor_factory_calibration_data", "blc_param", "ccm_param",
        "clut_param", "disparity_param", "dmsc_param", "dpc_param", "edgedet_param",
        "gamma_param", "gtnr_param", "gtnr_sharpener_param", "hqdns_param", "lsc_param",
        "lsc_stats_param", "ltm_param", "ltm_delta_y_param", "nfltr_param", "nsmix_param",
        "prc_param", "rgb_yuv_conversion_param", "sensor_gamma_param", "sharp_param",
        "skind_param", "snadd_param", "stk_param", "wb_param"}) {
    files.push_back(std::string("ispture/v9_shared/bvq/protos/") + b + ".proto");
  }
  files.push_back("ispture/bvq/protos/dimlo_debug_config.proto");
  // 8 shared schemas, 27 from the bvq directory and 1 debug configuration. The count catches a
  // name lost while editing the lists, which the loop below could not notice.
  ASSERT_EQ(files.size(), 36u);
  for (const auto& name : files) {
    const FileDescriptor* fd = DescriptorPool::generated_pool()->FindFileByName(name);
    ASSERT_NE(fd, nullptr) << name;
    const bool is_proto2 = std::find(proto2.begin(), proto2.end(), name) != proto2.end();
    EXPECT_EQ(fd->syntax(), is_proto2 ? FileDescriptor::SYNTAX_PROTO2 : FileDescriptor::SYNTAX_PROTO3)
        << name;
  }
}

// A message built from text form serializes to exactly these bytes, in process and
// through protoc --encode.
struct EncodeCase {
  // Label of the case, shown by SCOPED_TRACE when a check fails.
  const char* what;
  // Full name with package, as both the generated pool and protoc expect it; a nested type is
  // joined to its parent with a dot.
  const char* type;
  // Protobuf text format. An empty string stands for a message with nothing set.
  const char* text;
  // Expected bytes; spaces are free and get removed before the comparison.
  const char* hex;
};

// Each field starts with a tag varint worth number * 8 + wire type, where 0 is a varint, 1 eight
// bytes, 2 length-delimited and 5 four bytes. So "2000" is 0x20 = 4 * 8 + 0, field 4, with the
// value 0. Varints carry seven bits per byte, lowest first, with the top bit set while more
// follow: "ac02" is 0x2c + 2 * 128 = 300, and the tag "8d01" is 13 + 128 = 141 = 17 * 8 + 5, field
// 17 with a four-byte value.
const EncodeCase kEncodeCases[] = {
    {"an empty Roi is zero bytes", "kestcam.Roi", "", ""},
    {"an empty tuning tree is zero bytes", "kestcam.TuningTree", "", ""},
    {"a present bit_depth of 0 is written", "kestcam.SensorConfig", "bit_depth: 0", "2000"},
    {"a present enable false is written", "kestcam.brindlecove.BlcTuning", "enable: false", "1800"},
    {"a present empty sub-message is written", "kestcam.brindlecove.EdgedetTuning",
     "dynamic_param {}", "1200"},
    {"a proto3 plain -0.0 is written, +0.0 is not", "kestcam.Node", "lower: -0 upper: 0",
     "0d00000080"},
    {"a sensor-only use case is field 1 alone", "kestcam.TuningUsecase", "camera_sensor: 1", "0801"},
    {"the largest sensor number is a five-byte varint", "kestcam.TuningUsecase",
     "camera_sensor: 4294967295", "08ffffffff0f"},
    {"an open enum keeps an unnamed number", "kestcam.Level", "type: 99", "0863"},
    {"golden sensor 300", "kestcam.GoldenSensorFactoryCalibrationData", "camera_sensor: 300",
     "08ac02"},
    {"a proto2 float present at 0.0 with a two-byte tag", "kestcam.LevelCoordinates",
     "varrow_ratio: 0", "8d0100000000"},
    {"proto3 repeated floats are packed", "kestcam.LscTables",
     "width: 3 height: 2 lsc_grid_gain_r: [1, 1, 1, 1, 2, 1]",
     "0803 1002 1a18 0000803f 0000803f 0000803f 0000803f 00000040 0000803f"},
    {"fields go in number order, not declaration order", "kestcam.brindlecove.DmscDynamicParam",
     "edge_desat_red_preserve_gain: 0 gradient_weight: 0 merge_dir_contrast_threshold: 0",
     "1500000000 6d00000000 ed0200000000"},
    {"field 16 takes a two-byte tag", "kestcam.brindlecove.DmscDynamicParam",
     "clean_f_gain_t_lh_pos: 1", "8501 0000803f"},
    {"the tree set writes field 4 before field 21", "kestcam.brindlecove.TuningTreeSet",
     "rgb_yuv_conversion {} disparity {}", "2200 aa0100"},
    {"a tree set with only lsc", "kestcam.brindlecove.TuningTreeSet", "lsc {}", "5a00"},
    {"proto2 repeated floats are unpacked", "kestcam.simulation.TranslatorInput",
     "gtm_gain_lut: [1, 1, 1]", "0d0000803f 0d0000803f 0d0000803f"},
    {"proto2 fields follow field numbers", "kestcam.simulation.CameraFrameConfig",
     "itsc_crop_roi {} isp_digital_gain: 1", "2d0000803f 4a00"},
    {"proto2 repeated uint32 is unpacked", "dimlo.DimloDebugConfig", "duration_frames: [2, 3]",
     "1002 1003"},
    {"a negative int32 takes ten bytes", "kestcam.brindlecove.StkDynamicParam",
     "vertical_nr_filter_length: -1", "a001 ffffffffffffffffff01"},
    {"a negative channel index takes ten bytes", "kestcam.brindlecove.ClutStaticParam.InputLut",
     "channel_index: -1", "10ffffffffffffffffff01"},
    {"a present enable_alsc false", "kestcam.brindlecove.LscStaticParam", "enable_alsc: false",
     "4000"},
    {"four white-balance gains are 20 bytes", "kestcam.brindlecove.WbTuning",
     "dynamic_param { wb_gains: [2, 1, 1, 1.5] }",
     "1212 0a10 00000040 0000803f 0000803f 0000c03f"},
    {"int32 lists are packed varints", "kestcam.brindlecove.GtnrSharpenerDynamicParam",
     "curve_lut_spec_1: [1, 2] curve_lut_spec_l1: [0]", "6a020102 820104 00000000"},
    {"the Hqdns block message has a message and a bool", "kestcam.brindlecove.HqdnsTuning",
     "dynamic_param { residual_limit_reduce: 1 } enable: true", "1205 5d0000803f 1801"},
};

// Checks each row twice, once with the generated classes and once with protoc, so an error in the
// expected bytes cannot be hidden by the library agreeing with itself.
TEST(SchemaWire, BytesOfBuiltMessages) {
  ProtocTool protoc;
  for (const auto& c : kEncodeCases) {
    SCOPED_TRACE(c.what);
    auto msg = NewMessage(c.type);
    ASSERT_NE(msg, nullptr) << c.type;
    // Text parsing fails on a field name the schema lacks, so renaming a field breaks its row here
    // even when the bytes would stay the same.
    ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(c.text, msg.get()));
    // Going through Unhex and Hex strips the spaces and brings the digits to the form the actual
    // bytes are printed in.
    const std::string expected = Hex(Unhex(c.hex));
    EXPECT_EQ(Hex(msg->SerializeAsString()), expected);
    EXPECT_EQ(Hex(protoc.encode(c.type, c.text)), expected);
  }
}

// Bytes as a peer may write them parse as stated and are written back as stated;
// protoc --decode reads the same from the input.
struct DecodeCase {
  // Label of the case, shown by SCOPED_TRACE when a check fails.
  const char* what;
  const char* type;
  // Input bytes, which may use forms our own writer would not produce, such as unpacked elements
  // of a packed field.
  const char* in_hex;
  // Bytes after parsing and writing again. They differ from the input where the writer normalises:
  // "1802", a bool sent as 2, comes back as "1801".
  const char* out_hex;
  const char* protoc_text;  // expected in protoc --decode output
};

// Fields the schema does not know are kept and written after the known ones, which is why
// "5d00000000", field 11, moves behind field 17. protoc has no name for such a field and prints
// its number, as in "13: 7" for the bytes 68 07, where 0x68 = 13 * 8 + 0. In the oneof row field 4
// is read first and field 3 second; reading the second member drops the first, so "1a00" alone is
// written back.
const DecodeCase kDecodeCases[] = {
    {"unpacked floats are accepted and written packed", "kestcam.brindlecove.BlcDynamicParam",
     "0d0000803f 0d00000040 0d00004040 0d00008040",
     "0a10 0000803f 00000040 00004040 00008040", "offsets_r: 1"},
    {"a closed enum's unknown value goes to the unknown fields", "dimlo.DebugParameters", "6807",
     "6807", "13: 7"},
    {"a reserved tag is kept as unknown", "kestcam.LevelCoordinates", "5d00000000 8d0100000000",
     "8d0100000000 5d00000000", "11: 0"},
    {"a bool varint 2 reads true and is written as 1", "kestcam.TuningTree", "1802", "1801",
     "enable: true"},
    {"the last oneof member read wins", "kestcam.Node", "2200 1a00", "1a00", "child_level {"},
    {"an open enum keeps 7", "kestcam.DimloStaticParam", "3807", "3807", "dimlo_version: 7"},
    {"a removed field of the use-case data is kept", "kestcam.TuningUsecaseData", "1800", "1800",
     "3: 0"},
    {"an unassigned number of a message without fields is kept",
     "kestcam.brindlecove.EdgedetDynamicParam", "0801", "0801", "1: 1"},
};

// Each case parses, is written back as stated, and protoc --decode reads the same.
template <size_t N>
void ExpectParsedBytes(const DecodeCase (&cases)[N]) {
  ProtocTool protoc;
  // The table comes in as a reference to an array, so its length N is deduced and the loop covers
  // all rows without a count passed by hand.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto msg = NewMessage(c.type);
    ASSERT_NE(msg, nullptr) << c.type;
    const std::string in = Unhex(c.in_hex);
    // Unknown fields and unnamed enum numbers do not make parsing fail; malformed bytes do, and
    // they have a test of their own further down.
    ASSERT_TRUE(msg->ParseFromString(in));
    EXPECT_EQ(Hex(msg->SerializeAsString()), Hex(Unhex(c.out_hex)));
    // protoc gets the original input and not the rewritten bytes, so it confirms what the input
    // itself means.
    const std::string text = protoc.decode(c.type, in);
    // A substring is enough here, because the output also holds line breaks and the other fields
    // of the message.
    EXPECT_NE(text.find(c.protoc_text), std::string::npos) << text;
  }
}

TEST(SchemaWire, BytesOfParsedMessages) {
  ExpectParsedBytes(kDecodeCases);
}

// Feeds the number 7, which the version enum does not name, to both kinds of schema. The bytes
// differ in the tag alone: 0x68 is field 13 and 0x38 is field 7, both varints.
TEST(SchemaWire, ClosedAndOpenEnumsOfTheShadingVersion) {
  dimlo::DebugParameters debug;
  ASSERT_TRUE(debug.ParseFromString(Unhex("6807")));
  // For a closed proto2 enum the parser puts an unnamed number among the unknown fields, so the
  // field itself reads as unset and the value survives only there.
  EXPECT_FALSE(debug.has_dimlo_version());
  EXPECT_EQ(debug.GetReflection()->GetUnknownFields(debug).field_count(), 1);

  kestcam::DimloStaticParam param;
  ASSERT_TRUE(param.ParseFromString(Unhex("3807")));
  // The open proto3 enum stores the 7 in the field. Code that switches over this enum therefore
  // has to cope with values that have no constant.
  EXPECT_TRUE(param.has_dimlo_version());
  EXPECT_EQ(param.dimlo_version(), 7);
  EXPECT_FALSE(kestcam::DimloVersion_IsValid(7));
}

// Shows how a long packed field is framed: 4913 floats of 4 bytes are 19652 bytes of payload, and
// with one tag byte and three length bytes the total is 19656.
TEST(SchemaWire, AFullColourTableHasAThreeByteLength) {
  kestcam::brindlecove::ClutDynamicParam clut;
  // Elements of a repeated field are written even when they are zero, unlike a plain proto3
  // number, so each one adds four bytes.
  for (int i = 0; i < 4913; ++i) clut.add_lut_u(0.0f);
  const std::string bytes = clut.SerializeAsString();
  EXPECT_EQ(bytes.size(), 19656u);
  // 0x12 is field 2, length-delimited. The length 19652 splits into seven-bit groups 0x44, 0x19
  // and 1; with the continuation bit on the first two they become c4 99 01.
  EXPECT_EQ(Hex(bytes.substr(0, 4)), "12c49901");
  ProtocTool protoc;
  // Raw decoding works without a schema. The payload is all zero bytes, which cannot be read as a
  // message since tag 0 is invalid, so protoc prints field 2 as a quoted string.
  EXPECT_NE(protoc.decodeRaw(bytes).find("2: \""), std::string::npos);
}

// The JSON reader accepts the name as written in the schema and its lowerCamelCase form, so files
// in either spelling load into the same message.
TEST(SchemaJson, BothFieldNameSpellingsFillTheSameField) {
  for (const char* json : {R"({"ipp_output_size": {"width": 4032, "height": 3024}})",
                           R"({"ippOutputSize": {"width": 4032, "height": 3024}})"}) {
    kestcam::simulation::CameraFrameConfig config;
    ASSERT_TRUE(google::protobuf::util::JsonStringToMessage(json, &config).ok()) << json;
    EXPECT_EQ(config.ipp_output_size().width(), 4032);
    EXPECT_EQ(config.ipp_output_size().height(), 3024);
  }
}

// snake_case field name -> the CamelCase block message it belongs to.
std::string BlockMessageOf(const std::string& field) {
  // Drops each underscore and raises the letter after it, then adds the suffix: "gtnr_sharpener"
  // becomes "GtnrSharpener" and finally "GtnrSharpenerTuning". The flag starts as true so that the
  // first letter is raised as well.
  std::string out;
  bool upper = true;
  for (char c : field) {
    if (c == '_') {
      upper = true;
      continue;
    }
    out += upper ? static_cast<char>(std::toupper(c)) : c;
    upper = false;
  }
  return out + "Tuning";
}

// Guards the naming rule between the fields of TuningTreeSet and the block messages. A field added
// to the set needs a message of the derived name with the same three-field shape, or this test
// fails.
TEST(SchemaTreeSet, EveryTreeBelongsToABlockMessageOfTheSameName) {
  const Descriptor* set = kestcam::brindlecove::TuningTreeSet::descriptor();
  ASSERT_EQ(set->field_count(), 25);
  for (int i = 0; i < set->field_count(); ++i) {
    const FieldDescriptor* f = set->field(i);
    SCOPED_TRACE(f->name());
    EXPECT_EQ(f->message_type()->full_name(), "kestcam.TuningTree");
    const std::string block = "kestcam.brindlecove." + BlockMessageOf(f->name());
    const Descriptor* msg = DescriptorPool::generated_pool()->FindMessageTypeByName(block);
    // Must be an assertion, since the checks below go through this pointer.
    ASSERT_NE(msg, nullptr) << block;
    // The block message shape: static_param 1, dynamic_param 2, enable 3.
    ASSERT_EQ(msg->field_count(), 3);
    EXPECT_EQ(msg->FindFieldByNumber(1)->name(), "static_param");
    // The suffix has six letters, so "kestcam.brindlecove.BlcTuning" is cut to
    // "kestcam.brindlecove.Blc", from which the names ending in StaticParam and DynamicParam are
    // formed.
    const std::string prefix = block.substr(0, block.size() - 6);  // without "Tuning"
    EXPECT_EQ(msg->FindFieldByNumber(1)->message_type()->full_name(), prefix + "StaticParam");
    EXPECT_EQ(msg->FindFieldByNumber(2)->message_type()->full_name(), prefix + "DynamicParam");
    EXPECT_EQ(msg->FindFieldByNumber(2)->name(), "dynamic_param");
    EXPECT_EQ(msg->FindFieldByNumber(3)->name(), "enable");
    EXPECT_EQ(msg->FindFieldByNumber(3)->type(), FieldDescriptor::TYPE_BOOL);
  }
}

// The tuning debug record: the file as the pool holds it.
TEST(DebugRecordSchema, FileMessagesAndTranslatorBlocks) {
  // The file descriptor is reached through one of its messages, so the path and package can be
  // checked instead of being used for the look-up.
  const FileDescriptor* fd = kestcam::TuningDebugMetadata::descriptor()->file();
  EXPECT_EQ(fd->name(), "ispture/v9_shared/protos/bvq_tuning_debug_metadata.proto");
  EXPECT_EQ(fd->package(), "kestcam");
  EXPECT_EQ(fd->syntax(), FileDescriptor::SYNTAX_PROTO3);
  EXPECT_EQ(fd->dependency_count(), 29);

  // Block prefixes in the order in which their messages are declared. The list of fields further
  // down has another order, for instance Dg is second here but fifth there, so the two cannot be
  // merged.
  const std::vector<std::string> blocks = {
      "Blc", "Dg", "ByrDns", "Clut", "Csc", "Disparity", "Dmsc", "Dpc", "Edgedet", "Gamma",
      "Gatmv2", "GreenImbalance", "Gtnr", "GtnrSharpener", "HfDecomp", "HfRecomp", "Hlr",
      "Hqdns", "Linearization", "Lsc", "LscStats", "LtmGamma", "Ltm", "Nfltr", "Nsmix", "Prc",
      "RgbDg", "RgbpGtm", "SensorGamma", "Sharp", "Skind", "Snadd", "Stk", "YuvNr",
      "YuvpInvCcm", "YuvSharpEnhancer", "Varrow"};
  // Expected declaration order of the top-level messages: these 18, then one for each of the 37
  // blocks, then 9 more, 64 in all.
  std::vector<std::string> order = {
      "TuningDebugMetadata", "CatNodeData", "EisCatNodeData", "TuningPoint", "ScalerMode",
      "ScalerSetting", "V9aaScalerLutSettings", "OfflineInputs", "CadmoControllerInputs",
      "FaceLandmarks", "FaceAttribute", "FaceDetectionNodeOutput", "FaceDetectionData",
      "DimloControllerInputs", "LtmControllerInputs", "RefineLmeInputs",
      "GtnrSegmentationInputs", "OnlineTranslatorInputs"};
  for (const auto& b : blocks) order.push_back(b + "OnlineTranslatorInputs");
  for (const char* m : {"RefineGlobalMotionInputs", "OnlineTranslatorOutputs", "LtmOutputsV1",
                        "LtmFeOutputsV1", "LtmOnlineTranslatorOutputs", "LtmGrid",
                        "LtmGuideCurve", "LtmControllerOutputs", "CadmoControllerOutputs"}) {
    order.push_back(m);
  }
  // Both sizes are asserted before the loop, because it uses the index of the file's messages on
  // this vector too.
  ASSERT_EQ(order.size(), 64u);
  ASSERT_EQ(fd->message_type_count(), 64);
  int all = 0;
  // Counts a message and, by calling itself, the messages nested in it at any depth. It is a
  // std::function because a lambda held in an auto variable cannot name itself in its own body.
  std::function<void(const Descriptor*)> count = [&](const Descriptor* d) {
    ++all;
    for (int i = 0; i < d->nested_type_count(); ++i) count(d->nested_type(i));
  };
  for (int i = 0; i < fd->message_type_count(); ++i) {
    EXPECT_EQ(fd->message_type(i)->full_name(), "kestcam." + order[i]);
    count(fd->message_type(i));
  }
  // 64 top-level messages and 11 nested ones. Enums are not part of this count.
  EXPECT_EQ(all, 75);
  for (const char* nested :
       {"kestcam.CatNodeData.BoolArray", "kestcam.CatNodeData.FloatArray",
        "kestcam.GtnrOnlineTranslatorInputs.NmapInput",
        "kestcam.GtnrOnlineTranslatorInputs.Tarn60Input",
        "kestcam.FaceAttribute.FaceAttributeType",
        "kestcam.CscOnlineTranslatorInputs.CscYuvDataFormat"}) {
    const auto* pool = DescriptorPool::generated_pool();
    // The list mixes nested messages and nested enums, which the pool keeps under separate
    // look-ups, so a name passes if either finds it.
    EXPECT_TRUE(pool->FindMessageTypeByName(nested) != nullptr ||
                pool->FindEnumTypeByName(nested) != nullptr)
        << nested;
  }

  // One field per block, numbers 1 to 37 each once, each holding its block's message.
  const std::vector<std::pair<std::string, std::string>> fields = {
      {"blc", "Blc"}, {"byr_dns", "ByrDns"}, {"clut", "Clut"}, {"csc", "Csc"}, {"dg", "Dg"},
      {"disparity", "Disparity"}, {"dmsc", "Dmsc"}, {"dpc", "Dpc"}, {"edgedet", "Edgedet"},
      {"gamma", "Gamma"}, {"gatmv2", "Gatmv2"}, {"green_imbalance", "GreenImbalance"},
      {"gtnr", "Gtnr"}, {"gtnr_sharpener", "GtnrSharpener"}, {"hf_decomp", "HfDecomp"},
      {"hf_recomp", "HfRecomp"}, {"hlr", "Hlr"}, {"hqdns", "Hqdns"},
      {"linearization", "Linearization"}, {"lsc", "Lsc"}, {"lsc_stats", "LscStats"},
      {"ltm_gamma", "LtmGamma"}, {"ltm", "Ltm"}, {"nfltr", "Nfltr"}, {"nsmix", "Nsmix"},
      {"prc", "Prc"}, {"rgb_dg", "RgbDg"}, {"rgbp_gtm", "RgbpGtm"},
      {"sensor_gamma", "SensorGamma"}, {"sharp", "Sharp"}, {"varrow", "Varrow"},
      {"skind", "Skind"}, {"snadd", "Snadd"}, {"stk", "Stk"}, {"yuv_nr", "YuvNr"},
      {"yuvp_inv_ccm", "YuvpInvCcm"}, {"yuv_sharp_enhancer", "YuvSharpEnhancer"}};
  const Descriptor* inputs = kestcam::OnlineTranslatorInputs::descriptor();
  // Asserted first, because the loop uses the field index on the list above.
  ASSERT_EQ(inputs->field_count(), 37);
  // 38 slots so that field numbers 1 to 37 can be used as the index directly; slot 0 stays unused.
  std::vector<int> seen(38, 0);
  for (int i = 0; i < inputs->field_count(); ++i) {
    const FieldDescriptor* f = inputs->field(i);
    SCOPED_TRACE(f->name());
    // field(i) follows declaration order, which is independent of the numbers: byr_dns is declared
    // second but has number 29.
    EXPECT_EQ(f->name(), fields[i].first);
    EXPECT_FALSE(f->is_repeated());
    ASSERT_EQ(f->type(), FieldDescriptor::TYPE_MESSAGE);
    EXPECT_EQ(f->message_type()->full_name(),
              "kestcam." + fields[i].second + "OnlineTranslatorInputs");
    // Keeps the next line from indexing outside the vector.
    ASSERT_TRUE(f->number() >= 1 && f->number() <= 37);
    ++seen[f->number()];
  }
  // A number used twice shows up as 2 and a skipped one as 0, each reported with the number
  // itself.
  for (int n = 1; n <= 37; ++n) EXPECT_EQ(seen[n], 1) << n;

  // Number 3 of the controller inputs stays reserved.
  const Descriptor* controllers = kestcam::CadmoControllerInputs::descriptor();
  // Reserving the number makes protoc refuse a new field that takes it. Data that still carries
  // field 3 is then kept as unknown and cannot be misread, as one of the decode rows below shows.
  EXPECT_TRUE(controllers->IsReservedNumber(3));
  EXPECT_EQ(controllers->FindFieldByNumber(3), nullptr);
}

// A small message built in C++ and its exact bytes; each row is cross-checked
// against protoc --encode of the same content in text form.
struct RecordCase {
  const char* what;
  const char* type;
  // Builds the message with the generated setters and returns its bytes. It may also contain
  // expectations on intermediate states, which run each time it is called.
  std::function<std::string()> build;
  // The final content in text form, not the steps: where a builder sets a field and then clears or
  // replaces it, the text leaves that field out.
  const char* text;
  const char* hex;
};

// Creates an M, lets the caller fill it and returns the bytes. M must be given explicitly at the
// call, since it cannot be deduced from a lambda; in return the lambdas can take auto& and receive
// the right type.
template <typename M>
std::string Bytes(const std::function<void(M&)>& fill) {
  M m;
  fill(m);
  return m.SerializeAsString();
}

// The table is built on the first call and shared afterwards. Creating it just stores the lambdas;
// messages are made when a test calls build.
const std::vector<RecordCase>& RecordCases() {
  using namespace kestcam;
  static const std::vector<RecordCase> cases = {
      {"an empty record is zero bytes", "kestcam.TuningDebugMetadata",
       [] { return TuningDebugMetadata().SerializeAsString(); }, "", ""},
      {"all ten sections go in number order, sensor_output last",
       "kestcam.TuningDebugMetadata",
       [] {
         // The sections are touched in mixed order to show that writing follows the field numbers.
         // Calling a mutable_ accessor is enough to make an empty sub-message present, so each
         // appears as its tag and length 0, from 0a for field 1 to 52 for field 10.
         return Bytes<TuningDebugMetadata>([](auto& r) {
           r.mutable_sensor_output();
           r.mutable_eis_cat_node_data();
           r.mutable_controller_outputs();
           r.mutable_translator_outputs();
           r.mutable_face_detection_data();
           r.mutable_sensor_config();
           r.mutable_offline_inputs();
           r.mutable_controller_inputs();
           r.mutable_translator_inputs();
           r.mutable_tuning_point();
         });
       },
       "tuning_point {} translator_inputs {} controller_inputs {} offline_inputs {} "
       "sensor_config {} sensor_output {} face_detection_data {} translator_outputs {} "
       "controller_outputs {} eis_cat_node_data {}",
       "0a00 1200 1a00 2200 2a00 3200 3a00 4200 4a00 5200"},
      {"data_units set to 0 is written", "kestcam.CatNodeData",
       [] { return Bytes<CatNodeData>([](auto& e) { e.set_data_units(0); }); },
       "data_units: 0", "1000"},
      {"float_array replaces int32_value", "kestcam.CatNodeData",
       [] {
         // The two values are members of one oneof, so creating float_array discards the 5 set
         // before. In the result 0x72 is field 14, and its length 6 covers the inner tag, the
         // inner length and one float.
         return Bytes<CatNodeData>([](auto& e) {
           e.set_int32_value(5);
           e.mutable_float_array()->add_values(1.0f);
           EXPECT_EQ(e.data_case(), CatNodeData::kFloatArray);
           EXPECT_FALSE(e.has_int32_value());
         });
       },
       "float_array { values: [1] }", "7206 0a04 0000803f"},
      {"three bools are packed", "kestcam.CatNodeData.BoolArray",
       [] {
         // Packed elements share one tag and one length: field 1, three bytes, then 1, 0 and 1.
         return Bytes<CatNodeData::BoolArray>([](auto& a) {
           a.add_values(true);
           a.add_values(false);
           a.add_values(true);
         });
       },
       "values: [true, false, true]", "0a03 010001"},
      {"a negative int32_value takes ten bytes", "kestcam.CatNodeData",
       [] { return Bytes<CatNodeData>([](auto& e) { e.set_int32_value(-1); }); },
       "int32_value: -1", "20 ffffffffffffffffff01"},
      {"is_qv317_cam false is written", "kestcam.EisCatNodeData",
       [] { return Bytes<EisCatNodeData>([](auto& d) { d.set_is_qv317_cam(false); }); },
       "is_qv317_cam: false", "0800"},
      {"raisr_mode goes after the scaler modes", "kestcam.ScalerSetting",
       [] {
         // raisr_mode is set first but has number 3, so it is written after both scaler modes,
         // which have number 2.
         return Bytes<ScalerSetting>([](auto& s) {
           s.mutable_raisr_mode();
           s.add_scaler_modes();
           s.add_scaler_modes();
         });
       },
       "raisr_mode {} scaler_modes {} scaler_modes {}", "1200 1200 1a00"},
      {"djag_mode clears raisr_mode", "kestcam.ScalerSetting",
       [] {
         // Switching the oneof to djag_mode also destroys the yuv_format stored in raisr_mode, so
         // nothing of it reaches the bytes.
         return Bytes<ScalerSetting>([](auto& s) {
           s.mutable_raisr_mode()->set_yuv_format(YUV420_8B_3P);
           s.mutable_djag_mode();
           EXPECT_FALSE(s.has_raisr_mode());
           EXPECT_EQ(s.edge_aware_upscale_case(), ScalerSetting::kDjagMode);
         });
       },
       "djag_mode {}", "0a00"},
      {"yuv_format 0 is written", "kestcam.ScalerMode",
       [] { return Bytes<ScalerMode>([](auto& m) { m.set_yuv_format(YUV422_8B_1P_YUYV); }); },
       "yuv_format: YUV422_8B_1P_YUYV", "1800"},
      {"only gse_settings writes only field 14", "kestcam.OfflineInputs",
       [] {
         // The first element holds an empty raisr_mode and takes two bytes; the second is empty
         // but still written as 7200, so the reader gets the same number of elements.
         return Bytes<OfflineInputs>([](auto& o) {
           o.add_gse_settings()->mutable_raisr_mode();
           o.add_gse_settings();
         });
       },
       "gse_settings { raisr_mode {} } gse_settings {}", "7202 1a00 7200"},
      {"a non-human attribute has type and confidence", "kestcam.FaceAttribute",
       [] {
         return Bytes<FaceAttribute>([](auto& a) {
           a.set_type(FaceAttribute::NON_HUMAN);
           a.set_confidence(1.0f);
         });
       },
       "type: NON_HUMAN confidence: 1", "0801 15 0000803f"},
      {"exposure_time 0.0 is written", "kestcam.LtmControllerInputs",
       [] { return Bytes<LtmControllerInputs>([](auto& l) { l.set_exposure_time(0.0f); }); },
       "exposure_time: 0", "0d00000000"},
      {"the segmentation inputs are zero bytes", "kestcam.GtnrSegmentationInputs",
       [] { return GtnrSegmentationInputs().SerializeAsString(); }, "", ""},
      {"the global-motion inputs are zero bytes", "kestcam.RefineGlobalMotionInputs",
       [] { return RefineGlobalMotionInputs().SerializeAsString(); }, "", ""},
      {"blc, byr_dns and dg come out as 1, 29, 35", "kestcam.OnlineTranslatorInputs",
       [] {
         // Numbers above 15 need a two-byte tag: 29 * 8 + 2 = 234 is written as ea 01 and 35 * 8 +
         // 2 = 282 as 9a 02.
         return Bytes<OnlineTranslatorInputs>([](auto& t) {
           t.mutable_dg();
           t.mutable_byr_dns();
           t.mutable_blc();
         });
       },
       "dg {} byr_dns {} blc {}", "0a00 ea0100 9a0200"},
      {"sensor_bit_depth -1 is the zigzag varint 1", "kestcam.BlcOnlineTranslatorInputs",
       [] {
         // Zigzag coding maps n to 2n for n of zero or more and to -2n - 1 below zero, so -1 takes
         // a single byte here, while a plain int32 would take ten.
         return Bytes<BlcOnlineTranslatorInputs>([](auto& b) { b.set_sensor_bit_depth(-1); });
       },
       "sensor_bit_depth: -1", "2001"},
      {"sensor_bit_depth 12 is the zigzag varint 24", "kestcam.BlcOnlineTranslatorInputs",
       [] {
         return Bytes<BlcOnlineTranslatorInputs>([](auto& b) { b.set_sensor_bit_depth(12); });
       },
       "sensor_bit_depth: 12", "2018"},
      {"bayer_pattern RGGB is written", "kestcam.BlcOnlineTranslatorInputs",
       [] { return Bytes<BlcOnlineTranslatorInputs>([](auto& b) { b.set_bayer_pattern(RGGB); }); },
       "bayer_pattern: RGGB", "1000"},
      {"yuv_format INVALID_YUV_DATA_FORMAT is written", "kestcam.CscOnlineTranslatorInputs",
       [] {
         // The named value is 0, yet it is written, so a reader can tell a field set to this value
         // from one that was left out.
         return Bytes<CscOnlineTranslatorInputs>([](auto& c) {
           c.set_yuv_format(CscOnlineTranslatorInputs::INVALID_YUV_DATA_FORMAT);
         });
       },
       "yuv_format: INVALID_YUV_DATA_FORMAT", "2000"},
      {"a cleared demosaic tuning leaves only the scalars", "kestcam.DmscOnlineTranslatorInputs",
       [] {
         // clear_dmsc_tuning empties the oneof whatever member it holds. bayer_pattern lies
         // outside the oneof and is kept, which leaves 1001.
         return Bytes<DmscOnlineTranslatorInputs>([](auto& d) {
           d.mutable_tuning();
           d.set_bayer_pattern(BGGR);
           d.clear_dmsc_tuning();
           EXPECT_EQ(d.dmsc_tuning_case(), DmscOnlineTranslatorInputs::DMSC_TUNING_NOT_SET);
         });
       },
       "bayer_pattern: BGGR", "1001"},
      {"an empty present byr_dns writes field 29 with length 0",
       "kestcam.OnlineTranslatorInputs",
       [] { return Bytes<OnlineTranslatorInputs>([](auto& t) { t.mutable_byr_dns(); }); },
       "byr_dns {}", "ea0100"},
      {"the noise-reduction stages go 1, 2, 3, 4, 5, 7", "kestcam.GtnrOnlineTranslatorInputs",
       [] {
         // The numbers run 1 to 5 and then 7, so the tags step from 2a to 3a; a field 6 would have
         // had the tag 32.
         return Bytes<GtnrOnlineTranslatorInputs>([](auto& g) {
           g.mutable_tarn60();
           g.mutable_merge();
           g.mutable_align();
           g.mutable_nmap();
           g.mutable_gpyr();
           g.mutable_tuning();
         });
       },
       "tarn60 {} merge {} align {} nmap {} gpyr {} tuning {}",
       "0a00 1200 1a00 2200 2a00 3a00"},
      {"ipp_bit_depth -1 is the zigzag varint 1",
       "kestcam.GtnrOnlineTranslatorInputs.GpyrInput",
       [] {
         return Bytes<GtnrOnlineTranslatorInputs::GpyrInput>(
             [](auto& p) { p.set_ipp_bit_depth(-1); });
       },
       "ipp_bit_depth: -1", "2801"},
      {"a converging count of 0 carries both fields",
       "kestcam.GtnrOnlineTranslatorInputs.AlignInput",
       [] {
         // The count is 0 but was set explicitly, so it is written as 2800 and differs from a
         // count that was never given.
         return Bytes<GtnrOnlineTranslatorInputs::AlignInput>([](auto& a) {
           a.set_is_brightness_changing(true);
           a.set_brightness_converging_frame_count(0);
         });
       },
       "is_brightness_changing: true brightness_converging_frame_count: 0", "2001 2800"},
      {"rgb2yuv fills the oneof and its clear empties it again",
       "kestcam.GtnrOnlineTranslatorInputs.NmapInput",
       [] {
         // Clearing by the name of the oneof removes rgb2yuv and leaves the field added
         // afterwards: a packed list of one double, so length 8 and then the little-endian bytes
         // of 1.0.
         return Bytes<GtnrOnlineTranslatorInputs::NmapInput>([](auto& n) {
           n.mutable_rgb2yuv();
           EXPECT_EQ(n.csc_param_case(), GtnrOnlineTranslatorInputs::NmapInput::kRgb2Yuv);
           n.clear_csc_param();
           EXPECT_EQ(n.csc_param_case(),
                     GtnrOnlineTranslatorInputs::NmapInput::CSC_PARAM_NOT_SET);
           n.add_noise_model(1.0);
         });
       },
       "noise_model: [1]", "5208 000000000000f03f"},
      {"a lens-shading sensor width of 65535", "kestcam.LscOnlineTranslatorInputs",
       [] {
         // Zigzag doubles the width to 131070, which takes the three bytes fe ff 07. Parsing the
         // bytes back shows that the reader halves it again to 65535.
         return Bytes<LscOnlineTranslatorInputs>([](auto& l) {
           l.set_sensor_width(65535);
           LscOnlineTranslatorInputs back;
           EXPECT_TRUE(back.ParseFromString(l.SerializeAsString()));
           EXPECT_EQ(back.sensor_width(), 65535);
         });
       },
       "sensor_width: 65535", "18 feff07"},
      {"a noise-mix sensor width of 65535", "kestcam.NsmixOnlineTranslatorInputs",
       [] { return Bytes<NsmixOnlineTranslatorInputs>([](auto& n) { n.set_sensor_width(65535); }); },
       "sensor_width: 65535", "18 feff07"},
      {"gain 0.0 is five bytes", "kestcam.RgbDgOnlineTranslatorInputs",
       [] { return Bytes<RgbDgOnlineTranslatorInputs>([](auto& r) { r.set_gain(0.0f); }); },
       "gain: 0", "0d 00000000"},
      {"the inverse-ccm gain has the same wire form", "kestcam.YuvpInvCcmOnlineTranslatorInputs",
       [] { return Bytes<YuvpInvCcmOnlineTranslatorInputs>([](auto& r) { r.set_gain(0.0f); }); },
       "gain: 0", "0d 00000000"},
      {"a cleared gain is nothing", "kestcam.RgbDgOnlineTranslatorInputs",
       [] {
         // Clearing removes the field altogether and leaves zero bytes, whereas a gain that is set
         // to 0.0 takes five.
         return Bytes<RgbDgOnlineTranslatorInputs>([](auto& r) {
           r.set_gain(0.0f);
           r.clear_gain();
         });
       },
       "", ""},
      {"bds_scale_x -1 takes ten bytes", "kestcam.StkOnlineTranslatorInputs",
       [] { return Bytes<StkOnlineTranslatorInputs>([](auto& s) { s.set_bds_scale_x(-1); }); },
       "bds_scale_x: -1", "28 ffffffffffffffffff01"},
      {"a crop offset writes left and top only", "kestcam.StkOnlineTranslatorInputs",
       [] {
         // Both calls return the same sub-message, so left and top end up together. Width and
         // height have no presence of their own: the text gives them as 0, and still neither is
         // written.
         return Bytes<StkOnlineTranslatorInputs>([](auto& s) {
           s.mutable_sensor_crop()->set_left(8);
           s.mutable_sensor_crop()->set_top(4);
         });
       },
       "sensor_crop { left: 8 top: 4 width: 0 height: 0 }", "1a04 0808 1004"},
      {"clear_ltm_tuning keeps delta_y_tuning and ltm_roi", "kestcam.LtmOnlineTranslatorInputs",
       [] {
         // clear_ltm_tuning affects the oneof that holds tuning; delta_y_tuning and ltm_roi are
         // separate fields and remain.
         return Bytes<LtmOnlineTranslatorInputs>([](auto& l) {
           l.mutable_tuning();
           l.mutable_ltm_roi();
           l.mutable_delta_y_tuning();
           l.clear_ltm_tuning();
           EXPECT_FALSE(l.has_tuning());
         });
       },
       "ltm_roi {} delta_y_tuning {}", "1200 1a00"},
      {"LtmOutputsV1 writes field 6 between 5 and 7", "kestcam.LtmOutputsV1",
       [] {
         // The signed flags are zigzag coded, so 1 appears as 02, while the gmap_lut element is a
         // plain varint and stays 01. The tag 8002 is 256 = 32 * 8 + 0, field 32.
         return Bytes<LtmOutputsV1>([](auto& o) {
           o.set_slcgrid_lut_wr_access(1);
           o.set_slcgrid_lut_wr_access_setb(1);
           o.add_gmap_lut(1);
           o.set_trans_bias_bit_adjust(1);
         });
       },
       "slcgrid_lut_wr_access: 1 slcgrid_lut_wr_access_setb: 1 gmap_lut: [1] "
       "trans_bias_bit_adjust: 1",
       "2802 3002 3a0101 800202"},
      {"a bilateral_grid cell of -1 takes five bytes, 1 takes one", "kestcam.LtmOutputsV1",
       [] {
         return Bytes<LtmOutputsV1>([](auto& o) {
           // A negative cell is widened to 32 bits with its sign and then held as unsigned, so -1
           // becomes 4294967295 and takes five bytes. A reader gets the cell back by narrowing to
           // int16_t.
           o.add_bilateral_grid(static_cast<uint32_t>(int16_t{-1}));
           o.add_bilateral_grid(1);
         });
       },
       "bilateral_grid: [4294967295, 1]", "4206 ffffffff0f 01"},
      {"bypass false is two bytes", "kestcam.LtmOutputsV1",
       [] { return Bytes<LtmOutputsV1>([](auto& o) { o.set_bypass(false); }); },
       "bypass: false", "0800"},
      {"grid sizes are int32: -1 takes ten bytes", "kestcam.LtmGrid",
       [] { return Bytes<LtmGrid>([](auto& g) { g.add_sizes(-1); }); }, "sizes: [-1]",
       "0a0a ffffffffffffffffff01"},
  };
  return cases;
}

// Follows the same double check as the encode cases, but the in-process side comes from the typed
// setters instead of text, so presence and oneof behaviour are covered as well.
TEST(DebugRecordWire, BytesOfBuiltRecords) {
  ProtocTool protoc;
  for (const auto& c : RecordCases()) {
    SCOPED_TRACE(c.what);
    const std::string expected = Hex(Unhex(c.hex));
    EXPECT_EQ(Hex(c.build()), expected);
    EXPECT_EQ(Hex(protoc.encode(c.type, c.text)), expected);
  }
}

// Bytes as a reader may meet them: parsed, then written back.
const DecodeCase kRecordDecodeCases[] = {
    {"bools written one by one parse and are written packed", "kestcam.CatNodeData.BoolArray",
     "0801 0800 0801", "0a03 010001", "values: true"},
    {"tap tables parse unpacked", "kestcam.V9aaScalerLutSettings", "3003 3004", "3202 0304",
     "tap_tables: 3"},
    {"gtm gains parse unpacked", "kestcam.GtnrOnlineTranslatorInputs.NmapInput",
     "350000803f 3500000040", "3208 0000803f 00000040", "gtm_gain: 2"},
    {"an unknown yuv_format 10 survives", "kestcam.ScalerMode", "180a", "180a",
     "yuv_format: 10"},
    {"an unknown bayer_pattern 7 survives", "kestcam.BlcOnlineTranslatorInputs", "1007", "1007",
     "bayer_pattern: 7"},
    {"the reserved field 3 of the controller inputs is kept", "kestcam.CadmoControllerInputs",
     "1805 0a00", "0a00 1805", "3: 5"},
    {"an empty message keeps unknown fields", "kestcam.GtnrSegmentationInputs", "0801", "0801",
     "1: 1"},
    {"a known number with the wrong wire type is kept", "kestcam.LtmOutputsV1", "0d00000000",
     "0d00000000", "1: 0x00000000"},
};

// Runs the rows through the same helper as the tuning schemas, so unknown fields, unnamed enum
// numbers and unpacked lists are held to the same rules here.
TEST(DebugRecordWire, BytesOfParsedRecords) {
  ExpectParsedBytes(kRecordDecodeCases);
}

// Parsing tolerates unknown fields but not broken framing: the first input announces five bytes
// when two follow, and the second ends right after the tag. The caller learns this from the
// returned false.
TEST(DebugRecordWire, MalformedInputIsRejected) {
  kestcam::TuningDebugMetadata record;
  EXPECT_FALSE(record.ParseFromString(Unhex("0a05 0800")));  // length past the end
  EXPECT_FALSE(record.ParseFromString(Unhex("0a")));         // tag without a value
}

// Fills parts of nearly all sections and has protoc print the record with its own copy of the
// schema, so field names, enum names and nesting are checked from outside the generated code.
TEST(DebugRecordWire, AFilledRecordPrintsThroughProtoc) {
  kestcam::TuningDebugMetadata record;
  auto* eis = record.mutable_eis_cat_node_data();
  eis->set_is_qv317_cam(true);
  // The record owns the new entry; the pointer is just a handle for filling it and must not be
  // deleted.
  auto* entry = eis->add_eis_cat_node_inputs();
  entry->set_camera_metadata_tag_id(3);
  entry->set_data_units(2);
  entry->mutable_int64_array()->add_values(-5);
  // The accessor returns the array created by the line above, so both values land in one list.
  entry->mutable_int64_array()->add_values(7);
  record.mutable_translator_inputs()->mutable_lsc()->set_bayer_pattern(kestcam::GBRG);
  record.mutable_translator_inputs()->mutable_gtnr()->mutable_nmap()->add_noise_model(0.5);
  record.mutable_controller_inputs()->mutable_ltm()->set_sensor_total_gain(2.0f);
  auto* face = record.mutable_face_detection_data()->add_fd_node_outputs();
  face->set_id(4);
  face->add_face_attributes()->set_type(kestcam::FaceAttribute::AGE);
  record.mutable_translator_outputs()->mutable_ltm()->mutable_outputs_v1()->add_gmap_lut(32767);
  record.mutable_controller_outputs()->mutable_ltm()->mutable_grid()->add_sizes(16);
  record.mutable_sensor_output()->set_exposure_type(1);

  ProtocTool protoc;
  const std::string text = protoc.decode("kestcam.TuningDebugMetadata", record.SerializeAsString());
  for (const char* part :
       {"is_qv317_cam: true", "camera_metadata_tag_id: 3", "values: -5", "bayer_pattern: GBRG",
        "noise_model: 0.5", "sensor_total_gain: 2", "type: AGE", "gmap_lut: 32767",
        "sizes: 16", "exposure_type: 1"}) {
    // The full protoc output is added to the failure message, so a missing part can be compared
    // with what was printed.
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  }
  // protoc prints the fields in number order: sensor_output after the stabilisation data.
  EXPECT_LT(text.find("eis_cat_node_data"), text.find("sensor_output"));
}

}  // namespace

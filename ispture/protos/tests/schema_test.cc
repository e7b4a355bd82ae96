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
#include <memory>
#include <string>

#include "ispture/bvq/protos/dimlo_debug_config.pb.h"
#include "ispture/v9_shared/bvq/protos/clut_param.pb.h"
#include "ispture/v9_shared/bvq/protos/tuning_tree_set.pb.h"
#include "ispture/v9_shared/protos/camera_state.pb.h"
#include "ispture/v9_shared/protos/dimlo_params.pb.h"
#include "ispture/v9_shared/protos/simulation_export.pb.h"
#include "ispture/testing/protoc_runner.h"

namespace {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;
using google::protobuf::Message;
using google::protobuf::MessageFactory;

std::unique_ptr<Message> NewMessage(const std::string& type) {
  const Descriptor* d = DescriptorPool::generated_pool()->FindMessageTypeByName(type);
  if (d == nullptr) return nullptr;
  return std::unique_ptr<Message>(MessageFactory::generated_factory()->GetPrototype(d)->New());
}

std::string Hex(const std::string& bytes) {
  std::string out;
  char buf[3];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02x", c);
    out += buf;
  }
  return out;
}

std::string Unhex(std::string hex) {
  std::string clean;
  for (char c : hex) {
    if (!std::isspace(static_cast<unsigned char>(c))) clean += c;
  }
  std::string out;
  for (size_t i = 0; i + 1 < clean.size(); i += 2) {
    out += static_cast<char>(std::stoi(clean.substr(i, 2), nullptr, 16));
  }
  return out;
}

using Protoc = ispture::testing::ProtocRunner;

TEST(SchemaFiles, EverySchemaIsInTheGeneratedPoolWithItsSyntax) {
  const std::vector<std::string> proto2 = {
      "ispture/v9_shared/protos/camera_state.proto",
      "ispture/v9_shared/protos/simulation_export.proto",
      "ispture/v9_shared/bvq/protos/lsc_stats_param.proto",
      "ispture/bvq/protos/dimlo_debug_config.proto"};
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
  const char* what;
  const char* type;
  const char* text;
  const char* hex;
};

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

TEST(SchemaWire, BytesOfBuiltMessages) {
  Protoc protoc;
  for (const auto& c : kEncodeCases) {
    SCOPED_TRACE(c.what);
    auto msg = NewMessage(c.type);
    ASSERT_NE(msg, nullptr) << c.type;
    ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(c.text, msg.get()));
    const std::string expected = Hex(Unhex(c.hex));
    EXPECT_EQ(Hex(msg->SerializeAsString()), expected);
    EXPECT_EQ(Hex(protoc.Encode(c.type, c.text)), expected);
  }
}

// Bytes as a peer may write them parse as stated and are written back as stated;
// protoc --decode reads the same from the input.
struct DecodeCase {
  const char* what;
  const char* type;
  const char* in_hex;
  const char* out_hex;
  const char* protoc_text;  // expected in protoc --decode output
};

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

TEST(SchemaWire, BytesOfParsedMessages) {
  Protoc protoc;
  for (const auto& c : kDecodeCases) {
    SCOPED_TRACE(c.what);
    auto msg = NewMessage(c.type);
    ASSERT_NE(msg, nullptr) << c.type;
    const std::string in = Unhex(c.in_hex);
    ASSERT_TRUE(msg->ParseFromString(in));
    EXPECT_EQ(Hex(msg->SerializeAsString()), Hex(Unhex(c.out_hex)));
    EXPECT_NE(protoc.Decode(c.type, in).find(c.protoc_text), std::string::npos);
  }
}

TEST(SchemaWire, ClosedAndOpenEnumsOfTheShadingVersion) {
  dimlo::DebugParameters debug;
  ASSERT_TRUE(debug.ParseFromString(Unhex("6807")));
  EXPECT_FALSE(debug.has_dimlo_version());
  EXPECT_EQ(debug.GetReflection()->GetUnknownFields(debug).field_count(), 1);

  kestcam::DimloStaticParam param;
  ASSERT_TRUE(param.ParseFromString(Unhex("3807")));
  EXPECT_TRUE(param.has_dimlo_version());
  EXPECT_EQ(param.dimlo_version(), 7);
  EXPECT_FALSE(kestcam::DimloVersion_IsValid(7));
}

TEST(SchemaWire, AFullColourTableHasAThreeByteLength) {
  kestcam::brindlecove::ClutDynamicParam clut;
  for (int i = 0; i < 4913; ++i) clut.add_lut_u(0.0f);
  const std::string bytes = clut.SerializeAsString();
  EXPECT_EQ(bytes.size(), 19656u);
  EXPECT_EQ(Hex(bytes.substr(0, 4)), "12c49901");
  Protoc protoc;
  EXPECT_NE(protoc.DecodeRaw(bytes).find("2: \""), std::string::npos);
}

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

TEST(SchemaTreeSet, EveryTreeBelongsToABlockMessageOfTheSameName) {
  const Descriptor* set = kestcam::brindlecove::TuningTreeSet::descriptor();
  ASSERT_EQ(set->field_count(), 25);
  for (int i = 0; i < set->field_count(); ++i) {
    const FieldDescriptor* f = set->field(i);
    SCOPED_TRACE(f->name());
    EXPECT_EQ(f->message_type()->full_name(), "kestcam.TuningTree");
    const std::string block = "kestcam.brindlecove." + BlockMessageOf(f->name());
    const Descriptor* msg = DescriptorPool::generated_pool()->FindMessageTypeByName(block);
    ASSERT_NE(msg, nullptr) << block;
    // The block message shape: static_param 1, dynamic_param 2, enable 3.
    ASSERT_EQ(msg->field_count(), 3);
    EXPECT_EQ(msg->FindFieldByNumber(1)->name(), "static_param");
    const std::string prefix = block.substr(0, block.size() - 6);  // without "Tuning"
    EXPECT_EQ(msg->FindFieldByNumber(1)->message_type()->full_name(), prefix + "StaticParam");
    EXPECT_EQ(msg->FindFieldByNumber(2)->message_type()->full_name(), prefix + "DynamicParam");
    EXPECT_EQ(msg->FindFieldByNumber(2)->name(), "dynamic_param");
    EXPECT_EQ(msg->FindFieldByNumber(3)->name(), "enable");
    EXPECT_EQ(msg->FindFieldByNumber(3)->type(), FieldDescriptor::TYPE_BOOL);
  }
}

}  // namespace

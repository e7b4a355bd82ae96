/*
 * Checks how offline input, either packed Any messages or JSON text, becomes tuning blocks,
 * matrices, gains and frame sizes, and what each kind of bad input gives. Any messages go through
 * a registry of factories keyed by full message name. The JSON block parsers answer null on bad
 * text, while the other parsers return a status whose code and message are compared whole. Some
 * tests prefill the outputs with marker values to show what a failing call has written.
 */
#include "ispture/testing/parse_offline_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ispture/testing/protoc_tool.h"
#include "ispture/v9_shared/bvq/protos/wb_param.pb.h"

namespace cadmo_testing {
namespace {

namespace bc = kestcam::brindlecove;
using cadmo::StatusCode;

// A JSON list of `n` values 0.5.
std::string List(int n) {
  std::string s = "[";
  // The first item takes no comma, so n = 2 gives [0.5, 0.5]. The value 0.5 is exact in binary and
  // compares equal after parsing.
  for (int i = 0; i < n; ++i) s += i == 0 ? "0.5" : ", 0.5";
  return s + "]";
}

// Sets the URL and the bytes directly instead of packing a message, so that malformed URLs and
// cut-off values can be built too.
google::protobuf::Any AnyOf(const std::string& url, const std::string& value) {
  google::protobuf::Any any;
  any.set_type_url(url);
  any.set_value(value);
  return any;
}

TEST(BlockFromAny, FailuresNameTheUrlTheTypeOrTheMessage) {
  struct Case {
    std::string url;
    std::string value;
    StatusCode code;
    std::string message;
  };
  // The type name is what follows the slash. With no slash the URL is invalid and the message
  // repeats it; with a slash but an unknown name, even an empty one, the type is not found and the
  // message is that name. In the last row the length byte says 5 but one byte follows, so the
  // lookup succeeds and the unpacking fails.
  const Case cases[] = {
      {"kestcam.brindlecove.WbTuning", "", StatusCode::kInvalidArgument,
       "kestcam.brindlecove.WbTuning"},
      {"", "", StatusCode::kInvalidArgument, ""},
      {"type.example.com/kestcam.brindlecove.NoSuchTuning", "", StatusCode::kNotFound,
       "kestcam.brindlecove.NoSuchTuning"},
      {"type.example.com/", "", StatusCode::kNotFound, ""},
      // Field 1 (static_param) with a length running past the end.
      {"type.googleapis.com/kestcam.brindlecove.WbTuning", "\x0a\x05\x08", StatusCode::kUnknown,
       "Unpack failed: kestcam.brindlecove.WbTuning"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto block = CreateBvqTuningBlockFromAny(AnyOf(c.url, c.value));
    ASSERT_FALSE(block.ok());
    EXPECT_EQ(block.status().code(), c.code);
    EXPECT_EQ(block.status().message(), c.message);
  }
}

TEST(BlockFromAny, PackedMessagesBecomeBlocksOfTheirType) {
  cadmo::testing::ProtocTool protoc;
  // The bracketed URL is text format's expanded Any: protoc encodes the body as the value, for
  // which it needs the WbTuning schema loaded.
  const std::string bytes = protoc.encode(
      "google.protobuf.Any",
      "[type.googleapis.com/kestcam.brindlecove.WbTuning] { enable: true dynamic_param { wb_gains: "
      "[2, 1, 1.5] } }");
  google::protobuf::Any any;
  ASSERT_TRUE(any.ParseFromString(bytes));
  auto block = CreateBvqTuningBlockFromAny(any);
  ASSERT_TRUE(block.ok()) << block.status();
  // The cast shows that the registry chose the concrete block type, which the base pointer alone
  // would not tell.
  auto* wb = dynamic_cast<cadmo::IspTuningBlock<bc::WbTuning>*>(block->get());
  ASSERT_NE(wb, nullptr);
  EXPECT_TRUE(wb->tuning().enable());
  EXPECT_EQ(std::vector<float>(wb->tuning().dynamic_param().wb_gains().begin(),
                               wb->tuning().dynamic_param().wb_gains().end()),
            (std::vector<float>{2, 1, 1.5}));

  // Every one of the 25 types is registered: an empty message of each unpacks.
  const char* types[] = {"Blc", "Ccm", "Clut", "Disparity", "Dmsc", "Dpc", "Edgedet", "Gamma",
                         "Hqdns", "Gtnr", "GtnrSharpener", "Lsc", "LscStats", "LtmDeltaY", "Ltm",
                         "Nfltr", "Nsmix", "Prc", "SensorGamma", "RgbYuvConversion", "Sharp",
                         "Skind", "Snadd", "Stk", "Wb"};
  for (const char* type : types) {
    const std::string name = std::string(type) + "Tuning";
    // The x stands where a host usually does, so this also shows that the part before the slash is
    // not matched.
    auto b = CreateBvqTuningBlockFromAny(AnyOf("x/kestcam.brindlecove." + name, ""));
    ASSERT_TRUE(b.ok()) << name << " " << b.status();
    // GetName is the short name, such as WbTuning, while the registry key also carries the
    // package.
    EXPECT_EQ((*b)->GetName(), name);
  }
}

TEST(BlockFromAny, OwnRegistryAndLaterRegistrationReplaces) {
  // A local map, so that the registrations below do not reach the one used by the other tests.
  TuningBlockFactoryMap registry;
  auto none = internal::CreateTuningBlockFromAny(AnyOf("x/kestcam.brindlecove.WbTuning", ""), registry);
  EXPECT_EQ(none.status().code(), StatusCode::kNotFound);
  // A factory that fails is put in first. If RegisterFactory kept an existing entry, the size
  // would still be 1, but the creation at the end would return the "old" error.
  registry["kestcam.brindlecove.WbTuning"] = [](const google::protobuf::Any&)
      -> cadmo::StatusOr<std::unique_ptr<cadmo::TuningBlock>> { return cadmo::InternalError("old"); };
  internal::RegisterFactory<bc::WbTuning>(&registry);
  EXPECT_EQ(registry.size(), 1u);
  EXPECT_TRUE(internal::CreateTuningBlockFromAny(AnyOf("x/kestcam.brindlecove.WbTuning", ""), registry).ok());
}

TEST(BlockFromJson, EmptyTextDisablesAndBracesSetNothing) {
  // Empty text is a case of its own and not a parse error: it gives a block with enable and
  // static_param.enable both written as false.
  auto disabled = internal::CreateTuningBlockFromJsonProto<bc::GammaTuning>("");
  ASSERT_NE(disabled, nullptr);
  const auto* static_param = &disabled->tuning().static_param();
  const auto* enable = static_param->GetDescriptor()->FindFieldByName("enable");
  EXPECT_TRUE(disabled->tuning().has_enable());
  EXPECT_FALSE(disabled->tuning().enable());
  // HasField separates a written false from an unset field, for which GetBool gives false as well.
  EXPECT_TRUE(static_param->GetReflection()->HasField(*static_param, enable));
  EXPECT_FALSE(static_param->GetReflection()->GetBool(*static_param, enable));

  auto nothing = gtnr::ParseOfflineBvqRgbYuvConversionTuningBlock("{}");
  ASSERT_NE(nothing, nullptr);
  // Zero bytes means that no field is present, not even enable, so braces differ from empty text.
  EXPECT_EQ(nothing->tuning().ByteSizeLong(), 0u);

  // Mixes the camelCase dynamicParam with the schema spelling gamma_r, since protobuf's JSON
  // parser takes both.
  auto gamma = gtnr::ParseOfflineBvqGammaTuningBlock(R"({"enable": true, "dynamicParam": {"gamma_r": [0.5]}})");
  ASSERT_NE(gamma, nullptr);
  EXPECT_EQ(gamma->tuning().dynamic_param().gamma_r_size(), 1);

  // Cut-off text, text that is not JSON, an unknown field and a value of the wrong type must each
  // give null, not a half-filled block.
  for (const char* bad : {"{", "not json", R"({"noSuchField": 1})", R"({"enable": "maybe"})"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(gtnr::ParseOfflineBvqGammaTuningBlock(bad), nullptr);
    EXPECT_EQ(gtnr::ParseOfflineBvqGtnrTuningBlock(bad), nullptr);
    EXPECT_EQ(gtnr::ParseOfflineBvqGtnrSharpenerTuningBlock(bad), nullptr);
    EXPECT_EQ(gtnr::ParseOfflineBvqRgbYuvConversionTuningBlock(bad), nullptr);
  }
}

TEST(BlockFromJson, GtnrGetsThirtyTwoNoiseScaleGainsWhenItHasNone) {
  struct Case {
    const char* json;
    std::vector<float> gains;
  };
  // The 32 ones are filled in only where the list is empty: three given gains stay three and are
  // not padded. Neither of the first two texts has a dynamic_param, so the parser must create it.
  const Case cases[] = {
      {"{}", std::vector<float>(32, 1.0f)},
      {"", std::vector<float>(32, 1.0f)},
      {R"({"dynamicParam": {"noiseScaleGains": [0.5, 2, 3]}})", {0.5f, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto block = gtnr::ParseOfflineBvqGtnrTuningBlock(c.json);
    ASSERT_NE(block, nullptr);
    ASSERT_TRUE(block->tuning().has_dynamic_param());
    const auto& gains = block->tuning().dynamic_param().noise_scale_gains();
    EXPECT_EQ(std::vector<float>(gains.begin(), gains.end()), c.gains);
  }
}

TEST(OfflineParsers, ColourMatrixAndWhiteBalance) {
  auto ccm = gtnr::ParseOfflineColorCorrectionTransformParams(
      R"({"dynamicParam": {"ccmGains": [1, 2, 3, 4, 5, 6, 7, 8, 9]}})");
  ASSERT_TRUE(ccm.ok());
  EXPECT_EQ(ccm->matrix, (std::array<float, 9>{1, 2, 3, 4, 5, 6, 7, 8, 9}));

  auto wb = gtnr::ParseOfflineWhiteBalanceConfig(R"({"dynamic_param": {"wb_gains": [2.0, 1.0, 1.5]}})");
  ASSERT_TRUE(wb.ok());
  // Three gains fill four places by using the second one twice: 2, 1, 1.5 becomes 2, 1, 1, 1.5. A
  // fourth input value is ignored, as the 9 below shows.
  EXPECT_EQ(wb->gains, (std::array<float, 4>{2.0f, 1.0f, 1.0f, 1.5f}));
  auto wb4 = gtnr::ParseOfflineWhiteBalanceConfig(R"({"dynamicParam": {"wbGains": [2, 1, 1.5, 9]}})");
  ASSERT_TRUE(wb4.ok());
  EXPECT_EQ(wb4->gains, (std::array<float, 4>{2.0f, 1.0f, 1.0f, 1.5f}));

  struct Case {
    std::string json;
    bool ccm;
    std::string message;
  };
  // The rows follow the stages at which a parser can stop: bad JSON, then a missing dynamic_param,
  // then a wrong list length. The colour matrix needs exactly 9 values, so 8 and 10 both fail;
  // white balance needs 3 or more. The flag picks the parser.
  const Case errors[] = {
      {"{", true, "Parse CcmTuning proto failed"},
      {R"({"bogus": 1})", true, "Parse CcmTuning proto failed"},
      {"{}", true, "dynamic_param not found in CcmTuning"},
      {R"({"dynamicParam": {"ccmGains": )" + List(8) + "}}", true, "ccm_gains_size() should be 9"},
      {R"({"dynamicParam": {"ccmGains": )" + List(10) + "}}", true, "ccm_gains_size() should be 9"},
      {"[]", false, "Parse WbTuning proto failed"},
      {R"({"enable": true})", false, "dynamic_param not found in WbTuning"},
      {R"({"dynamicParam": {"wbGains": [1, 2]}})", false, "wb_gains_size() should be at least 3"},
  };
  for (const Case& c : errors) {
    SCOPED_TRACE(c.json);
    const cadmo::Status status = c.ccm ? gtnr::ParseOfflineColorCorrectionTransformParams(c.json).status()
                                       : gtnr::ParseOfflineWhiteBalanceConfig(c.json).status();
    EXPECT_EQ(status, cadmo::InvalidArgumentError(c.message));
  }
}

TEST(OfflineParsers, GainTablesNeedTheirExactLength) {
  std::array<float, 256> lut{};
  ASSERT_TRUE(gtnr::ParseOfflineTranslatorInput(R"({"gtmGainLut": )" + List(256) + "}", lut).ok());
  EXPECT_EQ(lut[0], 0.5f);
  EXPECT_EQ(lut[255], 0.5f);
  std::array<float, 257> sharpener{};
  ASSERT_TRUE(gtnr::ParseOfflineTranslatorSharpenerInput(
                  R"({"sharpener_gtm_gain_lut": )" + List(257) + "}", sharpener)
                  .ok());
  EXPECT_EQ(sharpener[256], 0.5f);

  const cadmo::Status wrong = cadmo::InvalidArgumentError("Wrong gtm_gain_lut size");
  std::array<float, 256> untouched{};
  // The marker 7 differs from the 0.5 in the lists, so a table copied before its length was
  // checked would show below.
  untouched.fill(7);
  // One value short and one too many: the length must match exactly, with no padding or cutting.
  EXPECT_EQ(gtnr::ParseOfflineTranslatorInput(R"({"gtmGainLut": )" + List(255) + "}", untouched), wrong);
  EXPECT_EQ(gtnr::ParseOfflineTranslatorInput(R"({"gtmGainLut": )" + List(257) + "}", untouched), wrong);
  // The sharpener's table in the plain parser's field does not count.
  EXPECT_EQ(gtnr::ParseOfflineTranslatorInput(R"({"sharpenerGtmGainLut": )" + List(256) + "}", untouched),
            wrong);
  EXPECT_EQ(untouched[0], 7.0f);
  std::array<float, 257> sharp_untouched{};
  // 256 values suit the plain table but are one short of the sharpener's 257. Both parsers report
  // the same message.
  EXPECT_EQ(gtnr::ParseOfflineTranslatorSharpenerInput(
                R"({"sharpenerGtmGainLut": )" + List(256) + "}", sharp_untouched),
            wrong);
  EXPECT_EQ(gtnr::ParseOfflineTranslatorInput("{]", untouched),
            cadmo::InvalidArgumentError("Parse TranslatorInput proto failed"));
}

TEST(OfflineParsers, LscTablesAsParsed) {
  // Only one gain list is given and the call still succeeds, so the other tables are not required.
  auto tables = gtnr::ParseOfflineLscTables(R"({"width": 2, "height": 1, "lscGridGainR": [1, 2]})");
  ASSERT_TRUE(tables.ok());
  EXPECT_EQ(tables->width(), 2);
  EXPECT_EQ(tables->lsc_grid_gain_r_size(), 2);
  EXPECT_EQ(gtnr::ParseOfflineLscTables(R"({"width": "wide"})").status(),
            cadmo::InvalidArgumentError("Parse LscTables proto failed"));
}

TEST(OfflineParsers, FrameConfigSetsOutputsInOrderUntilAFailure) {
  cadmo::GenericSize<int> ipp{}, itsc_size{};
  cadmo::GenericRect<int> crop;
  std::array<double, 2> noise{};
  // The negative width puts the far edge at 10 - 4 = 6, so the crop expected below runs from 6 to
  // 10 with its edges in order; its bottom is 20 + 6 = 26. The field numFaces is accepted but has
  // no output.
  ASSERT_TRUE(gtnr::ParseOfflineCameraFrameConfig(
                  R"({"ippOutputSize": {"width": 640, "height": 480},
                      "itscCropRoi": {"left": 10, "top": 20, "width": -4, "height": 6},
                      "itscOutputSize": {"width": 320, "height": 240},
                      "noiseModels": [0.25, 0.125], "numFaces": 3})",
                  ipp, crop, itsc_size, noise)
                  .ok());
  EXPECT_EQ(ipp, (cadmo::GenericSize<int>{640, 480}));
  EXPECT_EQ(crop, cadmo::GenericRect<int>::FromLtrb(6, 20, 10, 26));
  EXPECT_EQ(itsc_size, (cadmo::GenericSize<int>{320, 240}));
  EXPECT_EQ(noise, (std::array<double, 2>{0.25, 0.125}));

  struct Case {
    const char* json;
    const char* message;
    bool ipp_set, crop_set, size_set;
  };
  // Each row gets one step further than the row before. The flags tell which outputs were written
  // by then: an output set before the failure keeps its new value.
  const Case cases[] = {
      {"{", "Parse CameraFrameConfig proto failed", false, false, false},
      {"{}", "ipp_output_size not found in CameraFrameConfig", false, false, false},
      {R"({"ippOutputSize": {"width": 8}})", "itsc_crop_roi not found in CameraFrameConfig", true,
       false, false},
      {R"({"ippOutputSize": {"width": 8}, "itscCropRoi": {"left": 1}})",
       "itsc_output_size not found in CameraFrameConfig", true, true, false},
      {R"({"ippOutputSize": {"width": 8}, "itscCropRoi": {"left": 1}, "itscOutputSize": {"width": 2},
           "noiseModels": [1, 2, 3]})",
       "Size of noise_models incorrect in CameraFrameConfig", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // The markers are values that no row can produce, so a comparison with the expected result
    // tells a written output from an untouched one.
    cadmo::GenericSize<int> ipp2{-1, -1}, size2{-1, -1};
    cadmo::GenericRect<int> crop2 = cadmo::GenericRect<int>::FromLtrb(-5, -5, -5, -5);
    std::array<double, 2> noise2{-1, -1};
    EXPECT_EQ(gtnr::ParseOfflineCameraFrameConfig(c.json, ipp2, crop2, size2, noise2),
              cadmo::InvalidArgumentError(c.message));
    // Dimensions left out of the text read as 0, so a width of 8 alone gives 8 by 0, and a crop
    // with only left 1 is empty at (1, 0).
    EXPECT_EQ(ipp2 == (cadmo::GenericSize<int>{8, 0}), c.ipp_set);
    EXPECT_EQ(crop2 == cadmo::GenericRect<int>::FromLtrb(1, 0, 1, 0), c.crop_set);
    EXPECT_EQ(size2 == (cadmo::GenericSize<int>{2, 0}), c.size_set);
    // Noise stays untouched in every row, even the last, where three values are given for two
    // places: the count is checked before anything is copied.
    EXPECT_EQ(noise2, (std::array<double, 2>{-1, -1}));
  }

  // A far corner beyond the int range stays at the range's end instead of wrapping.
  ASSERT_FALSE(gtnr::ParseOfflineCameraFrameConfig(
                   R"({"ippOutputSize": {}, "itscCropRoi": {"left": 2147483000, "width": 2000}})", ipp,
                   crop, itsc_size, noise)
                   .ok());
  EXPECT_EQ(crop, cadmo::GenericRect<int>::FromLtrb(2147483000, 0, 2147483647, 0));
}

}  // namespace
}  // namespace cadmo_testing

// Replays a captured frame's tuning offline, as an offline tool does: reads a
// folder of offline inputs, builds the blocks and translator inputs through the
// library's offline harness, runs the translators on them and prints the register
// words. Every input is optional; a block that is not given comes from the
// harness defaults.
//
// The folder may hold:
//   *.any                 stored blocks, each a serialized protobuf Any
//   gamma.json, rgb_yuv.json, gtnr.json, gtnr_sharpener.json   blocks as JSON
//   ccm.json, wb.json, translator_input.json, sharpener_input.json,
//   lsc_tables.json, frame_config.json                         translator inputs
//
// Usage: ispture_offline <folder>
#include <google/protobuf/any.pb.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cadmo/log.h"
#include "ispture/testing/bvq_tuning_defaults.h"
#include "ispture/testing/parse_offline_util.h"
#include "ispture/translators/blc_online_translator.h"
#include "ispture/translators/colour_translators.h"

namespace fs = std::filesystem;
using cadmo::TuningBlock;

namespace {

std::optional<std::string> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

template <size_t N>
void PrintWords(const char* name, const std::array<uint32_t, N>& words, size_t limit = 16) {
  std::printf("%s:", name);
  for (size_t i = 0; i < std::min(N, limit); ++i) std::printf(" %08x", words[i]);
  if (N > limit) std::printf(" ... (%zu words)", N);
  std::printf("\n");
}

void Report(const char* what, const cadmo::Status& status) {
  if (status.ok()) {
    std::printf("%s: ok\n", what);
  } else {
    std::printf("%s: %s\n", what, std::string(status.message()).c_str());
  }
}

// The offline inputs of the folder, read once.
class Inputs {
 public:
  explicit Inputs(fs::path dir) : dir_(std::move(dir)) {}
  std::optional<std::string> Json(const char* name) const { return ReadFile(dir_ / name); }

 private:
  fs::path dir_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder of offline inputs>\n", argv[0]);
    return 2;
  }
  const fs::path dir = argv[1];
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    std::fprintf(stderr, "%s: not a folder\n", argv[1]);
    return 2;
  }
  cadmo::SetMinLogSeverity(cadmo::LogSeverity::kWarning);
  const Inputs inputs(dir);
  namespace harness = cadmo_testing;
  namespace gtnr = cadmo_testing::gtnr;

  // Stored blocks, in name order.
  auto bundle = harness::CreateEmptyBvqTuningBundle();
  std::vector<fs::path> stored;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (entry.path().extension() == ".any") stored.push_back(entry.path());
  }
  std::sort(stored.begin(), stored.end());
  for (const fs::path& path : stored) {
    google::protobuf::Any any;
    auto bytes = ReadFile(path);
    if (!bytes || !any.ParseFromString(*bytes)) {
      std::printf("block %s: not an Any message\n", path.filename().c_str());
      continue;
    }
    auto block = harness::CreateBvqTuningBlockFromAny(any);
    if (!block.ok()) {
      std::printf("block %s: %s\n", path.filename().c_str(),
                  std::string(block.status().message()).c_str());
      continue;
    }
    std::printf("block %s: %s\n", path.filename().c_str(), (*block)->GetName().c_str());
    bundle->AddBlock(std::shared_ptr<const TuningBlock>(std::move(*block))).IgnoreError();
  }

  // Blocks given as JSON; a text that does not parse is reported and skipped.
  auto add_json = [&](const char* file, auto parse) {
    auto text = inputs.Json(file);
    if (!text) return;
    auto block = parse(*text);
    if (block == nullptr) {
      std::printf("block %s: does not parse\n", file);
      return;
    }
    std::printf("block %s: %s\n", file, block->GetName().c_str());
    bundle->AddBlock(std::shared_ptr<const TuningBlock>(std::move(block))).IgnoreError();
  };
  add_json("gamma.json", gtnr::ParseOfflineBvqGammaTuningBlock);
  add_json("rgb_yuv.json", gtnr::ParseOfflineBvqRgbYuvConversionTuningBlock);
  add_json("gtnr.json", gtnr::ParseOfflineBvqGtnrTuningBlock);
  add_json("gtnr_sharpener.json", gtnr::ParseOfflineBvqGtnrSharpenerTuningBlock);

  // The defaults fill what was not given (a name already taken keeps its block).
  bundle->AddBlock(harness::GetBlcDefaults(true)).IgnoreError();
  bundle->AddBlock(gtnr::GetGammaDefaults(true)).IgnoreError();
  bundle->AddBlock(harness::GetCscDefaults(true)).IgnoreError();

  // Translator inputs.
  if (auto text = inputs.Json("ccm.json")) {
    auto ccm = gtnr::ParseOfflineColorCorrectionTransformParams(*text);
    Report("ccm.json", ccm.status());
    if (ccm.ok()) {
      std::printf("ccm:");
      for (float v : ccm->matrix) std::printf(" %g", v);
      std::printf("\n");
    }
  }
  if (auto text = inputs.Json("wb.json")) {
    auto wb = gtnr::ParseOfflineWhiteBalanceConfig(*text);
    Report("wb.json", wb.status());
    if (wb.ok()) std::printf("wb: %g %g %g %g\n", wb->gains[0], wb->gains[1], wb->gains[2], wb->gains[3]);
  }
  if (auto text = inputs.Json("translator_input.json")) {
    std::array<float, 256> lut{};
    const cadmo::Status status = gtnr::ParseOfflineTranslatorInput(*text, lut);
    Report("translator_input.json", status);
    if (status.ok()) std::printf("gtm gain lut: %g .. %g\n", lut.front(), lut.back());
  }
  if (auto text = inputs.Json("sharpener_input.json")) {
    std::array<float, 257> lut{};
    const cadmo::Status status = gtnr::ParseOfflineTranslatorSharpenerInput(*text, lut);
    Report("sharpener_input.json", status);
    if (status.ok()) std::printf("sharpener gtm gain lut: %g .. %g\n", lut.front(), lut.back());
  }
  if (auto text = inputs.Json("lsc_tables.json")) {
    auto tables = gtnr::ParseOfflineLscTables(*text);
    Report("lsc_tables.json", tables.status());
    if (tables.ok()) std::printf("lsc tables: %d x %d\n", tables->width(), tables->height());
  }
  if (auto text = inputs.Json("frame_config.json")) {
    cadmo::GenericSize<int> ipp, itsc_size;
    cadmo::GenericRect<int> crop;
    std::array<double, 2> noise{};
    const cadmo::Status status = gtnr::ParseOfflineCameraFrameConfig(*text, ipp, crop, itsc_size, noise);
    Report("frame_config.json", status);
    if (status.ok()) {
      std::printf("frame: ipp %dx%d, itsc crop (%d, %d, %d, %d) to %dx%d, noise model %g %g\n",
                  ipp.width, ipp.height, crop.left(), crop.top(), crop.right(), crop.bottom(),
                  itsc_size.width, itsc_size.height, noise[0], noise[1]);
    }
  }

  // The translators over the bundle's blocks.
  int failures = 0;
  auto check = [&](const char* what, const cadmo::Status& status) {
    if (!status.ok()) {
      ++failures;
      Report(what, status);
    }
    return status.ok();
  };
  const cadmo::BlcInput blc_input{kestcam::RGGB, kestcam::SENSOR_TYPE_BAYER, 10, 1.0f};
  cadmo_registers::bvq::v9aa::BlcConfigValue blc;
  if (check("blc", cadmo::TranslateBlc(*bundle->GetBlock("BlcTuning"), blc_input, &blc))) {
    PrintWords("blc", blc.words);
  }
  cadmo_registers::bvq::v9aa_generic::GammaConfigValue gamma_config;
  cadmo_registers::bvq::v9aa::GammaLutValue gamma_lut;
  // A request tone map of a mode other than 0 leaves the curve to the block.
  cadmo::Tonemap tonemap;
  tonemap.mode = 1;
  if (check("gamma", cadmo::TranslateGamma(*bundle->GetBlock("GammaTuning"), tonemap, gamma_config,
                                           gamma_lut))) {
    PrintWords("gamma config", gamma_config.words);
    PrintWords("gamma lut", gamma_lut.words);
  }
  cadmo_registers::bvq_b0::v9aa::CscConfigValue csc;
  if (check("csc", cadmo::TranslateCsc(*bundle->GetBlock("RgbYuvConversionTuning"), &csc))) {
    PrintWords("csc", csc.words);
  }
  std::printf("%d translator failures\n", failures);
  return failures == 0 ? 0 : 1;
}

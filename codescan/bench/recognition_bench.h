// Shared parts of the recognition benchmarks: a frame made by shell tools,
// and the timed loops of our reader and of zbar's library on it.
#pragma once

#include <benchmark/benchmark.h>
#include <zbar.h>

#include <cstddef>
#include <string>
#include <vector>

#include "testing/systest/tool.h"
#include "codescan/driver/linnwader.h"

namespace codescan_bench {

// The 8-bit grey pixels a shell command prints for a width x height frame;
// empty when the command fails.
inline std::vector<uint8_t> ReadFrame(const std::string& command, int width, int height) {
  const std::string out = systest::RunShell(command).out;
  if (out.size() < static_cast<size_t>(width) * height) return {};
  return std::vector<uint8_t>(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(width) * height);
}

inline void RunCodescan(benchmark::State& state, const std::vector<uint8_t>& pixels, int width,
                        int height, int32_t formats) {
  linnwader::RecognitionOptions options;
  options.barcodeFormats = formats;
  size_t found = 0;
  for (auto _ : state) {
    std::vector<linnwader::Barcode> results;
    linnwader::Linnwader::Recognize({pixels.data(), width, height, width}, options, &results);
    found += results.size();
  }
  state.counters["found_per_frame"] = static_cast<double>(found) / state.iterations();
  state.SetItemsProcessed(state.iterations());
}

// zbar with every symbology's enable flag set to `enableAll`, then QR's to `qr`.
inline void RunZbar(benchmark::State& state, const std::vector<uint8_t>& pixels, int width,
                    int height, int enableAll, int qr) {
  zbar::zbar_image_scanner_t* scanner = zbar::zbar_image_scanner_create();
  zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, enableAll);
  zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, qr);
  size_t found = 0;
  for (auto _ : state) {
    zbar::zbar_image_t* image = zbar::zbar_image_create();
    zbar::zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(image, width, height);
    zbar::zbar_image_set_data(image, pixels.data(), pixels.size(), nullptr);
    const int n = zbar::zbar_scan_image(scanner, image);
    if (n > 0) found += n;
    zbar::zbar_image_destroy(image);
  }
  zbar::zbar_image_scanner_destroy(scanner);
  state.counters["found_per_frame"] = static_cast<double>(found) / state.iterations();
  state.SetItemsProcessed(state.iterations());
}

}  // namespace codescan_bench

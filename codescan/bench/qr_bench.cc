// QR-only recognition of one camera-sized frame holding a symbol, against
// zbar's library scanning the same frame for QR codes only.
#include <benchmark/benchmark.h>
#include <zbar.h>

#include <cstdio>
#include <string>
#include <vector>

#include "codescan/driver/linnwader.h"

namespace {

// A frame made by qrencode and ImageMagick: the symbol, slightly rotated, on a
// grey background of the given size.
std::vector<uint8_t> Frame(int width, int height) {
  const std::string command =
      "qrencode -s 4 -m 2 -o - 'https://example.org/benchmark/frame' | /usr/bin/convert - "
      "-background 'gray(80%)' -rotate 7 -gravity center -extent " +
      std::to_string(width) + "x" + std::to_string(height) + " -colorspace Gray -depth 8 gray:-";
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
  FILE* pipe = popen(command.c_str(), "r");
  size_t n = pipe ? fread(pixels.data(), 1, pixels.size(), pipe) : 0;
  if (pipe) pclose(pipe);
  if (n != pixels.size()) pixels.clear();
  return pixels;
}

void BM_CodescanQr(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const std::vector<uint8_t> pixels = Frame(width, height);
  if (pixels.empty()) {
    state.SkipWithError("qrencode or convert failed");
    return;
  }
  linnwader::RecognitionOptions options;
  options.barcodeFormats = linnwader::kFormatQrCode;
  size_t found = 0;
  for (auto _ : state) {
    std::vector<linnwader::Barcode> results;
    linnwader::Linnwader::Recognize({pixels.data(), width, height, width}, options, &results);
    found += results.size();
  }
  state.counters["found_per_frame"] = static_cast<double>(found) / state.iterations();
  state.SetItemsProcessed(state.iterations());
}

void BM_CodescanQr_Baseline(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const std::vector<uint8_t> pixels = Frame(width, height);
  if (pixels.empty()) {
    state.SkipWithError("qrencode or convert failed");
    return;
  }
  zbar::zbar_image_scanner_t* scanner = zbar::zbar_image_scanner_create();
  zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
  zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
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

}  // namespace

BENCHMARK(BM_CodescanQr_Baseline)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CodescanQr)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMillisecond);

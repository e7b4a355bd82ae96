// Recognition of the linear symbologies alone on camera-sized frames holding
// a Code 128 and an EAN-13 symbol, against zbar's library scanning the same
// frames for linear symbols only.
#include <benchmark/benchmark.h>
#include <zbar.h>

#include <cstdio>
#include <string>
#include <vector>

#include "codescan/driver/linnwader.h"

namespace {

// A frame made by zint and ImageMagick: two symbols one above the other,
// slightly rotated, on a grey background of the given size.
std::vector<uint8_t> Frame(int width, int height) {
  const std::string command =
      "d=$(mktemp -d) && zint -b CODE128 --notext --quietzones --scale=1 --height=25 "
      "-d 'BENCH-128-0042' -o $d/a.png >/dev/null && "
      "zint -b EANX --notext --quietzones --scale=1 --height=25 -d 590123412345 "
      "-o $d/b.png >/dev/null && /usr/bin/convert $d/a.png $d/b.png -background white -append "
      "-background 'gray(80%)' -rotate 4 -gravity center -extent " +
      std::to_string(width) + "x" + std::to_string(height) +
      " -colorspace Gray -depth 8 gray:-; rm -rf $d";
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
  FILE* pipe = popen(command.c_str(), "r");
  size_t n = pipe ? fread(pixels.data(), 1, pixels.size(), pipe) : 0;
  if (pipe) pclose(pipe);
  if (n != pixels.size()) pixels.clear();
  return pixels;
}

void BM_CodescanOned(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const std::vector<uint8_t> pixels = Frame(width, height);
  if (pixels.empty()) {
    state.SkipWithError("zint or convert failed");
    return;
  }
  linnwader::RecognitionOptions options;
  options.barcodeFormats = linnwader::kOnedFormatsMask;
  size_t found = 0;
  for (auto _ : state) {
    std::vector<linnwader::Barcode> results;
    linnwader::Linnwader::Recognize({pixels.data(), width, height, width}, options, &results);
    found += results.size();
  }
  state.counters["found_per_frame"] = static_cast<double>(found) / state.iterations();
  state.SetItemsProcessed(state.iterations());
}

void BM_CodescanOned_Baseline(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const std::vector<uint8_t> pixels = Frame(width, height);
  if (pixels.empty()) {
    state.SkipWithError("zint or convert failed");
    return;
  }
  zbar::zbar_image_scanner_t* scanner = zbar::zbar_image_scanner_create();
  zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 1);
  zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 0);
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

BENCHMARK(BM_CodescanOned_Baseline)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CodescanOned)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMillisecond);

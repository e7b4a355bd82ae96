// GaussianBlur against a Gaussian computed the slow way: a float convolution
// with the whole kernel (out to 3 sigma) at full scale, the edge pixels
// repeated beyond the edges.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/effects.h"
#include "platform/toolkit/painting/image.h"
#include "platform/toolkit/painting/testing/image_testing.h"

namespace toolkit {
namespace {

std::vector<float> ReferenceKernel(double sigma) {
  const int r = int(std::ceil(3 * sigma));
  std::vector<float> k(size_t(2 * r + 1));
  double sum = 0;
  for (int i = -r; i <= r; ++i) sum += k[size_t(i + r)] = float(std::exp(-(i * i) / (2 * sigma * sigma)));
  for (float& v : k) v = float(v / sum);
  return k;
}

// Every premultiplied channel convolved in floats, rows then columns.
void ReferenceBlur(Image& image, double sigmaX, double sigmaY) {
  cairo_surface_t* s = image.surface();
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int w = image.width(), h = image.height(), stride = cairo_image_surface_get_stride(s);
  std::vector<float> a(size_t(w) * size_t(h) * 4), b(a.size());
  for (int y = 0; y < h; ++y)
    for (int i = 0; i < w * 4; ++i) a[size_t(y) * size_t(w) * 4 + size_t(i)] = data[size_t(y) * size_t(stride) + size_t(i)];
  auto pass = [&](double sigma, bool rows) {
    if (sigma <= 0) return;
    const std::vector<float> k = ReferenceKernel(sigma);
    const int r = int(k.size() / 2);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 4; ++c) {
          float sum = 0;
          for (int t = -r; t <= r; ++t) {
            const int xs = rows ? std::clamp(x + t, 0, w - 1) : x, ys = rows ? y : std::clamp(y + t, 0, h - 1);
            sum += k[size_t(t + r)] * a[(size_t(ys) * size_t(w) + size_t(xs)) * 4 + size_t(c)];
          }
          b[(size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(c)] = sum;
        }
    std::swap(a, b);
  };
  pass(sigmaX, true);
  pass(sigmaY, false);
  for (int y = 0; y < h; ++y)
    for (int i = 0; i < w * 4; ++i)
      data[size_t(y) * size_t(stride) + size_t(i)] =
          uint8_t(std::clamp(std::lround(a[size_t(y) * size_t(w) * 4 + size_t(i)]), 0L, 255L));
  cairo_surface_mark_dirty(s);
}

Image Copy(const Image& image) {
  Image copy(image.width(), image.height());
  cairo_t* cr = cairo_create(copy.surface());
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, image.surface(), 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  return copy;
}

Image Magick(const std::string& name, const std::string& args) {
  const std::string out = testing::TestOutputPath("blur_" + name + ".png");
  const std::string cmd = "convert -seed 7 " + args + " PNG32:" + out;
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  return Image::ReadPng(out);
}

struct Picture {
  std::string name;
  Image image;
};

// Pictures that are hard to blur well: hard black and white edges, noise in
// every channel (alpha too, so colours are premultiplied by random alphas),
// a smooth photo-like picture, and opaque shapes on transparency that
// touch the edges.
std::vector<Picture> MakePictures(int w, int h) {
  const std::string dims = std::to_string(w) + "x" + std::to_string(h), size = "-size " + dims + " ";
  std::vector<Picture> pictures;
  pictures.push_back({"edges", Magick("edges_" + dims, size + "pattern:checkerboard")});
  pictures.push_back({"noise", Magick("noise_" + dims, size + "xc: -alpha set -channel RGBA +noise Random +channel")});
  pictures.push_back({"plasma", Magick("plasma_" + dims, size + "plasma:fractal")});
  Image shapes(w, h);
  cairo_t* cr = cairo_create(shapes.surface());
  Canvas canvas(cr);
  canvas.drawRect(Rect::FromLTWH(w / 3.0, h / 3.0, w / 3.0, h / 3.0), Paint{Color(0xFFF0C010)});
  canvas.drawRect(Rect::FromLTWH(0, 0, w, 3), Paint{Color(0xFF1A73E8)});
  canvas.drawRect(Rect::FromLTWH(0, h * 0.7, w, h * 0.1), Paint{Color(0x8010E060)});
  cairo_destroy(cr);
  pictures.push_back({"shapes", std::move(shapes)});
  return pictures;
}

// The pictures of one size, made once.
const std::vector<Picture>& Pictures(int w, int h) {
  static std::map<std::pair<int, int>, std::vector<Picture>> made;
  auto found = made.find({w, h});
  if (found == made.end()) found = made.emplace(std::pair{w, h}, MakePictures(w, h)).first;
  return found->second;
}

// The largest difference of one channel of the premultiplied pixels.
int LargestDifference(const Image& a, const Image& b) {
  cairo_surface_flush(a.surface());
  cairo_surface_flush(b.surface());
  const unsigned char* pa = cairo_image_surface_get_data(a.surface());
  const unsigned char* pb = cairo_image_surface_get_data(b.surface());
  const int stride = cairo_image_surface_get_stride(a.surface());
  int largest = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int i = 0; i < a.width() * 4; ++i) {
      const size_t at = size_t(y) * size_t(stride) + size_t(i);
      largest = std::max(largest, std::abs(int(pa[at]) - int(pb[at])));
    }
  return largest;
}

// True when no colour channel exceeds its pixel's alpha.
bool Premultiplied(const Image& image) {
  const auto* data = cairo_image_surface_get_data(image.surface());
  const int stride = cairo_image_surface_get_stride(image.surface());
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      uint32_t px = *reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride) + size_t(x) * 4);
      uint32_t alpha = px >> 24;
      if (((px >> 16) & 0xFF) > alpha || ((px >> 8) & 0xFF) > alpha || (px & 0xFF) > alpha) return false;
    }
  return true;
}

struct BlurCase {
  int width, height;
  double sigmaX, sigmaY;
  int largest;  // the largest difference of a channel from the reference
};

void ExpectNearReference(const BlurCase& c) {
  char what[64];
  std::snprintf(what, sizeof what, "%dx%d, sigma %g x %g", c.width, c.height, c.sigmaX, c.sigmaY);
  int largest = 0;
  for (const Picture& p : Pictures(c.width, c.height)) {
    Image ours = Copy(p.image), reference = Copy(p.image);
    GaussianBlur(ours.surface(), c.sigmaX, c.sigmaY);
    ReferenceBlur(reference, c.sigmaX, c.sigmaY);
    const int d = LargestDifference(ours, reference);
    EXPECT_LE(d, c.largest) << what << ", " << p.name;
    EXPECT_TRUE(Premultiplied(ours)) << what << ", " << p.name;
    largest = std::max(largest, d);
  }
  ::testing::Test::RecordProperty(std::string("largest difference, ") + what, largest);
  std::printf("%s: largest difference %d\n", what, largest);
}

// The sigmas the screens blur with: the shelves' background at each tenth
// of its blur progress (17.8205 at full blur), and the knowledge background's
// 10. On a picture with odd sides, so that no side is a multiple of the
// reduced scale, every channel of every pixel stays within one level of the
// reference.
TEST(GaussianBlurAccuracyTest, TheScreensSigmasStayWithinOneLevelOfTheReference) {
  const BlurCase cases[] = {
      {301, 203, 1.78205, 1.78205, 1},   {301, 203, 3.5641, 3.5641, 1},     {301, 203, 5.34615, 5.34615, 1},
      {301, 203, 7.1282, 7.1282, 1},     {301, 203, 8.91025, 8.91025, 1},   {301, 203, 10.6923, 10.6923, 1},
      {301, 203, 12.47435, 12.47435, 1}, {301, 203, 14.2564, 14.2564, 1},   {301, 203, 16.03845, 16.03845, 1},
      {301, 203, 17.8205, 17.8205, 1},   {301, 203, 10, 10, 1},
  };
  for (const BlurCase& c : cases) ExpectNearReference(c);
}

// Sigmas on either side of a change of scale, far beyond the screens', one
// axis at a time or two different ones, and surfaces smaller than the blur.
TEST(GaussianBlurAccuracyTest, OtherSigmasAndSizes) {
  const BlurCase cases[] = {
      {160, 90, 0.3, 0.3, 1},   {160, 90, 2.99, 2.99, 1},  {160, 90, 3, 3, 1},     {160, 90, 5.99, 6, 1},
      {160, 90, 40, 40, 1},     {160, 90, 0, 5, 1},        {160, 90, 7, 0, 1},     {160, 90, 1.5, 17.8205, 1},
      {160, 90, 17.8205, 1, 1}, {1, 1, 10, 10, 0},         {3, 2, 17.8205, 17.8205, 1},
      {40, 30, 17.8205, 17.8205, 1}, {7, 120, 10, 10, 1},
  };
  for (const BlurCase& c : cases) ExpectNearReference(c);
}

// A surface of one colour keeps it exactly at every sigma, so that flat
// areas of a blurred screen do not shift by a level.
TEST(GaussianBlurAccuracyTest, OneColourStaysExactlyThatColour) {
  for (Color color : {Color(0xFF204080), Color(0x80402010), Color(0xFFFFFFFF), Color(0x01010101)})
    for (double sigma : {0.5, 1.78205, 3.0, 10.0, 17.8205, 50.0}) {
      Image image(97, 61);
      image.fill(color);
      Image blurred = Copy(image);
      GaussianBlur(blurred.surface(), sigma, sigma);
      EXPECT_EQ(LargestDifference(image, blurred), 0) << color.toString() << " sigma " << sigma;
    }
}

}  // namespace
}  // namespace toolkit

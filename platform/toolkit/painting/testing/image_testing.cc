/*
 * Compares rendered images with golden PNGs and produces reference shadows to test against.
 * MatchesGolden loads the golden, lets CompareImages judge it and, on a mismatch, writes the
 * actual image and a difference image to the test output folder. GaussianShadowReference computes
 * a blur directly from the Gaussian formula. Environment variables choose the folders and whether
 * goldens are rewritten instead of compared.
 */
#include "platform/toolkit/painting/testing/image_testing.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/toolkit/painting/canvas.h"
#include "testing/systest/temp_dir.h"

namespace toolkit::testing {

std::string ImageDifference::toString() const {
  if (sizesDiffer) return "sizes differ";
  return "max channel delta " + std::to_string(maxChannelDelta) + " at (" + std::to_string(worstX) + ", " +
         std::to_string(worstY) + "), " + std::to_string(pixelsOver) + " pixels over tolerance";
}

ImageDifference CompareImages(const Image& a, const Image& b, int tolerance) {
  ImageDifference d;
  if (a.width() != b.width() || a.height() != b.height()) {
    // No pixels are compared in this case, so pixelsOver says nothing; callers have to check
    // sizesDiffer as well.
    d.sizesDiffer = true;
    d.maxChannelDelta = 255;
    return d;
  }
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      Color p = a.pixel(x, y);
      Color q = b.pixel(x, y);
      // Colour channels count by their weight (premultiplied): those of
      // nearly transparent pixels carry almost no information.
      auto pm = [](Color c, int channel) { return (channel * c.alpha() + 127) / 255; };
      // With alpha 2, red 255 weighs (510 + 127) / 255 = 2, so against red 0 at the same alpha it
      // differs by 2, not 255.
      int delta = std::max({std::abs(p.alpha() - q.alpha()), std::abs(pm(p, p.red()) - pm(q, q.red())),
                            std::abs(pm(p, p.green()) - pm(q, q.green())),
                            std::abs(pm(p, p.blue()) - pm(q, q.blue()))});
      // The strict comparison keeps the first worst pixel in row order when several tie.
      if (delta > d.maxChannelDelta) {
        d.maxChannelDelta = delta;
        d.worstX = x;
        d.worstY = y;
      }
      if (delta > tolerance) ++d.pixelsOver;
    }
  }
  return d;
}

// Draws the shape's coverage into a mask, blurs it across and then down, and paints the colour
// through the result onto what target already holds. The shape and sigma are in logical units and
// scale turns them into device pixels. sigma * scale must be above zero, since the kernel divides
// by its square.
void GaussianShadowReference(Image& target, double scale, const RRect& shape, Color color, double sigma) {
  int w = target.width();
  int h = target.height();
  // Coverage of the shape, antialiased by cairo, at device resolution.
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  cairo_t* mc = cairo_create(mask);
  cairo_scale(mc, scale, scale);
  Canvas::AddRRectPath(mc, shape);
  cairo_fill(mc);
  cairo_destroy(mc);
  // Finishes pending drawing before the mask's bytes are read directly.
  cairo_surface_flush(mask);
  const unsigned char* data = cairo_image_surface_get_data(mask);
  int stride = cairo_image_surface_get_stride(mask);

  double s = sigma * scale;
  // The kernel reaches four standard deviations each way, beyond which the weights are negligible.
  // With sigma 2 at scale 2, s is 4, the radius 16 and the kernel has 33 entries, offset i sitting
  // at index i + radius.
  int radius = int(std::ceil(4 * s));
  std::vector<double> kernel(2 * radius + 1);
  double sum = 0;
  for (int i = -radius; i <= radius; ++i) sum += kernel[i + radius] = std::exp(-(i * i) / (2 * s * s));
  // Weights that sum to 1 keep full coverage at 1 deep inside a large shape.
  for (double& k : kernel) k /= sum;

  // A Gaussian blur splits into a horizontal and a vertical pass, which costs two kernel lengths
  // per pixel instead of their product. Both passes stay in doubles, so rounding to 8 bits happens
  // just once, at the end.
  std::vector<double> row(size_t(w) * h), out(size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      double acc = 0;
      for (int i = -radius; i <= radius; ++i) {
        int xx = x + i;
        // Pixels beyond the image count as empty, so a shape cut off by the edge fades towards it.
        if (xx >= 0 && xx < w) acc += kernel[i + radius] * data[y * stride + xx] / 255.0;
      }
      row[size_t(y) * w + x] = acc;
    }
  }
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      double acc = 0;
      for (int i = -radius; i <= radius; ++i) {
        int yy = y + i;
        if (yy >= 0 && yy < h) acc += kernel[i + radius] * row[size_t(yy) * w + x];
      }
      out[size_t(y) * w + x] = acc;
    }
  }
  cairo_surface_destroy(mask);

  cairo_surface_t* blurred = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  unsigned char* bd = cairo_image_surface_get_data(blurred);
  int bs = cairo_image_surface_get_stride(blurred);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bd[y * bs + x] = (unsigned char)std::lround(std::clamp(out[size_t(y) * w + x], 0.0, 1.0) * 255);
  // Tells cairo that the bytes were changed behind its back, before the surface is used as a mask.
  cairo_surface_mark_dirty(blurred);
  cairo_t* cr = cairo_create(target.surface());
  cairo_set_source_rgba(cr, color.red() / 255.0, color.green() / 255.0, color.blue() / 255.0, color.alpha() / 255.0);
  // This context has no scale, as the mask is already in device pixels. Each pixel gets the
  // colour's alpha times the blurred coverage.
  cairo_mask_surface(cr, blurred, 0, 0);
  cairo_destroy(cr);
  cairo_surface_destroy(blurred);
}

std::string TestOutputPath(const std::string& fileName) {
  const char* configured = std::getenv("TOOLKIT_TEST_OUT");
  // A variable that is set but empty counts as unset.
  if (!configured || !*configured) configured = std::getenv("SYS_TEST_OUT_DIR");
  if (!configured || !*configured) {
    // Outside ctest: a folder of this run's own, kept after it for a person to
    // look at (so never destroyed).
    static const systest::TempDir* const fallback = new systest::TempDir("toolkit-test-out");
    configured = fallback->path().c_str();
  }
  std::filesystem::path dir(configured);
  std::filesystem::create_directories(dir);
  return (dir / fileName).string();
}

namespace {

// Red where a pixel is over the tolerance, the golden dimmed to grey elsewhere.
Image DifferenceImage(const Image& actual, const Image& golden, int tolerance) {
  // Covers both images, so the part where one extends past the other shows up too.
  int w = std::max(actual.width(), golden.width());
  int h = std::max(actual.height(), golden.height());
  Image diff(w, h);
  cairo_surface_t* surface = diff.surface();
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
    for (int x = 0; x < w; ++x) {
      Color p = actual.pixel(x, y);
      Color q = golden.pixel(x, y);
      int delta = std::max({std::abs(p.alpha() - q.alpha()), std::abs(p.red() - q.red()),
                            std::abs(p.green() - q.green()), std::abs(p.blue() - q.blue())});
      // pixel() returns transparent outside an image, which could match a transparent pixel of the
      // other one; the explicit test marks such places red anyway.
      bool outside = x >= actual.width() || y >= actual.height() || x >= golden.width() || y >= golden.height();
      if (outside || delta > tolerance) {
        // The values written here are opaque, so they are the same premultiplied or not and can go
        // straight into the surface's memory.
        row[x] = 0xFFFF0000u;
      } else {
        // The channel sum is 0 to 765, so the grey runs from 64 for black to 64 + 63 = 127 for
        // white, dark enough for the red to stand out.
        uint32_t grey = uint32_t(64 + (q.red() + q.green() + q.blue()) / 12);
        row[x] = 0xFF000000u | grey << 16 | grey << 8 | grey;
      }
    }
  }
  cairo_surface_mark_dirty(surface);
  return diff;
}

}  // namespace

std::string GoldenPath(const std::string& name) {
  const char* dir = std::getenv("SYS_TEST_SOURCE_DIR");
  std::filesystem::path base = dir && *dir ? std::filesystem::path(dir) : std::filesystem::current_path();
  return (base / "testdata" / (name + ".png")).string();
}

::testing::AssertionResult MatchesGolden(const Image& image, const std::string& name, int tolerance) {
  std::string path = GoldenPath(name);
  const char* update = std::getenv("TOOLKIT_UPDATE_GOLDENS");
  // Just the exact value 1 switches to rewriting, and then the check succeeds without comparing
  // anything.
  if (update && std::string(update) == "1") {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    image.writePng(path);
    return ::testing::AssertionSuccess() << "golden " << path << " rewritten";
  }
  std::string actualPath = TestOutputPath(name + ".actual.png");
  std::string diffPath = TestOutputPath(name + ".diff.png");
  if (!std::filesystem::exists(path)) {
    image.writePng(actualPath);
    // Against a 1 × 1 transparent image, every pixel except (0, 0) lies outside the golden and
    // turns red.
    DifferenceImage(image, Image(1, 1), tolerance).writePng(diffPath);
    return ::testing::AssertionFailure() << "no golden at " << path << "; the image is in " << actualPath
                                         << " (TOOLKIT_UPDATE_GOLDENS=1 writes it as the golden)";
  }
  Image golden = Image::ReadPng(path);
  ImageDifference d = CompareImages(image, golden, tolerance);
  // A pixel that differs by exactly the tolerance still passes.
  if (!d.sizesDiffer && d.pixelsOver == 0) {
    // Removes output of an earlier failure so that it is not mistaken for this run's. The error
    // code overload keeps a file that cannot be removed from throwing.
    std::error_code ignored;
    std::filesystem::remove(actualPath, ignored);
    std::filesystem::remove(diffPath, ignored);
    return ::testing::AssertionSuccess();
  }
  image.writePng(actualPath);
  DifferenceImage(image, golden, tolerance).writePng(diffPath);
  auto failure = ::testing::AssertionFailure();
  failure << "image differs from golden " << path;
  if (d.sizesDiffer) {
    failure << ": " << image.width() << "x" << image.height() << " against " << golden.width() << "x"
            << golden.height();
  } else {
    failure << ": " << d.toString() << " (tolerance " << tolerance << ")";
  }
  return failure << "; actual " << actualPath << ", difference " << diffPath;
}

// Call this before anything in the process uses fonts. The final 1 passed to setenv replaces a
// value already in the environment.
bool UseSystemFontConfiguration() {
  // fontconfig reads the variable when it first loads its configuration.
  setenv("FONTCONFIG_FILE", TOOLKIT_SYSTEM_FONTCONFIG_FILE, 1);
  return true;
}

}  // namespace toolkit::testing

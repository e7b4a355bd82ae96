#include "platform/toolkit/painting/image_testing.h"

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/toolkit/painting/canvas.h"

namespace toolkit::testing {

std::string ImageDifference::toString() const {
  if (sizesDiffer) return "sizes differ";
  return "max channel delta " + std::to_string(maxChannelDelta) + " at (" + std::to_string(worstX) + ", " +
         std::to_string(worstY) + "), " + std::to_string(pixelsOver) + " pixels over tolerance";
}

ImageDifference CompareImages(const Image& a, const Image& b, int tolerance) {
  ImageDifference d;
  if (a.width() != b.width() || a.height() != b.height()) {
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
      int delta = std::max({std::abs(p.alpha() - q.alpha()), std::abs(pm(p, p.red()) - pm(q, q.red())),
                            std::abs(pm(p, p.green()) - pm(q, q.green())),
                            std::abs(pm(p, p.blue()) - pm(q, q.blue()))});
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
  cairo_surface_flush(mask);
  const unsigned char* data = cairo_image_surface_get_data(mask);
  int stride = cairo_image_surface_get_stride(mask);

  double s = sigma * scale;
  int radius = int(std::ceil(4 * s));
  std::vector<double> kernel(2 * radius + 1);
  double sum = 0;
  for (int i = -radius; i <= radius; ++i) sum += kernel[i + radius] = std::exp(-(i * i) / (2 * s * s));
  for (double& k : kernel) k /= sum;

  std::vector<double> row(size_t(w) * h), out(size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      double acc = 0;
      for (int i = -radius; i <= radius; ++i) {
        int xx = x + i;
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
  cairo_surface_mark_dirty(blurred);
  cairo_t* cr = cairo_create(target.surface());
  cairo_set_source_rgba(cr, color.red() / 255.0, color.green() / 255.0, color.blue() / 255.0, color.alpha() / 255.0);
  cairo_mask_surface(cr, blurred, 0, 0);
  cairo_destroy(cr);
  cairo_surface_destroy(blurred);
}

std::string TestOutputPath(const std::string& fileName) {
  const char* configured = std::getenv("TOOLKIT_TEST_OUT");
  std::filesystem::path dir = configured && *configured ? std::filesystem::path(configured)
                                                        : std::filesystem::temp_directory_path() / "toolkit-test-out";
  std::filesystem::create_directories(dir);
  return (dir / fileName).string();
}

}  // namespace toolkit::testing

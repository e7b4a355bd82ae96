/*
 * Keeps a picture in a cairo ARGB32 surface that the Image owns and moves it to and from PNG. Both
 * PNG readers, from a file and from bytes, end in FromLoadedSurface, which checks cairo's status
 * and redraws the result into a fresh ARGB32 surface. pixel() relies on that one format when it
 * reads the memory directly.
 */
#include "platform/toolkit/painting/image.h"

#include <cairo.h>

#include <algorithm>
#include <utility>

#include "platform/toolkit/runtime/errors.h"

namespace toolkit {

Image::Image(int width, int height) {
  width_ = std::max(1, width);
  height_ = std::max(1, height);
  surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
    // The status lives on the surface, so the message is taken before the surface is destroyed.
    std::string why = cairo_status_to_string(cairo_surface_status(surface_));
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    throw OutOfMemoryError("Cannot make an image of " + std::to_string(width_) + " x " +
                           std::to_string(height_) + ": " + why);
  }
}

Image::Image(cairo_surface_t* surface)
    : surface_(surface),
      width_(cairo_image_surface_get_width(surface)),
      height_(cairo_image_surface_get_height(surface)) {}

Image::~Image() {
  if (surface_) cairo_surface_destroy(surface_);
}

// The moved-from image keeps its size but has no surface, so its destructor frees nothing; it is
// fit only to be destroyed or assigned to.
Image::Image(Image&& other) noexcept
    : surface_(std::exchange(other.surface_, nullptr)), width_(other.width_), height_(other.height_) {}

Image& Image::operator=(Image&& other) noexcept {
  if (this != &other) {
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = std::exchange(other.surface_, nullptr);
    width_ = other.width_;
    height_ = other.height_;
  }
  return *this;
}

namespace {

struct PngReader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  static cairo_status_t Read(void* closure, unsigned char* out, unsigned int length) {
    auto* self = static_cast<PngReader*>(closure);
    // at never passes size, so this subtraction cannot wrap. A request that runs past the end
    // fails whole, which turns truncated data into a read error.
    if (length > self->size - self->at) return CAIRO_STATUS_READ_ERROR;
    std::copy_n(self->data + self->at, length, out);
    self->at += length;
    return CAIRO_STATUS_SUCCESS;
  }
};

}  // namespace

Image Image::FromLoadedSurface(cairo_surface_t* loaded, const std::string& what) {
  cairo_status_t status = cairo_surface_status(loaded);
  if (status != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(loaded);
    throw FormatException("Cannot read PNG " + what + ": " + cairo_status_to_string(status));
  }
  // Normalise to ARGB32 so pixel() reads every image the same way.
  Image image(cairo_image_surface_get_width(loaded), cairo_image_surface_get_height(loaded));
  cairo_t* cr = cairo_create(image.surface_);
  cairo_set_source_surface(cr, loaded, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(loaded);
  return image;
}

Image Image::ReadPng(const std::string& path) {
  return FromLoadedSurface(cairo_image_surface_create_from_png(path.c_str()), path);
}

Image Image::DecodePng(const std::vector<uint8_t>& bytes) {
  PngReader reader{bytes.data(), bytes.size()};
  return FromLoadedSurface(cairo_image_surface_create_from_png_stream(&PngReader::Read, &reader),
                           "data of " + std::to_string(bytes.size()) + " bytes");
}

Color Image::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return Color::Transparent();
  cairo_surface_flush(surface_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  int stride = cairo_image_surface_get_stride(surface_);
  // An ARGB32 pixel is one 32-bit word in native byte order, so the shifts find alpha in the top
  // byte on any machine. Rows lie stride bytes apart, which can be more than width * 4.
  uint32_t p = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
  int a = int(p >> 24);
  if (a == 0) return Color::Transparent();
  // Undoes the premultiplication, rounding to nearest: with a = 128 a stored 64 gives (16320 + 64)
  // / 128 = 128. The cap covers a stored channel larger than its alpha.
  auto un = [a](uint32_t c) { return int(std::min<uint32_t>(255, (c * 255 + a / 2) / a)); };
  return Color::FromARGB(a, un((p >> 16) & 0xFF), un((p >> 8) & 0xFF), un(p & 0xFF));
}

void Image::fill(Color color) {
  cairo_t* cr = cairo_create(surface_);
  // SOURCE replaces the old pixels; the default operator would blend a translucent colour over
  // them.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, color.red() / 255.0, color.green() / 255.0, color.blue() / 255.0,
                        color.alpha() / 255.0);
  cairo_paint(cr);
  cairo_destroy(cr);
}

void Image::writePng(const std::string& path) const {
  cairo_surface_flush(surface_);
  cairo_status_t status = cairo_surface_write_to_png(surface_, path.c_str());
  if (status != CAIRO_STATUS_SUCCESS) {
    throw StateError("Cannot write PNG " + path + ": " + cairo_status_to_string(status));
  }
}

}  // namespace toolkit

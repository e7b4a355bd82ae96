// platform/toolkit/painting/image.h
//
// Image: an off-screen ARGB picture in memory (32 bits a pixel, premultiplied in
// memory, read back unpremultiplied), the target of a rendered frame. It is
// written to and read from PNG files.
//
// Example:
//   toolkit::Image image(200, 100);          // fully transparent
//   image.pixel(0, 0);                        // Color(0x00000000)
//   image.writePng("/tmp/out/frame.png");
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/toolkit/painting/color.h"

typedef struct _cairo_surface cairo_surface_t;

namespace toolkit {

class Image {
 public:
  // A transparent image; sizes below 1 become 1.
  Image(int width, int height);
  ~Image();
  Image(Image&& other) noexcept;
  Image& operator=(Image&& other) noexcept;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // Reads a PNG file; fails with a FormatException naming the file and cause.
  static Image ReadPng(const std::string& path);
  // Decodes PNG bytes; fails with a FormatException naming the cause.
  static Image DecodePng(const std::vector<uint8_t>& bytes);

  int width() const { return width_; }
  int height() const { return height_; }
  // The pixel at (x, y), unpremultiplied; outside the image: transparent.
  Color pixel(int x, int y) const;
  void fill(Color color);

  // Writes the image as PNG; fails with a StateError naming the file and cause.
  void writePng(const std::string& path) const;

  // The cairo surface behind the image (owned by the image).
  cairo_surface_t* surface() const { return surface_; }

 private:
  explicit Image(cairo_surface_t* surface);
  // Takes `loaded` over (destroying it) and copies it into an ARGB32 image.
  static Image FromLoadedSurface(cairo_surface_t* loaded, const std::string& what);
  cairo_surface_t* surface_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace toolkit

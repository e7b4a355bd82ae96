// SVG documents under arbitrary bytes (entities, texts, filters and embedded
// pictures among the seeds): a document either fails with a
// PictureDecodeException or parses into a picture of a usable size that draws
// (within the document check's bounds, so librsvg's recursion and work stay
// bounded).
#include <cairo.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/toolkit/pictures/svg_references.h"
#include "platform/toolkit/pictures/vector_picture.h"

// librsvg keeps the raw text libxml2 gives each entity a document declares and
// never frees it; fontconfig, pango and harfbuzz keep the caches a text's
// layout fills until exit (the fuzz runs take no suppression file).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:xmlParseEntityValue\nleak:libfontconfig.so\nleak:libpango\nleak:libharfbuzz\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  toolkit::VectorPictureRef picture;
  try {
    picture = toolkit::ParseSvg(bytes);
  } catch (const toolkit::PictureDecodeException&) {
    return 0;
  }
  const int depth = toolkit::SvgDrawingDepth(bytes);
  const toolkit::Size intrinsic = picture->size();
  if (depth < 1 || depth > toolkit::kMaxSvgDrawingDepth || !(intrinsic.width > 0) || !(intrinsic.height > 0)) {
    std::abort();
  }
  // A small target: what is drawn scales to it.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 24, 16);
  cairo_t* cr = cairo_create(surface);
  picture->draw(cr, {24, 16});
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return 0;
}

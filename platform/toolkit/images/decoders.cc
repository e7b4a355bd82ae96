#include "platform/toolkit/images/decoders.h"

#include <cairo.h>
#include <gif_lib.h>

#include <cstdio>
// jpeglib.h needs FILE declared first.
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <webp/decode.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace toolkit {
namespace {

std::mutex gLimitsMutex;
DecodeLimits gLimits;

// Every rejection of picture bytes goes through here.
[[noreturn]] void Reject(const std::string& message) { throw ImageDecodeException(message); }

// Refuses a picture before its pixel buffer is allocated.
void CheckDimensions(const char* format, int64_t width, int64_t height) {
  DecodeLimits limits = GetDecodeLimits();
  if (width <= 0 || height <= 0) Reject(std::string(format) + ": empty picture");
  if (width > limits.maxSide || height > limits.maxSide || width > limits.maxPixels / height) {
    Reject(std::string(format) + ": picture of " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels exceeds the decode limit");
  }
}

uint32_t* Row(const Image& image, int y) {
  cairo_surface_t* s = image.surface();
  return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
}

// Unpremultiplied BGRA bytes to a premultiplied ARGB32 pixel (an opaque one
// keeps its colour: (c * 255 + 127) / 255 is c).
uint32_t Premultiply(uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
  auto mul = [a](uint8_t c) { return uint32_t((c * a + 127) / 255); };
  return (uint32_t(a) << 24) | (mul(r) << 16) | (mul(g) << 8) | mul(b);
}

// ---------------------------------------------------------------- PNG

uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// The bytes of a PNG with the chunks its pixels depend on alone, or none when
// it has no other. Kept: every critical chunk (an unknown one still fails the
// decode), transparency, and the colour-space chunks the PNG library converts
// by (gAMA, cHRM, sRGB, and the first iCCP: a picture has one at most).
// Dropped: every other ancillary chunk, text among them. The library would
// keep the text of up to a thousand text chunks and inflate each compressed
// one to up to 8 MB, so a file of a megabyte could ask for gigabytes that no
// pixel needs; the walk reads twelve bytes a chunk, and copies the bytes once
// where it drops any. A chunk that does not fit the bytes ends the walk. A short
// image data chunk goes to the library as it is, which reads image data as a
// stream and reports the damage; the bytes end before any other such chunk,
// which the library would first allocate at its declared length (2 GB for a
// file of 253 bytes), and the library reports the file cut short.
std::optional<std::vector<uint8_t>> PixelChunksOnly(std::span<const uint8_t> bytes) {
  auto is = [](const uint8_t* type, const char (&name)[5]) { return std::memcmp(type, name, 4) == 0; };
  std::optional<std::vector<uint8_t>> kept;
  size_t keptFrom = 0;  // where the run of kept bytes not yet copied begins
  size_t keptTo = bytes.size();  // where the bytes the library reads end
  bool seenProfile = false;
  size_t at = 8;  // after the signature
  while (bytes.size() >= at + 12) {
    const uint32_t length = BigEndian32(&bytes[at]);
    const uint8_t* type = &bytes[at + 4];
    if (length > 0x7FFFFFFFu || length > bytes.size() - at - 12) {
      if (!is(type, "IDAT")) {
        if (!kept) kept.emplace();
        keptTo = at;
      }
      break;
    }
    const size_t end = at + 12 + length;
    const bool critical = (type[0] & 0x20) == 0;
    bool keep = critical || is(type, "tRNS") || is(type, "gAMA") || is(type, "cHRM") || is(type, "sRGB");
    if (is(type, "iCCP")) {
      keep = !seenProfile;
      seenProfile = true;
    }
    if (!keep) {
      if (!kept) {
        kept.emplace();
        kept->reserve(bytes.size());
      }
      kept->insert(kept->end(), bytes.begin() + keptFrom, bytes.begin() + at);
      keptFrom = end;
    }
    if (is(type, "IEND")) break;
    at = end;
  }
  if (kept) kept->insert(kept->end(), bytes.begin() + keptFrom, bytes.begin() + keptTo);
  return kept;
}

Image DecodePngBytes(std::span<const uint8_t> original) {
  const std::optional<std::vector<uint8_t>> pixelChunks = PixelChunksOnly(original);
  const std::span<const uint8_t> bytes = pixelChunks ? std::span<const uint8_t>(*pixelChunks) : original;
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
    std::string message = std::string("PNG: ") + png.message;
    png_image_free(&png);
    Reject(message);
  }
  try {
    CheckDimensions("PNG", png.width, png.height);
  } catch (...) {
    png_image_free(&png);
    throw;
  }
  // BGRA bytes are the byte order of ARGB32 here: the library writes into the
  // picture's rows, which are then premultiplied in place (an opaque pixel is
  // as it is).
  png.format = PNG_FORMAT_BGRA;
  Image image(int(png.width), int(png.height));
  cairo_surface_t* surface = image.surface();
  cairo_surface_flush(surface);
  if (!png_image_finish_read(&png, nullptr, cairo_image_surface_get_data(surface),
                             cairo_image_surface_get_stride(surface), nullptr)) {
    std::string message = std::string("PNG: ") + png.message;
    png_image_free(&png);
    Reject(message);
  }
  for (int y = 0; y < image.height(); ++y) {
    uint32_t* row = Row(image, y);
    for (int x = 0; x < image.width(); ++x) {
      const uint32_t p = row[x];
      if (p >> 24 != 255) row[x] = Premultiply(uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16), uint8_t(p >> 24));
    }
  }
  cairo_surface_mark_dirty(surface);
  return image;
}

// ---------------------------------------------------------------- JPEG

struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void JpegErrorExit(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegError*>(info->err);
  info->err->format_message(info, error->message);
  std::longjmp(error->jump, 1);
}
// Warnings pass, except running out of data: a truncated picture fails
// rather than decoding with grey filler.
void JpegMessage(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) JpegErrorExit(info);
}

// Called by the library between rows of input it takes in, so before every
// scan: a picture past the scan limit (DecodeLimits::maxScans) fails as a
// decode error after at most one row of the scan past it.
struct JpegProgress {
  jpeg_progress_mgr manager;
  int maxScans = 0;
};

void JpegProgressMonitor(j_common_ptr info) {
  const auto* progress = reinterpret_cast<const JpegProgress*>(info->progress);
  const int scans = reinterpret_cast<j_decompress_ptr>(info)->input_scan_number;
  if (scans <= progress->maxScans) return;
  auto* error = reinterpret_cast<JpegError*>(info->err);
  std::snprintf(error->message, sizeof error->message, "more than %d scans", progress->maxScans);
  std::longjmp(error->jump, 1);
}

// The smallest scale n/8 at which the decoded picture still covers the target.
int JpegScale(int width, int height, std::optional<PixelSize> target) {
  if (!target) return 8;
  for (int n = 1; n < 8; ++n) {
    int64_t w = (int64_t(width) * n + 7) / 8, h = (int64_t(height) * n + 7) / 8;
    if (w >= target->width && h >= target->height) return n;
  }
  return 8;
}

struct JpegState {
  jpeg_decompress_struct info;
  JpegError error;
  JpegProgress progress;
  std::optional<Image> image;
  std::vector<JSAMPROW> rows;
};

void DecodeJpegInto(JpegState& s, std::span<const uint8_t> bytes,
                    const std::function<std::optional<PixelSize>(PixelSize)>& targetFor) {
  jpeg_mem_src(&s.info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&s.info, TRUE);
  CheckDimensions("JPEG", s.info.image_width, s.info.image_height);
  std::optional<PixelSize> target = targetFor({int(s.info.image_width), int(s.info.image_height)});
  s.info.scale_num = JpegScale(int(s.info.image_width), int(s.info.image_height), target);
  s.info.scale_denom = 8;
  s.info.out_color_space = JCS_EXT_BGRA;
  jpeg_calc_output_dimensions(&s.info);
  CheckDimensions("JPEG", s.info.output_width, s.info.output_height);
  s.image.emplace(int(s.info.output_width), int(s.info.output_height));
  jpeg_start_decompress(&s.info);
  s.rows.resize(s.info.output_height);
  for (unsigned y = 0; y < s.info.output_height; ++y) s.rows[y] = reinterpret_cast<JSAMPROW>(Row(*s.image, int(y)));
  while (s.info.output_scanline < s.info.output_height) {
    if (jpeg_read_scanlines(&s.info, s.rows.data() + s.info.output_scanline,
                            s.info.output_height - s.info.output_scanline) == 0) {
      break;
    }
  }
  jpeg_finish_decompress(&s.info);
}

Image DecodeJpegBytes(std::span<const uint8_t> bytes, const std::function<std::optional<PixelSize>(PixelSize)>& targetFor) {
  auto s = std::make_unique<JpegState>();
  s->info.err = jpeg_std_error(&s->error.manager);
  s->error.manager.error_exit = JpegErrorExit;
  s->error.manager.emit_message = JpegMessage;
  jpeg_create_decompress(&s->info);
  s->progress.manager.progress_monitor = JpegProgressMonitor;
  s->progress.maxScans = GetDecodeLimits().maxScans;
  s->info.progress = &s->progress.manager;
  std::string failure;
  // Only C frames lie between here and the longjmp; the state lives on the heap.
  if (setjmp(s->error.jump) == 0) {
    try {
      DecodeJpegInto(*s, bytes, targetFor);
    } catch (const ImageDecodeException& e) {
      failure = e.message();
    }
  } else {
    failure = std::string("JPEG: ") + s->error.message;
  }
  jpeg_destroy_decompress(&s->info);
  if (!failure.empty()) Reject(failure);
  cairo_surface_mark_dirty(s->image->surface());
  return std::move(*s->image);
}

// ---------------------------------------------------------------- WebP

Image DecodeWebpBytes(std::span<const uint8_t> bytes) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) Reject("WebP: decoder version mismatch");
  if (WebPGetFeatures(bytes.data(), bytes.size(), &config.input) != VP8_STATUS_OK) Reject("WebP: bad header");
  CheckDimensions("WebP", config.input.width, config.input.height);
  Image image(config.input.width, config.input.height);
  cairo_surface_t* s = image.surface();
  config.output.colorspace = MODE_bgrA;  // premultiplied, the byte order of ARGB32 here
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = cairo_image_surface_get_data(s);
  config.output.u.RGBA.stride = cairo_image_surface_get_stride(s);
  config.output.u.RGBA.size = size_t(cairo_image_surface_get_stride(s)) * image.height();
  VP8StatusCode status = WebPDecode(bytes.data(), bytes.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) Reject("WebP: corrupt or truncated data (status " + std::to_string(status) + ")");
  cairo_surface_mark_dirty(s);
  return image;
}

// ---------------------------------------------------------------- GIF

struct GifSource {
  std::span<const uint8_t> bytes;
  size_t offset = 0;
};

int GifRead(GifFileType* gif, GifByteType* out, int length) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  size_t n = std::min(size_t(std::max(length, 0)), source->bytes.size() - source->offset);
  std::memcpy(out, source->bytes.data() + source->offset, n);
  source->offset += n;
  return int(n);
}

Image DecodeGifBytes(std::span<const uint8_t> bytes) {
  GifSource source{bytes};
  int error = 0;
  GifFileType* gif = DGifOpen(&source, GifRead, &error);
  if (!gif) Reject(std::string("GIF: ") + GifErrorString(error));
  struct Closer {
    GifFileType* gif;
    ~Closer() {
      int ignored = 0;
      DGifCloseFile(gif, &ignored);
    }
  } closer{gif};
  auto fail = [&](const char* what) {
    const char* cause = GifErrorString(gif->Error);
    Reject(std::string("GIF: ") + what + (cause ? std::string(": ") + cause : std::string()));
  };
  CheckDimensions("GIF", gif->SWidth, gif->SHeight);
  int transparent = -1;
  while (true) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) fail("bad record");
    if (type == TERMINATE_RECORD_TYPE) Reject("GIF: no frame");
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) fail("bad extension");
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4 && (block[1] & 1)) transparent = block[4];
      while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) fail("bad extension");
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR) fail("bad frame header");
    const GifImageDesc& desc = gif->Image;
    CheckDimensions("GIF", desc.Width, desc.Height);
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map) Reject("GIF: no colour table");
    Image image(gif->SWidth, gif->SHeight);
    std::vector<GifPixelType> line(size_t(desc.Width));
    // Interlaced frames store rows in four passes.
    std::vector<int> order;
    if (desc.Interlace) {
      const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass) {
        for (int y = starts[pass]; y < desc.Height; y += steps[pass]) order.push_back(y);
      }
    } else {
      for (int y = 0; y < desc.Height; ++y) order.push_back(y);
    }
    for (int y : order) {
      if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) fail("truncated frame");
      int row = desc.Top + y;
      if (row < 0 || row >= image.height()) continue;
      uint32_t* out = Row(image, row);
      for (int x = 0; x < desc.Width; ++x) {
        int column = desc.Left + x;
        int index = line[size_t(x)];
        if (column < 0 || column >= image.width() || index == transparent || index >= map->ColorCount) continue;
        const GifColorType& c = map->Colors[index];
        out[column] = 0xFF000000u | (uint32_t(c.Red) << 16) | (uint32_t(c.Green) << 8) | c.Blue;
      }
    }
    cairo_surface_mark_dirty(image.surface());
    return image;
  }
}

}  // namespace

void SetDecodeLimits(DecodeLimits limits) {
  std::lock_guard lock(gLimitsMutex);
  gLimits = limits;
}

DecodeLimits GetDecodeLimits() {
  std::lock_guard lock(gLimitsMutex);
  return gLimits;
}

ImageFormat SniffImageFormat(std::span<const uint8_t> b) {
  auto starts = [&](std::initializer_list<uint8_t> magic, size_t at = 0) {
    return b.size() >= at + magic.size() && std::equal(magic.begin(), magic.end(), b.begin() + at);
  };
  if (starts({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return ImageFormat::kPng;
  if (starts({0xFF, 0xD8, 0xFF})) return ImageFormat::kJpeg;
  if (starts({'R', 'I', 'F', 'F'}) && starts({'W', 'E', 'B', 'P'}, 8)) return ImageFormat::kWebp;
  if (starts({'G', 'I', 'F', '8'})) return ImageFormat::kGif;
  return ImageFormat::kUnknown;
}

PixelSize ResolveDecodeSize(PixelSize intrinsic, std::optional<int> targetWidth, std::optional<int> targetHeight) {
  if (targetWidth && *targetWidth <= 0) targetWidth.reset();
  if (targetHeight && *targetHeight <= 0) targetHeight.reset();
  if (!targetWidth && !targetHeight) return intrinsic;
  auto follow = [](int given, int along, int across) {
    return std::max(1, int(std::lround(double(given) * across / std::max(1, along))));
  };
  if (targetWidth && targetHeight) return {*targetWidth, *targetHeight};
  if (targetWidth) return {*targetWidth, follow(*targetWidth, intrinsic.width, intrinsic.height)};
  return {follow(*targetHeight, intrinsic.height, intrinsic.width), *targetHeight};
}

Image ScaleImage(const Image& source, int width, int height) {
  Image out(width, height);
  cairo_t* cr = cairo_create(out.surface());
  cairo_scale(cr, double(width) / source.width(), double(height) / source.height());
  cairo_set_source_surface(cr, source.surface(), 0, 0);
  cairo_pattern_t* pattern = cairo_get_source(cr);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(out.surface());
  return out;
}

namespace {

// The size asked for, checked against the limits; none when none is asked.
std::optional<PixelSize> WantedSize(PixelSize intrinsic, std::optional<int> targetWidth,
                                    std::optional<int> targetHeight) {
  if ((!targetWidth || *targetWidth <= 0) && (!targetHeight || *targetHeight <= 0)) return std::nullopt;
  PixelSize wanted = ResolveDecodeSize(intrinsic, targetWidth, targetHeight);
  CheckDimensions("decode size", wanted.width, wanted.height);
  return wanted;
}

// The picture decoded last at its bytes' own size, while another holder keeps
// it (see DecodeSharedImage()).
struct LastDecoded {
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  std::weak_ptr<const Image> picture;
};

LastDecoded& Last() {
  thread_local LastDecoded last;
  return last;
}

}  // namespace

std::shared_ptr<const Image> DecodeSharedImage(const std::shared_ptr<const std::vector<uint8_t>>& bytes,
                                               std::optional<int> targetWidth, std::optional<int> targetHeight) {
  if (!bytes) Reject("no bytes");
  const std::span<const uint8_t> data(*bytes);
  const ImageFormat format = SniffImageFormat(data);
  if (format == ImageFormat::kJpeg || format == ImageFormat::kUnknown) {
    return std::make_shared<const Image>(DecodeImage(data, targetWidth, targetHeight));
  }
  auto sameSize = [](const PixelSize& size, const Image& image) {
    return size.width == image.width() && size.height == image.height();
  };
  LastDecoded& last = Last();
  if (std::shared_ptr<const Image> held = last.picture.lock()) {
    if (last.bytes == bytes || *last.bytes == *bytes) {
      // Another size of the picture held: scaled from it, as decoding the
      // bytes would scale the picture they give.
      const std::optional<PixelSize> wanted = WantedSize({held->width(), held->height()}, targetWidth, targetHeight);
      if (wanted && !sameSize(*wanted, *held)) {
        return std::make_shared<const Image>(ScaleImage(*held, wanted->width, wanted->height));
      }
      // At its own size it is decoded anew, as every load of it is.
    }
  } else {
    last = {};  // gone, and its bytes with it
  }
  std::shared_ptr<const Image> picture;
  switch (format) {
    case ImageFormat::kPng: picture = std::make_shared<const Image>(DecodePngBytes(data)); break;
    case ImageFormat::kWebp: picture = std::make_shared<const Image>(DecodeWebpBytes(data)); break;
    case ImageFormat::kGif: picture = std::make_shared<const Image>(DecodeGifBytes(data)); break;
    case ImageFormat::kJpeg:
    case ImageFormat::kUnknown: break;
  }
  const std::optional<PixelSize> wanted = WantedSize({picture->width(), picture->height()}, targetWidth, targetHeight);
  if (!wanted || sameSize(*wanted, *picture)) {
    last = {bytes, picture};
    return picture;
  }
  return std::make_shared<const Image>(ScaleImage(*picture, wanted->width, wanted->height));
}

std::shared_ptr<const std::vector<uint8_t>> BytesOfHeldPicture() {
  LastDecoded& last = Last();
  if (last.picture.expired()) {
    last = {};
    return nullptr;
  }
  return last.bytes;
}

Image DecodeImage(std::span<const uint8_t> bytes, std::optional<int> targetWidth, std::optional<int> targetHeight) {
  std::optional<PixelSize> wanted;
  auto targetFor = [&](PixelSize intrinsic) -> std::optional<PixelSize> {
    if ((!targetWidth || *targetWidth <= 0) && (!targetHeight || *targetHeight <= 0)) return std::nullopt;
    wanted = ResolveDecodeSize(intrinsic, targetWidth, targetHeight);
    CheckDimensions("decode size", wanted->width, wanted->height);
    return wanted;
  };
  std::optional<Image> decoded;
  switch (SniffImageFormat(bytes)) {
    case ImageFormat::kPng: decoded.emplace(DecodePngBytes(bytes)); break;
    case ImageFormat::kJpeg: decoded.emplace(DecodeJpegBytes(bytes, targetFor)); break;
    case ImageFormat::kWebp: decoded.emplace(DecodeWebpBytes(bytes)); break;
    case ImageFormat::kGif: decoded.emplace(DecodeGifBytes(bytes)); break;
    case ImageFormat::kUnknown: Reject("not a picture of a known format (" + std::to_string(bytes.size()) + " bytes)");
  }
  if (!wanted) targetFor({decoded->width(), decoded->height()});
  if (!wanted || (wanted->width == decoded->width() && wanted->height == decoded->height())) {
    return std::move(*decoded);
  }
  return ScaleImage(*decoded, wanted->width, wanted->height);
}

}  // namespace toolkit

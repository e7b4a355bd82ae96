// platform/toolkit/images/decoders.h
//
// Image decoding into toolkit::Image:
// - DecodeLimits: the largest picture a header may announce (16,384 pixels a
//   side and 64 M pixels by default), checked before any pixel buffer exists,
//   and the most scans a progressive JPEG may have;
// - ImageDecodeException: bytes that are not a picture of a known format, or
//   that are truncated, corrupt or too large;
// - DecodeImage(): PNG, JPEG, WebP and GIF (its first frame), sniffed from the
//   first bytes, decoded at a requested size: one given dimension keeps the
//   aspect ratio, a size of 0 or less counts as none. JPEG decodes by DCT
//   scaling to the smallest factor that is still at least the requested size,
//   then every format is scaled to the exact size with cairo. A PNG is read
//   with the chunks its pixels depend on alone: text (compressed or not) and
//   the other ancillary chunks that do not change a pixel never reach the
//   PNG library, so metadata costs nothing but the walk over it.
//
// Example:
//   toolkit::Image image = toolkit::DecodeImage(bytes, 320, std::nullopt);
//   image.width();   // 320; the height follows the picture's aspect ratio
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/painting/geometry.h"
#include "platform/toolkit/painting/image.h"

namespace toolkit {

class ImageDecodeException final : public Error {
 public:
  explicit ImageDecodeException(std::string message) : Error(ErrorKind::kOther, std::move(message)) {}
  std::string typeName() const override { return "ImageDecodeException"; }
};

struct DecodeLimits {
  int maxSide = 16384;
  int64_t maxPixels = int64_t{64} * 1024 * 1024;
  // Each scan of a progressive JPEG passes over every block of the picture
  // again, so a picture costs its area times its scans, and a file of a few
  // megabytes can hold tens of thousands of validly coded scans. Encoders
  // write about ten (a colour picture: the DC scan and a few spectral bands
  // and refinements per component), the most finely split scripts of
  // encoders that optimise their scans some tens; 256 is far above every one
  // of them, and bounds the largest picture at a few seconds of decoding. A
  // picture with more fails to decode.
  int maxScans = 256;
};
// The limits of every later decode (process-wide).
void SetDecodeLimits(DecodeLimits limits);
DecodeLimits GetDecodeLimits();

enum class ImageFormat { kUnknown, kPng, kJpeg, kWebp, kGif };
ImageFormat SniffImageFormat(std::span<const uint8_t> bytes);

// The size a picture of `intrinsic` size decodes to for the requested width
// and height (each optional; values of 0 or less count as none). Never below
// one pixel a side.
struct PixelSize {
  int width = 0;
  int height = 0;
  bool operator==(const PixelSize&) const = default;
};
PixelSize ResolveDecodeSize(PixelSize intrinsic, std::optional<int> targetWidth, std::optional<int> targetHeight);

// Decodes `bytes`; fails with an ImageDecodeException.
Image DecodeImage(std::span<const uint8_t> bytes, std::optional<int> targetWidth = std::nullopt,
                  std::optional<int> targetHeight = std::nullopt);

// As DecodeImage(), for bytes that the same picture may be decoded from
// again at another size (a picture and a small copy of it): the picture
// decoded last on this thread at the bytes' own size is remembered, with its
// bytes, while something else holds it, and a request of equal bytes at
// another size scales it instead of decoding them once more. A request at
// the picture's own size always decodes, into a picture of its own; so does
// JPEG, which decodes at the size asked for, at any size.
std::shared_ptr<const Image> DecodeSharedImage(const std::shared_ptr<const std::vector<uint8_t>>& bytes,
                                               std::optional<int> targetWidth = std::nullopt,
                                               std::optional<int> targetHeight = std::nullopt);

// The bytes of the picture DecodeSharedImage() remembers on this thread
// while that picture is held, else null (what it remembered is then let go).
std::shared_ptr<const std::vector<uint8_t>> BytesOfHeldPicture();

// `source` scaled to width × height with cairo's good filter (a copy when the
// size is the same).
Image ScaleImage(const Image& source, int width, int height);

}  // namespace toolkit

// platform/toolkit/images/image_header.h
//
// What a picture's bytes announce, read from its headers without decoding a
// pixel: for pictures that reach a decoder other than the toolkit's own (an
// SVG or Lottie library decoding a picture embedded in a document), so that
// they can be held to the toolkit's decode limits first.
// - ReadImageHeader(): the format, size and the counts that make a decode
//   cost more than its pixels (GIF frames, JPEG scans, compressed PNG
//   chunks) of PNG, JPEG, GIF or WebP bytes;
// - CheckImageHeader(): an ImageDecodeException when the bytes are none of
//   those formats or ask more than the decode limits (GetDecodeLimits()) and
//   the bounds below allow.
//
// Example:
//   toolkit::CheckImageHeader(bytes);   // ImageDecodeException past the limits
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/toolkit/images/decoders.h"

namespace toolkit {

// Compressed PNG chunks (text, colour profile) are inflated whole by decoders
// that read them, each up to libpng's 8 MB chunk limit; pictures carry a
// profile and a text or two.
constexpr int kMaxEmbeddedPngCompressedChunks = 8;

struct ImageHeader {
  ImageFormat format = ImageFormat::kUnknown;
  int64_t width = 0;
  int64_t height = 0;
  // GIF: image descriptors, each composed at the full screen size by
  // decoders that keep every frame; 1 for the other formats.
  int64_t frames = 1;
  // JPEG: start-of-scan markers.
  int64_t scans = 0;
  // PNG: zTXt, iTXt and iCCP chunks.
  int64_t compressedChunks = 0;
  // PNG: a chunk announces more bytes than follow it (a decoder may set
  // aside what it announces before it reads).
  bool chunkPastEnd = false;
};

// The header of PNG, JPEG, GIF or WebP bytes; none when they are of another
// format or their headers are cut short or malformed.
std::optional<ImageHeader> ReadImageHeader(std::span<const uint8_t> bytes);

// Fails with an ImageDecodeException naming `what` (the document the
// picture is in) when the bytes are not PNG, JPEG, GIF or WebP, or their
// header announces more than the decode limits allow: a side, the pixels of
// every GIF frame together, more JPEG scans than the decode limits allow
// (DecodeLimits::maxScans, as our own decoder does), or more than
// kMaxEmbeddedPngCompressedChunks compressed chunks, or a PNG chunk that
// runs past the end of the bytes. Bytes of those formats whose header does
// not read pass: no decoder gets to their pixels.
void CheckImageHeader(std::span<const uint8_t> bytes, const char* what);

}  // namespace toolkit

#include "platform/toolkit/images/image_header.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace toolkit {
namespace {

uint32_t Big16(std::span<const uint8_t> b, size_t at) { return uint32_t(b[at]) << 8 | b[at + 1]; }
uint32_t Big32(std::span<const uint8_t> b, size_t at) { return Big16(b, at) << 16 | Big16(b, at + 2); }
uint32_t Little16(std::span<const uint8_t> b, size_t at) { return uint32_t(b[at + 1]) << 8 | b[at]; }
uint32_t Little24(std::span<const uint8_t> b, size_t at) { return uint32_t(b[at + 2]) << 16 | Little16(b, at); }
uint32_t Little32(std::span<const uint8_t> b, size_t at) { return uint32_t(b[at + 3]) << 24 | Little24(b, at); }

bool Has(std::span<const uint8_t> b, size_t at, const char* tag) {
  const std::string_view text(tag);
  if (b.size() < at + text.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (b[at + i] != uint8_t(text[i])) return false;
  }
  return true;
}

// The header chunk, then every chunk up to the end of the picture.
std::optional<ImageHeader> ReadPng(std::span<const uint8_t> b) {
  if (b.size() < 8 + 8 + 13 || Big32(b, 8) != 13 || !Has(b, 12, "IHDR")) return std::nullopt;
  ImageHeader header{ImageFormat::kPng, Big32(b, 16), Big32(b, 20)};
  for (size_t at = 8; at + 8 <= b.size();) {
    const uint32_t length = Big32(b, at);
    if (length > 0x7FFFFFFFu) break;  // the decoder stops here too
    if (at + 8 + size_t(length) > b.size()) {
      header.chunkPastEnd = true;
      break;
    }
    if (Has(b, at + 4, "zTXt") || Has(b, at + 4, "iTXt") || Has(b, at + 4, "iCCP")) ++header.compressedChunks;
    if (Has(b, at + 4, "IEND")) break;
    at += 12 + size_t(length);
  }
  return header;
}

// Markers with their segments up to each scan, and the scans' entropy-coded
// data skipped to the next marker.
std::optional<ImageHeader> ReadJpeg(std::span<const uint8_t> b) {
  ImageHeader header{ImageFormat::kJpeg};
  bool sized = false;
  size_t at = 2;
  while (at + 1 < b.size()) {
    if (b[at] != 0xFF) {
      ++at;  // entropy-coded data, or bytes a decoder skips
      continue;
    }
    const uint8_t marker = b[at + 1];
    if (marker == 0xFF) {
      ++at;  // fill byte
      continue;
    }
    at += 2;
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no segment
    if (marker == 0xD9) break;
    if (at + 2 > b.size()) break;
    const size_t length = Big16(b, at);
    if (length < 2) break;
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame && !sized && at + 7 <= b.size()) {
      header.height = Big16(b, at + 3);
      header.width = Big16(b, at + 5);
      sized = true;
    }
    if (marker == 0xDA) ++header.scans;
    at += length;
  }
  if (!sized) return std::nullopt;
  return header;
}

// The logical screen, then the records, each frame counted; a picture cut
// short after a frame still counts what it has.
std::optional<ImageHeader> ReadGif(std::span<const uint8_t> b) {
  if (b.size() < 13) return std::nullopt;
  ImageHeader header{ImageFormat::kGif, Little16(b, 6), Little16(b, 8), 0};
  size_t at = 13;
  if (b[10] & 0x80) at += 3 * (size_t(2) << (b[10] & 7));
  auto skipBlocks = [&] {
    while (at < b.size() && b[at] != 0) at += 1 + size_t(b[at]);
    ++at;
  };
  while (at < b.size()) {
    const uint8_t record = b[at++];
    if (record == 0x21) {
      ++at;  // the label
      skipBlocks();
    } else if (record == 0x2C) {
      if (at + 9 > b.size()) break;
      const uint32_t width = Little16(b, at + 4), height = Little16(b, at + 6);
      const uint8_t flags = b[at + 8];
      // A frame may not be larger than the decoder allows either.
      header.width = std::max<int64_t>(header.width, width);
      header.height = std::max<int64_t>(header.height, height);
      at += 9;
      if (flags & 0x80) at += 3 * (size_t(2) << (flags & 7));
      ++at;  // the code size
      skipBlocks();
      ++header.frames;
    } else if (record == 0x3B) {
      break;  // the trailer
    } else {
      continue;  // a stray byte, which decoders skip
    }
  }
  // Decoders that allocate the screen before any frame allocate it once.
  header.frames = std::max<int64_t>(header.frames, 1);
  return header;
}

// The first chunk: a lossy or lossless bitstream, or the extended header
// with the canvas of every frame.
std::optional<ImageHeader> ReadWebp(std::span<const uint8_t> b) {
  if (b.size() < 30) return std::nullopt;
  ImageHeader header{ImageFormat::kWebp};
  if (Has(b, 12, "VP8 ")) {
    if (b[23] != 0x9D || b[24] != 0x01 || b[25] != 0x2A) return std::nullopt;
    header.width = Little16(b, 26) & 0x3FFF;
    header.height = Little16(b, 28) & 0x3FFF;
  } else if (Has(b, 12, "VP8L")) {
    if (b[20] != 0x2F) return std::nullopt;
    const uint32_t bits = Little32(b, 21);
    header.width = (bits & 0x3FFF) + 1;
    header.height = ((bits >> 14) & 0x3FFF) + 1;
  } else if (Has(b, 12, "VP8X")) {
    header.width = int64_t(Little24(b, 24)) + 1;
    header.height = int64_t(Little24(b, 27)) + 1;
  } else {
    return std::nullopt;
  }
  return header;
}

}  // namespace

std::optional<ImageHeader> ReadImageHeader(std::span<const uint8_t> bytes) {
  switch (SniffImageFormat(bytes)) {
    case ImageFormat::kPng:
      return ReadPng(bytes);
    case ImageFormat::kJpeg:
      return ReadJpeg(bytes);
    case ImageFormat::kGif:
      return ReadGif(bytes);
    case ImageFormat::kWebp:
      return ReadWebp(bytes);
    case ImageFormat::kUnknown:
      break;
  }
  return std::nullopt;
}

void CheckImageHeader(std::span<const uint8_t> bytes, const char* what) {
  const std::optional<ImageHeader> header = ReadImageHeader(bytes);
  const std::string in = std::string(what) + ": an embedded picture ";
  if (!header) {
    // Without a header no decoder reaches the pixels.
    if (SniffImageFormat(bytes) != ImageFormat::kUnknown) return;
    throw ImageDecodeException(in + "is not a PNG, JPEG, GIF or WebP picture");
  }
  const DecodeLimits limits = GetDecodeLimits();
  const int64_t width = header->width, height = header->height;
  if (width <= 0 || height <= 0 || width > limits.maxSide || height > limits.maxSide ||
      width * height > limits.maxPixels / header->frames) {
    throw ImageDecodeException(in + "of " + std::to_string(width) + " x " + std::to_string(height) + " pixels" +
                               (header->frames > 1 ? " in " + std::to_string(header->frames) + " frames" : "") +
                               " exceeds the decode limit");
  }
  if (header->scans > limits.maxScans) {
    throw ImageDecodeException(in + "has " + std::to_string(header->scans) + " scans (at most " +
                               std::to_string(limits.maxScans) + ")");
  }
  if (header->compressedChunks > kMaxEmbeddedPngCompressedChunks) {
    throw ImageDecodeException(in + "has " + std::to_string(header->compressedChunks) +
                               " compressed chunks (at most " + std::to_string(kMaxEmbeddedPngCompressedChunks) + ")");
  }
  if (header->chunkPastEnd) throw ImageDecodeException(in + "has a chunk that runs past its end");
}

}  // namespace toolkit

// platform/toolkit/pictures/embedded_pictures.h
//
// Pictures embedded in vector documents (an SVG `data:` href, a Lottie image
// asset), which the SVG and Lottie libraries decode themselves, past the
// toolkit's decoders and their limits:
// - DataUrlBytes(), Base64Bytes(): the bytes of a `data:` URL or of base64
//   text, read as leniently as the libraries read them;
// - CheckEmbeddedPicture(): a PictureDecodeException unless the bytes are a
//   PNG, JPEG, GIF or WebP picture within the toolkit's decode limits (what
//   the header announces: see image_header.h).
//
// Example:
//   toolkit::CheckEmbeddedPicture(toolkit::DataUrlBytes(href.substr(5)), "SVG");
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace toolkit {

// The bytes of a `data:` URL (what follows "data:"): percent escapes decoded,
// then base64 when the media type says so; none without a comma.
std::vector<uint8_t> DataUrlBytes(std::string_view url);

// Base64 text decoded, characters outside the alphabet (both alphabets)
// skipped.
std::vector<uint8_t> Base64Bytes(std::span<const uint8_t> text);

// Fails with a PictureDecodeException (its message beginning with `document`)
// when the picture is not one whose header the toolkit reads, or exceeds the
// decode limits.
void CheckEmbeddedPicture(std::span<const uint8_t> bytes, const char* document);

}  // namespace toolkit

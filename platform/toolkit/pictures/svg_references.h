// platform/toolkit/pictures/svg_references.h
//
// What an SVG document asks of librsvg, checked before librsvg reads it: the
// characters it holds with its entities substituted, the length of its
// texts, filter parameters whose work librsvg does not bound, the pictures
// embedded in it (held to the toolkit's decode limits), and the bound on how
// deep librsvg recurses to draw it. librsvg
// draws each element, each child and each referenced element (`<use>`,
// patterns, masks, markers, filter images, through `href` or `url(#id)` in
// attributes, style attributes and style sheets) and each SVG document in a
// `data:` URL an image shows a few kilobytes of stack deeper, so a chain of
// 1,600 `<use>` links (some 50 KB) or 700 patterns overflows an 8 MiB stack
// while it draws.
//
// Example:
//   toolkit::CheckSvgDocument(bytes);   // PictureDecodeException when refused
#pragma once

#include <cstdint>
#include <span>

namespace toolkit {

// On an 8 MiB stack, chains of patterns or markers (two levels a link) crash
// from about 1,300 levels, `<use>` chains from about 1,550, `<use>` of nested
// groups from about 2,000. The bound is below a third of the lowest of them
// and above the 256 levels libxml2 lets elements nest, so every document
// without references passes; ordinary ones nest a few dozen levels.
constexpr int kMaxSvgDrawingDepth = 400;

// librsvg keeps every character of the document with its entities
// substituted (a long entity referenced many times asks for gigabytes, and a
// failed allocation ends the process): text, attribute values and style
// sheets together, each reference counting its entity's text again. Network
// documents are at most 16 MiB.
constexpr int64_t kMaxSvgCharacters = int64_t{16} << 20;
// librsvg lays out a text in time quadratic in its length (4,000 characters
// take a second, 40,000 minutes): one text is bounded, and so are the
// squares of the texts' lengths together (some 0.3 s of layout).
constexpr int64_t kMaxSvgTextCharacters = 1000;
constexpr int64_t kMaxSvgTextWork = 4 * kMaxSvgTextCharacters * kMaxSvgTextCharacters;
// Octaves of turbulence beyond some twenty add nothing an 8-bit pixel shows.
constexpr int kMaxSvgTurbulenceOctaves = 24;
// The entries of a convolution kernel librsvg takes.
constexpr int kMaxSvgConvolutionEntries = 400;

// An upper bound on the levels of elements and references librsvg nests to
// draw `bytes` (entities substituted as librsvg's parser does; a reference
// from a style sheet counted as possible from every element; a document in a
// `data:` href counted inside the element that refers to it); -1 when a url()
// is written with a CSS escape, whose target is not read here, the
// document cannot be handed to libxml2 (over 2 GiB), or CheckSvgDocument()
// refuses it for a bound above.
int SvgDrawingDepth(std::span<const uint8_t> bytes);

// Fails with a PictureDecodeException naming the bound when the document
// passes one of the bounds above, holds an embedded picture that is not an
// SVG document or a PNG, JPEG, GIF or WebP picture within the decode limits,
// or SvgDrawingDepth() is -1 or above kMaxSvgDrawingDepth.
void CheckSvgDocument(std::span<const uint8_t> bytes);

}  // namespace toolkit

// platform/toolkit/pictures/svg_references.h
//
// The bound on how deep librsvg recurses to draw an SVG document. librsvg
// draws each element, each child and each referenced element (`<use>`,
// patterns, masks, markers, filter images, through `href` or `url(#id)` in
// attributes, style attributes and style sheets) and each SVG document in a
// `data:` URL an image shows a few kilobytes of stack deeper, so a chain of
// 1,600 `<use>` links (some 50 KB) or 700 patterns overflows an 8 MiB stack
// while it draws.
//
// Example:
//   toolkit::CheckSvgDrawingDepth(bytes);   // PictureDecodeException when too deep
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

// An upper bound on the levels of elements and references librsvg nests to
// draw `bytes` (entities substituted as librsvg's parser does; a reference
// from a style sheet counted as possible from every element; a document in a
// `data:` href counted inside the element that refers to it); -1 when a url()
// is written with a CSS escape, whose target is not read here, or the
// document cannot be handed to libxml2 (over 2 GiB).
int SvgDrawingDepth(std::span<const uint8_t> bytes);

// Fails with a PictureDecodeException when SvgDrawingDepth() is -1 or above
// kMaxSvgDrawingDepth.
void CheckSvgDrawingDepth(std::span<const uint8_t> bytes);

}  // namespace toolkit

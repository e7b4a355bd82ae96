// platform/toolkit/pictures/lottie_check.h
//
// What a Lottie document asks of the animation library, checked in one pass
// over its text before the library reads it:
// - nesting: the library reads and draws a document recursively, a level of
//   its stack per nested object or array and per precomposition shown inside
//   another, so tens of thousands of levels overflow the stack;
// - what it builds: an object per layer and per shape for every showing of
//   the precomposition they are in (a precomposition shown twice by each of
//   20 nested ones is built 2^19 times), and a repeater's content (the shapes
//   before it in its list) once per copy;
// - embedded images, which the library decodes itself: held to the toolkit's
//   decode limits.
//
// Example:
//   toolkit::CheckLottieDocument(text);   // PictureDecodeException when refused
#pragma once

#include <cstdint>
#include <string_view>

namespace toolkit {

// Ordinary animations nest a few dozen levels.
constexpr int kMaxLottieNesting = 256;
// Ordinary animations build hundreds to a few thousand objects; each costs a
// few kilobytes, and tens of millions end the process on a failed allocation.
constexpr int64_t kMaxLottieObjects = int64_t{1} << 15;

// Fails with a PictureDecodeException when the text is not JSON, nests deeper
// than kMaxLottieNesting levels (a precomposition's layers counted inside the
// layer that shows it by its "refId", a precomposition that shows itself as
// nesting without end), would build more than kMaxLottieObjects layers and
// shapes (a repeater counted by the most copies any of its keyframes asks
// for), or embeds an image asset ("e" set, or a `data:` URL as "p") that is
// not a picture within the decode limits.
void CheckLottieDocument(std::string_view text);

}  // namespace toolkit

// platform/toolkit/painting/prepared_text.h
//
// Text layouts made before the paragraphs that show them. A component that
// lays a span out to choose what to show (a title cut until it fits its
// lines, say) hands the layout of the span it shows on, and the paragraph
// made next for that same span object with the same options takes it instead
// of laying the same text out once more. Offered layouts wait on the thread
// that made them, the last few only, until a paragraph takes them; one that
// is never taken is dropped when later offers push it out.
//
// Example:
//   toolkit::PreparedLayout prepared(span, options);
//   prepared.layout().layout(0, width);
//   if (!prepared.layout().didExceedMaxLines()) std::move(prepared).offer();
//   // a RenderParagraph of `span` and `options` now lays out through it
#pragma once

#include <memory>

#include "platform/toolkit/painting/text.h"

namespace toolkit {

class PreparedLayout {
 public:
  // Makes the layout of `span` with `options`, as a paragraph of them would.
  PreparedLayout(InlineSpanRef span, TextLayoutOptions options);
  PreparedLayout(PreparedLayout&&) = default;
  PreparedLayout& operator=(PreparedLayout&&) = default;

  const InlineSpanRef& span() const { return span_; }
  TextLayout& layout() { return *layout_; }

  // Hands the layout on to the next paragraph of this span and options.
  void offer() &&;
  // The layout offered for `span` (this very object) with `options`, or null.
  static std::unique_ptr<TextLayout> take(const InlineSpanRef& span, const TextLayoutOptions& options);

 private:
  InlineSpanRef span_;
  TextLayoutOptions options_;
  std::unique_ptr<TextLayout> layout_;
};

}  // namespace toolkit

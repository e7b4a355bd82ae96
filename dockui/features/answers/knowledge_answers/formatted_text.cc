/*
 * Measures the text with throwaway layouts to choose a style, then turns the choice into a
 * component. The constructor expands the size list into full styles over the base style. build()
 * does not know the width yet, so it leaves the work to a layout callback, which calls fitFor()
 * and returns either a cut text or one that animates between two styles. The notifier's value
 * picks the end of that animation and plays no part in the measuring.
 */
#include "dockui/features/answers/knowledge_answers/formatted_text.h"

#include <algorithm>

#include "platform/toolkit/animation/curves.h"
#include "platform/toolkit/animation/transitions.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/painting/text_span.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/layout.h"

namespace dockui::features::answers::knowledge_answers {

namespace {

toolkit::TextStyle Size(double size, double height) { return {.fontSize = size, .fontWeight = 400, .height = height}; }

// The line limit has to be part of the layout, because didExceedMaxLines() answers for the limit
// given here.
std::unique_ptr<toolkit::TextLayout> LayOut(const std::string& text, const toolkit::TextStyle& style,
                                            toolkit::TextDirection direction, int lines, double maxWidth) {
  auto layout = std::make_unique<toolkit::TextLayout>(
      toolkit::TextSpan::Make({.text = text, .style = style}),
      toolkit::TextLayoutOptions{.align = toolkit::TextAlign::kStart,
                                 .direction = direction,
                                 .maxLines = lines,
                                 .textScaleFactor = 1.0,
                                 .widthBasis = toolkit::TextWidthBasis::kParent});
  layout->layout(0, maxWidth);
  return layout;
}

}  // namespace

const std::vector<toolkit::TextStyle>& FormattedText::defaultFontSizes() {
  static const std::vector<toolkit::TextStyle> sizes = {Size(40, 1.6), Size(64, 1.1875), Size(100, 1.12),
                                                        Size(160, 1.0)};
  return sizes;
}

FormattedText::FormattedText(toolkit::TextStyle style, std::string text, Options options)
    : toolkit::StatelessComponent(std::move(options.key)),
      text_(std::move(text)),
      hideShelvesNotifier_(options.hideShelvesNotifier ? std::move(options.hideShelvesNotifier)
                                                       : std::make_shared<toolkit::ValueNotifier<bool>>(true)),
      maxLines_(options.maxLines) {
  // fitFor() and build() take candidates_.front(), which is undefined for an empty vector.
  if (options.fontSizes.empty()) throw toolkit::ArgumentError("FormattedText needs at least one font size");
  // std::clamp() in fitFor() has 1 as its lower bound and maxLines_ as its upper, and is undefined
  // when the upper one is smaller.
  if (maxLines_ < 1) throw toolkit::ArgumentError("FormattedText needs maxLines of at least 1");
  for (const toolkit::TextStyle& size : options.fontSizes) {
    toolkit::TextStyle candidate = style;
    candidate.fontSize = size.fontSize;
    candidate.fontWeight = size.fontWeight;
    candidate.height = size.height;
    candidates_.push_back(std::move(candidate));
  }
}

bool FormattedText::fitsOnLines(toolkit::TextDirection direction, int lines, const toolkit::TextStyle& candidate,
                                double maxWidth) const {
  return !LayOut(text_, candidate, direction, lines, maxWidth)->didExceedMaxLines();
}

// With maxLines_ 3 and the default sizes, a text that takes 2 lines at 40 is tried at 160, 100 and
// 64 against 2 lines, not 3. If 160 and 100 need more and 64 does not, the result is 2 lines at
// 64; if none of them fits, it stays at 40.
FormattedText::Fit FormattedText::fitFor(toolkit::TextDirection direction, double maxWidth) const {
  const toolkit::TextStyle& first = candidates_.front();
  // One layout at the line limit gives both whether the text fits and, as its
  // line count, the fewest lines it fits on.
  auto layout = LayOut(text_, first, direction, maxLines_, maxWidth);
  if (layout->didExceedMaxLines()) return {.fits = false, .lines = maxLines_, .largest = first};
  const int lines = std::clamp(layout->lineCount(), 1, maxLines_);
  Fit fit{.fits = true, .lines = lines, .largest = first};
  // Goes from the largest down, so the first hit is the answer. The first candidate is left out
  // because it set the line count and so fits; with a single candidate the loop does not run.
  for (auto it = candidates_.rbegin(); it != candidates_.rend() - 1; ++it) {
    if (fitsOnLines(direction, lines, *it, maxWidth)) {
      fit.largest = *it;
      break;
    }
  }
  return fit;
}

toolkit::ComponentRef FormattedText::build(toolkit::BuildContext&) const {
  // The layout callback can run after build() has returned, so it holds the component by shared
  // pointer.
  auto self = std::static_pointer_cast<const FormattedText>(ref());
  return toolkit::Make<toolkit::LayoutBuilder>([self](toolkit::BuildContext& context,
                                                      const toolkit::BoxConstraints& constraints) -> toolkit::ComponentRef {
    const toolkit::TextDirection direction = toolkit::Directionality::Of(context);
    const Fit fit = self->fitFor(direction, constraints.maxWidth);
    const toolkit::TextStyle& first = self->candidates_.front();
    if (!fit.fits) {
      return toolkit::Text::Make({.text = self->text_,
                                  .style = first,
                                  .maxLines = self->maxLines_,
                                  .overflow = toolkit::TextOverflow::kEllipsis,
                                  .softWrap = true,
                                  .textDirection = direction});
    }
    const std::string text = self->text_;
    return toolkit::Make<toolkit::ValueListenableBuilder<bool>>(
        self->hideShelvesNotifier_, [text, fit, first, direction](toolkit::BuildContext&, const bool& hidden,
                                                           const toolkit::ComponentRef&) -> toolkit::ComponentRef {
          // While hidden is true both ends are the same style and the text keeps its size; when it
          // is false the text runs down to the first candidate.
          return toolkit::TweenAnimationBuilder<toolkit::TextStyle>::Make(
              {.begin = fit.largest,
               .end = hidden ? fit.largest : first,
               .duration = kResizeDuration,
               .curve = std::make_shared<toolkit::Cubic>(0.6, 0.0, 0.0, 1.0),
               .builder = [text, direction, lines = fit.lines](toolkit::BuildContext&, const toolkit::TextStyle& style,
                                                               const toolkit::ComponentRef&) -> toolkit::ComponentRef {
                 // The line limit stays the same at each step of the animation, as both end styles
                 // were measured to fit on that many lines.
                 return toolkit::Text::Make(
                     {.text = text, .style = style, .maxLines = lines, .softWrap = true, .textDirection = direction});
               }});
        });
  });
}

}  // namespace dockui::features::answers::knowledge_answers

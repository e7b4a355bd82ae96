#include "dockui/presenter/widgets.text_span/text_span.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/toolkit/painting/utf16.h"

namespace dockui::presenter {

namespace ct = orrindale::api::core_types;

std::string substringSafe(std::string_view text, int64_t start, std::optional<int64_t> end) {
  const int64_t length = toolkit::Utf16Length(text);
  const int64_t from = std::clamp<int64_t>(start, 0, length);
  const int64_t to = end ? std::clamp<int64_t>(*end, 0, length) : length;
  return toolkit::Utf16Substring(text, from, to);
}

namespace internal {

namespace {

uint32_t Channel(float value) {
  // Truncated toward zero, then reduced to its low 8 bits (out-of-range
  // channels wrap, as a two's-complement integer would). The remainder is
  // taken in floating point, where it is exact, so that a channel too large
  // for any integer (3e38) wraps the same way instead of overflowing the
  // conversion; NaN and the infinities have no low bits and read 0.
  const double scaled = std::trunc(double(value) * 255.0);
  if (!std::isfinite(scaled)) return 0;
  double low = std::fmod(scaled, 256.0);
  if (low < 0) low += 256.0;
  return uint32_t(low);
}

}  // namespace

toolkit::Color colorFromProto(const orrindale::api::ui::cml::internal::primitives::Color& color) {
  const float alpha = color.has_alpha() ? color.alpha() : 1.0f;
  return toolkit::Color(Channel(alpha) << 24 | Channel(color.red()) << 16 | Channel(color.green()) << 8 |
                        Channel(color.blue()));
}

toolkit::TextStyle textStyleFromProto(const ct::TextStyle& style) {
  toolkit::TextStyle result;
  if (style.has_fontweight()) {
    switch (style.fontweight()) {
      case ct::BOLD:
        result.fontWeight = 700;
        break;
      case ct::LIGHT:
        result.fontWeight = 200;
        break;
      case ct::MEDIUM:
        result.fontWeight = 500;
        break;
      default:
        result.fontWeight = 400;
        break;
    }
  }
  if (style.has_color()) result.color = colorFromProto(style.color());
  if (style.has_textsize()) result.fontSize = double(style.textsize());
  return result;
}

}  // namespace internal

namespace {

std::vector<toolkit::InlineSpanRef> WithStyledSpans(const std::string& text, const StyledSpans& spans) {
  std::vector<toolkit::InlineSpanRef> children;
  if (spans.empty()) {
    children.push_back(toolkit::TextSpan::Make({.text = text}));
    return children;
  }
  // One index of the text's code units serves every run, so that cutting a
  // text into as many runs as the message has spans reads the text once
  // rather than once per run.
  const toolkit::Utf16Index index(text);
  const int64_t length = index.length();
  auto clamp = [length](int64_t offset) { return std::clamp<int64_t>(offset, 0, length); };
  // The code units [from, to) as substringSafe() cuts them.
  auto cut = [&](int64_t from, int64_t to) {
    const size_t begin = index.byteOffset(from);
    const size_t end = index.byteOffset(to);
    return end <= begin ? std::string() : text.substr(begin, end - begin);
  };
  int64_t cursor = 0;
  int64_t lastFinish = 0;
  for (const ct::StyledTextSpan& span : spans) {
    const int64_t start = clamp(span.startindex());
    const int64_t finish = clamp(span.finishindex());
    if (cursor < start) children.push_back(toolkit::TextSpan::Make({.text = cut(cursor, start)}));
    // A finish before the start gives an empty run, never a failure.
    children.push_back(
        toolkit::TextSpan::Make({.text = cut(start, finish), .style = internal::textStyleFromProto(span.style())}));
    cursor = finish;
    lastFinish = finish;
  }
  if (lastFinish < length) children.push_back(toolkit::TextSpan::Make({.text = cut(lastFinish, length)}));
  return children;
}

}  // namespace

std::shared_ptr<const toolkit::TextSpan> textSpanFromStyledTextSpans(const std::string& text, const StyledSpans& spans,
                                                                     toolkit::TextStyle style) {
  return toolkit::TextSpan::Make({.style = std::move(style), .children = WithStyledSpans(text, spans)});
}

std::shared_ptr<const toolkit::TextSpan> textSpanFromStyledText(const ct::StyledText& styledText,
                                                                toolkit::TextStyle style) {
  return textSpanFromStyledTextSpans(styledText.rawtext(), styledText.styledspan(), std::move(style));
}

}  // namespace dockui::presenter

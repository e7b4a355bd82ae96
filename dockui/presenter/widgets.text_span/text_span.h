// dockui/presenter/widgets.text_span/text_span.h
//
// Text spans from the protocol's styled texts:
// - textSpanFromStyledText(): a span in the given style whose children are the
//   raw text cut into plain runs and styled runs;
// - textSpanFromStyledTextSpans(): the same for a text and its spans given apart;
// - substringSafe(): a UTF-16 substring with both ends clamped into the text.
// Offsets are UTF-16 code units. Styled runs are expected in ascending order
// without overlap; a run that starts before the end of the one before it
// repeats its text, and a run whose end lies before its start is empty.
//
// Example:
//   StyledText text;  // "Hello world", one bold span 6..11
//   textSpanFromStyledText(text, {});  // children: "Hello ", "world" (weight 700)
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "google/protobuf/repeated_ptr_field.h"
#include "orrindale/api/core_types.pb.h"
#include "platform/toolkit/painting/color.h"
#include "platform/toolkit/painting/text_span.h"

namespace dockui::presenter {

using StyledSpans = google::protobuf::RepeatedPtrField<orrindale::api::core_types::StyledTextSpan>;

std::shared_ptr<const toolkit::TextSpan> textSpanFromStyledText(const orrindale::api::core_types::StyledText& styledText,
                                                                toolkit::TextStyle style);
std::shared_ptr<const toolkit::TextSpan> textSpanFromStyledTextSpans(const std::string& text, const StyledSpans& spans,
                                                                     toolkit::TextStyle style);

// The code units [start, end) of `text`, each end clamped to 0..length; no end:
// to the end of the text. Empty when the clamped end lies before the start.
//
// Example:
//   substringSafe("Hello", 3, 40);  // "lo"
std::string substringSafe(std::string_view text, int64_t start, std::optional<int64_t> end = std::nullopt);

namespace internal {

// A style that inherits everything but what the message sets: the weight
// (BOLD 700, LIGHT 200, MEDIUM 500, else 400), the colour and the size.
toolkit::TextStyle textStyleFromProto(const orrindale::api::core_types::TextStyle& style);

// Each channel times 255, truncated toward zero, low 8 bits kept; alpha 1.0
// when unset.
//
// Example:
//   red 0.2, green 0.4, blue 0.6  ->  Color(0xFF336699)
toolkit::Color colorFromProto(const orrindale::api::ui::cml::internal::primitives::Color& color);

}  // namespace internal
}  // namespace dockui::presenter

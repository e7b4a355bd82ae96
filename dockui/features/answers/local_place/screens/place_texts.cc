#include "dockui/features/answers/local_place/screens/place_texts.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "dockui/features/cards/image_search/layout.h"
#include "dockui/framework/localization.h"
#include "dockui/presenter/widgets.attributes_text/attributes_text.h"
#include "dockui/presenter/widgets.theme/fonts.h"
#include "dockui/presenter/widgets.text_span/text_span.h"
#include "dockui/shell/deployment/messages.h"
#include "platform/toolkit/painting/prepared_text.h"
#include "platform/toolkit/painting/utf16.h"
#include "platform/toolkit/pictures/picture_view.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/layout.h"
#include "platform/toolkit/widgets/text.h"

namespace dockui::features::answers::local_place {

namespace {

namespace messages = dockui::shell::deployment::messages;
using toolkit::ComponentRef;
using toolkit::Make;

toolkit::TextStyle SansStyle(double size, double height, toolkit::Color color) {
  return {.color = color,
          .fontFamily = presenter::kVeltraSans,
          .fontFamilyFallback = presenter::kitFontFallback(),
          .fontSize = size,
          .fontWeight = 400,
          .height = height};
}

toolkit::Color GeoThemedColor(const std::optional<toolkit::Color>& color, const presenter::TLTheme& theme) {
  for (const auto* pair : {&kGeoGreen, &kGeoOrange, &kGeoRed}) {
    if (color && *color == pair->light) return pair->extractFrom(theme);
  }
  return kGeoGrey.extractFrom(theme);
}

// The child's text with the texts of its descendants; a component counts as
// the object replacement character, a label stands for the text it labels.
std::string FlatText(const toolkit::InlineSpan& span) {
  if (span.asPlaceholder()) return toolkit::kPlaceholderCharacter;
  return span.toSemanticsLabel();
}

// The offsets (UTF-16) of the grapheme-cluster boundaries of `text`, 0 and
// the length included.
std::vector<int32_t> CharacterBoundaries(const icu::UnicodeString& text) {
  std::vector<int32_t> boundaries{0};
  // Making the iterator loads the break rules, which costs far more than
  // walking a name: one is kept a thread.
  thread_local const std::unique_ptr<icu::BreakIterator> it = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) made.reset();
    return made;
  }();
  if (!it) {
    // Without the break rules fall back to code points, never splitting a pair.
    for (int32_t i = text.moveIndex32(0, 1); i <= text.length() && i > boundaries.back();
         i = text.moveIndex32(i, 1)) {
      boundaries.push_back(i);
      if (i == text.length()) break;
    }
    return boundaries;
  }
  it->setText(text);
  for (int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next()) boundaries.push_back(b);
  return boundaries;
}

std::string Utf8Prefix(const icu::UnicodeString& text, int32_t length) {
  std::string out;
  icu::UnicodeString(text, 0, length).toUTF8String(out);
  return out;
}


// The longest cut of the name (in characters, 1 to all but one, 0 for none)
// whose last line, as the whole title `whole` lays it out, fits `maxWidth`
// with the closing "…)" of `tailWidth`: a cut's last line starts where the
// whole title's does. `nameStart` is the code unit where the name starts.
size_t GuessedCut(const toolkit::TextLayout& whole, const std::vector<int32_t>& boundaries, int nameStart,
                  double tailWidth, double maxWidth) {
  const std::vector<toolkit::TextRange> lines = whole.lineRanges();
  if (lines.empty() || boundaries.size() < 2) return 0;
  const int lastLine = lines.back().start;
  auto fits = [&](size_t kept) {
    const int end = nameStart + boundaries[kept];
    if (end <= lastLine) return true;
    double width = tailWidth;
    for (const toolkit::TextBox& box : whole.boxesForRange(lastLine, end)) width += box.rect.width();
    return width <= maxWidth;
  };
  size_t low = 0, high = boundaries.size() - 1;  // the longest cut guessed to fit lies in [low, high)
  while (low + 1 < high) {
    const size_t middle = low + (high - low) / 2;
    if (fits(middle)) {
      low = middle;
    } else {
      high = middle;
    }
  }
  return low;
}

}  // namespace

ComponentRef topPaddedRow(ComponentRef child, double topPadding) {
  if (!child) return nullptr;
  return Make<toolkit::Padding>(toolkit::EdgeInsets{.top = topPadding}, std::move(child));
}

ComponentRef topPaddedRowWithIcon(toolkit::BuildContext& context, ComponentRef child, const std::string& iconAsset,
                                  std::optional<std::string> semanticsLabel) {
  if (!child) return nullptr;
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  ComponentRef icon = toolkit::Semantics::Make(
      {.label = std::move(semanticsLabel)},
      Make<toolkit::SizedBox>(
          32.0, 32.0,
          Make<toolkit::Padding>(toolkit::EdgeInsets{.right = 12},
                                 toolkit::SvgPicture::Asset(iconAsset, {.width = 32,
                                                                        .height = 32,
                                                                        .color = kGeoGrey.extractFrom(theme),
                                                                        .excludeFromSemantics = true}))));
  ComponentRef row = Make<toolkit::MergeSemantics>(
      toolkit::Row::Make({.crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
                          .children = {std::move(icon), Make<toolkit::Expanded>(std::move(child))}}));
  return topPaddedRow(std::move(row), 24);
}

ComponentRef textIfNotEmpty(const std::string& text, toolkit::BuildContext& context, std::optional<int> maxLines) {
  if (text.empty()) return nullptr;
  return toolkit::Text::Make({.text = text,
                              .style = cards::image_search::layout::visitLinkTextStyle(presenter::TLTheme::of(context)),
                              .maxLines = maxLines});
}

ComponentRef tappableTextIfNotEmpty(const std::string& text, toolkit::BuildContext& context,
                                    std::function<void()> onTap) {
  if (text.empty()) return nullptr;
  if (!onTap) return textIfNotEmpty(text, context, 2);
  toolkit::TextStyle style = cards::image_search::layout::visitLinkTextStyle(presenter::TLTheme::of(context));
  style.decoration = toolkit::TextDecoration::Underline();
  return toolkit::GestureDetector::Make(
      {.onTap = std::move(onTap), .child = toolkit::Text::Make({.text = text, .style = style, .maxLines = 2})});
}

ComponentRef richTextIfNotEmpty(const orrindale::api::core_types::StyledText& styledText,
                                toolkit::BuildContext& context) {
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  auto span = presenter::textSpanFromStyledText(styledText, cards::image_search::layout::visitLinkTextStyle(theme));
  if (!span || span->toPlainText().empty()) return nullptr;
  return toolkit::Make<toolkit::RichText>(toolkit::RichText::Args{.text = geoThemedTextSpan(*span, theme), .maxLines = 2});
}

ComponentRef topPaddedRichText(const orrindale::api::core_types::StyledText& styledText,
                               toolkit::BuildContext& context) {
  return topPaddedRow(richTextIfNotEmpty(styledText, context));
}

ComponentRef topPaddedText(const std::string& text, toolkit::BuildContext& context, int maxLines) {
  return topPaddedRow(textIfNotEmpty(text, context, maxLines));
}

ComponentRef topPaddedAttributes(const std::vector<std::string>& attributes, toolkit::BuildContext& context,
                                 int maxLines, toolkit::KeyRef addressKey) {
  std::vector<std::string> kept;
  for (const std::string& attribute : attributes) {
    if (!attribute.empty()) kept.push_back(attribute);
  }
  if (kept.empty()) return nullptr;
  if (kept.size() == 1) return topPaddedText(kept.front(), context, maxLines);
  return topPaddedRow(Make<presenter::AttributesText>(
      presenter::AttributesText::Args{.attributes = std::move(kept),
                                      .textStyle = cards::image_search::layout::visitLinkTextStyle(presenter::TLTheme::of(context)),
                                      .maxLines = maxLines,
                                      .linesKey = std::move(addressKey)}));
}

std::shared_ptr<const toolkit::TextSpan> geoThemedTextSpan(const toolkit::TextSpan& span,
                                                           const presenter::TLTheme& theme) {
  std::vector<toolkit::InlineSpanRef> children;
  for (const toolkit::InlineSpanRef& child : span.children()) {
    toolkit::TextSpan::Args flat{.text = FlatText(*child)};
    if (!(child->style() == toolkit::TextStyle{})) {
      flat.style = child->style();
      flat.style.color = GeoThemedColor(child->style().color, theme);
    }
    children.push_back(toolkit::TextSpan::Make(std::move(flat)));
  }
  return toolkit::TextSpan::Make({.style = span.style(), .children = std::move(children)});
}

std::string makeNonBreakable(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == ' ') {
      out += "\u00A0";
    } else {
      out += c;
    }
  }
  return out;
}

toolkit::TextStyle carouselTitleTextSecondaryStyle(const presenter::TLTheme& theme) {
  return SansStyle(32, 1.25, kGeoGrey.extractFrom(theme));
}

const toolkit::TextStyle& immersiveImageCountTextStyle() {
  static const toolkit::TextStyle style = SansStyle(24, 4.0 / 3.0, toolkit::Color(0xB3FFFFFF));
  return style;
}

// ---------------------------------------------------------------- texts

LocalPlaceLocalizations LocalPlaceLocalizations::of(toolkit::BuildContext& context) {
  return LocalPlaceLocalizations(ferrane::I18n::localeOf(context));
}

std::string LocalPlaceLocalizations::text(const std::string& english) const {
  return messages::messageOr(english, english, {},
                             localeName_.empty() ? std::nullopt : std::optional<std::string>(localeName_));
}

#define PLACE_FIXED_MESSAGE(name, english) \
  std::string LocalPlaceLocalizations::name() const { return text(english); }
PLACE_FIXED_MESSAGE(aboutRatings, "About ratings")
PLACE_FIXED_MESSAGE(aboutRatingsBody,
                    "Reviews haven\u2019t been verified as confirmed visits and experiences, but Veltra checks for and "
                    "removes fake content when it\u2019s identified.\n\nFlagged reviews may be removed when they\u2019re "
                    "unlawful or don\u2019t follow Veltra policies.")
PLACE_FIXED_MESSAGE(ok, "Ok")
PLACE_FIXED_MESSAGE(learnMore, "Learn more")
PLACE_FIXED_MESSAGE(summary, "summary")
PLACE_FIXED_MESSAGE(address, "address")
PLACE_FIXED_MESSAGE(phoneNumber, "phone number")
PLACE_FIXED_MESSAGE(openingHours, "opening hours")
PLACE_FIXED_MESSAGE(accessible, "accessible")
PLACE_FIXED_MESSAGE(streetViewLabel, "360\u00B0 view of this location")
PLACE_FIXED_MESSAGE(mapLabel, "Map of this location")
PLACE_FIXED_MESSAGE(imagesLabel, "Images of this location")
#undef PLACE_FIXED_MESSAGE

std::string LocalPlaceLocalizations::imageCountOfTotal(int position, int total) const {
  return messages::messageOr("imageCountOfTotal", messages::Template::parse(R"([0, " of ", 1])"), {position, total},
                             localeName_.empty() ? std::nullopt : std::optional<std::string>(localeName_));
}

// ---------------------------------------------------------------- title

PlaceTitleText::PlaceTitleText(Args args) : toolkit::StatelessComponent(nullptr), args_(std::move(args)) {}

std::shared_ptr<const toolkit::TextSpan> PlaceTitleText::fittedSpan(toolkit::TextDirection direction,
                                                                     double minWidth, double maxWidth) const {
  // Every form starts with the alias in the style: one span serves them all.
  const toolkit::InlineSpanRef alias = toolkit::TextSpan::Make({.text = args_.secondaryText, .style = args_.style});
  auto aliasSpan = [&] { return toolkit::TextSpan::Make({.children = {alias}}); };
  auto combined = [&](const std::string& name) {
    return toolkit::TextSpan::Make(
        {.children = {alias, toolkit::TextSpan::Make({.text = " (" + name + ")", .style = args_.secondaryStyle})}});
  };
  // The options of the rich text that shows the title (build()), so that the
  // layout of the span it shows serves it. The width basis is the longest
  // line: the parent's would lay the text out a second time, unbounded.
  const toolkit::TextLayoutOptions options{.align = toolkit::TextAlign::kStart,
                                           .direction = direction,
                                           .maxLines = args_.maxLines,
                                           .overflow = toolkit::TextOverflow::kEllipsis,
                                           .textScaleFactor = 1.0,
                                           .widthBasis = toolkit::TextWidthBasis::kLongestLine};
  // The layout of the span shown goes on to the paragraph that shows it.
  std::optional<toolkit::PreparedLayout> shown;
  auto exceeds = [&](const std::shared_ptr<const toolkit::TextSpan>& span) {
    toolkit::PreparedLayout prepared(span, options);
    prepared.layout().layout(minWidth, maxWidth);
    if (prepared.layout().didExceedMaxLines()) return true;
    shown.emplace(std::move(prepared));
    return false;
  };
  auto span = combined(args_.text);
  toolkit::PreparedLayout whole(span, options);
  whole.layout().layout(minWidth, maxWidth);
  if (!whole.layout().didExceedMaxLines()) {
    std::move(whole).offer();
    return span;
  }
  const icu::UnicodeString name = icu::UnicodeString::fromUTF8(args_.text);
  const std::vector<int32_t> boundaries = CharacterBoundaries(name);
  // The name is cut after whole characters (never a half cluster or a lone
  // surrogate) and closed with an ellipsis: the longest such cut that fits,
  // of 1 to all but one of its characters. Keeping more of the name never
  // takes fewer lines (the text before the cut stays and breaks as before),
  // so the cuts that fit are those up to one length, which is found by
  // narrowing the range of lengths it may have, a text layout for each step.
  auto cut = [&](size_t kept) { return combined(Utf8Prefix(name, boundaries[kept]) + "\u2026"); };
  const size_t characters = boundaries.size() - 1;
  std::shared_ptr<const toolkit::TextSpan> fitting;
  size_t low = 1, high = characters;  // the longest fitting cut lies in [low, high)
  auto probe = [&](size_t kept) {
    auto candidate = cut(kept);
    if (exceeds(candidate)) {
      high = kept;
    } else {
      fitting = std::move(candidate);
      low = kept + 1;
    }
  };
  if (low < high) {
    // The whole title's layout tells where each cut would end on its last
    // line, so the length is nearly always that guess: it and its neighbour
    // across the limit settle it in two layouts. A guess that is off (a cut
    // shaped otherwise than in the whole text) only leaves more steps.
    toolkit::TextLayout tail(toolkit::TextSpan::Make({.text = "\u2026)", .style = args_.secondaryStyle}),
                             toolkit::TextLayoutOptions{.direction = direction, .textScaleFactor = 1.0});
    tail.layout(0, toolkit::kInfinity);
    const int nameStart = toolkit::Utf16Length(args_.secondaryText) + 2;  // after "<alias> ("
    const size_t guess =
        std::clamp(GuessedCut(whole.layout(), boundaries, nameStart, tail.size().width, maxWidth), low, high - 1);
    probe(guess);
    if (low == guess + 1 && low < high) {
      probe(low);
    } else if (high == guess && guess > low) {
      probe(guess - 1);
    }
  }
  while (low < high) probe(low + (high - low) / 2);
  if (!fitting) return aliasSpan();
  // The last cut that fitted is the longest: its layout is the one kept.
  if (shown && shown->span() == fitting) std::move(*shown).offer();
  return fitting;
}

ComponentRef PlaceTitleText::build(toolkit::BuildContext&) const {
  if (args_.secondaryText.empty()) {
    return toolkit::Text::Make({.text = args_.text,
                                .style = args_.style,
                                .textAlign = toolkit::TextAlign::kStart,
                                .maxLines = args_.maxLines,
                                .overflow = toolkit::TextOverflow::kEllipsis,
                                .softWrap = true,
                                .key = args_.key,
                                .textScaleFactor = 1.0});
  }
  auto self = std::static_pointer_cast<const PlaceTitleText>(ref());
  return Make<toolkit::LayoutBuilder>(
      [self](toolkit::BuildContext& context, const toolkit::BoxConstraints& constraints) -> ComponentRef {
        const toolkit::TextDirection direction = toolkit::Directionality::Of(context);
        return Make<toolkit::RichText>(
            toolkit::RichText::Args{.text = self->fittedSpan(direction, constraints.minWidth, constraints.maxWidth),
                                    .textAlign = toolkit::TextAlign::kStart,
                                    .softWrap = true,
                                    .overflow = toolkit::TextOverflow::kEllipsis,
                                    .textScaleFactor = 1.0,
                                    .maxLines = self->args_.maxLines,
                                    .key = toolkit::MakeValueKey("place_title")});
      });
}

}  // namespace dockui::features::answers::local_place

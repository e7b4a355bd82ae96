/*
 * Builds the heading, picture card and side panel elements that feature screens place in their
 * trees. Colours come from light and dark pairs resolved against TLTheme::of(context) during a
 * build, so a theme change reaches them through the context that asked. The entity header is the
 * one with state: it keeps three line keys tied to the entity token, and its build passes each
 * line through the hooks of the nearest HeaderLines, or through plain defaults when there is none.
 * The picture holder splits its build in two, so that the themed card can change without its
 * picture being made again.
 */
#include "dockui/presenter/feature_headers/feature_headers.h"

#include <vector>

#include "dockui/presenter/widgets.theme/fonts.h"
#include "dockui/presenter/widgets.card/tl_card.h"
#include "dockui/presenter/widgets.image/tl_image.h"
#include "platform/toolkit/material/theme.h"
#include "platform/toolkit/painting/text_span.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/text.h"

namespace dockui::presenter {

namespace {

using toolkit::Make;

constexpr ThemeResource<toolkit::Color> kSecondaryText{.light = toolkit::Color(0xFF80868B),
                                                       .dark = toolkit::Color(0xFF9AA0A6)};
constexpr ThemeResource<toolkit::Color> kPrimaryText{.light = toolkit::Color(0xFF3C4043),
                                                     .dark = toolkit::Color(0xFFE8EAED)};
constexpr ThemeResource<toolkit::Color> kPlaceImageCardColor{.light = toolkit::Color(0xFFDADCE0),
                                                             .dark = toolkit::Color(0xFF5F6368)};

// A constant style in the light colour, its colour replaced by the theme's.
toolkit::TextStyle ListHeaderStyle(const ThemeResource<toolkit::Color>& color, const TLTheme& theme) {
  static const toolkit::TextStyle base{.color = toolkit::Color(0xFF80868B),
                                       .fontFamily = kVeltraSans,
                                       .fontFamilyFallback = kitFontFallback(),
                                       .fontSize = 28,
                                       .fontWeight = 400,
                                       .height = 36.0 / 28.0};
  toolkit::TextStyle style = base;
  style.color = color.extractFrom(theme);
  return style;
}

}  // namespace

namespace knowledge_list {

// "Tallest" with a subtitle gives "Tallest / ", and without one "Tallest". An empty title with a
// subtitle still gets the separator and gives " / ".
std::string Header::buildTitle() const { return subtitle_.empty() ? title_ : title_ + kSeparator; }

toolkit::ComponentRef Header::build(toolkit::BuildContext& context) const {
  const TLTheme theme = TLTheme::of(context);
  // Both runs are made even when the subtitle is empty, so the span has two children in each case
  // and the second may hold empty text.
  auto span = toolkit::TextSpan::Make(
      {.children = {toolkit::TextSpan::Make({.text = buildTitle(), .style = ListHeaderStyle(kSecondaryText, theme)}),
                    toolkit::TextSpan::Make({.text = subtitle_, .style = ListHeaderStyle(kPrimaryText, theme)})}});
  return toolkit::RichText::Make(
      {.text = span, .softWrap = false, .overflow = toolkit::TextOverflow::kEllipsis});
}

}  // namespace knowledge_list

namespace knowledge_entity {

const HeaderLines* HeaderLines::of(toolkit::BuildContext& context) {
  // The lookup also registers a dependency. Since updateShouldNotify() answers true, each replaced
  // HeaderLines makes the header build again with the new hooks.
  return context.dependOnInheritedComponentOfExactType<HeaderLines>();
}

std::unique_ptr<toolkit::State> Header::createState() const { return std::make_unique<internal::HeaderState>(); }

}  // namespace knowledge_entity

toolkit::ComponentRef placeImageCard(const TLTheme& theme, toolkit::ComponentRef picture) {
  return Make<TLThemedCard>(TLThemedCard::Args{.child = std::move(picture),
                                               .color = kPlaceImageCardColor.extractFrom(theme),
                                               .borderSide = toolkit::BorderSide::None(),
                                               .margin = toolkit::EdgeInsets{},
                                               .padding = toolkit::EdgeInsets::All(4),
                                               .hasShadow = true,
                                               .borderRadius = 16,
                                               .clipChild = true,
                                               .useMaterial = false});
}

namespace internal {

void HeaderState::initState() { renewKeys(); }

void HeaderState::didUpdateComponent(const toolkit::Component& old) {
  // Only the token decides. A new title, subtitle or ratings for the same entity keeps the keys,
  // and with them the identity of the lines.
  if (static_cast<const knowledge_entity::Header&>(old).entityToken() != component().entityToken()) renewKeys();
}

// Reads the token from the current component, so it must run after the component is in place, as
// in both callers. The three keys are replaced together, so a new entity shares no line with the
// old one.
void HeaderState::renewKeys() {
  const std::string& token = component().entityToken();
  titleKey_ = std::make_shared<const toolkit::GlobalKey>("knowledge header title(" + token + ")");
  ratingsKey_ = std::make_shared<const toolkit::GlobalKey>("knowledge header ratings(" + token + ")");
  subtitleKey_ = std::make_shared<const toolkit::GlobalKey>("knowledge header subtitle(" + token + ")");
}

toolkit::ComponentRef HeaderState::build(toolkit::BuildContext& context) {
  const knowledge_entity::Header& header = component();
  const knowledge_entity::HeaderLines* given = knowledge_entity::HeaderLines::of(context);
  // With no HeaderLines above, both functions are empty; each is tested before it is called.
  const knowledge_entity::HeaderLines::Hooks hooks = given ? given->hooks() : knowledge_entity::HeaderLines::Hooks{};
  // Without an add hook the key still has to sit on something. The line is an element already
  // made, so a padding of zero around it carries the key.
  auto add = [&hooks](toolkit::ComponentRef child, const toolkit::KeyRef& key) -> toolkit::ComponentRef {
    if (hooks.add) return hooks.add(std::move(child), key);
    return Make<toolkit::Padding>(toolkit::EdgeInsets{}, std::move(child), key);
  };
  const bool hasRatings = header.ratings() != nullptr;
  // A ratings element that does not implement RatingsContent gives null here and counts as having
  // content. Null ratings also give null, which is why hasRatings is tested first.
  const auto* content = dynamic_cast<const knowledge_entity::RatingsContent*>(header.ratings().get());
  const bool showRatings = hasRatings && (content == nullptr || content->hasContent());
  toolkit::ComponentRef title =
      hooks.title ? hooks.title(context, header.title()) : toolkit::Text::Make(toolkit::Text::Args{.text = header.title(), .maxLines = 2});
  std::vector<toolkit::ComponentRef> lines;
  // The gap follows hasRatings and not showRatings: ratings that are given but report no content
  // still leave 8 pixels under the title.
  lines.push_back(add(Make<toolkit::Padding>(toolkit::EdgeInsets::LTRB(0, 0, 0, hasRatings ? 8.0 : 12.0), title),
                      titleKey_));
  if (showRatings) lines.push_back(add(header.ratings(), ratingsKey_));
  if (!header.subtitle().empty()) {
    lines.push_back(add(toolkit::Text::Make(toolkit::Text::Args{.text = header.subtitle(),
                                             .style = toolkit::Theme::Of(context).textTheme.titleSmall,
                                             .maxLines = 2,
                                             .overflow = toolkit::TextOverflow::kEllipsis}),
                        subtitleKey_));
  }
  toolkit::ComponentRef column = toolkit::Column::Make({.mainAxisSize = toolkit::MainAxisSize::kMin,
                                                        .crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
                                                        .children = std::move(lines)});
  // Without ratings the title and subtitle are read as one.
  if (!hasRatings) column = Make<toolkit::MergeSemantics>(column);
  return toolkit::Column::Make({.mainAxisSize = toolkit::MainAxisSize::kMin,
                                .crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
                                .children = {column, Make<toolkit::SizedBox>(std::nullopt, 44.0)}});
}

toolkit::ComponentRef ImageHolder::build(toolkit::BuildContext&) const {
  // Made once per build of the holder: a theme change rebuilds only the card
  // around this same picture, which keeps its load.
  toolkit::ComponentRef picture = TLImage::autoSizeImage(image_.sourceurl(), toolkit::BoxFit::kCover,
                                                         TLImage::AutoSizeArgs{.excludeFromSemantics = true});
  return toolkit::GestureDetector::Make(
      {.onTap = onTap_,
       .child = Make<toolkit::Builder>([picture](toolkit::BuildContext& context) {
         // The theme is read through the inner context, so the dependency belongs to the Builder.
         // Read through the holder's own context, it would run the whole build again and make
         // another picture.
         return placeImageCard(TLTheme::of(context), picture);
       })});
}

toolkit::ComponentRef AssistivePanel::build(toolkit::BuildContext& context) const {
  // The content builder must be set, as it is called without a check. Reading the theme here makes
  // the panel depend on it, so a theme change calls the builder again with the same values.
  return content_(values_, TLTheme::of(context));
}

}  // namespace internal
}  // namespace dockui::presenter

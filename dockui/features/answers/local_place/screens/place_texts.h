// dockui/features/answers/local_place/screens/place_texts.h
//
// The text building blocks of the place screens. Each row function gives a
// null component for empty input, so a page can build every row it might
// show and keep only those that exist:
// - topPaddedRow(): the child set in at the top (10 by default);
// - topPaddedRowWithIcon(): a 32 × 32 tinted icon and the child beside it,
//   merged into one accessibility node, set in by 24 at the top;
// - textIfNotEmpty(), topPaddedText(): a text in the visit-link style;
// - tappableTextIfNotEmpty(): the same underlined in a tap area (at most two
//   lines); without a tap function a plain text;
// - richTextIfNotEmpty(), topPaddedRichText(): a server-styled text, its
//   colours mapped to the current theme by geoThemedTextSpan();
// - topPaddedAttributes(): nothing, one text, or the non-empty texts joined
//   by " • " in at most `maxLines` lines;
// - makeNonBreakable(): every U+0020 replaced by U+00A0.
// Also the two place text styles and the feature's localized texts.
//
// Example:
//   std::vector<ComponentRef> rows;
//   for (ComponentRef row : {topPaddedAttributes({category, makeNonBreakable(distance)}, context, 2),
//                            topPaddedRichText(openingHours, context)}) {
//     if (row) rows.push_back(row);
//   }
//   LocalPlaceLocalizations::of(context).imageCountOfTotal(3, 12);  // "3 of 12"
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dockui/presenter/widgets.theme/theme.h"
#include "orrindale/api/core_types.pb.h"
#include "platform/toolkit/painting/text.h"
#include "platform/toolkit/painting/text_span.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::features::answers::local_place {

// The theme's colours of server-styled texts, compared by their light value;
// every other colour shows as the grey.
inline constexpr presenter::ThemeResource<toolkit::Color> kGeoGreen{.light = toolkit::Color(0xFF188038),
                                                                    .dark = toolkit::Color(0xFF81C995)};
inline constexpr presenter::ThemeResource<toolkit::Color> kGeoOrange{.light = toolkit::Color(0xFFE37400),
                                                                     .dark = toolkit::Color(0xFFFDD663)};
inline constexpr presenter::ThemeResource<toolkit::Color> kGeoRed{.light = toolkit::Color(0xFFD93025),
                                                                  .dark = toolkit::Color(0xFFF28B82)};
inline constexpr presenter::ThemeResource<toolkit::Color> kGeoGrey{.light = toolkit::Color(0xFF80868B),
                                                                   .dark = toolkit::Color(0xFF9AA0A6)};

toolkit::ComponentRef topPaddedRow(toolkit::ComponentRef child, double topPadding = 10);
toolkit::ComponentRef topPaddedRowWithIcon(toolkit::BuildContext& context, toolkit::ComponentRef child,
                                           const std::string& iconAsset,
                                           std::optional<std::string> semanticsLabel = std::nullopt);
toolkit::ComponentRef textIfNotEmpty(const std::string& text, toolkit::BuildContext& context,
                                     std::optional<int> maxLines = std::nullopt);
toolkit::ComponentRef tappableTextIfNotEmpty(const std::string& text, toolkit::BuildContext& context,
                                             std::function<void()> onTap);
toolkit::ComponentRef richTextIfNotEmpty(const orrindale::api::core_types::StyledText& styledText,
                                         toolkit::BuildContext& context);
toolkit::ComponentRef topPaddedRichText(const orrindale::api::core_types::StyledText& styledText,
                                        toolkit::BuildContext& context);
toolkit::ComponentRef topPaddedText(const std::string& text, toolkit::BuildContext& context, int maxLines);
toolkit::ComponentRef topPaddedAttributes(const std::vector<std::string>& attributes, toolkit::BuildContext& context,
                                          int maxLines, toolkit::KeyRef addressKey = nullptr);

// A flat span per child of `span`, each child's text with its descendants'
// (a component counted as U+FFFC, an accessibility label standing for its
// text), its colour mapped to `theme`; a child without a style stays without.
std::shared_ptr<const toolkit::TextSpan> geoThemedTextSpan(const toolkit::TextSpan& span,
                                                           const presenter::TLTheme& theme);

std::string makeNonBreakable(const std::string& text);

// 32 pixels on 40-pixel lines, 0xFF80868B / 0xFF9AA0A6.
toolkit::TextStyle carouselTitleTextSecondaryStyle(const presenter::TLTheme& theme);
// 24 pixels on 32-pixel lines, white at 70 % in both themes; made once.
const toolkit::TextStyle& immersiveImageCountTextStyle();

// LocalPlaceLocalizations
//
// The place screens' texts for one locale, each looked up in the app's
// message tables (a fixed text by its English text, the photo count by its
// name), the English text otherwise. Nothing is cached.
class LocalPlaceLocalizations final {
 public:
  explicit LocalPlaceLocalizations(std::string localeName) : localeName_(std::move(localeName)) {}
  static LocalPlaceLocalizations of(toolkit::BuildContext& context);
  const std::string& localeName() const { return localeName_; }

  std::string aboutRatings() const;
  std::string aboutRatingsBody() const;
  std::string ok() const;
  std::string learnMore() const;
  std::string summary() const;
  std::string address() const;
  std::string phoneNumber() const;
  std::string openingHours() const;
  std::string accessible() const;
  std::string streetViewLabel() const;
  std::string mapLabel() const;
  std::string imagesLabel() const;
  // "3 of 12".
  std::string imageCountOfTotal(int position, int total) const;

 private:
  std::string text(const std::string& english) const;
  std::string localeName_;
};

// PlaceTitleText
//
// A place's name and alias within a line limit. Without an alias: the name,
// cut with an ellipsis. With one: the alias, then the name in parentheses in
// the secondary style, the name shortened by whole characters (grapheme
// clusters) from its end and closed with "…" until the whole fits; the alias
// alone when not even one character of the name fits. That form carries the
// key "place_title".
class PlaceTitleText final : public toolkit::StatelessComponent {
 public:
  struct Args {
    std::string text;
    std::string secondaryText;
    toolkit::TextStyle style{};
    toolkit::TextStyle secondaryStyle{};
    toolkit::KeyRef key{};
    toolkit::TextAlign textAlign = toolkit::TextAlign::kStart;
    double textScaleFactor = 1.0;
    int maxLines = 1;
  };
  explicit PlaceTitleText(Args args);
  const Args& args() const { return args_; }
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

  // The span shown at `maxWidth`: the fitting form described above.
  std::shared_ptr<const toolkit::TextSpan> fittedSpan(toolkit::TextDirection direction, double minWidth,
                                                      double maxWidth) const;

 private:
  Args args_;
};

}  // namespace dockui::features::answers::local_place

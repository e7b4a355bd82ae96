/*
 * Draws a rating as five star icons, alone or between a number and a label, with one spoken
 * description for the whole row. RatingBar turns the rating into full, half and empty stars;
 * LabeledRatingBar places that bar in its own row. Both format numbers with WithDecimals and take
 * their spoken text from RatingbarLocalizations, which looks it up for the locale of the context.
 */
#include "dockui/presenter/widgets.ratingbar/ratingbar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "dockui/framework/localization.h"
#include "dockui/presenter/utils/kit_messages.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/text.h"

namespace dockui::presenter {

namespace {

constexpr ThemeResource<toolkit::Color> kStarColor{.light = toolkit::Color(0xFFFBBC04),
                                                   .dark = toolkit::Color(0xFFFCC934)};

// The value with `decimals` decimals, a half rounded away from zero on the
// value's exact decimal expansion: 4.25 gives "4.3" (printf would give "4.2",
// a tie going to the even digit), and 4.35, stored just below, "4.3".
std::string WithDecimals(double value, int decimals) {
  // Digits printed beyond the kept ones, so that the first dropped digit is
  // exact: a double lies nowhere near enough to a two-decimal number for
  // printf's rounding of the last of them to reach it.
  constexpr int kExtra = 30;
  // Infinity and NaN have no digits to round, so printf's own text for them is returned.
  if (!std::isfinite(value)) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
  }
  const double magnitude = std::fabs(value);
  // The first call only measures the length. The extra byte holds the terminator and is cut off
  // again by the resize that follows.
  std::string digits(std::snprintf(nullptr, 0, "%.*f", decimals + kExtra, magnitude) + 1, '\0');
  digits.resize(std::snprintf(digits.data(), digits.size(), "%.*f", decimals + kExtra, magnitude));
  // This is the first dropped digit. For 4.25 with one decimal it is the 5, so the kept "4.2" is
  // raised to "4.3"; for 4.35 it is a 4, and "4.3" stays.
  const bool up = digits[digits.size() - kExtra] >= '5';
  digits.resize(digits.size() - kExtra - (decimals == 0 ? 1 : 0));  // and the point without decimals
  if (up) {
    // Carries to the left: each 9 becomes 0 and the point is skipped, so 4.97 goes from "4.9" to
    // "5.0". When every digit was a 9, a leading 1 is added, as in 9.96 giving "10.0".
    int i = int(digits.size()) - 1;
    for (; i >= 0 && (digits[i] == '9' || digits[i] == '.'); --i) {
      if (digits[i] == '9') digits[i] = '0';
    }
    if (i < 0) {
      digits.insert(digits.begin(), '1');
    } else {
      ++digits[i];
    }
  }
  // The digits were made from the magnitude, so the sign is put back here and -4.25 rounds away
  // from zero to "-4.3".
  return (value < 0 ? "-" : "") + digits;
}

}  // namespace

RatingbarLocalizations RatingbarLocalizations::of(toolkit::BuildContext& context) {
  return RatingbarLocalizations(ferrane::I18n::localeOf(context));
}

std::string RatingbarLocalizations::averageRatingSemanticLabel(const std::string& rating) const {
  return kitMessage("RatingbarLocalizations_averageRatingSemanticLabel", locale_, {rating});
}

std::string RatingbarLocalizations::averageRatingWithLabelSemanticLabel(const std::string& rating,
                                                                        const std::string& label) const {
  // The message takes its values by position: the rating first, then the label.
  return kitMessage("RatingbarLocalizations_averageRatingWithLabelSemanticLabel", locale_, {rating, label});
}

RatingBar::RatingBar(double rating) : RatingBar(rating, Args{}) {}

// NaN is tested before the clamp because its comparisons are all false and the clamp would let it
// through. The key is read by the base before args is moved into args_.
RatingBar::RatingBar(double rating, Args args)
    // A rating from the server is held to the five stars; one that is not a
    // number shows none (the star counts below are whole numbers of it).
    : StatelessComponent(args.key),
      rating_(std::isnan(rating) ? 0.0 : std::clamp(rating, 0.0, 5.0)),
      args_(std::move(args)) {}

toolkit::ComponentRef RatingBar::build(toolkit::BuildContext& context) const {
  // Both in double precision: 4.31 gives a remainder just below 31.
  const double whole = std::floor(rating_);
  const int fullStars = int(whole);
  // The remainder picks the next star: up to 30 leaves it empty, 31 to 70 makes it half, and above
  // 70 makes it full. So 3.5 gives three full, one half and one empty, while 4.9 gives five full.
  const int hundredths = int(std::floor(100.0 * rating_ - 100.0 * whole));
  const toolkit::Color color = args_.filledStarColor.value_or(kStarColor.extractFrom(TLTheme::of(context)));
  // Only the half star is mirrored, since its filled side has to follow the reading direction.
  auto star = [&](int codePoint, bool mirrored, const std::string& key) {
    return toolkit::Icon::Make({.icon = {.codePoint = codePoint,
                                         .fontFamily = toolkit::kStandardIconFontFamily,
                                         .matchTextDirection = mirrored},
                                .size = args_.iconSize,
                                .color = color,
                                .key = toolkit::MakeValueKey(key)});
  };
  std::vector<toolkit::ComponentRef> stars;
  const int full = fullStars + (hundredths > 70 ? 1 : 0);
  for (int i = 0; i < full; ++i) stars.push_back(star(kFullStar, false, "star_full_" + std::to_string(i)));
  // A half star appears only when the remainder did not already add a full one, so the row cannot
  // pass five. Half and empty stars share a key prefix; the position at the end keeps the keys
  // distinct.
  if (hundredths >= 31 && hundredths <= 70) {
    stars.push_back(star(kHalfStar, true, "star_half_" + std::to_string(stars.size())));
  }
  while (stars.size() < 5) stars.push_back(star(kEmptyStar, false, "star_half_" + std::to_string(stars.size())));
  const std::string label = RatingbarLocalizations::of(context).averageRatingSemanticLabel(WithDecimals(rating_, 2));
  // The icons are left out of the semantics tree, so a screen reader gets the one label instead of
  // five stars.
  return toolkit::Semantics::Make(
      {.label = label, .excludeSemantics = true},
      toolkit::Row::Make({.mainAxisSize = toolkit::MainAxisSize::kMin,
                          .crossAxisAlignment = toolkit::CrossAxisAlignment::kCenter,
                          .children = std::move(stars)}));
}

toolkit::ComponentRef LabeledRatingBar::build(toolkit::BuildContext& context) const {
  const TLTheme theme = TLTheme::of(context);
  std::vector<toolkit::ComponentRef> children;
  children.push_back(toolkit::Make<toolkit::Padding>(toolkit::EdgeInsets{.right = args_.spacing},
                                                     toolkit::Text::Make({.text = WithDecimals(args_.rating, 1),
                                                                          .style = args_.textStyle})));
  children.push_back(toolkit::Make<RatingBar>(
      args_.rating, RatingBar::Args{.filledStarColor = kStarColor.extractFrom(theme), .iconSize = args_.iconSize}));
  // An empty label adds neither brackets nor spacing. Flexible lets a long one shrink to the room
  // left in the row, where it ends in an ellipsis.
  if (!args_.label.empty()) {
    children.push_back(toolkit::Make<toolkit::Flexible>(toolkit::Make<toolkit::Padding>(
        toolkit::EdgeInsets{.left = args_.spacing},
        toolkit::Text::Make({.text = "(" + args_.label + ")",
                             .style = args_.textStyle,
                             .maxLines = 1,
                             .overflow = toolkit::TextOverflow::kEllipsis}))));
  }
  const RatingbarLocalizations texts = RatingbarLocalizations::of(context);
  // Spoken with two decimals though shown with one: 4.25 reads "4.3" on screen and "4.25" in the
  // description.
  const std::string rating = WithDecimals(args_.rating, 2);
  const std::string label = args_.label.empty() ? texts.averageRatingSemanticLabel(rating)
                                                : texts.averageRatingWithLabelSemanticLabel(rating, args_.label);
  // Excluding the children also silences the inner RatingBar's own label, which would otherwise
  // announce the rating twice.
  return toolkit::Semantics::Make(
      {.label = label, .excludeSemantics = true},
      toolkit::Row::Make({.mainAxisSize = toolkit::MainAxisSize::kMin,
                          .crossAxisAlignment = toolkit::CrossAxisAlignment::kCenter,
                          .children = std::move(children)}));
}

}  // namespace dockui::presenter

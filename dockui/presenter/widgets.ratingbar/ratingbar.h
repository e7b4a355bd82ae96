// dockui/presenter/widgets.ratingbar/ratingbar.h
//
// Star ratings:
// - RatingBar: five stars for a rating of 0 to 5 (clamped when made): full
//   stars, a half star for a remainder of 0.31 to 0.70, and a full one above
//   0.70; keyed "star_full_<i>" and "star_half_<i>" (the empty stars share the
//   half star's prefix). One accessibility node labelled with the rating;
// - LabeledRatingBar: the rating with one decimal, the stars and, when given,
//   "(<label>)" (usually a review count), labelled as one node;
// - RatingbarLocalizations: the two accessibility texts for a locale.
//
// Example:
//   Make<LabeledRatingBar>(LabeledRatingBar::Args{.rating = 4.26, .label = "1,024"});
//   // shows "4.3", four and a half stars and "(1,024)"; reads
//   // "Average rating 4.26 with 1,024 reviews."
#pragma once

#include <optional>
#include <string>

#include "platform/toolkit/painting/color.h"
#include "platform/toolkit/painting/text.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::presenter {

class RatingbarLocalizations final {
 public:
  explicit RatingbarLocalizations(std::string locale) : locale_(std::move(locale)) {}
  static RatingbarLocalizations of(toolkit::BuildContext& context);
  const std::string& locale() const { return locale_; }

  // "Average rating <rating>."
  std::string averageRatingSemanticLabel(const std::string& rating) const;
  // "Average rating <rating> with <label> reviews."
  std::string averageRatingWithLabelSemanticLabel(const std::string& rating, const std::string& label) const;

 private:
  std::string locale_;
};

class RatingBar final : public toolkit::StatelessComponent {
 public:
  static constexpr int kFullStar = 0xE838;
  static constexpr int kHalfStar = 0xE839;
  static constexpr int kEmptyStar = 0xE83A;

  struct Args {
    std::optional<toolkit::Color> filledStarColor{};
    double iconSize = 32;
    toolkit::KeyRef key{};
  };
  explicit RatingBar(double rating);
  RatingBar(double rating, Args args);
  double rating() const { return rating_; }
  const Args& args() const { return args_; }
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  double rating_;
  Args args_;
};

class LabeledRatingBar final : public toolkit::StatelessComponent {
 public:
  struct Args {
    double rating = 0;
    std::string label{};
    double iconSize = 32;
    // The margin right of the number and left of the label (physical sides).
    double spacing = 8;
    toolkit::TextStyle textStyle{};
    toolkit::KeyRef key{};
  };
  explicit LabeledRatingBar(Args args) : StatelessComponent(args.key), args_(std::move(args)) {}
  const Args& args() const { return args_; }
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  Args args_;
};

}  // namespace dockui::presenter

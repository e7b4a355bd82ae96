// dockui/features/cards/image_search/localizations.h
//
// ImageSearchLocalizations: the image search's texts for one locale (the
// locale of the place of the screen where it is made, see of()).
// - text(english): a fixed text looked up by its English form ("Related
//   images", "In stock", "Check website for latest pricing", ...);
// - visitLink / uploadedBy / recipeYield: "Visit: ", "Uploaded by " and
//   "Yield: " followed by the argument;
// - viewsCount / likesCount / commentsCount: plurals of a count, shown with
//   its already formatted text ("1 like", "1,234 views");
// - engagementCount: a count in the locale's decimal pattern (grouped);
// - productPrice: a price in the locale's currency pattern with the currency
//   code itself as the sign; none for a currency that is no ISO code;
// - videoUploadDate: a date (milliseconds since the epoch, local time) in
//   the locale's abbreviated month, day and year.
//
// Example:
//   ImageSearchLocalizations texts("en-US");
//   texts.viewsCount(1234, texts.engagementCount(1234));   // "1,234 views"
//   texts.productPrice(12.5, "USD");                        // "USD12.50"
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/toolkit/widgets/framework.h"

namespace dockui::features::cards::image_search {

class ImageSearchLocalizations {
 public:
  explicit ImageSearchLocalizations(std::string locale) : locale_(std::move(locale)) {}
  static ImageSearchLocalizations of(toolkit::BuildContext& context);
  const std::string& locale() const { return locale_; }

  std::string text(const std::string& english) const;
  std::string visitLink(const std::string& site) const;
  std::string uploadedBy(const std::string& name) const;
  std::string recipeYield(const std::string& amount) const;
  std::string viewsCount(int64_t count, const std::string& formattedCount) const;
  std::string likesCount(int64_t count, const std::string& formattedCount) const;
  std::string commentsCount(int64_t count, const std::string& formattedCount) const;
  std::string engagementCount(int64_t count) const;
  std::optional<std::string> productPrice(double value, const std::string& currencyCode) const;
  std::string videoUploadDate(int64_t epochMillis) const;

 private:
  std::string locale_;
};

}  // namespace dockui::features::cards::image_search

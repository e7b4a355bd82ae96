// dockui/features/cards/media_browse/media_browse_items.h
//
// The pieces of the media browse card, each built from one item (or the
// card's title and provider icon); the only outputs are the tap actions.
// - MediaBrowseCarouselItem: the item of the horizontal carousel, a visual
//   element (the item's `carouselItemVeId` when set, else 90602): the picture
//   at the item size with rounded corners and, for a LIVE badge, the live
//   badge over it; then, only for a non-empty title, the title (2 lines), the
//   metadata (1 line) and the for-families badge. A tap is logged with a new
//   interaction id, which the tap action receives.
// - MediaBrowseVerticalItemWidget: the 172 px row of the VERTICAL list: badge
//   picture (or the grey placeholder), duration / title / metadata, the item
//   picture (the placeholder when the item has no image, nothing when its
//   image is neither a URL nor bytes).
// - MediaBrowseListItemWithEndorsementWidget: the 240 px row of the
//   VERTICAL_WITH_ENDORSEMENT list: title / metadata / duration, the
//   endorsement pill at the bottom, the 176 × 176 picture. It carries its
//   item index like the vertical row, so both lists report what is on screen.
// - MediaBrowseHeader: the provider icon (44 px high, as wide as its aspect
//   ratio makes it) and the title.
// - MediaBrowseLiveBadge: "LIVE" in white on red.
// - MediaBrowseLocalizations: the texts in the locale of the screen.
// Every tap area logs "<prefix>(<redacted title>) tapped".
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "dockui/presenter/widgets.theme/theme.h"
#include "orrindale/api/client_op/ui.pb.h"
#include "orrindale/api/core_types.pb.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/painting/color.h"
#include "platform/toolkit/painting/text.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::features::cards::media_browse {

using MediaItem = ::orrindale::api::client_op::ui::ShowMediaBrowseArgs::Item;

inline constexpr int kCarouselItemVisualElement = 90602;
inline constexpr double kImageCornerRadius = 16;
inline constexpr toolkit::Color kLiveBadgeBackground = toolkit::Color(0xFFEA4335);
inline constexpr double kVerticalRowHeight = 172;
inline constexpr double kEndorsementRowHeight = 240;
inline constexpr double kHeaderIconHeight = 44;

struct MediaBrowseLayout {
  static constexpr presenter::ThemeResource<toolkit::Color> kSplash{.light = toolkit::Color(0x33000000),
                                                                   .dark = toolkit::Color(0x33FFFFFF)};
  static constexpr presenter::ThemeResource<toolkit::Color> kRowCard{.light = toolkit::Color(0xFFFFFFFF),
                                                                    .dark = toolkit::Color(0xFF303134)};
  static constexpr presenter::ThemeResource<toolkit::Color> kPlaceholderCard{.light = toolkit::Color(0xFFDADCE0),
                                                                            .dark = toolkit::Color(0xFF5F6368)};
  static constexpr presenter::ThemeResource<toolkit::Color> kPillBorder{.light = toolkit::Color(0xFFDADCE0),
                                                                       .dark = toolkit::Color(0xFF5F6368)};
  static constexpr presenter::ThemeResource<toolkit::Color> kPillText{.light = toolkit::Color(0xFF3C4043),
                                                                     .dark = toolkit::Color(0xFFE8EAED)};
  // The kit's 24 px regular text in white.
  static toolkit::TextStyle liveBadgeTextStyle();
  // 24 px regular secondary text (the for-families badge's style).
  static toolkit::TextStyle secondaryTextStyle(const presenter::TLTheme& theme);
};

class MediaBrowseLocalizations {
 public:
  static MediaBrowseLocalizations of(toolkit::BuildContext& context);
  explicit MediaBrowseLocalizations(std::string locale) : locale_(std::move(locale)) {}
  // "LIVE"
  std::string live() const;

 private:
  std::string locale_;
};

// True when any badge of the item is LIVE.
bool hasLiveBadge(const MediaItem& item);

class MediaBrowseCarouselItem final : public toolkit::StatelessComponent {
 public:
  using OnTap = std::function<toolkit::Future<void>(const std::string& interactionId)>;
  struct Size {
    double width, height;
  };
  MediaBrowseCarouselItem(int index, MediaItem item, OnTap onTap, Size size, toolkit::KeyRef key = nullptr)
      : StatelessComponent(std::move(key)), index_(index), item_(std::move(item)), onTap_(std::move(onTap)), size_(size) {}
  int index() const { return index_; }
  const MediaItem& item() const { return item_; }
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  int index_;
  MediaItem item_;
  OnTap onTap_;
  Size size_;
};

class MediaBrowseVerticalItemWidget final : public toolkit::StatelessComponent {
 public:
  using OnTap = std::function<toolkit::Future<void>()>;
  MediaBrowseVerticalItemWidget(MediaItem item, OnTap onTap, int index, toolkit::KeyRef key = nullptr)
      : StatelessComponent(std::move(key)), item_(std::move(item)), onTap_(std::move(onTap)), index_(index) {}
  int index() const { return index_; }
  const MediaItem& item() const { return item_; }
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  MediaItem item_;
  OnTap onTap_;
  int index_;
};

class MediaBrowseListItemWithEndorsementWidget final : public toolkit::StatelessComponent {
 public:
  using OnTap = std::function<toolkit::Future<void>()>;
  using OnEndorsement =
      std::function<toolkit::Future<void>(const ::orrindale::api::core_types::InteractiveElement& element)>;
  MediaBrowseListItemWithEndorsementWidget(MediaItem item, OnTap onTap, OnEndorsement onEndorsement, int index,
                                           toolkit::KeyRef key = nullptr)
      : StatelessComponent(std::move(key)),
        item_(std::move(item)),
        onTap_(std::move(onTap)),
        onEndorsement_(std::move(onEndorsement)),
        index_(index) {}
  // The item's index in `items`, so that the list's visible range counts the row.
  int index() const { return index_; }
  const MediaItem& item() const { return item_; }
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  MediaItem item_;
  OnTap onTap_;
  OnEndorsement onEndorsement_;
  int index_;
};

class MediaBrowseHeader final : public toolkit::StatelessComponent {
 public:
  MediaBrowseHeader(std::string title, std::optional<::orrindale::api::core_types::Image> icon,
                    toolkit::KeyRef key = nullptr)
      : StatelessComponent(std::move(key)), title_(std::move(title)), icon_(std::move(icon)) {}
  // The icon's width at 44 px high: its width / height × 44, 44 without a height.
  static double iconWidth(const ::orrindale::api::core_types::Image& icon);
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  std::string title_;
  std::optional<::orrindale::api::core_types::Image> icon_;
};

class MediaBrowseLiveBadge final : public toolkit::StatelessComponent {
 public:
  explicit MediaBrowseLiveBadge(toolkit::KeyRef key = nullptr) : StatelessComponent(std::move(key)) {}
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;
};

}  // namespace dockui::features::cards::media_browse

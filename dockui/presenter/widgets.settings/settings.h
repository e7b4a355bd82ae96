// dockui/presenter/widgets.settings/settings.h
//
// Small ready-made pieces of settings-style pages and media cards:
// - ClickableSettingsTileV2: a full-width row with a title that runs an action
//   (with a chevron), or a disabled one at 40 % (without), above a hairline;
// - SettingsHeader: a 106-pixel header with a 40 × 40 icon and a title, above
//   a hairline; SettingsStyles::themedTextStylePrimary is its title style;
// - buildIconAsset(): a 40 × 40 icon of a ".vec" asset or else an SVG asset,
//   in a colour, hidden from accessibility;
// - EndorsementPill: an endorsement's icon and text in a bordered 40-pixel
//   chip; a tap logs itself with a fresh interaction id and hands the
//   endorsement's interactive element to the feature;
// - ForFamiliesBadge: "For families" with its icon.
//
// Example:
//   Make<ClickableSettingsTileV2>("Report", [] { return report(); });
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "dockui/framework/ref.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "orrindale/api/core_types.pb.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/painting/color.h"
#include "platform/toolkit/painting/text.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::presenter {

inline constexpr ThemeResource<toolkit::Color> kSettingsTextColor{.light = toolkit::Color(0xFF3C4043),
                                                                  .dark = toolkit::Color(0xFFE8EAED)};
inline constexpr ThemeResource<toolkit::Color> kSettingsDividerColor{.light = toolkit::Color(0xFFDADCE0),
                                                                     .dark = toolkit::Color(0xFF5F6368)};

struct SettingsStyles {
  // VeltraSans without fallbacks, 32, weight 400, line height 1.5024.
  static toolkit::TextStyle themedTextStylePrimary(const TLTheme& theme);
};

struct TavrinStyle {
  // VeltraSans with the kit's fallbacks, 20, weight 400, line height 1.2.
  static toolkit::TextStyle endorsementPillTextStyle();
};

class ClickableSettingsTileV2 final : public toolkit::StatelessComponent {
 public:
  static constexpr int kChevron = 0xE315;
  static constexpr const char* kChevronFont = "ZuridiviZozerEridaruz";
  using OnTap = std::function<toolkit::Future<void>()>;

  ClickableSettingsTileV2(std::string title, OnTap onTap, toolkit::KeyRef key = nullptr)
      : StatelessComponent(std::move(key)), title_(std::move(title)), onTap_(std::move(onTap)) {}
  const std::string& title() const { return title_; }
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  std::string title_;
  OnTap onTap_;
};

class SettingsHeader final : public toolkit::StatelessComponent {
 public:
  SettingsHeader(std::string title, std::string iconAsset)
      : StatelessComponent(nullptr), title_(std::move(title)), iconAsset_(std::move(iconAsset)) {}
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  std::string title_;
  std::string iconAsset_;
};

toolkit::ComponentRef buildIconAsset(const std::string& assetPath, toolkit::Color color);

class EndorsementPill final : public toolkit::StatelessComponent {
 public:
  static constexpr int kVisualElementType = 86044;
  static constexpr const char* kIconAsset = "assets/tavnir_endorsement.svg";
  using OnTap = std::function<toolkit::Future<void>(const ferrane::Ref<orrindale::api::core_types::InteractiveElement>&)>;

  EndorsementPill(const orrindale::api::core_types::Endorsement& endorsement, toolkit::Color borderColor,
                  toolkit::Color contentColor, OnTap onTap, toolkit::KeyRef key = nullptr);
  const std::string& text() const { return text_; }
  // "Endorsement(<redacted text>)".
  std::string logLabel() const;
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  std::string text_;
  ferrane::Ref<orrindale::api::core_types::InteractiveElement> interactiveElement_;
  toolkit::Color borderColor_;
  toolkit::Color contentColor_;
  OnTap onTap_;
};

class ForFamiliesBadge final : public toolkit::StatelessComponent {
 public:
  static constexpr const char* kIconAsset = "assets/for_families_icon.png";
  using TextStyleBuilder = std::function<toolkit::TextStyle(const TLTheme&)>;

  ForFamiliesBadge(TextStyleBuilder textStyleBuilder, double iconSize)
      : StatelessComponent(nullptr), textStyleBuilder_(std::move(textStyleBuilder)), iconSize_(iconSize) {}
  // VeltraSans with fallbacks, 24, weight 400, line height 4/3, grey; icon 24.
  static toolkit::ComponentRef layout24();
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  TextStyleBuilder textStyleBuilder_;
  double iconSize_;
};

}  // namespace dockui::presenter

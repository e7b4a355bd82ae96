// dockui/features/cards/visual_punt/visual_punt_view.h
//
// The visual punt screen:
// - VisualPuntView: the toolkit view of a VisualPunt, rebuilt from every model;
// - VisualPuntWidget: the card of one punt with 56 px of padding: the
//   secondary text, 32 px, the primary text, and at the bottom right the
//   picture of `image` (covering at most 252 × 252, a network picture with the
//   kit's fade-in and pulsing placeholder) when its source URL is not empty.
//   A punt from the ambient controls lies on a 0xCC000000 layer with white
//   primary and grey secondary text; any other on the themed card background
//   with the themed card text colours. The view has no controls.
#pragma once

#include "dockui/client/view_host.h"
#include "orrindale/api/core_types/ui.pb.h"
#include "platform/toolkit/painting/color.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::features::cards::visual_punt {

inline constexpr toolkit::Color kAmbientLayerColor = toolkit::Color(0xCC000000);
inline constexpr double kPuntPadding = 56;
inline constexpr double kPuntTextGap = 32;
inline constexpr double kPuntPictureSize = 252;

class VisualPuntWidget final : public toolkit::StatelessComponent {
 public:
  explicit VisualPuntWidget(::orrindale::api::core_types::ui::VisualPunt punt, toolkit::KeyRef key = nullptr)
      : StatelessComponent(std::move(key)), punt_(std::move(punt)) {}
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;
  const ::orrindale::api::core_types::ui::VisualPunt& punt() const { return punt_; }

 private:
  ::orrindale::api::core_types::ui::VisualPunt punt_;
};

class VisualPuntView final : public ferrane::client::SkeinView<::orrindale::api::core_types::ui::VisualPunt> {
 public:
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;
};

}  // namespace dockui::features::cards::visual_punt

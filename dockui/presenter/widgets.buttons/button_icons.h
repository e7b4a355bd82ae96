// dockui/presenter/widgets.buttons/button_icons.h
//
// The pictures of kit buttons, tinted (source-in):
// - SvgButtonIcon: an SVG asset at width × height in the given colour, else
//   the ambient text colour;
// - VecButtonIcon: a precompiled vector asset at width × height in the
//   ambient text colour (untinted without one);
// - TLCheckbox: "assets/ic_checked.vec" or "assets/ic_unchecked.vec" at the
//   asset's own size in the given colour, reporting checked to accessibility.
#pragma once

#include <optional>
#include <string>

#include "platform/toolkit/painting/color.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::presenter {

class SvgButtonIcon final : public toolkit::StatelessComponent {
 public:
  SvgButtonIcon(std::string assetName, double width = 32, double height = 32,
                std::optional<toolkit::Color> color = std::nullopt)
      : StatelessComponent(nullptr), assetName_(std::move(assetName)), width_(width), height_(height), color_(color) {}
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  std::string assetName_;
  double width_, height_;
  std::optional<toolkit::Color> color_;
};

class VecButtonIcon final : public toolkit::StatelessComponent {
 public:
  VecButtonIcon(std::string assetName, double width = 32, double height = 32)
      : StatelessComponent(nullptr), assetName_(std::move(assetName)), width_(width), height_(height) {}
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  std::string assetName_;
  double width_, height_;
};

class TLCheckbox final : public toolkit::StatelessComponent {
 public:
  static constexpr char kChecked[] = "assets/ic_checked.vec";
  static constexpr char kUnchecked[] = "assets/ic_unchecked.vec";
  TLCheckbox(bool value, toolkit::Color color, toolkit::KeyRef key = nullptr)
      : StatelessComponent(std::move(key)), value_(value), color_(color) {}
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  bool value_;
  toolkit::Color color_;
};

}  // namespace dockui::presenter

// dockui/presenter/widgets.card/tl_card.h
//
// The kit's card frames, a rounded rectangle over the kit's gradient shadow
// (offset (4, 4), blur 4):
// - TLThemedCard: colours from the theme unless given, an optional outline,
//   margin and padding, as a decorated container or a material surface;
// - TLCard: the toolkit theme's card colour, radius 16, margin 4 inside the
//   shadow, shadow always on in the light shadow colour.
#pragma once

#include <optional>

#include "dockui/presenter/widgets.card/gradient_shadow.h"
#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::presenter {

class TLThemedCard final : public toolkit::StatelessComponent {
 public:
  struct Args {
    toolkit::ComponentRef child{};
    std::optional<toolkit::Color> color{};
    std::optional<toolkit::Color> shadowColor{};
    toolkit::BorderSide borderSide = toolkit::BorderSide::None();
    toolkit::EdgeInsets margin{};
    toolkit::EdgeInsets padding{};
    bool hasShadow = true;
    double borderRadius = 16;
    bool clipChild = false;
    bool useMaterial = false;
    toolkit::KeyRef key{};
  };
  explicit TLThemedCard(Args args) : StatelessComponent(args.key), args_(std::move(args)) {}
  const Args& args() const { return args_; }
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  Args args_;
};

class TLCard final : public toolkit::StatelessComponent {
 public:
  explicit TLCard(toolkit::ComponentRef child, bool clipChild = false, toolkit::KeyRef key = nullptr)
      : StatelessComponent(std::move(key)), child_(std::move(child)), clipChild_(clipChild) {}
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  toolkit::ComponentRef child_;
  bool clipChild_;
};

}  // namespace dockui::presenter

// dockui/presenter/widgets.buttons/tl_action_button.h
//
// TLActionButton: the kit's action button. It is enabled exactly when it has
// a tap callback, fades between its enabled and disabled colours over 500 ms
// (the elevation switches at once), logs its taps on the interaction listener
// it is given and delivers them through a TLInkWell (one tap at a time, the
// latency ripple while a tap's future runs). Its log label is
// "TLButton(<redacted label or identity>)". Toolkit buttons nested in its
// content see a theme whose outlined, text and legacy button themes take the
// button's 64 × 64 minimum size (see nestedButtonTheme).
//
// Constructors: TLActionButton::Make(child, style, ...), ::text(text, style,
// ...), ::icon(icon, style, ...).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "dockui/presenter/widgets.buttons/button_icons.h"
#include "dockui/presenter/widgets.buttons/tl_action_button_style.h"
#include "dockui/presenter/widgets.ripple/tl_ink_well.h"
#include "dockui/visualelements/visual_element.h"
#include "platform/toolkit/material/theme.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/text.h"

namespace dockui::presenter {

class TLActionButton final : public toolkit::StatefulComponent {
 public:
  static constexpr double kMinSize = 64;
  using OnPressedWithInteractionId = std::function<toolkit::Future<void>(const std::string& interactionId)>;

  struct Args {
    std::optional<toolkit::EdgeInsets> padding{};
    std::optional<TLInkWellMode> rippleMode{};
    TLInkWell::OnTap onPressed{};
    OnPressedWithInteractionId onPressedWithInteractionId{};
    std::optional<visualelements::VisualElementController> interactionListener{};
    std::optional<std::string> semanticsLabel{};
    toolkit::KeyRef key{};
  };

  // `padding` unset: none for an expanding style, else 28 left and right and 12 top and bottom.
  static toolkit::ComponentRef Make(toolkit::ComponentRef child, TLActionButtonStyle style, Args args);
  // The text in `textStyle` (else the kit's label style), always inset 28 / 12.
  static toolkit::ComponentRef text(std::string text, TLActionButtonStyle style, Args args,
                                    std::optional<toolkit::TextStyle> textStyle = std::nullopt);
  // A 30-pixel glyph in the label colour, inset 20 left and right.
  static toolkit::ComponentRef icon(toolkit::IconData icon, TLActionButtonStyle style, Args args);

  // An SvgButtonIcon (32 × 32 unless given), inset 16 on all sides unless given.
  static toolkit::ComponentRef svg(std::string assetPath, TLActionButtonStyle style, Args args,
                                   std::optional<toolkit::Color> color = std::nullopt, double width = 32,
                                   double height = 32);
  // A VecButtonIcon (32 × 32 unless given), inset 16 on all sides unless given.
  static toolkit::ComponentRef vec(std::string assetPath, TLActionButtonStyle style, Args args, double width = 32,
                                   double height = 32);

  // VeltraSans 32, weight 500, line height 1.25.
  static toolkit::TextStyle defaultLabelStyle();

  // `data` as the content sees it: outlined buttons get the pressed overlay
  // 0x16000000 and a 64 × 64 minimum; text buttons an inset of 16 left and
  // right, a 64 × 64 minimum and corners of radius 2 without a border; the
  // legacy theme a minimum of 64 × 64. Everything else is kept.
  static toolkit::ThemeData nestedButtonTheme(toolkit::ThemeData data);

  TLActionButton(toolkit::ComponentRef child, TLActionButtonStyle style, toolkit::EdgeInsets padding,
                 TLInkWellMode rippleMode, Args args)
      : StatefulComponent(args.key),
        child_(std::move(child)),
        style_(std::move(style)),
        padding_(padding),
        rippleMode_(rippleMode),
        args_(std::move(args)) {}

  const toolkit::ComponentRef& child() const { return child_; }
  const TLActionButtonStyle& style() const { return style_; }
  const toolkit::EdgeInsets& padding() const { return padding_; }
  TLInkWellMode rippleMode() const { return rippleMode_; }
  const Args& args() const { return args_; }
  bool disabled() const { return !args_.onPressed && !args_.onPressedWithInteractionId; }
  std::unique_ptr<toolkit::State> createState() const override;

 private:
  toolkit::ComponentRef child_;
  TLActionButtonStyle style_;
  toolkit::EdgeInsets padding_;
  TLInkWellMode rippleMode_;
  Args args_;
};

namespace internal {

class TLActionButtonState final : public toolkit::StateOf<TLActionButton> {
 public:
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;
  std::string logLabel() const;

 private:
  TLInkWell::OnTap onPressed() const;
};

}  // namespace internal

}  // namespace dockui::presenter

/*
 * Turns text, an icon, an asset or any child into an immutable button component, whose state then
 * builds the widget tree. The factories settle padding and ripple mode up front, so build() reads
 * finished values. There one fade value t, 0 for enabled and 1 for disabled, runs from the Fader
 * into the style's colours and outline, and the blended text colour reaches the content through
 * DefaultTextStyle. Taps travel from the ink well to the closure made by onPressed(), which ties
 * the caller's callback to interaction logging.
 */
#include "dockui/presenter/widgets.buttons/tl_action_button.h"

#include <cstdint>
#include <utility>

#include "dockui/framework/logging.h"
#include "dockui/presenter/widgets.fader/fader.h"
#include "dockui/presenter/widgets.theme/fonts.h"
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"
#include "platform/toolkit/animation/curves.h"
#include "platform/toolkit/material/material.h"
#include "platform/toolkit/semantics/semantics.h"

namespace dockui::presenter {

namespace {

using toolkit::EdgeInsets;
using toolkit::Make;

// The heap object is created on the first call, shared by later ones and never freed, so no static
// destructor can take the curve away from a button still using it at exit.
const std::shared_ptr<const toolkit::CurveTween>& DisabledFadeCurve() {
  static const auto* curve =
      new std::shared_ptr<const toolkit::CurveTween>(std::make_shared<const toolkit::CurveTween>(
          std::make_shared<const toolkit::Cubic>(0.4, 0.0, 0.0, 1.0)));
  return *curve;
}

}  // namespace

// Takes the theme by value: the edits land in a copy, and widgets outside the button keep the
// ambient theme that build() passed in.
toolkit::ThemeData TLActionButton::nestedButtonTheme(toolkit::ThemeData data) {
  const toolkit::Size minimum = toolkit::Size::Square(kMinSize);
  data.outlinedButtonTheme.overlayColor = toolkit::Color(0x16000000);
  data.outlinedButtonTheme.minimumSize = minimum;
  data.textButtonTheme.padding = EdgeInsets::Symmetric(16, 0);
  data.textButtonTheme.minimumSize = minimum;
  data.textButtonTheme.side = toolkit::BorderSide::None();
  data.textButtonTheme.shape = std::make_shared<const toolkit::RoundedRectangleBorder>(
      toolkit::BorderSide::None(), toolkit::BorderRadius::Circular(2));
  data.buttonTheme.minWidth = kMinSize;
  data.buttonTheme.height = kMinSize;
  return data;
}

// Sets no colour, so the label can take the blended one that build() puts in DefaultTextStyle and
// follow the fade. One line is 32 × 1.25 = 40 high; with the 12 above and below added by text() it
// comes to exactly kMinSize, 64.
toolkit::TextStyle TLActionButton::defaultLabelStyle() {
  return toolkit::TextStyle{.fontFamily = kVeltraSans,
                            .fontFamilyFallback = kitFontFallback(),
                            .fontSize = 32,
                            .fontWeight = 500,
                            .height = 1.25};
}

toolkit::ComponentRef TLActionButton::Make(toolkit::ComponentRef child, TLActionButtonStyle style, Args args) {
  // A padding given by the caller wins even over the zero of an expanding style.
  EdgeInsets padding = args.padding.value_or(style.expand ? EdgeInsets::All(0) : EdgeInsets::Symmetric(28, 12));
  TLInkWellMode mode = args.rippleMode.value_or(TLInkWellMode::tapRipple);
  return std::make_shared<const TLActionButton>(std::move(child), std::move(style), padding, mode, std::move(args));
}

toolkit::ComponentRef TLActionButton::text(std::string text, TLActionButtonStyle style, Args args,
                                           std::optional<toolkit::TextStyle> textStyle) {
  toolkit::ComponentRef label =
      toolkit::Text::Make({.text = std::move(text), .style = textStyle.value_or(defaultLabelStyle()), .softWrap = true});
  // build() puts semanticsLabel on the button's own semantics node, so the visible text is hidden
  // from semantics here; otherwise both would be announced. Without a label the text stays and
  // names the button.
  if (args.semanticsLabel) label = toolkit::Make<toolkit::ExcludeSemantics>(label);
  return std::make_shared<const TLActionButton>(std::move(label), std::move(style), EdgeInsets::Symmetric(28, 12),
                                                TLInkWellMode::tapRipple, std::move(args));
}

toolkit::ComponentRef TLActionButton::icon(toolkit::IconData icon, TLActionButtonStyle style, Args args) {
  // The colour has to be looked up in a Builder because the DefaultTextStyle carrying it is
  // created later, in build(), above this glyph. The fallback colour covers a style that has none.
  // The glyph is always excluded from semantics, so only args.semanticsLabel can name an icon
  // button.
  toolkit::ComponentRef glyph = toolkit::Make<toolkit::Builder>([icon](toolkit::BuildContext& context) -> toolkit::ComponentRef {
    auto color = toolkit::DefaultTextStyle::Of(context).color;
    return toolkit::Make<toolkit::ExcludeSemantics>(
        toolkit::Icon::Make({.icon = icon, .size = 30, .color = color.value_or(toolkit::Color(0xDD000000))}));
  });
  return std::make_shared<const TLActionButton>(std::move(glyph), std::move(style), EdgeInsets::Symmetric(20, 0),
                                                TLInkWellMode::tapRipple, std::move(args));
}

toolkit::ComponentRef TLActionButton::svg(std::string assetPath, TLActionButtonStyle style, Args args,
                                          std::optional<toolkit::Color> color, double width, double height) {
  EdgeInsets padding = args.padding.value_or(EdgeInsets::All(16));
  // As with icon(), the image adds nothing to semantics; the spoken name has to come from
  // args.semanticsLabel.
  auto icon = toolkit::Make<toolkit::ExcludeSemantics>(
      toolkit::Make<SvgButtonIcon>(std::move(assetPath), width, height, color));
  return std::make_shared<const TLActionButton>(std::move(icon), std::move(style), padding, TLInkWellMode::tapRipple,
                                                std::move(args));
}

// Offers no colour for the asset, and honours both args.padding and args.rippleMode, as Make()
// does.
toolkit::ComponentRef TLActionButton::vec(std::string assetPath, TLActionButtonStyle style, Args args, double width,
                                          double height) {
  EdgeInsets padding = args.padding.value_or(EdgeInsets::All(16));
  TLInkWellMode mode = args.rippleMode.value_or(TLInkWellMode::tapRipple);
  auto icon = toolkit::Make<toolkit::ExcludeSemantics>(toolkit::Make<VecButtonIcon>(std::move(assetPath), width, height));
  return std::make_shared<const TLActionButton>(std::move(icon), std::move(style), padding, mode, std::move(args));
}

std::unique_ptr<toolkit::State> TLActionButton::createState() const {
  return std::make_unique<internal::TLActionButtonState>();
}

namespace internal {

std::string TLActionButtonState::logLabel() const {
  const auto& label = component().args().semanticsLabel;
  if (label) return "TLButton(" + ferrane::redact(*label) + ")";
  // Without a label the state's address tells buttons apart. The state outlives rebuilds of its
  // component, so the name stays the same for as long as the button is mounted.
  return "TLButton(" + ferrane::redact(std::to_string(reinterpret_cast<std::uintptr_t>(this))) + ")";
}

// A null result is how the ink well learns that the button is disabled, so this must agree with
// the disabled flag build() uses for the colours; both come from button.disabled().
TLInkWell::OnTap TLActionButtonState::onPressed() const {
  const auto& button = component();
  if (button.disabled()) return nullptr;
  // The closure owns a copy of the arguments, since a rebuild may replace the component while the
  // ink well still holds the closure or a tap is running.
  auto args = button.args();
  return [args]() -> toolkit::Future<void> {
    // onPressedWithInteractionId takes precedence: when it is set, a plain onPressed is not
    // called. On the plain path the tap is logged before the callback runs, and the callback's
    // future is returned so that the ink well can follow it.
    if (!args.onPressedWithInteractionId) {
      if (args.interactionListener) visualelements::logTap(*args.interactionListener);
      if (args.onPressed) return args.onPressed();
      return toolkit::MakeFuture();
    }
    if (args.interactionListener) {
      // Copied out so that the inner callback owns what it calls and does not refer back into this
      // closure.
      auto withId = args.onPressedWithInteractionId;
      return logTapWithInteractionId(*args.interactionListener,
                                     [withId](const std::string& id) { return withId(id); });
    }
    return toolkit::MakeFuture();
  };
}

// Nests, from the outside in, semantics, theme, minimum size, fader, material, ink well, text
// style and content. Everything that depends on t is made inside the fader's builder; the rest is
// made once per build.
toolkit::ComponentRef TLActionButtonState::build(toolkit::BuildContext& context) {
  const TLActionButton& button = component();
  bool disabled = button.disabled();
  TLActionButtonStyle style = button.style();
  std::string label = logLabel();
  TLInkWellMode mode = button.rippleMode();
  TLInkWell::OnTap onTap = onPressed();
  toolkit::ComponentRef content = Make<toolkit::Padding>(button.padding(), button.child());
  // An expanding style lets Center fill the space it is offered; the factors of 1.0 keep it at the
  // content's own size.
  content = style.expand ? Make<toolkit::Center>(content) : Make<toolkit::Center>(content, 1.0, 1.0);

  // The builder runs again on later frames, so it captures values and never the state or the
  // component. The content is handed over as the fader's child, which spares recreating it on each
  // frame of the fade.
  auto fader = Make<Fader>(Fader::Args{
      .target = disabled ? 1.0 : 0.0,
      .duration = toolkit::Milliseconds(500),
      .curve = DisabledFadeCurve(),
      .builder = [style, disabled, label, mode, onTap](toolkit::BuildContext& context, double t,
                                                        const toolkit::ComponentRef& child) -> toolkit::ComponentRef {
        // One outline serves both the material and the ink well's customBorder, which keeps the
        // splash within the shape that is drawn.
        toolkit::ShapeBorderRef shape = style.shape(t);
        toolkit::TextStyle ambient = toolkit::DefaultTextStyle::Of(context);
        // Only the colour is set in the merged style, so font, size and the rest of the ambient
        // style carry through to the content.
        toolkit::TextStyle text = ambient.merge(
            toolkit::TextStyle{.color = blendColor(style.textColor, style.disabledTextColor, t)});
        // The fader already supplies in-between colours, so the material's own animation is set to
        // zero; otherwise it would trail behind each step.
        return toolkit::Material::Make(
            {.type = toolkit::MaterialType::kCanvas,
             .elevation = disabled ? 0.0 : style.elevation,
             .color = blendColor(style.backgroundColor, style.disabledColor, t),
             .shape = shape,
             .borderOnForeground = true,
             .clipBehavior = toolkit::Clip::kNone,
             .animationDuration = toolkit::Duration::zero(),
             .child = Make<TLInkWell>(Make<toolkit::DefaultTextStyle>(text, child), label,
                                      TLInkWell::Args{.mode = mode,
                                                      .onTap = onTap,
                                                      .customBorder = shape,
                                                      .splashColor = style.splashColor,
                                                      .alwaysOpaqueToTaps = true})});
      },
      .child = content});
  // The minimum applies to the material itself, so a small icon still gets a painted and tappable
  // area of 64 × 64.
  auto box = Make<toolkit::ConstrainedBox>(
      toolkit::BoxConstraints{.minWidth = TLActionButton::kMinSize, .minHeight = TLActionButton::kMinSize}, fader);
  // Toolkit buttons placed in the content match the button's own minimum size and flat look.
  auto themed = Make<toolkit::Theme>(TLActionButton::nestedButtonTheme(toolkit::Theme::Of(context)), box);
  return toolkit::Semantics::Make(
      {.label = button.args().semanticsLabel, .button = true, .enabled = !disabled, .container = true}, themed);
}

}  // namespace internal

}  // namespace dockui::presenter

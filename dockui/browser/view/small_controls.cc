/*
 * Supplies the small parts the browser screen is assembled from: buttons, tap and focus wrappers,
 * a coloured scrim and a slider thumb. The button factories only fill in an Args with a
 * contentBuilder; style, padding fallback and visual-element logging are settled later, in
 * BrowserWindowButton::build. For the page area, FocusablePortal combines a Focus, the passthrough
 * detector and the portal, so a tap the page claims still moves focus to it.
 */
#include "dockui/browser/view/small_controls.h"

#include <algorithm>

#include "absl/strings/ascii.h"
#include "dockui/client/portals.h"
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/raw_gestures.h"

namespace dockui::browser {

using presenter::TLActionButton;
using presenter::TLActionButtonStyle;
using toolkit::ComponentRef;
using toolkit::EdgeInsets;
using toolkit::Make;

namespace {

constexpr presenter::ThemeResource<toolkit::Color> kIconText{.light = toolkit::Color(0xFF3C4043),
                                                             .dark = toolkit::Color(0xFFE8EAED)};
// Used by glyph() and as the fallback in build() for buttons that set no padding.
constexpr EdgeInsets kDefaultPadding = EdgeInsets::Symmetric(20, 0);

}  // namespace

// Starts from the primary style and replaces three colours; everything else stays primary. Both
// the normal and the disabled background are transparent, so what lies behind the button shows
// through in either state.
TLActionButtonStyle BrowserWindowButton::defaultIconStyle(const presenter::TLTheme& theme) {
  return TLActionButtonStyle::primary(theme).copyWith({.backgroundColor = toolkit::Color::Transparent(),
                                                       .disabledColor = toolkit::Color::Transparent(),
                                                       .textColor = kIconText.extractFrom(theme)});
}

ComponentRef BrowserWindowButton::Make(Args args) { return std::make_shared<const BrowserWindowButton>(std::move(args)); }

// The builder runs later, from build(), when this call's parameters are gone, so it holds its own
// copies of the path and imageArgs.
ComponentRef BrowserWindowButton::image(std::string assetPath, toolkit::KeyRef key,
                                        presenter::TLInkWell::OnTap onPressed,
                                        std::optional<std::string> semanticsLabel, std::optional<int> veType,
                                        ImageArgs imageArgs) {
  return Make({.key = std::move(key),
               .onPressed = std::move(onPressed),
               .style = imageArgs.style,
               .semanticsLabel = std::move(semanticsLabel),
               .padding = imageArgs.padding,
               .veType = veType,
               .contentBuilder = [assetPath = std::move(assetPath), imageArgs](const TLActionButtonStyle& style,
                                                                               TLActionButton::Args args) {
                 // The captured path is const inside the lambda and is passed on without being
                 // moved from, so the builder can run again.
                 return TLActionButton::svg(assetPath, style, std::move(args), imageArgs.color, imageArgs.width,
                                            imageArgs.height);
               }});
}

// Sets no style, so build() falls back to defaultIconStyle and the glyph follows the theme.
ComponentRef BrowserWindowButton::glyph(toolkit::IconData icon, toolkit::KeyRef key,
                                        presenter::TLInkWell::OnTap onPressed,
                                        std::optional<std::string> semanticsLabel, std::optional<int> veType) {
  return Make({.key = std::move(key),
               .onPressed = std::move(onPressed),
               .semanticsLabel = std::move(semanticsLabel),
               .padding = kDefaultPadding,
               .veType = veType,
               .contentBuilder = [icon](const TLActionButtonStyle& style, TLActionButton::Args args) {
                 return TLActionButton::icon(icon, style, std::move(args));
               }});
}

// A visual-element type is set on every text button, so build() wraps each one and veExtensions
// take effect. The padding of 56 is on the left side only.
ComponentRef BrowserWindowButton::text(std::string text, toolkit::KeyRef key, presenter::TLInkWell::OnTap onPressed,
                                       std::optional<std::string> semanticsLabel, toolkit::TextStyle textStyle,
                                       std::vector<visualelements::ExtensionEntry> veExtensions) {
  return Make({.key = std::move(key),
               .onPressed = std::move(onPressed),
               .semanticsLabel = std::move(semanticsLabel),
               .padding = EdgeInsets::LTRB(56, 0, 0, 0),
               .veType = kBrowserWindowTextButtonVeType,
               .veExtensions = std::move(veExtensions),
               .contentBuilder = [text = std::move(text), textStyle](const TLActionButtonStyle& style,
                                                                      TLActionButton::Args args) {
                 return TLActionButton::Make(toolkit::Text::Make(text, textStyle), style, std::move(args));
               }});
}

ComponentRef BrowserWindowButton::build(toolkit::BuildContext& context) const {
  const auto theme = presenter::TLTheme::of(context);
  const TLActionButtonStyle style = args_.style.value_or(defaultIconStyle(theme));
  // Captures copies of the arguments and style instead of `this`, because RilkVisualElement
  // receives the lambda as a builder and may call it after build() has returned. Both paths below
  // share it; they differ only in the listener.
  auto button = [args = args_, style](std::optional<visualelements::VisualElementController> listener) {
    TLActionButton::Args buttonArgs{.padding = args.padding.value_or(kDefaultPadding),
                                    .rippleMode = args.rippleMode,
                                    .onPressed = args.onPressed,
                                    .interactionListener = std::move(listener),
                                    .semanticsLabel = args.semanticsLabel};
    // contentBuilder wins over child: when both are set, child is not shown.
    if (args.contentBuilder) return args.contentBuilder(style, std::move(buttonArgs));
    return TLActionButton::Make(args.child, style, std::move(buttonArgs));
  };
  // Without a type the button is returned bare, with no listener, and any veExtensions are
  // ignored.
  if (!args_.veType) return button(std::nullopt);
  return toolkit::Make<presenter::RilkVisualElement>(
      visualelements::VisualElementType(*args_.veType),
      presenter::RilkVisualElement::Args{
          .childBuilder = [button](const visualelements::VisualElementController& ve) { return button(ve); },
          .extensions = args_.veExtensions});
}

// Focus is requested before onTap runs, so a focus request made inside the handler comes after
// this one. Both the node and the callback may be null, and one works without the other. The same
// node goes to the Focus around the child, which is what makes the tap focus this subtree.
ComponentRef FocusableGestureDetector::build(toolkit::BuildContext&) const {
  return toolkit::Focus::Make(
      {.child = toolkit::GestureDetector::Make({.onTap =
                                                    [node = focusNode_, onTap = onTap_] {
                                                      if (node) node->requestFocus();
                                                      if (onTap) onTap();
                                                    },
                                                .child = child_}),
       .focusNode = focusNode_});
}

// Covers the case where this recognizer loses the pointer; when it wins, the base class handles
// the tap. Every rejection runs onTap, whatever caused it, so the callback should suit any touch
// on the area, as a focus request does.
void PassthroughGestureRecognizer::rejectGesture(int pointer) {
  // Another member (the page's view) took the pointer: the tap still happened
  // for the screen around it.
  if (onTap) onTap();
  // The base class still has to learn of the rejection, so this call must stay even though onTap
  // has already run.
  TapGestureRecognizer::rejectGesture(pointer);
}

// The factory's callback hands onTap to the recognizer, whose rejectGesture reads it from there.
// Without this step a tap would be recognized but nothing would run.
ComponentRef PassthroughGestureDetector::build(toolkit::BuildContext&) const {
  return toolkit::RawGestureDetector::Make(
      {.gestures = {toolkit::RecognizerFactory<PassthroughGestureRecognizer>(
           [onTap = args_.onTap](PassthroughGestureRecognizer& recognizer) { recognizer.onTap = onTap; })},
       .behavior = args_.behavior,
       .child = args_.child});
}

namespace {

// Keeps the focus node in the state, not in the component, so that it outlives rebuilds; a node
// made in build() would be replaced each time and lose its focus.
class FocusablePortalState final : public toolkit::StateOf<FocusablePortal> {
 public:
  ComponentRef build(toolkit::BuildContext&) override {
    // A tap reaches the passthrough detector, which asks focusNode_ for focus; the enclosing Focus
    // holds the same node and reports the change through onFocusChange. With autofocus the area
    // asks for focus without waiting for a tap.
    return toolkit::Focus::Make(
        {.child = PassthroughGestureDetector::Make(
             {.child = Make<ferrane::client::Portal>(component().viewHandle(), component().key()),
              .onTap = [node = focusNode_] { node->requestFocus(); },
              .behavior = toolkit::HitTestBehavior::kOpaque}),
         .focusNode = focusNode_,
         .autofocus = true,
         .onFocusChange =
             [this](bool hasFocus) {
               // Reads the callback from component() when focus changes instead of capturing it,
               // so the current component's callback is the one used. An empty callback is
               // skipped.
               if (component().onFocusChange()) component().onFocusChange()(hasFocus);
             },
         .debugLabel = kFocusablePortalDebugLabel});
  }

 private:
  std::shared_ptr<toolkit::FocusNode> focusNode_ = std::make_shared<toolkit::FocusNode>(kFocusablePortalDebugLabel);
};

}  // namespace

std::unique_ptr<toolkit::State> FocusablePortal::createState() const { return std::make_unique<FocusablePortalState>(); }

// The colour is picked once, at construction, and build() only reuses it. Lower-casing the system
// name makes the comparison ignore case, so "Mauvent" and "MAUVENT" both select kMauventColor and
// any other name selects kColor.
WebScrim::WebScrim(ComponentRef child, EdgeInsets padding, toolkit::KeyRef key)
    : StatelessComponent(std::move(key)),
      child_(std::move(child)),
      padding_(padding),
      color_(absl::AsciiStrToLower(toolkit::Binding::operatingSystem()) == "mauvent" ? toolkit::Color(kMauventColor)
                                                                                    : toolkit::Color(kColor)) {}

ComponentRef WebScrim::build(toolkit::BuildContext&) const {
  return toolkit::Container::Make({.padding = padding_, .color = color_, .child = child_});
}

// The size is always requested with true and the rectangle is centred on the given point, so half
// the width falls on either side of it.
void RectangularSliderThumbShape::paint(toolkit::Canvas& canvas, toolkit::Offset center, toolkit::Color thumbColor) {
  const toolkit::Size size = preferredSize(true);
  canvas.drawRect(toolkit::Rect::FromCenter(center, size.width, size.height), toolkit::Paint{.color = thumbColor});
}

// The returned painter holds its own copy of the colour, since it is called after this function
// returns. It ignores its bool argument, so the thumb looks the same for both values.
toolkit::Slider::ThumbPainter RectangularSliderThumbShape::painter(toolkit::Color thumbColor) {
  return [thumbColor](toolkit::Canvas& canvas, toolkit::Offset center, bool) { paint(canvas, center, thumbColor); };
}

}  // namespace dockui::browser

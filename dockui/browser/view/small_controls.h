// dockui/browser/view/small_controls.h
//
// The browser window's small building blocks. None of them talks to the
// browser controller; they call what their owner hands them.
// - BrowserWindowButton: the app's action button in four forms (plain, image,
//   glyph, text), optionally wrapped in a visual element that logs its taps;
//   without onPressed it is disabled but keeps its visual element.
// - FocusableGestureDetector: a tap first asks for focus for its node, then
//   calls onTap.
// - PassthroughGestureDetector: a tap detector (100 ms press deadline) that
//   calls onTap also when it loses the arena, so a tap taken by the web page
//   still tells the browser screen that the page was tapped.
// - FocusablePortal: the page's portal in an autofocus region of its own node;
//   a tap asks for focus for that node.
// - WebScrim: the dark backdrop of the send-to-phone pages.
// - RectangularSliderThumbShape: a 4 × 20 px bar as the slider's thumb.
//
// Example:
//   BrowserWindowButton::glyph({.codePoint = 0xE5C4}, nullptr, [] { ... }, "Go back", kBackVeType);
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dockui/framework/ref.h"
#include "dockui/presenter/widgets.buttons/tl_action_button.h"
#include "dockui/presenter/widgets.buttons/tl_action_button_style.h"
#include "dockui/presenter/widgets.ripple/tl_ink_well.h"
#include "dockui/visualelements/visual_element.h"
#include "orrindale/ferrane/client/core/portals/portals.pb.h"
#include "platform/toolkit/focus/focus.h"
#include "platform/toolkit/gestures/recognizers.h"
#include "platform/toolkit/material/widgets.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/framework.h"
#include "platform/toolkit/widgets/text.h"

namespace dockui::browser {

// The visual-element type of the text form.
inline constexpr int kBrowserWindowTextButtonVeType = 124170;

class BrowserWindowButton final : public toolkit::StatelessComponent {
 public:
  using ContentBuilder = std::function<toolkit::ComponentRef(
      const presenter::TLActionButtonStyle& style, presenter::TLActionButton::Args args)>;
  struct Args {
    toolkit::ComponentRef child{};
    toolkit::KeyRef key{};
    presenter::TLInkWell::OnTap onPressed{};
    // Unset: the default icon style.
    std::optional<presenter::TLActionButtonStyle> style{};
    std::optional<presenter::TLInkWellMode> rippleMode{};
    std::optional<std::string> semanticsLabel{};
    // Unset: 20 px left and right.
    std::optional<toolkit::EdgeInsets> padding{};
    // Unset: no visual element.
    std::optional<int> veType{};
    std::vector<visualelements::ExtensionEntry> veExtensions{};
    // Set by the image, glyph and text forms in place of the child.
    ContentBuilder contentBuilder{};
  };
  explicit BrowserWindowButton(Args args) : StatelessComponent(args.key), args_(std::move(args)) {}
  const Args& args() const { return args_; }

  static toolkit::ComponentRef Make(Args args);
  struct ImageArgs {
    std::optional<toolkit::Color> color{};
    double height = 30;
    double width = 30;
    std::optional<toolkit::EdgeInsets> padding{};
    std::optional<presenter::TLActionButtonStyle> style{};
  };
  static toolkit::ComponentRef image(std::string assetPath, toolkit::KeyRef key, presenter::TLInkWell::OnTap onPressed,
                                     std::optional<std::string> semanticsLabel, std::optional<int> veType,
                                     ImageArgs imageArgs);
  static toolkit::ComponentRef glyph(toolkit::IconData icon, toolkit::KeyRef key, presenter::TLInkWell::OnTap onPressed,
                                     std::optional<std::string> semanticsLabel, std::optional<int> veType);
  static toolkit::ComponentRef text(std::string text, toolkit::KeyRef key, presenter::TLInkWell::OnTap onPressed,
                                    std::optional<std::string> semanticsLabel, toolkit::TextStyle textStyle,
                                    std::vector<visualelements::ExtensionEntry> veExtensions = {});

  // The primary action-button style with the dark-grey text of the theme, a
  // transparent background and a transparent disabled colour.
  static presenter::TLActionButtonStyle defaultIconStyle(const presenter::TLTheme& theme);

  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  Args args_;
};

class FocusableGestureDetector final : public toolkit::StatelessComponent {
 public:
  FocusableGestureDetector(toolkit::ComponentRef child, std::shared_ptr<toolkit::FocusNode> focusNode,
                           std::function<void()> onTap = nullptr, toolkit::KeyRef key = nullptr)
      : StatelessComponent(std::move(key)),
        child_(std::move(child)),
        focusNode_(std::move(focusNode)),
        onTap_(std::move(onTap)) {}
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  toolkit::ComponentRef child_;
  std::shared_ptr<toolkit::FocusNode> focusNode_;
  std::function<void()> onTap_;
};

// A tap recognizer that reports a tap also when it loses the arena.
class PassthroughGestureRecognizer final : public toolkit::TapGestureRecognizer {
 public:
  using TapGestureRecognizer::TapGestureRecognizer;
  void rejectGesture(int pointer) override;
};

class PassthroughGestureDetector final : public toolkit::StatelessComponent {
 public:
  struct Args {
    toolkit::ComponentRef child{};
    std::function<void()> onTap{};
    std::optional<toolkit::HitTestBehavior> behavior{};
    toolkit::KeyRef key{};
  };
  explicit PassthroughGestureDetector(Args args) : StatelessComponent(args.key), args_(std::move(args)) {}
  static toolkit::ComponentRef Make(Args args) {
    return std::make_shared<const PassthroughGestureDetector>(std::move(args));
  }
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  Args args_;
};

inline constexpr char kFocusablePortalDebugLabel[] = "browserWindowWebViewPortalFocus";

class FocusablePortal final : public toolkit::StatefulComponent {
 public:
  FocusablePortal(ferrane::Ref<orrindale::ferrane::client::core::portals::ViewHandle> viewHandle,
                  std::function<void(bool)> onFocusChange = nullptr, toolkit::KeyRef key = nullptr)
      : StatefulComponent(std::move(key)), viewHandle_(std::move(viewHandle)), onFocusChange_(std::move(onFocusChange)) {}
  const ferrane::Ref<orrindale::ferrane::client::core::portals::ViewHandle>& viewHandle() const { return viewHandle_; }
  const std::function<void(bool)>& onFocusChange() const { return onFocusChange_; }
  std::unique_ptr<toolkit::State> createState() const override;

 private:
  ferrane::Ref<orrindale::ferrane::client::core::portals::ViewHandle> viewHandle_;
  std::function<void(bool)> onFocusChange_;
};

class WebScrim final : public toolkit::StatelessComponent {
 public:
  static constexpr uint32_t kColor = 0xCC000000;
  static constexpr uint32_t kMauventColor = 0xE7000000;
  WebScrim(toolkit::ComponentRef child, toolkit::EdgeInsets padding = {}, toolkit::KeyRef key = nullptr);
  toolkit::Color color() const { return color_; }
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  toolkit::ComponentRef child_;
  toolkit::EdgeInsets padding_;
  toolkit::Color color_;
};

class RectangularSliderThumbShape final {
 public:
  static constexpr toolkit::Size preferredSize(bool /*enabled*/) { return toolkit::Size(4, 20); }
  // One filled 4 × 20 rectangle centred on `center`; no value label.
  static void paint(toolkit::Canvas& canvas, toolkit::Offset center, toolkit::Color thumbColor);
  // The slider's thumb painter in `thumbColor`.
  static toolkit::Slider::ThumbPainter painter(toolkit::Color thumbColor);
};

}  // namespace dockui::browser

/*
 * Builds what one surface looks like on screen: its view, an optional header bar, a back-gesture
 * hint and a drag strip at the left edge. ForCoordinator collects these from a surface
 * coordinator, and SurfaceContainer::build wraps them in layers for position, opacity and
 * visibility, each following its own model. The drag strip writes to the same position and opacity
 * models, so a drag moves the surface through those layers. Header, hint and strip are present
 * just while the surface is unclipped. Arguments are held in a shared object because the builders
 * run again after build has returned.
 */
#include "dockui/presenter/system.activity.presenter/surface_container.h"

#include <cmath>

#include "dockui/framework/localization.h"
#include "dockui/presenter/widgets.theme/fonts.h"
#include "dockui/presenter/system.common.surface_container/positioned_surface_container.h"
#include "dockui/presenter/widgets.image/tl_image.h"
#include "dockui/shell/deployment/messages.h"
#include "platform/toolkit/animation/transitions.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/images/image_view.h"
#include "platform/toolkit/material/material.h"
#include "platform/toolkit/material/widgets.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/layout.h"
#include "platform/toolkit/widgets/painting.h"

namespace dockui::presenter {

namespace {

using presenter_proto::SurfaceHeader;
using toolkit::Color;
using toolkit::ComponentRef;
using HeaderTheme = orrindale::api::core_types::CloudProviderInfo::AgentStyle;

constexpr Color kGrey(0xFF80868B);
constexpr Color kWhite(0xFFFFFFFF);
constexpr Color kBlack(0xFF000000);
constexpr Color kTransparent(0x00000000);

// The reference points into the header, so it is valid no longer than the header is. Unset
// messages on the way read as their defaults, so a header without a provider needs no test.
const orrindale::api::core_types::CloudProviderInfo::AgentStyle& StyleOf(const SurfaceHeader& header) {
  return header.provider().cloudproviderinfo().agentstyle();
}

// The text itself is the lookup key and also the template passed along with it. An empty locale is
// handed on as no locale at all, not as a locale with an empty name.
std::string Text(std::string_view key, const std::string& locale) {
  return shell::deployment::messages::messageOr(key, shell::deployment::messages::Template(std::string(key)), {},
                                    locale.empty() ? std::nullopt : std::optional<std::string>(locale));
}

}  // namespace

// ---------------------------------------------------------------- PresenterLocalizations

std::string PresenterLocalizations::close() const { return Text("Close", locale_); }
std::string PresenterLocalizations::thirdPartyBrandIcon() const { return Text("Third party brand icon", locale_); }
std::string PresenterLocalizations::navigatedBack() const { return Text("Navigated back.", locale_); }

// ---------------------------------------------------------------- HeaderWidget

HeaderWidget::HeaderWidget(SurfaceHeader header, std::function<void()> onExit, toolkit::KeyRef key)
    : toolkit::StatelessComponent(std::move(key)), header_(std::move(header)), onExit_(std::move(onExit)) {}

// Outside canvas mode the bar is see-through, so the provider's image or colour, which
// buildClipped lays behind the view, shows through it.
Color HeaderWidget::computeBackgroundColor(const SurfaceHeader& header) {
  return header.surfaceheadermode() == SurfaceHeader::CANVAS ? kWhite : kTransparent;
}

// The first match decides the colour: canvas mode gives black, then a theme index other than 0
// gives white, then the provider's dark or light header theme gives white or black. With none of
// these the provider's primary colour is used. The height is a factor of the font size: 36 times
// 40/36 is a 40-pixel line.
toolkit::TextStyle HeaderWidget::computeTextStyle(const SurfaceHeader& header, const TLTheme& theme) {
  toolkit::TextStyle style{.inherit = true,
                           .color = Color(0xFF3C4043),
                           .fontFamily = kVeltraSans,
                           .fontFamilyFallback = kitFontFallback(),
                           .fontSize = 36,
                           .fontWeight = 400,
                           .height = 40.0 / 36.0};
  if (header.surfaceheadermode() == SurfaceHeader::CANVAS) {
    style.color = kBlack;
  } else if (theme.themeIndex() != 0) {
    style.color = kWhite;
  } else {
    switch (StyleOf(header).headertheme()) {
      case HeaderTheme::DARK:
        style.color = kWhite;
        break;
      case HeaderTheme::LIGHT:
        style.color = kBlack;
        break;
      default:
        style.color = colorFromProto(StyleOf(header).primarycolor());
        break;
    }
  }
  return style;
}

// Unlike the title, the icon doesn't depend on the device theme. It is white for a dark header
// theme outside canvas mode and grey otherwise, including when no theme is set.
Color HeaderWidget::iconColor(const SurfaceHeader& header) {
  if (header.surfaceheadermode() == SurfaceHeader::CANVAS) return kGrey;
  return StyleOf(header).headertheme() == HeaderTheme::DARK ? kWhite : kGrey;
}

ComponentRef HeaderWidget::build(toolkit::BuildContext& context) const {
  const TLTheme theme = TLTheme::of(context);
  const PresenterLocalizations texts = PresenterLocalizations::withLocale(ferrane::I18n::localeOf(context));
  // The pulsing placeholder stands in while the logo loads, and the loaded logo then fades in over
  // 350 ms.
  auto brandIcon = toolkit::Make<TLImage>(TLImage::Args{
      .image = toolkit::ImageView::Network(header_.provider().cloudproviderinfo().logourl()),
      .fadeInDuration = toolkit::Milliseconds(350),
      .fadeInCurve = std::make_shared<const toolkit::Cubic>(0.33, 0.0, 0.67, 1.0),
      .placeholder = toolkit::Make<TLPulsingAnimationWidget>(),
      .timeout = toolkit::Seconds(60),
  });
  auto title = toolkit::Semantics::Make(
      {.label = header_.title()},
      toolkit::Text::Make(toolkit::Text::Args{.text = header_.title(), .style = computeTextStyle(header_, theme)}));
  // The spacers put the title 105 pixels from the left: 44 before the icon, 40 for the icon and 21
  // after it.
  auto titleRow = toolkit::Row::Make({
      .mainAxisSize = toolkit::MainAxisSize::kMin,
      .crossAxisAlignment = toolkit::CrossAxisAlignment::kCenter,
      .children = {toolkit::Make<toolkit::SizedBox>(44.0, std::nullopt),
                   toolkit::Make<toolkit::SizedBox>(
                       40.0, 40.0, toolkit::Semantics::Make({.label = texts.thirdPartyBrandIcon(), .image = true}, brandIcon)),
                   toolkit::Make<toolkit::SizedBox>(21.0, std::nullopt), title},
  });
  // Copied so that the press handler doesn't refer to this component, which may be replaced while
  // the button is still on screen.
  auto onExit = onExit_;
  // The toolkit's icon button: a 48-pixel box (the glyph drawn at 29 in its
  // middle) with 31 pixels on its right, and the press's ink and feedback.
  // Its ink lies on a transparent surface of its own, above the bar's colour.
  constexpr double kButtonBox = 48, kGlyph = 29, kInset = (kButtonBox - kGlyph) / 2;
  // The inset is (48 - 29) / 2 = 9.5, so the right padding is 31 + 9.5 = 40.5. The whole button is
  // 9.5 + 29 + 40.5 = 79 pixels wide and 48 high, and the margin on the right can be pressed as
  // well.
  auto close = toolkit::Material::Make(
      {.type = toolkit::MaterialType::kTransparency,
       .child = toolkit::IconButton::Make({.icon = closeIcon(),
                                           .iconSize = kGlyph,
                                           .padding = toolkit::EdgeInsets::LTRB(kInset, kInset, 31 + kInset, kInset),
                                           .color = iconColor(header_),
                                           .onPressed =
                                               [onExit] {
                                                 if (onExit) onExit();
                                               },
                                           .semanticLabel = texts.close()})});
  // The infinite width makes the bar take all the width its parent allows; the height is fixed.
  // Title and button are aligned separately in a stack, so the length of the title doesn't push
  // the button.
  return toolkit::Container::Make({
      .color = computeBackgroundColor(header_),
      .width = std::numeric_limits<double>::infinity(),
      .height = kHeight,
      .child = toolkit::Stack::Make({.children = {
                                         toolkit::Make<toolkit::Align>(toolkit::Alignment::CenterLeft(), titleRow),
                                         toolkit::Make<toolkit::Align>(toolkit::Alignment::CenterRight(), close),
                                     }}),
  });
}

// ---------------------------------------------------------------- GestureHintWidget

GestureHintWidget::GestureHintWidget(Observable<double> hintOpacity, std::function<void()> onShow,
                                     std::function<void()> onTap, toolkit::KeyRef key)
    : toolkit::StatelessComponent(std::move(key)),
      hintOpacity_(std::move(hintOpacity)),
      onShow_(std::move(onShow)),
      onTap_(std::move(onTap)) {
  // The opacity is read and listened to without further tests, so it must be given. The two
  // callbacks may be empty and are tested when called.
  if (!hintOpacity_) throw toolkit::ArgumentError::NotNull("hintOpacity");
}

const toolkit::KeyRef& GestureHintWidget::PillKey() {
  static const toolkit::KeyRef key = toolkit::MakeValueKey("GestureHintWidget key");
  return key;
}

const toolkit::KeyRef& GestureHintWidget::TapTargetKey() {
  static const toolkit::KeyRef key = toolkit::MakeValueKey("GestureHintWidget tap target");
  return key;
}

// Two layers handle touches and a third draws. The filling listener calls onShow on every press
// and release, the tap target handles taps on the pill's area, and the pill itself is drawn under
// both while the opacity is above 0.
ComponentRef GestureHintWidget::build(toolkit::BuildContext&) const {
  auto opacity = hintOpacity_;
  auto onShow = onShow_;
  auto onTap = onTap_;
  auto show = [onShow] {
    if (onShow) onShow();
  };
  // A plain pointer listener takes no part in deciding which gesture wins, and it is translucent,
  // so it notices touches without keeping them from the view below.
  auto listener = toolkit::Positioned::Fill(toolkit::Listener::Make({
      .onPointerDown = [show](const auto&) { show(); },
      .onPointerUp = [show](const auto&) { show(); },
      .behavior = toolkit::HitTestBehavior::kTranslucent,
      .child = toolkit::SizedBox::Expand(),
  }));
  auto target = toolkit::Make<toolkit::Align>(
      alignment(), toolkit::GestureDetector::Make({
                       .onTap =
                           [opacity, show, onTap] {
                             // The meaning of a tap depends on what the user can see: at an
                             // opacity of 0 it asks for the hint to be shown, while at 0.4, for
                             // instance, it counts as a tap on the hint and calls onTap.
                             if (opacity->value() == 0.0) {
                               show();
                             } else if (onTap) {
                               onTap();
                             }
                           },
                       .behavior = toolkit::HitTestBehavior::kTranslucent,
                       .child = toolkit::Make<toolkit::SizedBox>(kWidth, kHeight),
                       .key = TapTargetKey(),
                   }));
  auto fixed = toolkit::Stack::Make({.fit = toolkit::StackFit::kExpand,
                                     .clipBehavior = toolkit::Clip::kHardEdge,
                                     .children = {listener, target}});
  // The touch layers are made once per build and passed through as the child, so a change of
  // opacity makes just the pill and the stack around it.
  return toolkit::Make<TLListenableBuilder>(
      opacity,
      [opacity](toolkit::BuildContext&, const ComponentRef& child) -> ComponentRef {
        const double value = opacity->value();
        if (value <= 0) return child;
        // The opacity goes into the fill colour's alpha rather than a separate layer: 0.5 gives
        // 127.5, rounded to 128. The pill ignores pointers because the tap target of the same size
        // and alignment does that work.
        auto pill = toolkit::Make<toolkit::Align>(
            alignment(),
            toolkit::Make<toolkit::IgnorePointer>(
                toolkit::Make<toolkit::SizedBox>(
                    kWidth, kHeight,
                    toolkit::Make<toolkit::DecoratedShape>(toolkit::ShapeDecoration{
                        .color = kPillColor.withAlpha(static_cast<int>(std::lround(value * 255))),
                        .shape = std::make_shared<toolkit::StadiumBorder>()}),
                    PillKey()),
                true));
        return toolkit::Stack::Make({.fit = toolkit::StackFit::kExpand, .children = {pill, child}});
      },
      fixed);
}

// ---------------------------------------------------------------- SurfaceContainer

SurfaceContainer::SurfaceContainer(Args args)
    : toolkit::StatelessComponent(args.key), args_(std::make_shared<Args>(std::move(args))) {
  // The two models are required, while the obscured flag and the view get defaults here: never
  // obscured unless a notifier is given, and an empty box. The rest of the class can then use all
  // four without testing for null.
  if (!args_->surfacePosition || !args_->surfaceOpacity) throw toolkit::ArgumentError::NotNull("models");
  if (!args_->isObscured) args_->isObscured = std::make_shared<toolkit::ValueNotifier<bool>>(false);
  if (!args_->view) args_->view = toolkit::SizedBox::Shrink();
}

// One gradient shape in two colour sets; build picks the set by the theme in its context. It is
// drawn just for surfaces that are neither translucent nor given a background colour.
ThemeResource<toolkit::RadialGradient> SurfaceContainer::surfaceBackground() {
  return {.light = {.center = toolkit::Alignment{-0.6, -0.6},
                    .radius = 1.89,
                    .colors = {Color(0xFFFFFFFF), Color(0xFFF1F3F4)}},
          .dark = {.center = toolkit::Alignment{-0.6, -0.6},
                   .radius = 1.89,
                   .colors = {Color(0xFF202124), Color(0xFF18191A)}}};
}

// The result is fully opaque, as no alpha is read from the provider's colour. Channels map like
// this: 127.9 to 127, -3 to 0 and 300 to 255. The limits are applied before the cast because
// converting a float that doesn't fit an int is undefined.
Color SurfaceContainer::providerBackgroundColor(const orrindale::api::core_types::governed::Color& color) {
  // Channels are 0 to 255 cut to whole numbers; a value outside is held to
  // that range rather than wrapped (256 would read 0), and NaN reads 0 (fmax).
  auto channel = [](float value) { return static_cast<int>(std::fmin(std::fmax(std::trunc(value), 0.0f), 255.0f)); };
  return Color::FromARGB(255, channel(color.red()), channel(color.green()), channel(color.blue()));
}

const toolkit::KeyRef& SurfaceContainer::EdgeStripKey() {
  static const toolkit::KeyRef key = toolkit::MakeValueKey("Surface edge strip");
  return key;
}

const toolkit::KeyRef& SurfaceContainer::HeaderBackgroundKey() {
  static const toolkit::KeyRef key = toolkit::MakeValueKey("Surface header background");
  return key;
}

// The header must be set, which buildClipped tests before calling. An image wins over a colour
// when both are present, and with neither the result is an empty box. The image is stretched to
// fill the area, without keeping its proportions.
ComponentRef SurfaceContainer::viewBackgroundWithHeader(const Args& args_) {
  const auto& style = StyleOf(*args_.surfaceHeader);
  if (style.has_landscapebackgroundimageurl()) {
    return toolkit::ImageView::Network(style.landscapebackgroundimageurl(), {.fit = toolkit::BoxFit::kFill});
  }
  if (style.has_backgroundcolor()) {
    return toolkit::Container::Make({.color = providerBackgroundColor(style.backgroundcolor())});
  }
  return toolkit::SizedBox::Shrink();
}

// Everything the callbacks need is copied out first, so they don't refer to the arguments after
// this returns. The drag is reported to the callbacks in any case; the animation option decides
// just whether the surface itself follows the finger.
ComponentRef SurfaceContainer::buildEdgeStrip(const Args& args_) {
  auto position = args_.surfacePosition;
  auto opacity = args_.surfaceOpacity;
  const bool animate = args_.backGestureOptions.enableanimation();
  auto started = args_.onGestureStarted;
  auto updated = args_.onGestureSwipeUpdated;
  auto ended = args_.onGestureSwipeEnded;
  ViewHandle handle = args_.viewHandle;
  return toolkit::Positioned::Make({
      .left = 0,
      .top = 0,
      .bottom = 0,
      .width = kEdgeStripWidth,
      .child = toolkit::GestureDetector::Make({
          .onHorizontalDragStart =
              [started](const toolkit::DragStartDetails& details) {
                if (started) started(details.globalPosition);
              },
          .onHorizontalDragUpdate =
              [position, opacity, animate, updated](const toolkit::DragUpdateDetails& details) {
                if (animate) {
                  // The position has to move first, since the opacity is then brought in line with
                  // it. In the other order the fade would lag one update behind the finger.
                  position->updatePositionByDelta(details.delta.dx);
                  opacity->updateOpacityFromPosition();
                }
                if (updated) updated(details.delta);
              },
          .onHorizontalDragEnd =
              [position, opacity, animate, ended, handle](const toolkit::DragEndDetails&) {
                if (animate) {
                  // Both animations are started and neither is waited for, so the end of the
                  // gesture is reported while the surface is still moving. No minimum distance is
                  // tested here.
                  position->animateSwipeDismiss().detach();
                  opacity->startOpacitySwipeDismiss();
                }
                if (ended) ended(handle);
              },
          .behavior = toolkit::HitTestBehavior::kTranslucent,
          .key = EdgeStripKey(),
      }),
  });
}

// Children are listed from the bottom up: header background, view, hint, edge strip, header. At a
// clip of 0 with a header, a hint and back gestures enabled there are five; at a clip of 0.3 just
// the view is left. The clip is compared with 0 exactly, so the extras vanish as soon as clipping
// begins.
ComponentRef SurfaceContainer::buildClipped(const Args& args_, double clipAmount) {
  const bool unclipped = clipAmount == 0.0;
  // Both the built component and its data are needed, because the background is read from the
  // data.
  const bool header = args_.header && args_.surfaceHeader.has_value();
  std::vector<ComponentRef> children;
  if (unclipped && header) {
    children.push_back(toolkit::Positioned::Fill(
        toolkit::Make<toolkit::SizedBox>(std::nullopt, std::nullopt, viewBackgroundWithHeader(args_), HeaderBackgroundKey())));
  }
  // The repaint boundary separates the view from the layers around it, so a fading hint doesn't
  // repaint the view's content.
  children.push_back(toolkit::Make<toolkit::Center>(toolkit::Make<toolkit::RepaintBoundary>(args_.view)));
  if (args_.enableBackGestures && unclipped && args_.gestureHint) children.push_back(toolkit::Positioned::Fill(args_.gestureHint));
  // Placed over the hint, so that a drag from the left edge meets the strip first.
  if (args_.enableBackGestures && unclipped) children.push_back(buildEdgeStrip(args_));
  // Added last so that the close button lies above the edge strip and the hint and still gets its
  // taps.
  if (unclipped && header) {
    children.push_back(toolkit::Positioned::Make({
        .left = 0,
        .top = 0,
        .right = 0,
        .child = toolkit::PhysicalModel::Make({.shape = toolkit::BoxShape::kRectangle,
                                               .elevation = 0.0,
                                               .color = kTransparent,
                                               .shadowColor = kBlack,
                                               .clipBehavior = toolkit::Clip::kNone,
                                               .child = args_.header}),
    }));
  }
  return toolkit::Stack::Make({.clipBehavior = toolkit::Clip::kHardEdge, .children = std::move(children)});
}

ComponentRef SurfaceContainer::build(toolkit::BuildContext&) const {
  const Args& args_ = *this->args_;
  // A plain surface gets no gradient. Translucent means a transparent model even if a colour is
  // set; otherwise a given colour fills the model. With neither, the model is transparent and the
  // gradient is drawn behind the content.
  const bool plain = args_.isTranslucent || args_.containerBackgroundColor.has_value();
  const Color physical = args_.isTranslucent || !args_.containerBackgroundColor ? kTransparent
                                                                                  : *args_.containerBackgroundColor;
  // Shared: the builders outlive this component's build.
  std::shared_ptr<const Args> args = this->args_;
  // The clip is read inside this builder, so buildClipped runs again with the current amount and
  // header, hint and strip come and go with it.
  auto positioned = toolkit::Make<PositionedSurfaceContainer>(
      [args, plain](toolkit::BuildContext& context, const SurfacePosition& position) -> ComponentRef {
        ComponentRef clipped = buildClipped(*args, position.clipAmount()->value());
        if (plain) return clipped;
        return toolkit::Make<toolkit::DecoratedBox>(
            toolkit::BoxDecoration{.gradient = surfaceBackground().extractFrom(TLTheme::of(context))}, clipped);
      },
      args_.surfacePosition, PhysicalModelParameters{.color = physical});
  // The positioned part is passed through as the child, so a fade wraps the same component anew
  // without building the surface again.
  auto opacity = args_.surfaceOpacity->opacity();
  auto faded = toolkit::Make<TLListenableBuilder>(
      opacity,
      [opacity](toolkit::BuildContext&, const ComponentRef& child) -> ComponentRef {
        return toolkit::Make<toolkit::Opacity>(opacity->value(), child);
      },
      positioned);
  auto obscured = args_.isObscured;
  return toolkit::Make<TLListenableBuilder>(
      obscured,
      [obscured](toolkit::BuildContext&, const ComponentRef& child) -> ComponentRef {
        // State is maintained while the surface is hidden, so a view that was covered comes back
        // as it was left instead of starting afresh.
        return toolkit::Visibility::Make({.visible = !obscured->value(), .maintainState = true, .child = child});
      },
      faded);
}

// Translates a surface coordinator into the arguments above and fixes several of them at this
// call: header, translucency, background colour and gesture options are read once. Position,
// opacity and the obscured flag are passed as shared models and stay live.
ComponentRef SurfaceContainer::ForCoordinator(const std::shared_ptr<SurfaceCoordinator>& coordinator,
                                              std::function<void(toolkit::Offset)> onGestureStarted,
                                              std::function<void(toolkit::Offset)> onGestureSwipeUpdated,
                                              std::function<void(const ViewHandle&)> onGestureSwipeEnded,
                                              std::function<void()> onTapHeaderExitButton, bool enableBackGestures) {
  ComponentRef header;
  // The header data is copied into the widget. Without header data the component stays null, and
  // buildClipped then leaves out both the bar and its background.
  if (coordinator->header()) header = toolkit::Make<HeaderWidget>(*coordinator->header(), onTapHeaderExitButton);
  ComponentRef hint;
  // The hint is tied to the animation option. Making it here isn't enough for it to appear:
  // buildClipped also asks for back gestures to be enabled and the surface to be unclipped.
  if (coordinator->backGestureOptions().enableanimation()) {
    // Held weakly so that a hint still on screen doesn't keep a removed surface's coordinator
    // alive; its touches then do nothing.
    std::weak_ptr<SurfaceCoordinator> weak = coordinator;
    hint = toolkit::Make<GestureHintWidget>(
        coordinator->gestureHintOpacityModel()->opacity(),
        [weak] {
          if (auto c = weak.lock()) c->showGestureHint();
        },
        [weak] {
          if (auto c = weak.lock()) c->animateGestureHintTapBounce().detach();
        });
  }
  auto container = toolkit::Make<SurfaceContainer>(SurfaceContainer::Args{
      .viewHandle = coordinator->viewHandle(),
      .surfacePosition = coordinator->surfacePosition(),
      .surfaceOpacity = coordinator->surfaceOpacity(),
      .onGestureStarted = std::move(onGestureStarted),
      .onGestureSwipeUpdated = std::move(onGestureSwipeUpdated),
      .onGestureSwipeEnded = std::move(onGestureSwipeEnded),
      .isTranslucent = coordinator->isTranslucent(),
      .isObscured = coordinator->isObscured(),
      .header = header,
      .gestureHint = hint,
      .enableBackGestures = enableBackGestures,
      .view = coordinator->view(),
      .containerBackgroundColor = coordinator->containerBackgroundColor(),
      .backGestureOptions = coordinator->backGestureOptions(),
      .surfaceHeader = coordinator->header(),
  });
  // The coordinator's key sits on the outermost component. Presenter passes the same key to the
  // hero overlay as source or destination, so it has to stand for the whole surface, and the
  // boundary lets each surface repaint by itself.
  return std::make_shared<const toolkit::RepaintBoundary>(container, coordinator->key());
}

}  // namespace dockui::presenter

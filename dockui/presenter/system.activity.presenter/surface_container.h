// dockui/presenter/system.activity.presenter/surface_container.h
//
// What draws one surface of the presenter's stack:
// - SurfaceContainer: positions, clips and fades the surface by its motion
//   models, paints its background, and layers the content, the header, the
//   gesture hint and the left-edge strip of the back gesture; an obscured
//   surface stays alive but is neither laid out, painted nor hit.
// - HeaderWidget: the 96-high bar over a surface with a SurfaceHeader: brand
//   icon and title on the left, the close button on the right.
// - GestureHintWidget: the pill at the left edge that shows where the edge
//   swipe starts; any touch of the surface shows it.
// - PresenterLocalizations: the presenter's texts in one locale, from the
//   app's message tables with the English text as fallback.
//
// Example:
//   toolkit::Make<HeaderWidget>(header, [] { exitToHome(); });
//   PresenterLocalizations::withLocale("de-DE").navigatedBack();
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "dockui/presenter/system.activity.presenter/surface_coordinator.h"
#include "dockui/presenter/system.common.surface_container/surface_models.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "platform/toolkit/gestures/recognizers.h"
#include "platform/toolkit/painting/effects.h"
#include "platform/toolkit/widgets/framework.h"
#include "platform/toolkit/widgets/text.h"

namespace dockui::presenter {

class PresenterLocalizations final {
 public:
  static PresenterLocalizations withLocale(std::string locale) { return PresenterLocalizations(std::move(locale)); }
  const std::string& locale() const { return locale_; }
  std::string close() const;
  std::string thirdPartyBrandIcon() const;
  std::string navigatedBack() const;

 private:
  explicit PresenterLocalizations(std::string locale) : locale_(std::move(locale)) {}
  std::string locale_;
};

class HeaderWidget final : public toolkit::StatelessComponent {
 public:
  static constexpr double kHeight = 96;
  HeaderWidget(presenter_proto::SurfaceHeader header, std::function<void()> onExit, toolkit::KeyRef key = nullptr);
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

  // White for CANVAS, else transparent.
  static toolkit::Color computeBackgroundColor(const presenter_proto::SurfaceHeader& header);
  static toolkit::TextStyle computeTextStyle(const presenter_proto::SurfaceHeader& header, const TLTheme& theme);
  static toolkit::Color iconColor(const presenter_proto::SurfaceHeader& header);
  // The "close" glyph of the toolkit's icon font.
  static toolkit::IconData closeIcon() { return toolkit::IconData{.codePoint = 0xE5CD}; }

 private:
  presenter_proto::SurfaceHeader header_;
  std::function<void()> onExit_;
};

class GestureHintWidget final : public toolkit::StatelessComponent {
 public:
  static constexpr double kWidth = 8;
  static constexpr double kHeight = 72;
  static constexpr toolkit::Color kPillColor = toolkit::Color(0xFFBDBDBD);
  GestureHintWidget(Observable<double> hintOpacity, std::function<void()> onShow, std::function<void()> onTap,
                    toolkit::KeyRef key = nullptr);
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;
  // Where the pill and its tap target sit on the surface.
  static toolkit::Alignment alignment() { return toolkit::Alignment{-0.964, 0.0}; }
  static const toolkit::KeyRef& PillKey();
  static const toolkit::KeyRef& TapTargetKey();

 private:
  Observable<double> hintOpacity_;
  std::function<void()> onShow_;
  std::function<void()> onTap_;
};

class SurfaceContainer final : public toolkit::StatelessComponent {
 public:
  static constexpr double kEdgeStripWidth = 32;
  struct Args {
    ViewHandle viewHandle{};
    std::shared_ptr<SurfacePosition> surfacePosition{};
    std::shared_ptr<SurfaceOpacity> surfaceOpacity{};
    std::function<void(toolkit::Offset)> onGestureStarted;
    std::function<void(toolkit::Offset)> onGestureSwipeUpdated;
    std::function<void(const ViewHandle&)> onGestureSwipeEnded;
    bool isTranslucent = false;
    Observable<bool> isObscured{};
    toolkit::ComponentRef header{};
    toolkit::ComponentRef gestureHint{};
    bool enableBackGestures = true;
    toolkit::ComponentRef view{};
    std::optional<toolkit::Color> containerBackgroundColor{};
    activity_proto::BackGestureOptions backGestureOptions{};
    // The provider style behind the header, from the surface's header.
    std::optional<presenter_proto::SurfaceHeader> surfaceHeader{};
    toolkit::KeyRef key{};
  };
  explicit SurfaceContainer(Args args);
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

  // The kit's surface background.
  static ThemeResource<toolkit::RadialGradient> surfaceBackground();
  // The opaque colour of a provider's style: channels 0 to 255, cut to whole numbers.
  static toolkit::Color providerBackgroundColor(const orrindale::api::core_types::governed::Color& color);
  static const toolkit::KeyRef& EdgeStripKey();
  static const toolkit::KeyRef& HeaderBackgroundKey();

  // The component of `coordinator`, as the activity coordinator assembles it:
  // a repaint boundary keyed by the coordinator's key around the container.
  static toolkit::ComponentRef ForCoordinator(const std::shared_ptr<SurfaceCoordinator>& coordinator,
                                              std::function<void(toolkit::Offset)> onGestureStarted,
                                              std::function<void(toolkit::Offset)> onGestureSwipeUpdated,
                                              std::function<void(const ViewHandle&)> onGestureSwipeEnded,
                                              std::function<void()> onTapHeaderExitButton, bool enableBackGestures);

 private:
  static toolkit::ComponentRef buildClipped(const Args& args, double clipAmount);
  static toolkit::ComponentRef viewBackgroundWithHeader(const Args& args);
  static toolkit::ComponentRef buildEdgeStrip(const Args& args);
  std::shared_ptr<Args> args_;
};

}  // namespace dockui::presenter

/*
 * Draws the read-aloud controls that slide over a web page and turns presses into controller
 * calls. Each new model goes through update(), where reconcile() compares the status the model
 * wants with the one shown. toggle(), minimize() and expand() share a single animation and start a
 * slide only when none is running; the end of a slide checks the model again, so a change that
 * came meanwhile is not lost. build() derives the offset from the animation value and
 * fractionHidden_. Timer and slide callbacks go through whileAlive(), as they may outlive the
 * state.
 */
#include "dockui/browser/read_aloud/player_overlay.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <utility>

#include "dockui/browser/view/browser_window_localizations.h"
#include "dockui/browser/view/small_controls.h"
#include "dockui/presenter/widgets.card/gradient_shadow.h"
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/presenter/utils/utils.h"
#include "dockui/visualelements/ve_types.h"
#include "dockui/visualelements/visual_element.h"
#include "logs.pb.h"
#include "logs/proto/visual_element.pb.h"
#include "platform/toolkit/animation/transitions.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/material/widgets.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/layout.h"
#include "platform/toolkit/widgets/text.h"

namespace dockui::browser::read_aloud {

namespace {

namespace bw = ::orrindale::ferrane::tidelantern::system::browser_window;
using presenter::ThemeResource;
using toolkit::Color;
using toolkit::ComponentRef;
using toolkit::EdgeInsets;
using toolkit::Make;
using Status = PlayerOverlayState::Status;
using PlaybackStatus = bw::ReadAloudSubmodel_PlaybackStatus;

constexpr Status kHidden = bw::ReadAloudSubmodel_PlayerOverlayStatus_HIDDEN;
constexpr Status kExpanded = bw::ReadAloudSubmodel_PlayerOverlayStatus_EXPANDED;
constexpr Status kMinimized = bw::ReadAloudSubmodel_PlayerOverlayStatus_MINIMIZED;

constexpr ThemeResource<Color> kEnabledControl{.light = Color(0xFF3C4043), .dark = Color(0xFFE8EAED)};
constexpr ThemeResource<Color> kDisabledControl{.light = Color(0xFFBDC1C6), .dark = Color(0xFF5F6368)};
// Alpha comes first: E6 is 230 of 255, about 90 percent opaque, so the page shows through faintly.
// The shadow's 26 is 38 of 255, about 15 percent.
constexpr ThemeResource<Color> kBackground{.light = Color(0xE6FFFFFF), .dark = Color(0xE6303134)};
constexpr ThemeResource<Color> kShadow{.light = Color(0x263C4043), .dark = Color(0x26000000)};
constexpr ThemeResource<Color> kTimeText{.light = Color(0xFF80868B), .dark = Color(0xFF9AA0A6)};
constexpr ThemeResource<Color> kTrackInactive{.light = Color(0xFFDADCE0), .dark = Color(0xFF5F6368)};

constexpr double kIconSize = 50;
constexpr double kButtonPadding = 42;

const toolkit::Logger& Log() { return toolkit::Logger::Get(kPlayerOverlayLogger); }

toolkit::KeyRef Key(const char* key) { return toolkit::MakeValueKey(std::string(key)); }

ferrane::Ref<google::protobuf::Int32Value> Int32(int32_t value) {
  ferrane::Ref<google::protobuf::Int32Value> request;
  request.mutate()->set_value(value);
  return request;
}

// A controller call as a button's action; the answer is not waited for by
// the overlay, a failure only logged.
presenter::TLInkWell::OnTap Call(std::shared_ptr<PlayerOverlayWidget::Controller> controller,
                                 std::function<toolkit::Future<ferrane::Ref<google::protobuf::Empty>>(
                                     const PlayerOverlayWidget::Controller&)> call) {
  // The closure shares ownership of the controller the button was built with. Without a controller
  // the tap does nothing and is finished at once; the empty then() drops the answer to give the
  // plain future that a button action returns.
  return [controller, call = std::move(call)]() -> toolkit::Future<void> {
    if (controller == nullptr) return toolkit::MakeFuture();
    return call(*controller).then([](const auto&) {});
  };
}

}  // namespace

std::unique_ptr<toolkit::State> PlayerOverlayWidget::createState() const {
  return std::make_unique<PlayerOverlayState>();
}

const bw::ReadAloudSubmodel& PlayerOverlayState::readAloud() const { return model().readaloud(); }

void PlayerOverlayState::initState() {
  toolkit::SingleTickerProviderState<PlayerOverlayWidget>::initState();
  // Value 1.0 is the end of a slide out, which fits an overlay that starts hidden. The animation
  // has to exist before update(), because a model that already asks for the overlay starts the
  // first slide right there.
  animation_ = toolkit::AnimationController::Make(
      {.value = 1.0, .duration = PlayerOverlayWidget::kSlideDuration, .vsync = this});
  curve_ = std::make_shared<const toolkit::Cubic>(0.25, 0.1, 0.25, 1.0);
  model_ = component().model();
  // A view that creates the overlay with the model already asking for it
  // shows it at once rather than at the next model.
  update();
}

void PlayerOverlayState::didUpdateComponent(const toolkit::Component& old) {
  toolkit::SingleTickerProviderState<PlayerOverlayWidget>::didUpdateComponent(old);
  model_ = component().model();
  update();
}

// The flag falls first, so a callback set off by ending the timer or the animation finds it false
// and does nothing.
void PlayerOverlayState::dispose() {
  *alive_ = false;
  timer_.cancel();
  animation_->dispose();
  toolkit::SingleTickerProviderState<PlayerOverlayWidget>::dispose();
}

// Wraps an action that uses `this` but may run late. The weak pointer covers a state already
// destroyed, the flag one that is disposed but still in memory.
std::function<void()> PlayerOverlayState::whileAlive(std::function<void()> action) {
  return [alive = std::weak_ptr<bool>(alive_), action = std::move(action)] {
    auto flag = alive.lock();
    if (flag && *flag) action();
  };
}

void PlayerOverlayState::rebuild() {
  if (mounted()) setState();
}

// At the test isPreloaded_ still holds the previous model's value, so the timer starts on the
// change to preloaded and not again with each later model; assigning it earlier would keep the
// timer from starting here. reconcile() goes first because it can move status_ from hidden to
// expanded, which the test reads.
void PlayerOverlayState::update() {
  reconcile();
  if (!isPreloaded_ && readAloud().ispreloaded() && status_ != kHidden) startMinimizationTimer();
  isPreloaded_ = readAloud().ispreloaded();
}

// Two differences lead to a slide: shown but wanted hidden, and hidden but wanted expanded. A
// minimized overlay whose model still says expanded is left alone, or the next model would undo
// the minimizing.
void PlayerOverlayState::reconcile() {
  const Status wanted = readAloud().playeroverlaystatus();
  if ((wanted == kHidden && status_ != kHidden) || (wanted == kExpanded && status_ == kHidden)) toggle();
}

void PlayerOverlayState::toggle() {
  // A slide is running: slideEnded() looks at the model again when it ends.
  if (animation_->isAnimatingNow()) return;
  // Showing changes status_ before the slide, since build() draws nothing while it is hidden. The
  // value runs from 1.0 down to 0, so with fractionHidden_ at 1.0 the overlay moves from fully out
  // to its place.
  if (status_ == kHidden) {
    fractionHidden_ = 1.0;
    status_ = kExpanded;
    rebuild();
    auto slid = animation_->reverse(1.0);
    slid.then(whileAlive([this] {
          // Covers content that was preloaded before the overlay came up, where update() sees no
          // change. A timer already running is restarted, so the wait counts from the end of the
          // slide.
          if (isPreloaded_ && readAloud().ispreloaded()) startMinimizationTimer();
          slideEnded();
        }))
        .detach();
    return;
  }
  // Hiding keeps the old status_ until the slide is over, so the overlay stays drawn on its way
  // out. hiding_ marks that time and keeps the minimization timer from being started again.
  timer_.cancel();
  hiding_ = true;
  fractionHidden_ = 1.0;
  rebuild();
  auto slid = animation_->forward(status_ == kMinimized ? 0.5 : 0.0);
  slid.then(whileAlive([this] {
        hiding_ = false;
        status_ = kHidden;
        rebuild();
        slideEnded();
      }))
      .detach();
}

// Needed because toggle() returns at once while a slide runs: if the model asks for the overlay
// again during a slide out, it is found hidden here and brought back.
void PlayerOverlayState::slideEnded() { reconcile(); }

// Each call replaces the running timer and so starts the full wait anew. Whether the overlay is
// expanded is not asked here; minimize() decides that when the time is up.
void PlayerOverlayState::startMinimizationTimer() {
  if (readAloud().disableminimization()) return;
  // Nothing to minimize while the overlay is hidden or sliding out.
  if (status_ == kHidden || hiding_) return;
  Log().info("Starting minimization timer");
  timer_.cancel();
  timer_ = toolkit::Timer::Run(PlayerOverlayWidget::kMinimizeAfter, whileAlive([this] { minimize(); }));
}

void PlayerOverlayState::minimize() {
  if (status_ != kExpanded || hiding_ || animation_->isAnimatingNow()) return;
  // Causes no jump: the value is 0 while expanded, and 0 × 0.5 is still 0. The run up to 1 then
  // ends with the overlay half out.
  fractionHidden_ = 0.5;
  rebuild();
  auto slid = animation_->forward();
  slid.then(whileAlive([this] {
        // A hide that started meanwhile owns the status.
        if (hiding_ || status_ == kHidden) return;
        status_ = kMinimized;
        rebuild();
        slideEnded();
      }))
      .detach();
}

// fractionHidden_ is still 0.5 from minimize(), so taking the value from 1 back to 0 moves the
// overlay from half out to fully shown. status_ stays minimized until the end, and further taps
// during the slide are ignored.
void PlayerOverlayState::expand() {
  if (status_ != kMinimized || animation_->isAnimatingNow()) return;
  auto slid = animation_->reverse();
  slid.then(whileAlive([this] {
        if (hiding_ || status_ == kHidden) return;
        status_ = kExpanded;
        rebuild();
        slideEnded();
      }))
      .detach();
}

// Goes by the model's playback status at the moment of the press, not by the icon drawn. Each case
// returns, which leaves the last line for numbers that the enum does not name.
void PlayerOverlayState::onPlayOrPause() {
  const auto controller = component().controller();
  switch (readAloud().playbackstatus()) {
    case bw::ReadAloudSubmodel_PlaybackStatus_PLAYING:
      if (controller) controller->pause().detach();
      return;
    case bw::ReadAloudSubmodel_PlaybackStatus_PAUSED:
      if (controller) controller->resume().detach();
      return;
    case bw::ReadAloudSubmodel_PlaybackStatus_IDLE:
      Log().warning("Ignoring playback press as status is idle.");
      return;
    case bw::ReadAloudSubmodel_PlaybackStatus_PLAYBACK_STATUS_UNDEFINED:
      Log().warning("Ignoring playback press as status is undefined.");
      return;
  }
  Log().severe("Ignoring playback press as status is unknown.");
}

void PlayerOverlayState::onIncrementPlaybackRate(toolkit::TextDirection direction) {
  const auto controller = component().controller();
  if (!controller) return;
  // The locale is copied now because the answer comes later, when this context may be gone. The
  // continuation uses no member, so the new rate is announced even if the overlay has closed by
  // then.
  const std::string locale = BrowserWindowLocalizations::of(context()).localeName();
  auto answered = controller->incrementPlaybackRate();
  answered
      .then([locale, direction](const ferrane::Ref<google::protobuf::DoubleValue>& rate) {
        const std::string text =
            BrowserWindowLocalizations(locale).playerOverlayNewPlaybackRateForScreenReader(rate->value());
        return presenter::Announcer::instance().announce(text, direction);
      })
      .detach();
}

ComponentRef PlayerOverlayState::build(toolkit::BuildContext& context) {
  // Hidden: nothing shown, nothing takes input.
  if (status_ == kHidden) return toolkit::SizedBox::Shrink();

  const auto theme = presenter::TLTheme::of(context);
  const BrowserWindowLocalizations texts = BrowserWindowLocalizations::of(context);
  const toolkit::TextDirection direction = toolkit::Directionality::Of(context);
  const bw::ReadAloudSubmodel& state = readAloud();
  // One flag governs all the controls: until the content is preloaded, the buttons have no action
  // and the slider neither seeks nor shows a thumb.
  const bool enabled = isPreloaded_;
  const Color control = (enabled ? kEnabledControl : kDisabledControl).extractFrom(theme);
  const auto controller = component().controller();

  // The buttons.
  auto iconButton = [&](const char* asset, const char* key, presenter::TLInkWell::OnTap action, const char* label,
                        int veType) {
    return BrowserWindowButton::image(
        asset, Key(key), enabled ? std::move(action) : nullptr, BrowserWindowText(label, context), veType,
        {.color = control, .height = kIconSize, .width = kIconSize, .padding = EdgeInsets::Symmetric(kButtonPadding, 0)});
  };
  ComponentRef rewind = iconButton("assets/ic_back_10.svg", kRewindKey,
                                   Call(controller, [](const auto& c) { return c.rewind(Int32(10)); }),
                                   "Go Back 10 Seconds", kRewindVeType);
  ComponentRef fastForward = iconButton("assets/ic_forward_30.svg", kFastForwardKey,
                                        Call(controller, [](const auto& c) { return c.fastForward(Int32(30)); }),
                                        "Go Forward 30 Seconds", kFastForwardVeType);
  // whileAlive() gives a function without a result, so this wrapper adds the finished future that
  // a button action returns.
  presenter::TLInkWell::OnTap playOrPause = [run = whileAlive([this] { onPlayOrPause(); })] {
    run();
    return toolkit::MakeFuture();
  };
  // Any status but PAUSED shows the pause icon, idle and undefined included; onPlayOrPause()
  // ignores presses in those two with a warning.
  const bool paused = state.playbackstatus() == bw::ReadAloudSubmodel_PlaybackStatus_PAUSED;
  ComponentRef play = paused ? iconButton("assets/ic_play_browser.svg", kPlayKey, playOrPause, "Play", kPlayVeType)
                             : iconButton("assets/ic_pause_browser.svg", kPauseKey, playOrPause, "Pause", kPauseVeType);

  ::logs::proto::visual_element::TidelanternBrowserWindowVisualElementMetadata metadata;
  // The tap is logged with the rate the button shows, that is the one before the press changes it.
  metadata.set_playbackrate(state.playbackrate());
  presenter::TLInkWell::OnTap incrementRate = [run = whileAlive([this, direction] {
                                                  onIncrementPlaybackRate(direction);
                                                })] {
    run();
    return toolkit::MakeFuture();
  };
  ComponentRef rate = BrowserWindowButton::text(
      texts.formatPlaybackRate(state.playbackrate()), Key(kPlaybackRateKey), enabled ? incrementRate : nullptr,
      BrowserWindowText("Change Playback Speed", context),
      toolkit::TextStyle{.color = control, .fontSize = 40, .fontWeight = 400, .height = 1.25},
      {visualelements::veMetadata(::logs::tidelanternBrowserWindowVeMetadata, metadata)});

  ComponentRef controls = toolkit::Stack::Make(
      {.alignment = toolkit::Alignment::Center(),
       .children = {Make<toolkit::Align>(toolkit::Alignment::CenterLeft(), rate),
                    toolkit::Row::Make({.mainAxisSize = toolkit::MainAxisSize::kMin,
                                        .children = {rewind, play, fastForward}})}});

  // The progress area.
  const int32_t positionMs = state.positionms();
  const int32_t durationMs = state.durationms();
  // A zero duration gives 0 instead of a division by zero. 30000 of 120000 ms gives 0.25, and a
  // position past the end is held at 1.0.
  const double value =
      durationMs != 0 ? std::clamp(double(positionMs) / double(durationMs), 0.0, 1.0) : 0.0;
  std::function<void(double)> seek;
  if (enabled) {
    // Reverses the division above: 0.25 of 120000 ms seeks to 30000, rounded to a whole
    // millisecond.
    seek = [controller, durationMs](double to) {
      if (controller) controller->setPlaybackPosition(Int32(int32_t(std::lround(to * durationMs)))).detach();
    };
  }
  ComponentRef slider = toolkit::Slider::Make(
      {.value = value,
       .onChanged = seek,
       .trackHeight = 4,
       .thumb = enabled ? RectangularSliderThumbShape::painter(control)
                        : toolkit::Slider::ThumbPainter([](toolkit::Canvas&, toolkit::Offset, bool) {}),
       .horizontalPadding = kButtonPadding,
       .activeColor = control,
       .inactiveColor = kTrackInactive.extractFrom(theme)});
  const toolkit::TextStyle timeStyle{.color = kTimeText.extractFrom(theme), .fontSize = 24, .fontWeight = 400};
  const bool missing = durationMs == 0;
  ComponentRef times = Make<toolkit::Padding>(
      EdgeInsets::LTRB(56, 0, 56, 18),
      toolkit::Row::Make(
          {.mainAxisAlignment = toolkit::MainAxisAlignment::kSpaceBetween,
           .children = {toolkit::Text::Make(texts.formatDuration(std::chrono::milliseconds(positionMs), missing),
                                            timeStyle),
                        toolkit::Text::Make(texts.formatDuration(std::chrono::milliseconds(durationMs), missing),
                                            timeStyle)}}));
  // Screen readers get one label for the slider and both times, whose own semantics are left out.
  // Negative times count as zero in it.
  ComponentRef progress = toolkit::Semantics::Make(
      {.label = texts.progressBar(std::chrono::milliseconds(std::max(positionMs, 0)),
                                  std::chrono::milliseconds(std::max(durationMs, 0))),
       .container = true,
       .excludeSemantics = true},
      toolkit::Column::Make({.mainAxisSize = toolkit::MainAxisSize::kMin,
                             .crossAxisAlignment = toolkit::CrossAxisAlignment::kStretch,
                             .children = {slider, times}}));
  if (status_ == kMinimized) {
    // Minimized: the whole area is one tap target that brings the overlay
    // back up; the slider gets nothing.
    progress = toolkit::GestureDetector::Make({.onTap = whileAlive([this] { expand(); }),
                                               .behavior = toolkit::HitTestBehavior::kOpaque,
                                               .child = Make<toolkit::IgnorePointer>(progress),
                                               .key = Key(kProgressAreaKey)});
  } else {
    // The empty padding only carries the key, so the progress area is found under the same key
    // whether minimized or not.
    progress = Make<toolkit::Padding>(EdgeInsets{}, progress, Key(kProgressAreaKey));
  }

  ComponentRef body = Make<presenter::GradientShadow>(presenter::GradientShadow::Args{
      .color = kShadow.extractFrom(theme),
      .offset = {0, -4},
      .blurRadius = 8,
      .child = Make<toolkit::DecoratedBox>(
          toolkit::BoxDecoration{.color = kBackground.extractFrom(theme)},
          Make<toolkit::Padding>(EdgeInsets::LTRB(0, 14, 0, 29),
                                 toolkit::Column::Make({.mainAxisSize = toolkit::MainAxisSize::kMin,
                                                        .crossAxisAlignment = toolkit::CrossAxisAlignment::kStretch,
                                                        .children = {progress, controls}})))});
  // The body is handed in as the child, so an animation tick moves it without building it again.
  // fractionHidden_ is read on each tick: minimized, the curve gives 1.0 and the offset is 1.0 ×
  // 0.5, half out.
  ComponentRef moved = Make<toolkit::AnimatedBuilder>(
      animation_,
      [this](toolkit::BuildContext&, const ComponentRef& child) -> ComponentRef {
        return Make<toolkit::FractionalTranslation>(
            toolkit::Offset(0, curve_->transform(animation_->value()) * fractionHidden_), child);
      },
      body);

  // The spacer takes the free height and keeps the overlay at the bottom.
  ComponentRef column = toolkit::Column::Make(
      {.crossAxisAlignment = toolkit::CrossAxisAlignment::kStretch,
       .children = {Make<toolkit::Spacer>(), moved}});
  // A tap starts the wait anew, so the overlay does not minimize while it is being used. expand()
  // relies on this, as it starts no timer itself.
  ComponentRef tapped = PassthroughGestureDetector::Make(
      {.child = column,
       .onTap = whileAlive([this] { startMinimizationTimer(); }),
       .key = Key(kPlayerOverlayGestureDetectorKey)});
  return Make<presenter::RilkVisualElement>(visualelements::VisualElementType(kPlayerOverlayVeType),
                                            presenter::RilkVisualElement::Args{.child = tapped});
}

}  // namespace dockui::browser::read_aloud

/*
 * Opens one modal dialog at a time and makes each way of closing it end in the same cleanup. The
 * driver's shared state holds the showing flag and a notifier with the current close function;
 * show() fills both before pushing the route, and cleanup resets both. The dialog's buttons do not
 * know the driver: they fetch the close function from the notifier when pressed, just as hide()
 * does. The route's completion also runs the cleanup, which covers a dialog closed by the
 * navigator. Closures kept in the state hold only weak references to the route and the state.
 */
#include "dockui/features/answers/local_place/screens/about_ratings_overlay.h"

#include "dockui/presenter/widgets.theme/fonts.h"
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"
#include "dockui/presenter/widgets.buttons/tl_action_button.h"
#include "dockui/presenter/widgets.buttons/tl_action_button_style.h"
#include "dockui/visualelements/ve_types.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/material/widgets.h"
#include "platform/toolkit/navigation/navigator.h"
#include "platform/toolkit/painting/borders.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::features::answers::local_place {

namespace {

using toolkit::ComponentRef;
using toolkit::Make;

// Shared by the driver and the dialog's buttons, so one logger tells the whole story of a dialog
// from opening to tap.
const toolkit::Logger& Log() { return toolkit::Logger::Get(kAboutRatingsLoggerName); }

constexpr presenter::ThemeResource<toolkit::Color> kDialogBackground{.light = toolkit::Color(0xFFFFFFFF),
                                                                     .dark = toolkit::Color(0xFF303134)};

// Without a color the style leaves it unset, as the two button labels do; the body text passes its
// own grey.
toolkit::TextStyle Sans(double size, int weight, std::optional<toolkit::Color> color = std::nullopt) {
  return {.color = color,
          .fontFamily = presenter::kVeltraSans,
          .fontFamilyFallback = presenter::kitFontFallback(),
          .fontSize = size,
          .fontWeight = weight,
          .height = 1.25};
}

}  // namespace

AboutRatingsOverlayDriver::AboutRatingsOverlayDriver(LearnMoreCallback learnMore)
    : state_(std::make_shared<State>()) {
  state_->learnMore = std::move(learnMore);
}

// May run twice for one dialog, once from the close function and once from the route's completion.
// Both steps are plain resets, so the second run changes nothing. The default function has id 0
// while ids handed out start at 1, so the notifier can tell "no dialog" from an open one.
void AboutRatingsOverlayDriver::State::cleanupAfterDialogClose() {
  hideFunction->setValue(OverlayHideFunction{});
  showing = false;
}

void AboutRatingsOverlayDriver::show(toolkit::BuildContext& context) {
  // The flag guards the single notifier slot: a second dialog would overwrite the close function
  // of the first, which hide() could then no longer reach.
  if (state_->showing) {
    Log().warning("Attempted to trigger overlay when already showing");
    return;
  }
  Log().info("Triggering overlay");
  // Set before the route is pushed, so a nested or repeated call during the push is already turned
  // away.
  state_->showing = true;

  // The theme as it is now, without following later changes.
  auto* inherited = context.getInheritedComponentOfExactType<presenter::InheritedTheme>();
  // With no inherited theme above the context, the dialog falls back to the dark theme mode.
  const presenter::TLTheme theme = inherited ? inherited->theme() : presenter::TLTheme(presenter::darkThemeMode());
  const LocalPlaceLocalizations localizations = LocalPlaceLocalizations::of(context);
  toolkit::NavigatorState& navigator = toolkit::Navigator::Of(context, /*rootNavigator=*/true);
  // The route's builder holds the state strongly, so the notifier and the learn-more callback
  // outlive a driver that is destroyed while its dialog is still open.
  std::shared_ptr<State> state = state_;
  auto route = toolkit::DialogRoute::Make(context, [theme, localizations, state](toolkit::BuildContext&) {
    return Make<AboutRatingsOverlay>(theme, localizations, state->hideFunction, state->learnMore);
  });

  // Weak on purpose: the state owns the notifier, the notifier owns the close function, and the
  // route's builder owns the state. A strong reference to either one in the close function would
  // form a cycle that keeps them alive until the next cleanup.
  std::weak_ptr<toolkit::DialogRoute> weakRoute = route;
  std::weak_ptr<State> weakState = state_;
  // Installed before the push, so the dialog has a working close function from its first build on.
  // Successive dialogs get ids 1, 2, 3 and so on, which makes each new function differ from the
  // one before under the id comparison.
  state_->hideFunction->setValue(OverlayHideFunction{
      .id = state_->nextId++, .run = [weakRoute, weakState] {
        // Locked before the route is removed, since dropping the route may release the last other
        // owner of the state. The local pointer keeps the state alive for the cleanup.
        auto living = weakState.lock();
        // The route knows its navigator while it is on it.
        if (auto open = weakRoute.lock(); open && open->navigator()) open->navigator()->removeRoute(*open);
        if (living) living->cleanupAfterDialogClose();
      }});
  // The completion reaches the state through the weak pointer, so it does nothing once the state
  // is gone.
  navigator.push(route).onComplete([weakState](const toolkit::Future<std::any>&) {
    // Closed in any way, also by the navigator itself.
    if (auto living = weakState.lock()) living->cleanupAfterDialogClose();
  });
}

void AboutRatingsOverlayDriver::hide() {
  // A copy: running it replaces the notifier's value.
  const OverlayHideFunction current = state_->hideFunction->get();
  // With no dialog open this is the default function, whose body is empty, so no check is needed
  // here.
  current.run();
}

ComponentRef AboutRatingsOverlay::build(toolkit::BuildContext&) const {
  // The button closures below run long after this call, so they capture local copies instead of
  // the component itself.
  const presenter::TLTheme theme = theme_;
  std::shared_ptr<OverlayHideNotifier> hideFunction = hideFunction_;
  AboutRatingsOverlayDriver::LearnMoreCallback learnMore = learnMore_;
  const std::string learnMoreText = localizations_.learnMore();
  const std::string okText = localizations_.ok();

  ComponentRef learnMoreButton = Make<presenter::RilkVisualElement>(
      visualelements::VisualElementType(kLearnMoreVeType),
      presenter::RilkVisualElement::Args{
          .childBuilder = [theme, hideFunction, learnMore,
                           learnMoreText](const visualelements::VisualElementController& ve) -> ComponentRef {
            return presenter::TLActionButton::text(
                learnMoreText, presenter::TLActionButtonStyle::textOnlyNoExpand(theme),
                {.onPressed =
                     [hideFunction, learnMore]() -> toolkit::Future<void> {
                       Log().info("\"Learn more\" link tapped");
                       // Copied out first, for the same reason as in hide(): the cleanup replaces
                       // the notifier's value and would destroy the function object while it is
                       // still running. The dialog is closed before the callback starts, so
                       // whatever the callback opens does not end up beneath it.
                       const OverlayHideFunction hide = hideFunction->get();
                       hide.run();
                       // Not awaited: the dialog is already gone.
                       if (learnMore) learnMore().detach();
                       return toolkit::Future<void>();
                     },
                 .interactionListener = ve},
                Sans(32, 500));
          }});

  ComponentRef okButton = Make<presenter::RilkVisualElement>(
      visualelements::VisualElementType(kOkVeType),
      presenter::RilkVisualElement::Args{
          .childBuilder = [theme, hideFunction, okText](const visualelements::VisualElementController& ve)
              -> ComponentRef {
            // The label sits centred in a box 180 wide, so the button keeps its width whatever the
            // length of the translated text.
            return presenter::TLActionButton::Make(
                Make<toolkit::SizedBox>(180.0, std::nullopt,
                                        Make<toolkit::Center>(toolkit::Text::Make(okText, Sans(32, 500)))),
                presenter::TLActionButtonStyle::primary(theme),
                {.onPressed =
                     [hideFunction]() -> toolkit::Future<void> {
                       Log().info("\"OK\" button tapped");
                       // Takes the same close path as "Learn more" but leaves the callback alone.
                       const OverlayHideFunction hide = hideFunction->get();
                       hide.run();
                       return toolkit::Future<void>();
                     },
                 .interactionListener = ve});
          }});

  // Only the width of the body is fixed; the height follows from the wrapped text. The background
  // is picked from the theme passed in, not from one looked up in the build context.
  ComponentRef dialog = toolkit::AlertDialog::Make(
      {.content = Make<toolkit::SizedBox>(
           592.0, std::nullopt,
           toolkit::Text::Make(localizations_.aboutRatingsBody(), Sans(24, 400, toolkit::Color(0xFF80868B)))),
       .actions = {learnMoreButton, okButton},
       .contentPadding = toolkit::EdgeInsets::All(32),
       .actionsPadding = toolkit::EdgeInsets::Symmetric(32, 24),
       .backgroundColor = kDialogBackground.extractFrom(theme),
       .shape = std::make_shared<toolkit::RoundedRectangleBorder>(toolkit::BorderSide::None(),
                                                                  toolkit::BorderRadius::Circular(16)),
       .insetPadding = toolkit::EdgeInsets::Symmetric(40, 24)});
  // The dialog shows in the theme it opened with, whatever changes later.
  return Make<presenter::InheritedTheme>(
      theme, Make<presenter::RilkVisualElement>(visualelements::VisualElementType(kVeType),
                                                presenter::RilkVisualElement::Args{.child = dialog}));
}

}  // namespace dockui::features::answers::local_place

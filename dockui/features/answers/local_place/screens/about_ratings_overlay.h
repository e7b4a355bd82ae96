// dockui/features/answers/local_place/screens/about_ratings_overlay.h
//
// The about-ratings dialog of the place pages, which explains how the reviews
// behind a rating are handled:
// - AboutRatingsOverlayDriver: one per place view; opens at most one dialog
//   over the root navigator, closes it on hide(), and is closed again however
//   the dialog went away (a button, hide(), or the navigator itself);
// - AboutRatingsOverlay: the dialog, in the theme that was current when it
//   opened: the body text, "Learn more" (closes, then runs the learn-more
//   callback) and "Ok" (only closes).
// The driver and the dialog log on "local_place_about_ratings".
//
// Example:
//   auto driver = std::make_shared<AboutRatingsOverlayDriver>([client] { return client->onViewContributionPolicy(); });
//   driver->show(context);  // opens the dialog
//   driver->show(context);  // logs "Attempted to trigger overlay when already showing"
//   driver->hide();         // closes it
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "dockui/features/answers/local_place/screens/place_texts.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "platform/toolkit/foundation/listenable.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::features::answers::local_place {

inline constexpr const char* kAboutRatingsLoggerName = "local_place_about_ratings";

// The function that closes the open dialog; notifiers compare them by id.
struct OverlayHideFunction {
  uint64_t id = 0;
  std::function<void()> run = [] {};
  bool operator==(const OverlayHideFunction& other) const { return id == other.id; }
};
using OverlayHideNotifier = toolkit::ValueNotifier<OverlayHideFunction>;

class AboutRatingsOverlayDriver final {
 public:
  using LearnMoreCallback = std::function<toolkit::Future<void>()>;

  explicit AboutRatingsOverlayDriver(LearnMoreCallback learnMore);
  AboutRatingsOverlayDriver(const AboutRatingsOverlayDriver&) = delete;
  AboutRatingsOverlayDriver& operator=(const AboutRatingsOverlayDriver&) = delete;

  // Opens the dialog over the root navigator of `context`; a warning and
  // nothing else while one is open.
  void show(toolkit::BuildContext& context);
  // Closes the open dialog; nothing without one.
  void hide();
  bool isShowing() const { return state_->showing; }

 private:
  struct State {
    LearnMoreCallback learnMore;
    bool showing = false;
    uint64_t nextId = 1;
    std::shared_ptr<OverlayHideNotifier> hideFunction = std::make_shared<OverlayHideNotifier>(OverlayHideFunction{});
    void cleanupAfterDialogClose();
  };
  std::shared_ptr<State> state_;
};

class AboutRatingsOverlay final : public toolkit::StatelessComponent {
 public:
  static constexpr int kVeType = 149759;
  static constexpr int kLearnMoreVeType = 149760;
  static constexpr int kOkVeType = 149761;

  AboutRatingsOverlay(presenter::TLTheme theme, LocalPlaceLocalizations localizations,
                      std::shared_ptr<OverlayHideNotifier> hideFunction,
                      AboutRatingsOverlayDriver::LearnMoreCallback learnMore)
      : toolkit::StatelessComponent(nullptr),
        theme_(std::move(theme)),
        localizations_(std::move(localizations)),
        hideFunction_(std::move(hideFunction)),
        learnMore_(std::move(learnMore)) {}
  const presenter::TLTheme& theme() const { return theme_; }
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  presenter::TLTheme theme_;
  LocalPlaceLocalizations localizations_;
  std::shared_ptr<OverlayHideNotifier> hideFunction_;
  AboutRatingsOverlayDriver::LearnMoreCallback learnMore_;
};

}  // namespace dockui::features::answers::local_place

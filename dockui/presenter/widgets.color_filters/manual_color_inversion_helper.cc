/*
 * Combines two remote inputs, the system's colour inversion and the platform's need for manual
 * inversion, into one yes-or-no answer for a callback. Each subscription writes its input into a
 * node, a third node derives the conjunction, and a listener on that node drops repeats before it
 * calls out. The nodes and the listener are wired before the subscriptions open, so a message
 * finds the whole chain in place. The lambdas hold the helper weakly, and disposal cancels the
 * listener.
 */
#include "dockui/presenter/widgets.color_filters/manual_color_inversion_helper.h"

#include <string>
#include <utility>

#include "dockui/presenter/utils/node_extension.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::presenter {
namespace {

namespace platform_services = ::orrindale::ferrane::tidelantern::platform_services::liborrindale;
namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;

const toolkit::Logger& Log() { return toolkit::Logger::Get("manual_color_inversion_helper"); }

// For detach(): a failure to open a subscription is logged.
auto WarnCouldNotFollow(const char* what) {
  return [what](const toolkit::AsyncError& error) {
    Log().warning(std::string("Could not follow ") + what + ": " + error.text());
  };
}

}  // namespace

std::shared_ptr<ManualColorInversionHelper> ManualColorInversionHelper::create(
    AccessibilityClient accessibility, DisplayConnectionClient displayConnection, Callback callback) {
  auto helper = std::make_shared<ManualColorInversionHelper>(std::move(accessibility), std::move(displayConnection),
                                                             std::move(callback));
  // Kept out of the constructor because start() calls shared_from_this(), which throws until a
  // shared_ptr owns the object.
  helper->start();
  return helper;
}

ManualColorInversionHelper::ManualColorInversionHelper(AccessibilityClient accessibility,
                                                       DisplayConnectionClient displayConnection, Callback callback)
    : accessibility_(std::move(accessibility)),
      displayConnection_(std::move(displayConnection)),
      callback_(std::move(callback)) {}

// Answers from the last reported value, so it agrees with what the callback heard and is false
// before the first report.
bool ManualColorInversionHelper::needsManualInversion() const { return lastReported_.value_or(false); }

void ManualColorInversionHelper::start() {
  const LifecycleHostDisposer::Disposer disposer = LifecycleHostDisposer::disposer(*this);
  inversionEnabled_->asSettable();
  manualInversion_->asSettable();
  // Starting both inputs at false gives the combined node a value before either service has
  // answered.
  NodeExtension::wire0WithInitialData(inversionEnabled_, false, disposer);
  NodeExtension::wire0WithInitialData(manualInversion_, false, disposer);
  combined_ = NodeExtension::wire2WithInitialData(
      ferrane::Node<bool>::Create(), inversionEnabled_, manualInversion_,
      [](bool inversion, bool manual) { return inversion ? manual : false; }, disposer);

  // The helper owns the subscription that holds the listener, so a strong pointer captured there
  // would form a cycle and keep the helper alive.
  std::weak_ptr<ManualColorInversionHelper> weak = shared_from_this();
  // The combined node repeats a value whenever an input is set again; the
  // callback hears each value once, when it differs from the last.
  reports_ = combined_->stream().listen([weak](const bool& invert) {
    auto self = weak.lock();
    // An empty lastReported_ differs from false as well as from true, which is why the initial
    // false gets through; a second false then stops here.
    if (!self || self->lastReported_ == invert) return;
    // Stored before the call, so a callback that asks needsManualInversion() already sees the new
    // answer.
    self->lastReported_ = invert;
    if (self->callback_) self->callback_(invert);
  });
  addDisposeCallback([weak] {
    auto self = weak.lock();
    if (self && self->reports_) self->reports_->cancel();
  });

  std::shared_ptr<ferrane::LifecycleHost> host = shared_from_this();
  ferrane::OnMessage<liborrindale::AccessibilityState> onAccessibility =
      [weak](const ferrane::Ref<liborrindale::AccessibilityState>& state) {
        auto self = weak.lock();
        // A state without the option leaves the last known value in place.
        if (self && !self->isDisposalStarted() && state->a11yoptions().has_colorinversionenabled()) {
          self->inversionEnabled_->setValue(state->a11yoptions().colorinversionenabled());
        }
        return toolkit::MakeFuture();
      };
  // The call is detached, so start() does not wait for the subscription, and a failure reaches
  // only the log while the other input carries on.
  accessibility_.subscribeToAccessibilityStateListenerChannel(std::move(onAccessibility), host)
      .detach(WarnCouldNotFollow("the accessibility state"));
  ferrane::OnMessage<platform_services::PlatformContext> onPlatform =
      [weak](const ferrane::Ref<platform_services::PlatformContext>& context) {
        auto self = weak.lock();
        if (self && !self->isDisposalStarted()) {
          self->manualInversion_->setValue(context->needsmanualwebviewcolorinversion());
        }
        return toolkit::MakeFuture();
      };
  displayConnection_.subscribeToPlatformContextChannel(std::move(onPlatform), host)
      .detach(WarnCouldNotFollow("the platform context"));
}

}  // namespace dockui::presenter

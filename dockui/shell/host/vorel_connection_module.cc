// The host-connection agent's module: the handler over the toolkit's binding,
// and the experiment-flag override.
#include <memory>
#include <utility>

#include "dockui/framework/lifecycle.h"
#include "dockui/shell/host/vorel_connection_handler.h"
#include "dockui/visualelements/web_content_flags.h"
#include "platform/toolkit/widgets/binding.h"

namespace dockui::shell {

namespace {

using ferrane::Ref;

// The switch names the four toolkit states one by one, so the handler's AppState does not depend
// on the order or numbering of the toolkit's enum.
AppState StateOf(toolkit::AppLifecycleState state) {
  switch (state) {
    case toolkit::AppLifecycleState::kResumed: return AppState::kResumed;
    case toolkit::AppLifecycleState::kInactive: return AppState::kInactive;
    case toolkit::AppLifecycleState::kPaused: return AppState::kPaused;
    case toolkit::AppLifecycleState::kDetached: return AppState::kDetached;
  }
  // Reached only by a value outside the four enumerators, which then counts as detached, a state
  // in which host method calls wait.
  return AppState::kDetached;
}

// The app's binding as the handler's lifecycle link: the binding current when
// the handler starts following.
class BindingLifecycleLink final : public AppLifecycleLink, public toolkit::BindingObserver {
 public:
  // The binding was given a bare pointer to this link, so the registration has to end before the
  // link is gone.
  ~BindingLifecycleLink() override { stop(); }

  std::optional<AppState> follow(Listener listener) override {
    // Ends an earlier registration first, so a second follow never leaves this link registered
    // twice or with an old binding.
    stop();
    // Stored before addObserver, so a notification finds the new listener from the moment of
    // registration.
    listener_ = std::move(listener);
    binding_ = &toolkit::Binding::ensureInitialized();
    binding_->addObserver(this);
    return StateOf(binding_->lifecycleState());
  }
  void stop() override {
    // The null check makes stop repeatable: an explicit stop followed by the destructor removes
    // the observer once.
    if (binding_ != nullptr) binding_->removeObserver(this);
    binding_ = nullptr;
  }

  void didChangeAppLifecycleState(toolkit::AppLifecycleState state) override {
    if (listener_.stateChanged) listener_.stateChanged(StateOf(state));
  }
  void didHaveMemoryPressure() override {
    if (listener_.memoryPressure) listener_.memoryPressure();
  }

 private:
  // Not owned; non-null from follow until stop.
  toolkit::Binding* binding_ = nullptr;
  Listener listener_;
};

}  // namespace

std::shared_ptr<VorelConnectionHandler> VorelConnectionModule::provideVorelConnectionHandler(
    std::shared_ptr<ferrane::Broker> broker) {
  return std::make_shared<VorelConnectionHandler>(std::move(broker), std::make_shared<BindingLifecycleLink>());
}

std::shared_ptr<PlatformContextServiceImpl> VorelConnectionModule::providePlatformContextService() {
  return std::make_shared<PlatformContextServiceImpl>();
}

std::shared_ptr<ferrane::LifecycleCallback> VorelConnectionModule::injectExperimentFlags(
    orrindale::ferrane::tidelantern::system::services::experiments::RilkExperimentsServiceClient experiments) {
  // The client is captured by value, because the callback runs at Init, after this function has
  // returned.
  return ferrane::lifecycleCallback([experiments] {
    orrindale::ferrane::tidelantern::system::services::experiments::RilkFlags flags;
    (*flags.mutable_flags())[visualelements::WebContentFlags::useJavaCorvaneImplementation().name()].set_boolvalue(true);
    // RilkExperimentsService replaces its whole table on this call, so flags set before this Init
    // do not survive it. The continuation drops the Empty reply, leaving a future without a value.
    return experiments.overrideRilkFlags(Ref(flags)).then([](const Ref<google::protobuf::Empty>&) {});
  });
}

}  // namespace dockui::shell

// The feature side of one activity and of the activity manager.
// - ActivityProxy: pushes views onto one activity, asks for its focus or
//   discard, reads and edits its attributes and follows its lifecycle.
//   ActivityProxyImpl is the proxy over the activity's broker interface.
// - ActivityManagerProxy: hands out activity proxies; ActivityManagerClientModule
//   provides it to a feature agent.
// - redactedAttributesText(): view attributes as the push log line shows them.
//
// Each activity proxy registers its own state listener with the broker and is
// disposed for good once the activity reports DISCARDED. A call that finds the
// activity gone (NOT_FOUND) is logged as a warning and otherwise ignored; other
// errors reach the caller. Every line goes to the logger "ActivityManagerProxy".
//
// Example:
//   auto activity = co_await managerProxy->createActivity();
//   auto controller = co_await activity->pushView<WeatherModel, WeatherController>(
//       weatherViewDescriptor,
//       [](std::shared_ptr<ActivityViewProxy<WeatherModel>> view) {
//         return std::make_shared<WeatherController>(std::move(view));
//       },
//       attributes);
//   co_await activity->requestFocus();
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "dockui/activities/activity/activity_view_proxy.h"
#include "dockui/client/views.h"
#include "dockui/framework/broker.h"
#include "dockui/framework/ref.h"
#include "orrindale/ferrane/tidelantern/system/activity/activity.ferrane.h"
#include "platform/toolkit/runtime/async_lock.h"
#include "platform/toolkit/foundation/diagnostics.h"
#include "platform/toolkit/foundation/listenable.h"
#include "platform/toolkit/runtime/future.h"

namespace dockui::activities::activity {

// redactedAttributesText()
//
// One entry per set field, in field-number order: the name, ":", the value's
// text without surrounding white space and two line breaks. The values of
// twenty presentation fields are in the clear, every other value is redacted.
// No attributes give the empty text.
//
// Example:
//   attributes.set_mode(proto::TRANSIENT);
//   *attributes.mutable_timeout() = *ActivityTimeout::transientMedium();
//   redactedAttributesText(&attributes);  // "mode:TRANSIENT\n\ntimeout:[REDACTED]\n\n"
std::string redactedAttributesText(const proto::ActivityViewAttributes* attributes);

namespace internal {
// The same with the personal-data switch given, so that both forms are tested.
std::string AttributesText(const proto::ActivityViewAttributes* attributes, bool personalDataLogging);
}  // namespace internal

using ActivityAttributesUpdate = std::function<void(proto::ActivityAttributes&)>;
using OptionalViewAttributes = std::optional<ferrane::Ref<proto::ActivityViewAttributes>>;

class ActivityProxy : public std::enable_shared_from_this<ActivityProxy> {
 public:
  virtual ~ActivityProxy() = default;

  // pushView()
  //
  // Creates a view of `descriptor` through the views service, lets `builder`
  // make its controller around the new view's ActivityViewProxy, pushes the
  // view onto the activity and waits until the proxy follows the view and the
  // attribute updates asked for meanwhile were sent. Fails with the StateError
  // "ActivityProxy is disposed" (nothing sent) and with the views service's
  // errors. When the activity went away meanwhile, the warning "pushView is
  // cancelled because the activity has been removed from the broker." is
  // logged and the controller is still returned, disposed as that of a
  // discarded view. A push that fails otherwise disposes it too.
  template <class M, class Controller, class C = ferrane::InterfaceClientBase>
  [[nodiscard]] toolkit::Future<std::shared_ptr<Controller>> pushView(
      const ferrane::client::ViewTypeDescriptor& descriptor,
      std::type_identity_t<std::function<std::shared_ptr<Controller>(std::shared_ptr<ActivityViewProxy<M, C>>)>> builder,
      OptionalViewAttributes attributes = std::nullopt) {
    return PushView<M, Controller, C>(shared_from_this(), descriptor, std::move(builder), std::move(attributes));
  }

  // push()
  //
  // The same for a controller built earlier on its own view proxy (disposed
  // when its push fails or is cancelled, which lets the host it was made
  // under go of it). A view is pushed once: a StateError (nothing sent, the
  // controller left alone) when it was pushed already or has been disposed.
  template <class Controller>
    requires std::is_base_of_v<internal::ActivityViewControllerBase, Controller>
  [[nodiscard]] toolkit::Future<void> push(toolkit::Future<std::shared_ptr<Controller>> controller,
                                           OptionalViewAttributes attributes = std::nullopt) {
    auto erased = controller.then([](const std::shared_ptr<Controller>& made) {
      return std::shared_ptr<internal::ActivityViewControllerBase>(made);
    });
    return pushController(std::move(erased), std::move(attributes));
  }

  [[nodiscard]] virtual toolkit::Future<void> requestFocus() = 0;
  // Does nothing at all once the proxy is disposed.
  [[nodiscard]] virtual toolkit::Future<void> requestDiscard() = 0;
  // The default (empty) attributes when the activity went away.
  [[nodiscard]] virtual toolkit::Future<ferrane::Ref<proto::ActivityAttributes>> activityAttributes() = 0;
  // Edits a copy of the current attributes and sends it, after every earlier call.
  [[nodiscard]] virtual toolkit::Future<void> setAttributes(ActivityAttributesUpdate update) = 0;
  virtual toolkit::ValueListenable<proto::ActivityState::Lifecycle>& lifecycle() = 0;
  virtual bool isDisposed() const = 0;

 protected:
  // Fails with "ActivityProxy is disposed" when disposed, else logs the push.
  virtual void beginPush(const OptionalViewAttributes& attributes) = 0;
  virtual const std::shared_ptr<ferrane::client::ViewsService>& viewsService() const = 0;
  // Pushes the view of `view` and initialises it (the steps after the view exists).
  [[nodiscard]] virtual toolkit::Future<void> sendPush(std::shared_ptr<internal::ActivityViewProxyCore> view,
                                                       std::string controllerName, OptionalViewAttributes attributes,
                                                       std::shared_ptr<ferrane::LifecycleHost> controller) = 0;
  [[nodiscard]] virtual toolkit::Future<void> pushController(
      toolkit::Future<std::shared_ptr<internal::ActivityViewControllerBase>> controller,
      OptionalViewAttributes attributes) = 0;

 private:
  template <class M, class Controller, class C>
  static toolkit::Future<std::shared_ptr<Controller>> PushView(
      std::shared_ptr<ActivityProxy> self, ferrane::client::ViewTypeDescriptor descriptor,
      std::function<std::shared_ptr<Controller>(std::shared_ptr<ActivityViewProxy<M, C>>)> builder,
      OptionalViewAttributes attributes) {
    self->beginPush(attributes);
    auto made = std::make_shared<std::shared_ptr<ActivityViewProxyImpl<M, C>>>();
    auto factory = [made, builder = std::move(builder)](
                       std::shared_ptr<ferrane::client::ViewProxyWithCommands<M, C>> viewProxy) {
      *made = ActivityViewProxyImpl<M, C>::create(std::move(viewProxy));
      return builder(*made);
    };
    toolkit::Future<std::shared_ptr<Controller>> creation =
        self->viewsService()->template createViewController<M, Controller, C>(descriptor, std::move(factory));
    std::shared_ptr<Controller> controller = co_await creation;
    std::shared_ptr<ferrane::LifecycleHost> host = ferrane::client::internal::Erase(controller).asHost;
    // The view goes with its controller.
    if (host != nullptr) host->addChildDisposable(*made);
    toolkit::Future<void> pushed =
        self->sendPush(*made, toolkit::ShortTypeName(typeid(*controller)), std::move(attributes), std::move(host));
    co_await pushed;
    co_return controller;
  }
};

namespace internal {

// ActivityStateListener
//
// The feature side's listener of one activity: registered with the broker when
// made, it keeps the activity's lifecycle; on DISCARDED it leaves the broker
// and disposes the value.
class ActivityStateListener final : public proto::ActivityStateListener,
                                    public std::enable_shared_from_this<ActivityStateListener> {
 public:
  static std::shared_ptr<ActivityStateListener> create(std::shared_ptr<ferrane::Broker> broker);
  ~ActivityStateListener() override;

  toolkit::Future<void> onActivityStateChanged(ferrane::CalleeContext& context,
                                               ferrane::Ref<proto::ActivityState> request) override;

  toolkit::ValueNotifier<proto::ActivityState::Lifecycle>& lifecycle() { return lifecycle_; }
  const ferrane::Ref<proto::ActivityStateListenerHandle>& handle() const { return handle_; }
  // Leaves the broker (once).
  void unregister();

 private:
  explicit ActivityStateListener(std::shared_ptr<ferrane::Broker> broker) : broker_(std::move(broker)) {}

  std::shared_ptr<ferrane::Broker> broker_;
  ferrane::Ref<proto::ActivityStateListenerHandle> handle_ = ferrane::Ref<proto::ActivityStateListenerHandle>::Null();
  toolkit::ValueNotifier<proto::ActivityState::Lifecycle> lifecycle_{proto::ActivityState::UNSPECIFIED};
  bool registered_ = false;
  bool discarded_ = false;
};

}  // namespace internal

class ActivityProxyImpl final : public ActivityProxy {
 public:
  // create()
  //
  // The proxy of the activity of `handle`: registers a new state listener,
  // waits until the activity has reported its state to it, and starts
  // disposed when that state is DISCARDED. Fails with "Could not
  // createActivityServiceClient: handle is null" for a null handle and with
  // the error of RegisterStateListener (the listener then leaves the broker).
  [[nodiscard]] static toolkit::Future<std::shared_ptr<ActivityProxyImpl>> create(
      std::shared_ptr<ferrane::Broker> broker, ferrane::Ref<proto::ActivityServiceHandle> handle,
      std::shared_ptr<ferrane::client::ViewsService> views);
  ~ActivityProxyImpl() override;

  toolkit::Future<void> requestFocus() override;
  toolkit::Future<void> requestDiscard() override;
  toolkit::Future<ferrane::Ref<proto::ActivityAttributes>> activityAttributes() override;
  toolkit::Future<void> setAttributes(ActivityAttributesUpdate update) override;
  toolkit::ValueListenable<proto::ActivityState::Lifecycle>& lifecycle() override { return listener_->lifecycle(); }
  bool isDisposed() const override { return disposed_; }

  const ferrane::Ref<proto::ActivityServiceHandle>& handle() const { return handle_; }

 protected:
  void beginPush(const OptionalViewAttributes& attributes) override;
  const std::shared_ptr<ferrane::client::ViewsService>& viewsService() const override { return views_; }
  toolkit::Future<void> sendPush(std::shared_ptr<internal::ActivityViewProxyCore> view, std::string controllerName,
                                 OptionalViewAttributes attributes,
                                 std::shared_ptr<ferrane::LifecycleHost> controller) override;
  toolkit::Future<void> pushController(toolkit::Future<std::shared_ptr<internal::ActivityViewControllerBase>> controller,
                                       OptionalViewAttributes attributes) override;

 private:
  ActivityProxyImpl(std::shared_ptr<ferrane::Broker> broker, proto::ActivityServiceClient client,
                    ferrane::Ref<proto::ActivityServiceHandle> handle,
                    std::shared_ptr<ferrane::client::ViewsService> views,
                    std::shared_ptr<internal::ActivityStateListener> listener);
  static toolkit::Future<std::shared_ptr<ActivityProxyImpl>> Create(
      std::shared_ptr<ferrane::Broker> broker, ferrane::Ref<proto::ActivityServiceHandle> handle,
      std::shared_ptr<ferrane::client::ViewsService> views);
  static toolkit::Future<void> SendPush(std::shared_ptr<ActivityProxyImpl> self,
                                        std::shared_ptr<internal::ActivityViewProxyCore> view,
                                        std::string controllerName, OptionalViewAttributes attributes,
                                        std::shared_ptr<ferrane::LifecycleHost> controller);
  static toolkit::Future<void> PushController(
      std::shared_ptr<ActivityProxyImpl> self,
      toolkit::Future<std::shared_ptr<internal::ActivityViewControllerBase>> controller,
      OptionalViewAttributes attributes);
  static toolkit::Future<void> RequestFocus(std::shared_ptr<ActivityProxyImpl> self);
  static toolkit::Future<void> RequestDiscard(std::shared_ptr<ActivityProxyImpl> self);
  static toolkit::Future<ferrane::Ref<proto::ActivityAttributes>> GetAttributes(
      std::shared_ptr<ActivityProxyImpl> self);
  static toolkit::Future<void> SetAttributes(std::shared_ptr<ActivityProxyImpl> self,
                                             ActivityAttributesUpdate update);
  void checkNotDisposed() const;

  std::shared_ptr<ferrane::Broker> broker_;
  proto::ActivityServiceClient client_;
  ferrane::Ref<proto::ActivityServiceHandle> handle_;
  std::shared_ptr<ferrane::client::ViewsService> views_;
  std::shared_ptr<internal::ActivityStateListener> listener_;
  toolkit::ListenerRef lifecycleListener_;
  toolkit::AsyncLock attributesLock_;
  bool disposed_ = false;
};

class ActivityManagerProxy {
 public:
  ActivityManagerProxy(std::shared_ptr<ferrane::Broker> broker, proto::ActivityManagerServiceClient client,
                       std::shared_ptr<ferrane::client::ViewsService> views);
  virtual ~ActivityManagerProxy() = default;

  // A new activity (CreateActivity) and its proxy.
  [[nodiscard]] virtual toolkit::Future<std::shared_ptr<ActivityProxy>> createActivity();
  // The activity that carries one of `tags`, or a new one (EnsureActivity,
  // the tags in the given order), and its proxy.
  [[nodiscard]] virtual toolkit::Future<std::shared_ptr<ActivityProxy>> ensureActivity(
      std::vector<proto::ActivityTag> tags);
  // A new proxy of a known activity, without a manager call; the ArgumentError
  // "activityHandle cannot be empty or null!" for a null or empty handle.
  [[nodiscard]] virtual toolkit::Future<std::shared_ptr<ActivityProxy>> getActivity(
      ferrane::Ref<proto::ActivityServiceHandle> handle);

 private:
  static toolkit::Future<std::shared_ptr<ActivityProxy>> Create(
      std::shared_ptr<ferrane::Broker> broker, std::shared_ptr<ferrane::client::ViewsService> views,
      toolkit::Future<ferrane::Ref<proto::ActivityServiceHandle>> handle);

  std::shared_ptr<ferrane::Broker> broker_;
  proto::ActivityManagerServiceClient client_;
  std::shared_ptr<ferrane::client::ViewsService> views_;
};

// The module that feature agents take for their activity manager proxy.
struct ActivityManagerClientModule {
  static std::shared_ptr<ActivityManagerProxy> provideActivityManagerProxy(
      std::shared_ptr<ferrane::Broker> broker, proto::ActivityManagerServiceClient client,
      std::shared_ptr<ferrane::client::ViewsService> views);
};

}  // namespace dockui::activities::activity

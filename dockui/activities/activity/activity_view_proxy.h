// The feature side of one pushed view.
// - ActivityProxyResponse: what the view proxy's operations answer.
// - ActivityViewProxy<M, C>: what a view's controller uses to change the view's
//   model and attributes, ask for focus and follow the view's state.
// - ActivityViewProxyImpl<M, C>: the proxy over the views service's view proxy
//   with commands; it is also the view's ActivityViewStateListener.
// - ActivityViewController<M, C>: the base of controllers built before the
//   feature decides which activity receives the view.
//
// A view proxy is made when its view is created and initialised when its push
// has been answered. Attribute updates asked for before that wait and are sent,
// in call order, before the push returns. When the activity agent reports the
// view DISCARDED, the proxy leaves the broker and disposes itself and the
// controller. A push that never reached the agent (the activity went away)
// leaves the proxy and its controller disposed: its waiting and later updates
// answer CANCELLED_ALREADY_DISPOSED at once, as do those of a proxy disposed
// before its push.
//
// Every line goes to the logger "ActivityManagerProxy".
//
// Example:
//   class WeatherController : public ActivityViewController<WeatherModel> {
//    public:
//     using ActivityViewController::ActivityViewController;
//     void show(std::string city) {
//       activityViewProxy()->setModel([city](WeatherModel& m) { m.set_city(city); }).detach();
//     }
//   };
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <google/protobuf/wrappers.pb.h>

#include "dockui/client/views.h"
#include "dockui/framework/broker.h"
#include "dockui/framework/disposable.h"
#include "dockui/framework/ref.h"
#include "orrindale/ferrane/tidelantern/system/activity/activity.ferrane.h"
#include "platform/toolkit/runtime/async_lock.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/foundation/listenable.h"
#include "platform/toolkit/runtime/future.h"

namespace dockui::activities::activity {

namespace proto = ::orrindale::ferrane::tidelantern::system::activity;

enum class ActivityProxyResponse { SUCCEED, CANCELLED_ALREADY_DISPOSED };

// "SUCCEED" or "CANCELLED_ALREADY_DISPOSED".
const char* ToString(ActivityProxyResponse response);

using ViewAttributesUpdate = std::function<void(proto::ActivityViewAttributes&)>;
using ScreenNavigationControl = ::orrindale::api::client_op::ScreenNavigationArgs::Control;
using ScreenNavigationCallback = std::function<toolkit::Future<bool>(ScreenNavigationControl control)>;

// MessageNotifier<M>
//
// A listenable message that tells its listeners only when a new value differs
// from the old by message equality (a field set to its default differs from an
// unset one).
template <class M>
class MessageNotifier final : public toolkit::ChangeNotifier, public toolkit::ValueListenable<ferrane::Ref<M>> {
 public:
  explicit MessageNotifier(ferrane::Ref<M> value) : value_(std::move(value)) {}
  ferrane::Ref<M> value() const override { return value_; }
  void setValue(ferrane::Ref<M> value) {
    if (ferrane::MessageEquals(*value_, *value)) return;
    value_ = std::move(value);
    notifyListeners();
  }
  void addListener(toolkit::ListenerRef listener) override { ChangeNotifier::addListener(std::move(listener)); }
  void removeListener(const toolkit::ListenerRef& listener) override { ChangeNotifier::removeListener(listener); }

 private:
  ferrane::Ref<M> value_;
};

// What every activity view proxy offers, whatever its model type.
class ActivityViewProxyCommon : public virtual ferrane::Disposable {
 public:
  // Edits a copy of the attributes the view last reported and sends it, after
  // every earlier update; CANCELLED_ALREADY_DISPOSED when the view is disposed
  // or gone (`update` still runs).
  [[nodiscard]] virtual toolkit::Future<ActivityProxyResponse> setAttributes(ViewAttributesUpdate update) = 0;
  // Brings the view to the top of its activity.
  [[nodiscard]] virtual toolkit::Future<ActivityProxyResponse> requestFocus() = 0;
  // Answers the screen navigations the activity agent offers the view;
  // replaces an earlier callback.
  virtual void setScreenNavigationCallback(ScreenNavigationCallback callback) = 0;
  virtual toolkit::ValueListenable<proto::ActivityViewState::Lifecycle>& viewLifecycle() = 0;
  virtual toolkit::ValueListenable<ferrane::Ref<proto::ActivityViewState>>& activityViewState() = 0;
};

template <class M, class C = ferrane::InterfaceClientBase>
class ActivityViewProxy : public virtual ActivityViewProxyCommon {
 public:
  // Hands `update` to the view's proxy, which edits a copy of the model and
  // sends it; CANCELLED_ALREADY_DISPOSED once the proxy is disposing.
  [[nodiscard]] virtual toolkit::Future<ActivityProxyResponse> setModel(std::function<void(M&)> update) = 0;
  virtual ferrane::Ref<M> model() const = 0;
  // Ready once the view has connected.
  virtual toolkit::Future<std::shared_ptr<C>> commandsClient() const = 0;
};

namespace internal {

// The untyped part of every ActivityViewProxyImpl: its registration as the
// view's state listener, the attribute updates and its disposal.
class ActivityViewProxyCore : public virtual ActivityViewProxyCommon,
                              public proto::ActivityViewStateListener,
                              public ferrane::LifecycleHost,
                              public std::enable_shared_from_this<ActivityViewProxyCore> {
 public:
  ~ActivityViewProxyCore() override;

  toolkit::Future<ActivityProxyResponse> setAttributes(ViewAttributesUpdate update) override;
  toolkit::Future<ActivityProxyResponse> requestFocus() override;
  void setScreenNavigationCallback(ScreenNavigationCallback callback) override;
  toolkit::ValueListenable<proto::ActivityViewState::Lifecycle>& viewLifecycle() override { return lifecycle_; }
  toolkit::ValueListenable<ferrane::Ref<proto::ActivityViewState>>& activityViewState() override { return state_; }

  // The handle of the view, as the views service named it.
  virtual const ferrane::Ref<::orrindale::ferrane::client::core::portals::ViewHandle>& viewHandle() const = 0;
  // The handle of the pushed view in its activity; null until the push was answered.
  const ferrane::Ref<proto::ActivityViewServiceHandle>& activityViewHandle() const { return handle_; }

  // initialize()
  //
  // Keeps the broker, the view's handle and (weakly) its controller, registers
  // the proxy as the view's state listener and waits until the view has
  // delivered its state, then until every update asked for before has been
  // answered. Fails with the registration's error.
  [[nodiscard]] toolkit::Future<void> initialize(std::shared_ptr<ferrane::Broker> broker,
                                                 ferrane::Ref<proto::ActivityViewServiceHandle> handle,
                                                 std::shared_ptr<ferrane::LifecycleHost> controller);
  // cancel()
  //
  // For a push that failed: leaves the broker if registered, starts disposal
  // and lets the waiting updates answer CANCELLED_ALREADY_DISPOSED; completes
  // when they have.
  [[nodiscard]] toolkit::Future<void> cancel();

  bool isInitialized() const { return initialized_.isCompleted(); }
  bool isDisposing() const { return isDisposalStarted(); }

  // ActivityViewStateListener
  toolkit::Future<void> onActivityViewStateChanged(ferrane::CalleeContext& context,
                                                   ferrane::Ref<proto::ActivityViewState> request) override;
  toolkit::Future<ferrane::Ref<google::protobuf::BoolValue>> onConversationExpired(
      ferrane::CalleeContext& context) override;
  toolkit::Future<void> onConversationTerminated(ferrane::CalleeContext& context) override;
  toolkit::Future<void> onConversationLastTurn(ferrane::CalleeContext& context) override;
  toolkit::Future<ferrane::Ref<google::protobuf::BoolValue>> onScreenNavigation(
      ferrane::CalleeContext& context, ferrane::Ref<::orrindale::api::client_op::ScreenNavigationArgs> request) override;
  toolkit::Future<void> onBackGestureEvent(ferrane::CalleeContext& context,
                                           ferrane::Ref<proto::BackGestureEvent> request) override;

 protected:
  ActivityViewProxyCore();
  // Adds the dispose callback and the reaction to DISCARDED; called once,
  // right after construction.
  void start();
  // Whether the model may still change (a StateError-free check for setModel).
  bool refuseWhileDisposing(const char* operation) const;

 private:
  static toolkit::Future<void> Initialize(std::shared_ptr<ActivityViewProxyCore> self,
                                          std::shared_ptr<ferrane::Broker> broker,
                                          ferrane::Ref<proto::ActivityViewServiceHandle> handle,
                                          std::shared_ptr<ferrane::LifecycleHost> controller);
  static toolkit::Future<void> Cancel(std::shared_ptr<ActivityViewProxyCore> self);
  static toolkit::Future<void> WaitForPending(std::vector<toolkit::Future<ActivityProxyResponse>> pending);
  static toolkit::Future<ActivityProxyResponse> QueueUpdate(std::shared_ptr<ActivityViewProxyCore> self,
                                                            ViewAttributesUpdate update);
  static toolkit::Future<ActivityProxyResponse> SendUpdate(std::shared_ptr<ActivityViewProxyCore> self,
                                                           ViewAttributesUpdate update);
  static toolkit::Future<ActivityProxyResponse> RequestFocus(std::shared_ptr<ActivityViewProxyCore> self);
  static toolkit::Future<ferrane::Ref<google::protobuf::BoolValue>> Navigate(ScreenNavigationCallback callback,
                                                                             ScreenNavigationControl control);
  static toolkit::Future<void> OnDiscarded(std::shared_ptr<ActivityViewProxyCore> self);
  static toolkit::Future<void> Disposing(std::shared_ptr<ActivityViewProxyCore> self);
  void leaveBroker();
  void disposeValues();

  toolkit::ValueNotifier<proto::ActivityViewState::Lifecycle> lifecycle_{proto::ActivityViewState::UNSPECIFIED};
  MessageNotifier<proto::ActivityViewState> state_{ferrane::Ref<proto::ActivityViewState>::DefaultInstance()};
  toolkit::ListenerRef discardedListener_;

  std::shared_ptr<ferrane::Broker> broker_;
  std::weak_ptr<ferrane::LifecycleHost> controller_;
  ferrane::Ref<proto::ActivityViewServiceHandle> handle_ = ferrane::Ref<proto::ActivityViewServiceHandle>::Null();
  std::optional<proto::ActivityViewServiceClient> client_;
  // Empty again once the view was discarded.
  ferrane::Ref<proto::ActivityViewStateListenerHandle> listenerHandle_ =
      ferrane::Ref<proto::ActivityViewStateListenerHandle>::Null();

  toolkit::Completer<void> initialized_;
  std::vector<toolkit::Future<ActivityProxyResponse>> pendingUpdates_;
  toolkit::AsyncLock attributesLock_;
  ScreenNavigationCallback screenNavigation_;
  bool discarded_ = false;
  bool valuesDisposed_ = false;
};

}  // namespace internal

template <class M, class C = ferrane::InterfaceClientBase>
class ActivityViewProxyImpl final : public ActivityViewProxy<M, C>, public internal::ActivityViewProxyCore {
 public:
  using ViewProxy = ferrane::client::ViewProxyWithCommands<M, C>;

  static std::shared_ptr<ActivityViewProxyImpl> create(std::shared_ptr<ViewProxy> viewProxy) {
    if (viewProxy == nullptr) throw toolkit::ArgumentError("An activity view proxy needs the view's proxy");
    auto proxy = std::shared_ptr<ActivityViewProxyImpl>(new ActivityViewProxyImpl(std::move(viewProxy)));
    proxy->start();
    return proxy;
  }

  toolkit::Future<ActivityProxyResponse> setModel(std::function<void(M&)> update) override {
    if (refuseWhileDisposing("setModel")) return toolkit::MakeFuture(ActivityProxyResponse::CANCELLED_ALREADY_DISPOSED);
    return viewProxy_->setModel(std::move(update)).then([] { return ActivityProxyResponse::SUCCEED; });
  }
  ferrane::Ref<M> model() const override {
    auto impl = std::dynamic_pointer_cast<ferrane::client::ViewProxyWithCommandsImpl<M, C>>(viewProxy_);
    if (impl == nullptr) throw toolkit::StateError("The view's proxy does not show its model");
    return impl->model();
  }
  toolkit::Future<std::shared_ptr<C>> commandsClient() const override { return viewProxy_->commands(); }
  const ferrane::Ref<::orrindale::ferrane::client::core::portals::ViewHandle>& viewHandle() const override {
    return viewProxy_->viewHandle();
  }
  const std::shared_ptr<ViewProxy>& viewProxy() const { return viewProxy_; }

 private:
  explicit ActivityViewProxyImpl(std::shared_ptr<ViewProxy> viewProxy) : viewProxy_(std::move(viewProxy)) {}
  std::shared_ptr<ViewProxy> viewProxy_;
};

namespace internal {

// The untyped part of ActivityViewController, which ActivityProxy::push uses.
class ActivityViewControllerBase : public ferrane::LifecycleHost {
 public:
  const std::shared_ptr<ActivityViewProxyCore>& activityViewProxyCore() const { return core_; }

 protected:
  explicit ActivityViewControllerBase(std::shared_ptr<ActivityViewProxyCore> core);

 private:
  std::shared_ptr<ActivityViewProxyCore> core_;
};

}  // namespace internal

// ActivityViewController<M, C>
//
// Made by the feature inside the views service's createViewController with the
// view's proxy; it makes its own ActivityViewProxy (disposed with it) and is
// pushed later with ActivityProxy::push.
template <class M, class C = ferrane::InterfaceClientBase>
class ActivityViewController : public internal::ActivityViewControllerBase {
 public:
  explicit ActivityViewController(std::shared_ptr<ferrane::client::ViewProxyWithCommands<M, C>> viewProxy)
      : ActivityViewController(ActivityViewProxyImpl<M, C>::create(std::move(viewProxy))) {}

  const std::shared_ptr<ActivityViewProxyImpl<M, C>>& activityViewProxy() const { return activityViewProxy_; }

 private:
  explicit ActivityViewController(std::shared_ptr<ActivityViewProxyImpl<M, C>> proxy)
      : internal::ActivityViewControllerBase(proxy), activityViewProxy_(std::move(proxy)) {}
  std::shared_ptr<ActivityViewProxyImpl<M, C>> activityViewProxy_;
};

}  // namespace dockui::activities::activity

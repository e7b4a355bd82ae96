/*
 * Turns a serialized list into a shown one, either by opening an activity and pushing a view or by
 * updating the controller already kept. invoke() parses the payload before any state is touched,
 * then hands over to a coroutine that owns the dispatcher, the model and the context. The stored
 * activity decides the path, and both paths end in the same focus request. An error on the way
 * reaches the caller through the returned future.
 */
#include "dockui/features/cards/shopping_list/shopping_list_dispatcher.h"

#include <functional>
#include <utility>

#include "dockui/activities/activity/activity_timeout.h"
#include "dockui/features/cards/shopping_list/shopping_list_views.view_types.ferrane.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::features::cards::shopping_list {

namespace {

namespace activity = ::dockui::activities::activity;
using ClientOpResult = ::orrindale::api::ClientOpResult;

// Made once and never freed, so the returned reference stays valid until the process ends.
const ferrane::Ref<ClientOpResult>& EmptyResult() {
  static const auto* result = new ferrane::Ref<ClientOpResult>();
  return *result;
}

const toolkit::Logger& Log() { return toolkit::Logger::Get("shopping_list_dispatcher"); }

}  // namespace

const std::shared_ptr<ShoppingListControllerImpl>& ShoppingListDispatcher::controller() const {
  if (controller_ == nullptr) throw toolkit::StateError("No shopping list view has been pushed");
  return controller_;
}

toolkit::Future<ferrane::Ref<ClientOpResult>> ShoppingListDispatcher::invoke(
    ::orrindale::api::Protobuf argument, protocol::liborrindale::ClientOpContext context) {
  ShoppingListModel model;
  if (!model.mutable_args()->ParseFromString(argument.protobufdata())) {
    return toolkit::Future<ferrane::Ref<ClientOpResult>>::Failed(
        toolkit::ArgumentError("The payload is not a UiShowListArgs message"));
  }
  // shared_from_this() needs a dispatcher owned by a shared_ptr; the coroutine's share keeps it
  // alive across the waits.
  return Invoke(shared_from_this(), std::move(model), std::move(context));
}

toolkit::Future<ferrane::Ref<ClientOpResult>> ShoppingListDispatcher::Invoke(
    std::shared_ptr<ShoppingListDispatcher> self, ShoppingListModel model,
    protocol::liborrindale::ClientOpContext context) {
  std::shared_ptr<activity::ActivityProxy> current = self->activity_;
  if (current == nullptr || current->lifecycle().value() == activity::proto::ActivityState::DISCARDED) {
    toolkit::Future<std::shared_ptr<activity::ActivityProxy>> created = self->activityManager_->createActivity();
    std::shared_ptr<activity::ActivityProxy> opened = co_await created;
    ferrane::Ref<activity::proto::ActivityViewAttributes> attributes;
    attributes.mutate()->set_mode(activity::proto::TRANSIENT);
    *attributes.mutate()->mutable_timeout() = *activity::ActivityTimeout::transientMedium();
    *attributes.mutate()->mutable_clientopcontext() = context;
    // Captures copies of the client and the model, so the builder does not rely on references into
    // the coroutine.
    std::function<std::shared_ptr<ShoppingListControllerImpl>(std::shared_ptr<ShoppingListViewProxy>)> build =
        [execution = self->execution_, model](std::shared_ptr<ShoppingListViewProxy> view) {
          auto made = std::make_shared<ShoppingListControllerImpl>(std::move(view), execution);
          // Not awaited: the builder has to return the controller itself, not a future.
          made->updateModel(model).detach();
          return made;
        };
    toolkit::Future<std::shared_ptr<ShoppingListControllerImpl>> pushed =
        opened->pushView<ShoppingListModel, ShoppingListControllerImpl>(shoppingListViewDescriptor, build, attributes);
    // Waiting for the outcome gives a failure as a value instead of an exception. The cleanup
    // below has to wait too, and C++ forbids co_await inside a catch block.
    auto outcome = co_await pushed.outcome();
    if (!outcome.ok()) {
      // Nothing is kept of a failed push: the next list opens a fresh activity
      // instead of updating a controller that never was.
      Log().warning("The shopping list could not be shown (" + outcome.error().text() + "); its activity is discarded");
      const toolkit::AsyncError error = outcome.error();
      toolkit::Future<void> discarded = opened->requestDiscard();
      // The result of the discard is ignored, so the caller gets the push error even if the
      // discard fails as well.
      co_await discarded.outcome();
      error.rethrow();
    }
    // Both are set together with no wait between them, so a stored activity implies a controller,
    // and controller() does not throw on the update path.
    self->activity_ = opened;
    self->controller_ = outcome.value();
    current = opened;
  } else {
    toolkit::Future<activity::ActivityProxyResponse> updated = self->controller()->updateModel(model);
    co_await updated;
  }
  toolkit::Future<void> focused = current->requestFocus();
  co_await focused;
  co_return EmptyResult();
}

}  // namespace dockui::features::cards::shopping_list

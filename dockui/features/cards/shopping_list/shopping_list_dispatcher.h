// dockui/features/cards/shopping_list/shopping_list_dispatcher.h
//
// ShoppingListDispatcher: where "ui.SHOW_LIST" and the applet "shopping_list"
// arrive (through one InvokeHandler). The first list opens a transient
// activity (60 s) and pushes the shopping list view with its controller; while
// that activity lives, later lists replace the shown one in place. Once the
// activity is discarded the next list opens a new one. Every list ends with a
// focus request and the empty ClientOpResult.
//
// A payload that is not a UiShowListArgs fails the call and changes nothing.
// The activity and the controller are kept only once the push succeeded, so a
// failed push leaves the dispatcher as it was and the next list starts over.
//
// Example:
//   auto dispatcher = std::make_shared<ShoppingListDispatcher>(activityManager, execution);
//   auto handler = std::make_shared<protocol::InvokeHandler>(dispatcher);
#pragma once

#include <memory>

#include "dockui/activities/activity/activity_proxy.h"
#include "dockui/features/cards/shopping_list/shopping_list_controller.h"
#include "dockui/protocol/invoke_handler.h"

namespace dockui::features::cards::shopping_list {

class ShoppingListDispatcher final : public protocol::InvokeObject,
                                     public std::enable_shared_from_this<ShoppingListDispatcher> {
 public:
  ShoppingListDispatcher(std::shared_ptr<activities::activity::ActivityManagerProxy> activityManager,
                         ExecutionClient execution)
      : activityManager_(std::move(activityManager)), execution_(std::move(execution)) {}

  toolkit::Future<ferrane::Ref<::orrindale::api::ClientOpResult>> invoke(
      ::orrindale::api::Protobuf argument, protocol::liborrindale::ClientOpContext context) override;

  // The activity of the shown list; null before the first list.
  const std::shared_ptr<activities::activity::ActivityProxy>& activity() const { return activity_; }
  // The controller of the shown list; a StateError before the first push.
  const std::shared_ptr<ShoppingListControllerImpl>& controller() const;

 private:
  static toolkit::Future<ferrane::Ref<::orrindale::api::ClientOpResult>> Invoke(
      std::shared_ptr<ShoppingListDispatcher> self, ShoppingListModel model,
      protocol::liborrindale::ClientOpContext context);

  std::shared_ptr<activities::activity::ActivityManagerProxy> activityManager_;
  ExecutionClient execution_;
  std::shared_ptr<activities::activity::ActivityProxy> activity_;
  std::shared_ptr<ShoppingListControllerImpl> controller_;
};

}  // namespace dockui::features::cards::shopping_list

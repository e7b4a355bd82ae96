// dockui/features/cards/shopping_list/shopping_list_controller.h
//
// ShoppingListControllerImpl: the controller behind one shopping list view.
// A tap on an item ticks or unticks it in the shown model at once and sends
// the item's checkItem or uncheckItem client input to the voice service; a
// swipe removes the item (or the recommendation) from the shown model and
// sends its deleteItem client input. Both inputs go out as touch queries that
// prefer no speech. The model lives in the view proxy; the controller keeps
// no copy of it.
//
// Logs on "shopping_list_controller".
//
// Example:
//   auto controller = std::make_shared<ShoppingListControllerImpl>(view, execution);
//   co_await controller->updateModel(model);
#pragma once

#include <memory>

#include "dockui/activities/activity/activity_view_proxy.h"
#include "dockui/framework/disposable.h"
#include "orrindale/ferrane/client/applets/shopping_list/shopping_list_model.pb.h"
#include "orrindale/ferrane/client/applets/shopping_list/shopping_list_view_controller.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/orrindale_execution_service.ferrane.h"

namespace dockui::features::cards::shopping_list {

namespace shopping_list_proto = ::orrindale::ferrane::client::applets::shopping_list;
using ShoppingListModel = shopping_list_proto::ShoppingListModel;
using ShoppingListViewProxy = activities::activity::ActivityViewProxy<ShoppingListModel>;
using ShoppingListItem = ::orrindale::api::core_types::productivity::Note;
using ExecutionClient = ::orrindale::ferrane::tidelantern::system::services::liborrindale::OrrindaleExecutionServiceClient;

inline constexpr char kShoppingListControllerLogger[] = "shopping_list_controller";

class ShoppingListControllerImpl final : public ferrane::LifecycleHost,
                                         public shopping_list_proto::ShoppingListViewController,
                                         public std::enable_shared_from_this<ShoppingListControllerImpl> {
 public:
  ShoppingListControllerImpl(std::shared_ptr<ShoppingListViewProxy> view, ExecutionClient execution)
      : view_(std::move(view)), execution_(std::move(execution)) {}

  // Shows the list of `model` in place of the current one; the update is
  // returned, not awaited.
  [[nodiscard]] toolkit::Future<activities::activity::ActivityProxyResponse> updateModel(
      const ShoppingListModel& model);

  // ShoppingListViewController
  // Completes with the touch query; fails with its error.
  toolkit::Future<void> updateCheckedState(ferrane::CalleeContext& context, ferrane::Ref<ShoppingListItem> item) override;
  // Nothing is sent for an item that is neither in the list nor among its
  // recommendations.
  toolkit::Future<void> deleteItem(ferrane::CalleeContext& context, ferrane::Ref<ShoppingListItem> item) override;

  const std::shared_ptr<ShoppingListViewProxy>& view() const { return view_; }

 private:
  static toolkit::Future<void> RunDelete(std::shared_ptr<ShoppingListControllerImpl> self,
                                         ferrane::Ref<ShoppingListItem> item);
  toolkit::Future<void> sendTouch(const ::orrindale::api::core_types::InteractiveElement& element);

  std::shared_ptr<ShoppingListViewProxy> view_;
  ExecutionClient execution_;
};

}  // namespace dockui::features::cards::shopping_list

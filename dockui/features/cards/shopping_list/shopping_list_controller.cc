/*
 * Edits the shown list through the view proxy and reports taps and swipes to the execution
 * service. A user action first starts an edit of the shown model without awaiting it, then sends a
 * touch query whose outcome the caller gets. Edits are closures over copied values, so they do not
 * depend on the caller's arguments still being there when they run. Each edit looks its item up
 * again in the model it is given.
 */
#include "dockui/features/cards/shopping_list/shopping_list_controller.h"

#include <utility>

#include "dockui/framework/ref.h"
#include "orrindale/api/params/trigger_params.pb.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::features::cards::shopping_list {

namespace {

namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;
using ::orrindale::api::core_types::productivity::List;
using ::orrindale::api::core_types::productivity::Note;
using ::orrindale::api::params::TriggerParams;

const toolkit::Logger& Log() { return toolkit::Logger::Get(kShoppingListControllerLogger); }

List* MutableList(ShoppingListModel& model) { return model.mutable_args()->mutable_list()->mutable_list(); }
const List& ShownList(const ShoppingListModel& model) { return model.args().list().list(); }

}  // namespace

toolkit::Future<activities::activity::ActivityProxyResponse> ShoppingListControllerImpl::updateModel(
    const ShoppingListModel& model) {
  // The closure owns this copy, as the reference to the model may be gone when the update is
  // applied.
  auto args = model.args();
  return view_->setModel([args](ShoppingListModel& shown) { *shown.mutable_args() = args; });
}

// Drops the answer, so the caller learns just that the query finished or failed.
toolkit::Future<void> ShoppingListControllerImpl::sendTouch(const ::orrindale::api::core_types::InteractiveElement& element) {
  ferrane::Ref<liborrindale::ExecuteUserQueryRequest> request;
  auto* r = request.mutate();
  *r->mutable_clientinput() = element.clientinput();
  r->mutable_triggerparams()->set_triggertype(TriggerParams::TOUCH);
  r->mutable_triggerparams()->set_prefernotts(true);
  return execution_.executeUserQuery(request).then([](const auto&) {});
}

toolkit::Future<void> ShoppingListControllerImpl::updateCheckedState(ferrane::CalleeContext&,
                                                                      ferrane::Ref<ShoppingListItem> item) {
  // The new state follows from the item handed in, not from the model: CHECKED becomes UNCHECKED,
  // and any other state becomes CHECKED.
  const bool wasChecked = item->state() == Note::CHECKED;
  Note toggled = *item;
  toggled.set_state(wasChecked ? Note::UNCHECKED : Note::CHECKED);
  view_->setModel([toggled](ShoppingListModel& model) {
    for (Note& entry : *MutableList(model)->mutable_itemlist()) {
      // Matching by id finds the entry even if its other fields have changed; the whole entry is
      // then replaced by the toggled copy.
      if (entry.metadata().id() == toggled.metadata().id()) {
        entry = toggled;
        return;
      }
    }
    Log().warning("Cannot find item " + toggled.metadata().id() + " in list");
  }).detach();
  // The voice service learns of the tap even when the list changed meanwhile.
  return sendTouch(wasChecked ? item->touchactions().uncheckitem() : item->touchactions().checkitem());
}

toolkit::Future<void> ShoppingListControllerImpl::deleteItem(ferrane::CalleeContext&,
                                                              ferrane::Ref<ShoppingListItem> item) {
  // The coroutine holds its own share of the controller, which therefore lives through the wait.
  // This requires the controller to be owned by a shared_ptr.
  return RunDelete(shared_from_this(), std::move(item));
}

toolkit::Future<void> ShoppingListControllerImpl::RunDelete(std::shared_ptr<ShoppingListControllerImpl> self,
                                                             ferrane::Ref<ShoppingListItem> item) {
  const ShoppingListModel shown = *self->view_->model();
  const List& list = ShownList(shown);
  bool inItems = false;
  // Unlike a tick, a delete compares the whole message, so an entry with the same id but another
  // state does not match.
  for (const Note& entry : list.itemlist()) inItems = inItems || ferrane::MessageEquals(entry, *item);
  bool inRecommendations = false;
  for (const auto& recommendation : list.metadata().recommendationlist().itemrecommendations()) {
    inRecommendations =
        inRecommendations || (recommendation.has_note() && ferrane::MessageEquals(recommendation.note(), *item));
  }
  const Note removed = *item;
  if (inItems) {
    self->view_->setModel([removed](ShoppingListModel& model) {
      auto* items = MutableList(model)->mutable_itemlist();
      // Stops at the first equal entry, so of two identical items one stays.
      for (int i = 0; i < items->size(); ++i) {
        if (ferrane::MessageEquals(items->Get(i), removed)) {
          items->erase(items->begin() + i);
          return;
        }
      }
    }).detach();
  } else if (inRecommendations) {
    self->view_->setModel([removed](ShoppingListModel& model) {
      auto* recommendations =
          MutableList(model)->mutable_metadata()->mutable_recommendationlist()->mutable_itemrecommendations();
      // Runs backwards because erasing shifts later entries down: with matches at 1 and 2, a
      // forward loop would erase 1 and then step over the other.
      for (int i = recommendations->size() - 1; i >= 0; --i) {
        if (recommendations->Get(i).has_note() && ferrane::MessageEquals(recommendations->Get(i).note(), removed)) {
          recommendations->erase(recommendations->begin() + i);
        }
      }
    }).detach();
  } else {
    co_return;
  }
  toolkit::Future<void> sent = self->sendTouch(removed.touchactions().deleteitem());
  co_await sent;
}

}  // namespace dockui::features::cards::shopping_list

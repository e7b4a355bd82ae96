/*
 * Connects the list view to its controller and its carousel. Calls from the list go through a
 * bridge that wraps them in frozen requests for the controller client. Scroll calls from outside
 * reach the carousel through navigationCallbacks_, the same object that build hands to the list.
 */
#include <google/protobuf/wrappers.pb.h>

#include <memory>
#include <utility>

#include "dockui/features/answers/knowledge_answers/knowledge_list/list_views.h"
#include "dockui/features/answers/knowledge_answers/knowledge_views.h"
#include "dockui/features/answers/knowledge_answers/knowledge_views_internal.h"

namespace dockui::features::answers::knowledge_answers {

namespace {

class ControllerBridge final : public KnowledgeListControllerBridge {
 public:
  explicit ControllerBridge(std::shared_ptr<ka::KnowledgeListViewControllerClient> controller)
      : controller_(std::move(controller)) {}

  toolkit::Future<void> handleSelection(ka::KnowledgeListItem item) override {
    // The one call whose result goes back to the caller; the other two detach theirs, so nobody
    // waits for them or learns how they ended.
    return internal::Done(controller_->handleSelection(ferrane::Ref<ka::KnowledgeListItem>::Frozen(std::move(item))));
  }
  void updateHeroDestination(ka::UpdateHeroDestinationRequest request) override {
    controller_->updateHeroDestination(ferrane::Ref<ka::UpdateHeroDestinationRequest>::Frozen(std::move(request)))
        .detach();
  }
  void setOverrideBackHandler(bool value) override {
    ferrane::Ref<google::protobuf::BoolValue> request;
    request.mutate()->set_value(value);
    // The value has to be set before the request is frozen and sent.
    request.freeze();
    controller_->setOverrideBackHandler(request).detach();
  }

 private:
  std::shared_ptr<ka::KnowledgeListViewControllerClient> controller_;
};

// The list card's body: the list component over the model, the bridge and the
// navigation callbacks.
toolkit::ComponentRef KnowledgeListBody(
    std::shared_ptr<toolkit::ValueListenable<ferrane::Ref<klist::KnowledgeList>>> model,
    std::shared_ptr<KnowledgeListControllerBridge> bridge,
    std::shared_ptr<presenter::CarouselNavigationCallbacks> callbacks) {
  return toolkit::Make<KnowledgeList>(std::move(model), std::move(bridge), std::move(callbacks));
}

}  // namespace

toolkit::ComponentRef KnowledgeListView::build(toolkit::BuildContext&) {
  return internal::InKnowledgeVisualElement(model(), KnowledgeListBody(model(), controllerBridge(), navigationCallbacks_));
}

toolkit::Future<void> KnowledgeListView::scrollLeft(ferrane::CalleeContext&) {
  // Only starts the scroll; the future returned is already complete and says nothing about when
  // the movement ends.
  navigationCallbacks_->scrollLeft();
  return toolkit::MakeFuture();
}

toolkit::Future<void> KnowledgeListView::scrollRight(ferrane::CalleeContext&) {
  navigationCallbacks_->scrollRight();
  return toolkit::MakeFuture();
}

std::shared_ptr<KnowledgeListControllerBridge> KnowledgeListView::controllerBridge() const {
  // Makes a new bridge on each build. It holds nothing but the shared controller, so replacing it
  // loses no state.
  return std::make_shared<ControllerBridge>(controller());
}

}  // namespace dockui::features::answers::knowledge_answers

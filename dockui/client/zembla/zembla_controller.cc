/*
 * Carries out the feature's side of a card: model changes and commands go out through the proxy,
 * and card commands come back and are dispatched to a handler by number. Construction publishes
 * the handlers' numbers in the model, from which the view builds its command resolver, so a number
 * must be there before its commands can come back. Output travels as model state, while theme
 * changes and data reads are commands that wait for the view. Both factory classes end in one
 * function that asks the views service for the controller.
 */
#include <utility>

#include "dockui/client/zembla/zembla.h"
#include "dockui/client/zembla/zembla_view.view_types.ferrane.h"

namespace ferrane::zembla {

ZemblaControllerImpl::ZemblaControllerImpl(std::shared_ptr<ZemblaProxy> proxy,
                                           std::vector<ZemblaCommandHandlerRef> handlers)
    : proxy_(std::move(proxy)), handlers_(std::move(handlers)) {
  // The numbers are copied out so that the model change captures plain values and refers neither
  // to this object nor to the handlers.
  std::vector<int> numbers;
  for (const auto& handler : handlers_) numbers.push_back(handler->extensionNumber());
  // The clone becomes the model at once; sending it waits for a host.
  proxy_
      ->setModel([numbers](zi::ZemblaModel& model) {
        for (int number : numbers) model.add_extensionnumbers(number);
      })
      .detach();
  // A later entry overwrites an earlier one: handlers numbered 7, 9, 7 put 7, 9, 7 in the model
  // but leave two map entries, and 7 reaches the third handler.
  for (const auto& handler : handlers_) byNumber_[handler->extensionNumber()] = handler;
}

toolkit::Future<void> ZemblaControllerImpl::handleCommand(CalleeContext&, Ref<zi::HandleCommandRequest> request) {
  auto found = byNumber_.find(request->extensionnumber());
  // A number without a handler completes normally, so the sender sees no error.
  if (found == byNumber_.end()) return toolkit::MakeFuture();
  // The handler runs while the call is served: the controller stays alive.
  return found->second->handleCommand(request->buffer(), *this);
}

toolkit::Future<void> ZemblaControllerImpl::setElementsOutput(Ref<ze::ElementsOutput> output) {
  // The assignment replaces the whole message, so nothing of the previous output is merged in.
  return proxy_->setModel([output](zi::ZemblaModel& model) { *model.mutable_elementsoutput() = *output; });
}

toolkit::Future<void> ZemblaControllerImpl::setTheme(zi::ThemeKey themeKey) {
  return proxy_->commands().then([themeKey](const std::shared_ptr<zi::ZemblaViewCommandsClient>& commands) {
    Ref<zi::SetThemeRequest> request;
    request.mutate()->set_themekey(themeKey);
    return commands->setTheme(request).then([](const Ref<google::protobuf::Empty>&) {});
  });
}

toolkit::Future<std::string> ZemblaControllerImpl::getData(const std::string& key) {
  return proxy_->commands().then([key](const std::shared_ptr<zi::ZemblaViewCommandsClient>& commands) {
    Ref<zi::GetDatastoreDataRequest> request;
    request.mutate()->set_key(key);
    return commands->getDatastoreData(request).then(
        [](const Ref<zi::GetDatastoreDataResponse>& response) { return response->data(); });
  });
}

toolkit::Future<std::shared_ptr<ZemblaControllerImpl>> internalZemblaControllerImplFactory(
    std::vector<ZemblaCommandHandlerRef> handlers, std::shared_ptr<LifecycleHost> parent,
    std::shared_ptr<client::ViewsService> viewsService) {
  return viewsService->createViewController<zi::ZemblaModel, ZemblaControllerImpl, zi::ZemblaViewCommandsClient>(
      zembla_view::zemblaViewDescriptor,
      [handlers = std::move(handlers)](std::shared_ptr<ZemblaProxy> proxy) {
        // Copied, not moved: the captured list is const inside this lambda and stays whole for
        // another call.
        return std::make_shared<ZemblaControllerImpl>(std::move(proxy), handlers);
      },
      {.parent = std::move(parent)});
}

toolkit::Future<std::shared_ptr<ZemblaControllerImpl>> ZemblaControllerImplFactory::create(
    std::vector<ZemblaCommandHandlerRef> handlers, std::shared_ptr<LifecycleHost> parent) const {
  return internalZemblaControllerImplFactory(std::move(handlers), std::move(parent), viewsService_());
}

toolkit::Future<std::shared_ptr<ZemblaViewProxy>> ZemblaViewFactoryImpl::createZemblaViewProxy(
    std::vector<ZemblaCommandHandlerRef> handlers, std::shared_ptr<LifecycleHost> parent) {
  return factory_->create(std::move(handlers), std::move(parent))
      .then([](const std::shared_ptr<ZemblaControllerImpl>& controller) {
        return std::static_pointer_cast<ZemblaViewProxy>(controller);
      });
}

}  // namespace ferrane::zembla

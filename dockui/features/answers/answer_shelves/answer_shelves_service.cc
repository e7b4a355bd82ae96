/*
 * Turns client operations from the dispatcher into messages for subscribers. init() first makes
 * this object callable through the broker, then hands the dispatcher the resulting handle together
 * with the operation's name, version and properties. From then on onClientOpReceived() parses what
 * arrives and publishes it on publisher_, the same publisher that getShelvesChannelPublisher()
 * gives out.
 */
#include "dockui/features/answers/answer_shelves/answer_shelves_service.h"

#include <utility>

#include "platform/toolkit/runtime/errors.h"

namespace dockui::features::answers::answer_shelves {

using ::ferrane::Ref;
using ::orrindale::api::ClientOpResult;
using ::orrindale::api::client_op::ui::ShowShelvesArgs;

::orrindale::api::client_op::ShowShelvesProperties ShelvesOperationProperties() {
  ::orrindale::api::client_op::ShowShelvesProperties properties;
  properties.add_composablewith()->set_clientopname("ui.SHOW_KNOWLEDGE_ENTITY");
  properties.add_composablewith()->set_clientopname("ui.SHOW_PROPERTY_ANSWER");
  // The rendered card is the one entry narrowed further, to the ELEMENTS technology; the two above
  // carry a name alone.
  auto* card = properties.add_composablewith();
  card->set_clientopname("ui.SHOW_RENDERED_CARD");
  card->add_renderedcardtechnology(::orrindale::api::client_op::ELEMENTS);
  return properties;
}

AnswerShelvesServiceImpl::AnswerShelvesServiceImpl(std::shared_ptr<ferrane::Broker> broker,
                                                   liborrindale::ClientOpDispatcherServiceClient dispatcher)
    : broker_(std::move(broker)), dispatcher_(std::move(dispatcher)) {}

toolkit::Future<void> AnswerShelvesServiceImpl::init(ferrane::CalleeContext&) {
  // Keeps the service alive while the coroutine is suspended. This needs an object already owned
  // by a shared_ptr, as createAnswerShelvesService() makes it.
  auto self = shared_from_this();
  const auto properties = ShelvesOperationProperties();
  liborrindale::RegisterClientOpHandlerRequest request;
  auto* op = request.mutable_supportedclientop();
  op->set_clientopname(kShowShelvesOp);
  op->set_version(kShowShelvesVersion);
  op->mutable_clientopproperties()->set_protobuftype(properties.GetDescriptor()->full_name());
  op->mutable_clientopproperties()->set_protobufdata(properties.SerializeAsString());
  // Must precede the dispatcher call, because the request carries this handle. The cast picks the
  // ClientOpHandler base, since the class also implements AnswerShelvesService.
  auto handle = self->broker_
                    ->registerInstance(liborrindale::ClientOpHandlerDescriptor::instance(),
                                       std::static_pointer_cast<liborrindale::ClientOpHandler>(self))
                    .as<liborrindale::ClientOpHandlerHandle>();
  *request.mutable_handle() = *handle;
  auto registered = self->dispatcher_.registerClientOpHandler(Ref(request));
  co_await registered;
}

toolkit::Future<Ref<ClientOpResult>> AnswerShelvesServiceImpl::onClientOpReceived(
    ferrane::CalleeContext&, Ref<liborrindale::ClientOpRequest> request) {
  auto self = shared_from_this();
  const auto& args = request->clientop().args();
  // Both checks throw ahead of publish(), so a bad operation reaches no subscriber. Only arg(0) is
  // read: of two arguments the second is ignored.
  if (args.arg_size() == 0) {
    throw toolkit::ArgumentError(std::string(kShowShelvesOp) + " has no arguments.");
  }
  ShowShelvesArgs shelves;
  if (!shelves.ParseFromString(args.arg(0).value().protobufdata())) {
    throw toolkit::ArgumentError(std::string(kShowShelvesOp) + ": the argument is not a ShowShelvesArgs.");
  }
  auto delivered = self->publisher_->publish(Ref<ShowShelvesArgs>(std::move(shelves)));
  // The empty result waits for delivery, so a slow subscriber also delays the answer to the
  // dispatcher.
  co_await delivered;
  co_return Ref<ClientOpResult>::Frozen(ClientOpResult());
}

std::shared_ptr<ferrane::BasePublisher<ShowShelvesArgs>> AnswerShelvesServiceImpl::getShelvesChannelPublisher() {
  return publisher_;
}

std::shared_ptr<AnswerShelvesServiceImpl> AnswerShelvesModule::createAnswerShelvesService(
    std::shared_ptr<ferrane::Broker> broker, liborrindale::ClientOpDispatcherServiceClient dispatcher) {
  return std::make_shared<AnswerShelvesServiceImpl>(std::move(broker), std::move(dispatcher));
}

}  // namespace dockui::features::answers::answer_shelves

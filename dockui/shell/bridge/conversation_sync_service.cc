/*
 * Carries conversation parameters both ways between callers and the delegate. Outgoing, a setter
 * turns its request into a Protobuf and hands it to one shared sending step; nothing about it is
 * remembered. Incoming, the callback that init registers passes an update to a coroutine, which
 * picks out the focus and dialog-state entries and sets them on two value publishers that
 * subscribers obtain through the getters. Nothing arrives from the server until init has run, and
 * the object must be owned by a shared_ptr before that.
 */
#include "dockui/shell/bridge/conversation_sync_service.h"

#include <string>
#include <utility>

#include "dockui/protocol/packing.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::shell {

namespace {

const toolkit::Logger& Log() { return toolkit::Logger::Get("conversation_sync_service"); }

// Lets a publication run without anybody waiting for it; a failure ends as a warning. The pointer
// in what is kept until the publication completes, so pass a string literal or something that
// lives as long.
void Detach(toolkit::Future<void> publication, const char* what) {
  publication.onComplete([what](const toolkit::Future<void>& done) {
    if (done.hasError()) Log().warning(std::string("Could not publish ") + what + ": " + done.error().text());
  });
}

}  // namespace

ConversationSyncServiceImpl::ConversationSyncServiceImpl(liborrindale::OrrindaleDelegateServiceClient delegate)
    : delegate_(std::move(delegate)) {
  // A constructor cannot wait for a future, so both initial values are published detached and a
  // failure here does not stop construction.
  Detach(focus_->setValue(ferrane::Ref<params::FocusParams>::Frozen(params::FocusParams())), "the focus parameters");
  Detach(dialogState_->setValue(ferrane::Ref<orrindale::api::Protobuf>::Frozen(orrindale::api::Protobuf())),
         "the dialog-state parameters");
  addChildDisposable(focus_);
  addChildDisposable(dialogState_);
}

toolkit::Future<void> ConversationSyncServiceImpl::send(const char* key, orrindale::api::Protobuf value) {
  orrindale::api::ConversationParams out;
  auto* entry = out.add_param();
  entry->set_key(key);
  *entry->mutable_value() = std::move(value);
  // The empty continuation drops the delegate's answer, leaving callers a future that carries no
  // value.
  return delegate_.setClientConversationParams(ferrane::Ref(out)).then([](const auto&) {});
}

toolkit::Future<void> ConversationSyncServiceImpl::setDisplayContext(
    ferrane::CalleeContext&, ferrane::Ref<params::DisplayContextParams> request) {
  return send(ConversationParamKeys::kDisplayContext, protocol::packProtobuf(*request));
}

toolkit::Future<void> ConversationSyncServiceImpl::setPumiceDisplayContextParams(
    ferrane::CalleeContext&, ferrane::Ref<params::PumiceDisplayContextParams> request) {
  return send(ConversationParamKeys::kPumiceDisplayContext, protocol::packProtobuf(*request));
}

toolkit::Future<void> ConversationSyncServiceImpl::setFocusParams(ferrane::CalleeContext&,
                                                                  ferrane::Ref<params::FocusParams> request) {
  return send(ConversationParamKeys::kFocus, protocol::packProtobuf(*request));
}

toolkit::Future<void> ConversationSyncServiceImpl::setSuggestionsParams(
    ferrane::CalleeContext&, ferrane::Ref<params::SuggestionsParams> request) {
  return send(ConversationParamKeys::kSuggestions, protocol::packProtobuf(*request));
}

toolkit::Future<void> ConversationSyncServiceImpl::setAppContextParams(ferrane::CalleeContext&,
                                                                       ferrane::Ref<params::AppContextParams> request) {
  return send(ConversationParamKeys::kAppContext, protocol::packProtobuf(*request));
}

toolkit::Future<void> ConversationSyncServiceImpl::setDialogStateParams(ferrane::CalleeContext&,
                                                                        ferrane::Ref<orrindale::api::Protobuf> request) {
  // The request already is a Protobuf, so it skips the packProtobuf step that the typed setters
  // need.
  return send(ConversationParamKeys::kDialogState, *request);
}

std::shared_ptr<ferrane::BasePublisher<params::FocusParams>>
ConversationSyncServiceImpl::getServerFocusParamsChannelPublisher() {
  return focus_;
}

std::shared_ptr<ferrane::BasePublisher<orrindale::api::Protobuf>>
ConversationSyncServiceImpl::getServerDialogStateParamsChannelPublisher() {
  return dialogState_;
}

toolkit::Future<void> ConversationSyncServiceImpl::onServerConversationParams(
    ferrane::Ref<orrindale::api::ConversationParams> update) {
  // Apply is static and takes the service and the message by value, so its coroutine frame keeps
  // both alive while it is suspended.
  return Apply(shared_from_this(), std::move(update));
}

toolkit::Future<void> ConversationSyncServiceImpl::Apply(std::shared_ptr<ConversationSyncServiceImpl> self,
                                                         ferrane::Ref<orrindale::api::ConversationParams> update) {
  const std::string focusType = params::FocusParams::descriptor()->full_name();
  const std::string dialogStateType = params::DialogStateParams::descriptor()->full_name();
  for (const orrindale::api::ProtobufMapEntry& entry : update->param()) {
    // Key and type must both match. An entry under the focus key that carries the dialog-state
    // type fits neither branch and is passed over.
    if (entry.key() == ConversationParamKeys::kFocus && entry.value().protobuftype() == focusType) {
      params::FocusParams focus;
      if (!focus.ParseFromString(entry.value().protobufdata())) {
        // The rest of this message is not handled; the subscription stays.
        Log().warning("The server's focus parameters could not be parsed; the rest of this update is skipped.");
        // Entries handled before this one stay published. With dialog state, unreadable focus and
        // dialog state in that order, the first is published and the third is not.
        co_return;
      }
      // Waiting here before looking at the next entry keeps publications in the order of the
      // message.
      co_await self->focus_->setValue(ferrane::Ref<params::FocusParams>::Frozen(std::move(focus)));
    } else if (entry.key() == ConversationParamKeys::kDialogState && entry.value().protobuftype() == dialogStateType) {
      co_await self->dialogState_->setValue(ferrane::Ref<orrindale::api::Protobuf>::Frozen(entry.value()));
    }
  }
}

toolkit::Future<void> ConversationSyncServiceImpl::init(ferrane::CalleeContext&) {
  // The callback holds the service weakly, so the subscription does not keep it alive; an update
  // that comes after its end is answered with a finished future.
  std::weak_ptr<ConversationSyncServiceImpl> weak = shared_from_this();
  auto subscription = delegate_.subscribeToServerConversationParamsChannel(
      [weak](const ferrane::Ref<orrindale::api::ConversationParams>& update) {
        auto self = weak.lock();
        if (!self) return toolkit::MakeFuture();
        return self->onServerConversationParams(update);
      },
      lifecycleHost());
  return subscription.then([](const auto&) {});
}

toolkit::Future<void> ConversationSyncServiceImpl::dispose(ferrane::CalleeContext&) {
  return AgentLifecycleHost::dispose();
}

std::shared_ptr<ConversationSyncServiceImpl> ConversationSyncServiceModule::provideConversationSyncService(
    liborrindale::OrrindaleDelegateServiceClient delegate) {
  // Shared ownership is required: init and onServerConversationParams call shared_from_this, which
  // throws on an object that no shared_ptr owns.
  return std::make_shared<ConversationSyncServiceImpl>(std::move(delegate));
}

}  // namespace dockui::shell

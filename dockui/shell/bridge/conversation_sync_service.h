// dockui/shell/bridge/conversation_sync_service.h
//
// ConversationSyncServiceImpl: the one way context parameters reach the voice
// runtime, and the server's focus and dialog-state parameters come back.
// - Each setter packs its message and sends a ConversationParams of exactly
//   one entry under its key (kConversationParamKeys) to the delegate's
//   "SetClientConversationParams"; "SetDialogStateParams" sends its Protobuf
//   as it is. Nothing sent is kept or merged.
// - Each server ConversationParams: a "kesp.focus.params" entry of type
//   FocusParams goes to "ServerFocusParamsChannel", a "kesp.dialog.state.params"
//   entry of type DialogStateParams (still packed) to
//   "ServerDialogStateParamsChannel", in order; anything else is ignored. Focus
//   bytes that do not parse end the handling of that message with a warning.
// Both channels start with their default message. Its LifecycleCallback's Init
// subscribes to "ServerConversationParamsChannel".
//
// Example:
//   auto service = ConversationSyncServiceModule::provideConversationSyncService(delegate);
//   // SetAppContextParams(p): the delegate gets
//   //   {param {key: "app_context_params" value {protobufType: "orrindale.api.params.AppContextParams" ...}}}
#pragma once

#include <memory>

#include "dockui/framework/disposable.h"
#include "dockui/framework/lifecycle.h"
#include "dockui/framework/messaging.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/conversation_sync_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/orrindale_delegate_service.ferrane.h"

namespace dockui::shell {

namespace liborrindale = orrindale::ferrane::tidelantern::system::services::liborrindale;
namespace params = orrindale::api::params;

// The keys under which each kind of parameter travels to the runtime.
struct ConversationParamKeys {
  static constexpr char kDisplayContext[] = "kesp.display.context.params";
  static constexpr char kPumiceDisplayContext[] = "kesp.pumice.display.context.params";
  static constexpr char kFocus[] = "kesp.focus.params";
  static constexpr char kSuggestions[] = "kesp.suggestions.params";
  static constexpr char kAppContext[] = "app_context_params";
  static constexpr char kDialogState[] = "kesp.dialog.state.params";
};

class ConversationSyncServiceImpl final : public liborrindale::ConversationSyncService,
                                          public ferrane::LifecycleCallback,
                                          public ferrane::AgentLifecycleHost,
                                          public std::enable_shared_from_this<ConversationSyncServiceImpl> {
 public:
  explicit ConversationSyncServiceImpl(liborrindale::OrrindaleDelegateServiceClient delegate);

  toolkit::Future<void> setDisplayContext(ferrane::CalleeContext& context,
                                          ferrane::Ref<params::DisplayContextParams> request) override;
  toolkit::Future<void> setPumiceDisplayContextParams(ferrane::CalleeContext& context,
                                                      ferrane::Ref<params::PumiceDisplayContextParams> request) override;
  toolkit::Future<void> setFocusParams(ferrane::CalleeContext& context,
                                       ferrane::Ref<params::FocusParams> request) override;
  toolkit::Future<void> setSuggestionsParams(ferrane::CalleeContext& context,
                                             ferrane::Ref<params::SuggestionsParams> request) override;
  toolkit::Future<void> setAppContextParams(ferrane::CalleeContext& context,
                                            ferrane::Ref<params::AppContextParams> request) override;
  toolkit::Future<void> setDialogStateParams(ferrane::CalleeContext& context,
                                             ferrane::Ref<orrindale::api::Protobuf> request) override;
  std::shared_ptr<ferrane::BasePublisher<params::FocusParams>> getServerFocusParamsChannelPublisher() override;
  std::shared_ptr<ferrane::BasePublisher<orrindale::api::Protobuf>> getServerDialogStateParamsChannelPublisher()
      override;

  // LifecycleCallback: Init subscribes to the server's parameters; Dispose
  // disposes the service.
  toolkit::Future<void> init(ferrane::CalleeContext& context) override;
  toolkit::Future<void> dispose(ferrane::CalleeContext& context) override;
  using ferrane::AgentLifecycleHost::dispose;

  // One server ConversationParams (what Init subscribes with).
  [[nodiscard]] toolkit::Future<void> onServerConversationParams(ferrane::Ref<orrindale::api::ConversationParams> update);

 private:
  toolkit::Future<void> send(const char* key, orrindale::api::Protobuf value);
  static toolkit::Future<void> Apply(std::shared_ptr<ConversationSyncServiceImpl> self,
                                     ferrane::Ref<orrindale::api::ConversationParams> update);

  liborrindale::OrrindaleDelegateServiceClient delegate_;
  std::shared_ptr<ferrane::ValuePublisher<params::FocusParams>> focus_ =
      ferrane::ValuePublisher<params::FocusParams>::Create();
  std::shared_ptr<ferrane::ValuePublisher<orrindale::api::Protobuf>> dialogState_ =
      ferrane::ValuePublisher<orrindale::api::Protobuf>::Create();
};

// The conversation-sync agent's module.
struct ConversationSyncServiceModule {
  static std::shared_ptr<ConversationSyncServiceImpl> provideConversationSyncService(
      liborrindale::OrrindaleDelegateServiceClient delegate);
};

}  // namespace dockui::shell

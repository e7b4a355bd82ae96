// dockui/browser/family_settings/family_settings_service.h
//
// FamilySettingsServiceImpl: the family settings agent's one object. It keeps
// the family settings the voice runtime pushes through the applet
// "family_settings_service" (version 1) in the app's simple storage, and
// answers "GetWebBlockStatus" for the browser window from what is stored:
// - init(): registers itself as the applet's handler; a failed registration
//   fails the agent's start.
// - onAppletInvokeReceived(): parses the packed FamilySettingsConfig of the
//   invocation and stores it whole in place of the previous one. A missing
//   payload, or bytes that do not parse, fail the call with an argument error
//   and store nothing.
// - getWebBlockStatus(): reads the stored config afresh on every call; false
//   until a config with a web block status was stored. Storage errors fail
//   the call that met them.
//
// Logs on "family_settings_service"; a received config only through redact(),
// a stored status by its blocked flag alone.
//
// Example:
//   auto service = co_await FamilySettings::provideFamilySettingsService(broker, applets);
//   co_await service->init(context);                 // registers the applet
//   (co_await service->getWebBlockStatus(context))->blocked();  // false on a new device
#pragma once

#include <memory>

#include "dockui/framework/broker.h"
#include "dockui/framework/lifecycle.h"
#include "dockui/shell/services/simple_storage_service.h"
#include "orrindale/ferrane/tidelantern/system/services/family_settings/proto/family_settings_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/applet_invoke_dispatcher.ferrane.h"
#include "platform/toolkit/runtime/future.h"

namespace dockui::browser::family_settings {

namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;
namespace proto = ::orrindale::ferrane::tidelantern::system::services::family_settings::proto;

inline constexpr char kFamilySettingsApplet[] = "family_settings_service";
inline constexpr int kFamilySettingsAppletVersion = 1;
inline constexpr char kFamilySettingsLogger[] = "family_settings_service";

class FamilySettingsServiceImpl final : public proto::FamilySettingsService,
                                        public liborrindale::AppletInvokeHandler,
                                        public ferrane::AgentLifecycleMixin,
                                        public std::enable_shared_from_this<FamilySettingsServiceImpl> {
 public:
  // `storage` outlives the service (the process-wide instance in the app).
  FamilySettingsServiceImpl(std::shared_ptr<ferrane::Broker> broker,
                            liborrindale::AppletInvokeDispatcherServiceClient appletDispatcher,
                            shell::services::SimpleStorageService* storage);

  toolkit::Future<void> init(ferrane::CalleeContext& context) override;
  toolkit::Future<ferrane::Ref<::orrindale::api::ClientOpResult>> onAppletInvokeReceived(
      ferrane::CalleeContext& context, ferrane::Ref<liborrindale::AppletInvokeRequest> request) override;
  toolkit::Future<ferrane::Ref<proto::GetWebBlockStatusResponse>> getWebBlockStatus(
      ferrane::CalleeContext& context) override;

 private:
  std::shared_ptr<ferrane::Broker> broker_;
  liborrindale::AppletInvokeDispatcherServiceClient appletDispatcher_;
  shell::services::SimpleStorageService* storage_;
};

struct FamilySettings {
  // Waits for the app's simple storage and answers a new service over it.
  static toolkit::Future<std::shared_ptr<FamilySettingsServiceImpl>> provideFamilySettingsService(
      std::shared_ptr<ferrane::Broker> broker, liborrindale::AppletInvokeDispatcherServiceClient appletDispatcher);
};

}  // namespace dockui::browser::family_settings

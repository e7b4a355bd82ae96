// dockui/features/cards/dialog_progression/dialog_progression_agent.h
//
// The dialog progression card's agent side:
// - DialogProgressionControllerImpl: the controller of one card. update()
//   shows the turn's arguments, then by the dialog state: CANCELLED removes
//   the card's view; COMPLETE makes it transient for 20 s; any other state
//   keeps it sticky (600 s). Both set the voice plate to PLATE (content push
//   0.0 after COMPLETE, else 0.5), suggestions on and the turn's context, then
//   request focus.
// - DialogProgressionControllerImplFactory: makes a controller through the
//   views service, owned by a given lifecycle host.
// - DialogProgressionAgent: the applet "dialog_progression" and the client
//   operation "ui.SHOW_DIALOG_PROGRESSION" (version 2), registered in that
//   order at start. A turn reuses the current card while its view is SHOWN;
//   otherwise it opens a new activity with a new card. An operation without
//   arguments, and argument bytes that do not parse, fail the call and show
//   nothing; empty bytes show the empty default state.
//
// Example:
//   auto agent = DialogProgressionModule::provideDialogProgressionAgent(broker, activities, applets, clientOps,
//                                                                       factory);
#pragma once

#include <functional>
#include <memory>

#include "dockui/activities/activity/activity_proxy.h"
#include "dockui/activities/activity/activity_view_proxy.h"
#include "dockui/client/views.h"
#include "dockui/framework/disposable.h"
#include "dockui/framework/lifecycle.h"
#include "orrindale/api/client_op.pb.h"
#include "orrindale/ferrane/client/applets/image_search/proto/dialog_progression.ferrane.h"
#include "orrindale/ferrane/client/applets/image_search/proto/dialog_progression.pb.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/applet_invoke_dispatcher.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/client_op_dispatcher.ferrane.h"

namespace dockui::features::cards::dialog_progression {

namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;
namespace dialog_proto = ::orrindale::ferrane::client::applets::image_search::proto;
using DialogProgressionViewModel = dialog_proto::DialogProgressionViewModel;
using ShowDialogProgressionArgs = ::orrindale::api::client_op::ShowDialogProgressionArgs;

inline constexpr char kDialogProgressionApplet[] = "dialog_progression";
inline constexpr char kShowDialogProgressionClientOp[] = "ui.SHOW_DIALOG_PROGRESSION";
inline constexpr int kShowDialogProgressionClientOpVersion = 2;

class DialogProgressionControllerImpl final
    : public activities::activity::ActivityViewController<DialogProgressionViewModel>,
      public dialog_proto::DialogProgressionController,
      public std::enable_shared_from_this<DialogProgressionControllerImpl> {
 public:
  using ActivityViewController::ActivityViewController;

  // Completes once the view answered each step; a removed view answers at once.
  [[nodiscard]] toolkit::Future<void> update(ShowDialogProgressionArgs args, liborrindale::ClientOpContext context);

 private:
  static toolkit::Future<void> Update(std::shared_ptr<DialogProgressionControllerImpl> self,
                                      ShowDialogProgressionArgs args, liborrindale::ClientOpContext context);
};

class DialogProgressionControllerImplFactory {
 public:
  using ViewsServiceProvider = std::function<std::shared_ptr<ferrane::client::ViewsService>()>;
  explicit DialogProgressionControllerImplFactory(ViewsServiceProvider views) : views_(std::move(views)) {}
  [[nodiscard]] toolkit::Future<std::shared_ptr<DialogProgressionControllerImpl>> create(
      std::shared_ptr<ferrane::LifecycleHost> parent) const;

 private:
  ViewsServiceProvider views_;
};

class DialogProgressionAgent final : public ferrane::AgentLifecycleMixin,
                                     public liborrindale::ClientOpHandler,
                                     public liborrindale::AppletInvokeHandler,
                                     public std::enable_shared_from_this<DialogProgressionAgent> {
 public:
  DialogProgressionAgent(std::shared_ptr<ferrane::Broker> broker,
                         std::shared_ptr<activities::activity::ActivityManagerProxy> activityManager,
                         liborrindale::AppletInvokeDispatcherServiceClient applets,
                         liborrindale::ClientOpDispatcherServiceClient clientOps,
                         std::shared_ptr<DialogProgressionControllerImplFactory> factory,
                         std::shared_ptr<ferrane::DefaultLifecycleHost> host)
      : broker_(std::move(broker)),
        activityManager_(std::move(activityManager)),
        applets_(std::move(applets)),
        clientOps_(std::move(clientOps)),
        factory_(std::move(factory)),
        host_(std::move(host)) {}

  toolkit::Future<void> init(ferrane::CalleeContext& context) override;
  toolkit::Future<ferrane::Ref<::orrindale::api::ClientOpResult>> onClientOpReceived(
      ferrane::CalleeContext& context, ferrane::Ref<liborrindale::ClientOpRequest> request) override;
  toolkit::Future<ferrane::Ref<::orrindale::api::ClientOpResult>> onAppletInvokeReceived(
      ferrane::CalleeContext& context, ferrane::Ref<liborrindale::AppletInvokeRequest> request) override;

  // The card of the last turn; null before the first.
  const std::shared_ptr<DialogProgressionControllerImpl>& current() const { return current_; }

 private:
  static toolkit::Future<ferrane::Ref<::orrindale::api::ClientOpResult>> Invoke(
      std::shared_ptr<DialogProgressionAgent> self, ShowDialogProgressionArgs args,
      liborrindale::ClientOpContext context);

  std::shared_ptr<ferrane::Broker> broker_;
  std::shared_ptr<activities::activity::ActivityManagerProxy> activityManager_;
  liborrindale::AppletInvokeDispatcherServiceClient applets_;
  liborrindale::ClientOpDispatcherServiceClient clientOps_;
  std::shared_ptr<DialogProgressionControllerImplFactory> factory_;
  std::shared_ptr<ferrane::DefaultLifecycleHost> host_;
  std::shared_ptr<DialogProgressionControllerImpl> current_;
};

struct DialogProgressionModule {
  static std::shared_ptr<DialogProgressionAgent> provideDialogProgressionAgent(
      std::shared_ptr<ferrane::Broker> broker,
      std::shared_ptr<activities::activity::ActivityManagerProxy> activityManager,
      liborrindale::AppletInvokeDispatcherServiceClient applets, liborrindale::ClientOpDispatcherServiceClient clientOps,
      std::shared_ptr<DialogProgressionControllerImplFactory> factory);
};

struct DialogProgressionControllerImplFactoryModule {
  static std::shared_ptr<DialogProgressionControllerImplFactory> provideDialogProgressionControllerImplFactory(
      DialogProgressionControllerImplFactory::ViewsServiceProvider views);
};

}  // namespace dockui::features::cards::dialog_progression

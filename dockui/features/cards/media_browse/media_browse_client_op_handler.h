// dockui/features/cards/media_browse/media_browse_client_op_handler.h
//
// MediaBrowseClientOpHandler: the media browse agent's one object. Its start
// registers it for the client operation "ui.SHOW_MEDIA_BROWSE" version 2 and
// waits for the dispatcher's answer. Every operation shows its first
// argument, a ShowMediaBrowseArgs, as a MediaBrowseView in a new activity
// (even while an earlier card is shown), asks for focus and answers the empty
// result. Without arguments it answers INVALID_ARGUMENT ("No args in
// ui.SHOW_MEDIA_BROWSE client op"); argument bytes that do not parse fail the
// call. Either way nothing is shown.
//
// Example:
//   auto handler = MediaBrowseModule::provideMediaBrowseClientOpHandler(broker, execution, activities, clientOps);
//   co_await handler->init(context);
#pragma once

#include <memory>

#include "dockui/activities/activity/activity_proxy.h"
#include "dockui/features/cards/media_browse/media_browse_controller.h"
#include "dockui/framework/lifecycle.h"
#include "orrindale/api/client_op.pb.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/client_op_dispatcher.ferrane.h"

namespace dockui::features::cards::media_browse {

namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;

inline constexpr char kShowMediaBrowseClientOp[] = "ui.SHOW_MEDIA_BROWSE";
inline constexpr int kShowMediaBrowseClientOpVersion = 2;

class MediaBrowseClientOpHandler final : public liborrindale::ClientOpHandler,
                                         public ferrane::AgentLifecycleMixin,
                                         public std::enable_shared_from_this<MediaBrowseClientOpHandler> {
 public:
  MediaBrowseClientOpHandler(std::shared_ptr<ferrane::Broker> broker,
                             std::shared_ptr<activities::activity::ActivityManagerProxy> activityManager,
                             ExecutionClient execution, liborrindale::ClientOpDispatcherServiceClient dispatcher);

  toolkit::Future<void> init(ferrane::CalleeContext& context) override;
  toolkit::Future<ferrane::Ref<::orrindale::api::ClientOpResult>> onClientOpReceived(
      ferrane::CalleeContext& context, ferrane::Ref<liborrindale::ClientOpRequest> request) override;

  // Shows `args` in a new activity; completes with the controller once the
  // focus request has.
  toolkit::Future<std::shared_ptr<MediaBrowseControllerImpl>> createMediaBrowseActivity(ShowMediaBrowseArgs args,
                                                                                       ClientOpContext context);

 private:
  static toolkit::Future<std::shared_ptr<MediaBrowseControllerImpl>> Create(
      std::shared_ptr<MediaBrowseClientOpHandler> self, ShowMediaBrowseArgs args, ClientOpContext context);

  std::shared_ptr<ferrane::Broker> broker_;
  std::shared_ptr<activities::activity::ActivityManagerProxy> activityManager_;
  ExecutionClient execution_;
  liborrindale::ClientOpDispatcherServiceClient dispatcher_;
};

// The agent's module (the name it has always carried).
struct ImageSearchModule {
  static std::shared_ptr<MediaBrowseClientOpHandler> provideMediaBrowseClientOpHandler(
      std::shared_ptr<ferrane::Broker> broker, ExecutionClient execution,
      std::shared_ptr<activities::activity::ActivityManagerProxy> activityManager,
      liborrindale::ClientOpDispatcherServiceClient dispatcher);
};

}  // namespace dockui::features::cards::media_browse

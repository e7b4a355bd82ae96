// The answer shelves agent's service: registers "ui.SHOW_SHELVES" with the
// client-op dispatcher and publishes the arguments of each received operation
// on "ShelvesChannel" to the subscribers of that moment.
#pragma once

#include <memory>
#include <string>

#include "dockui/framework/lifecycle.h"
#include "dockui/framework/messaging.h"
#include "orrindale/api/client_op.pb.h"
#include "orrindale/ferrane/tidelantern/features/answer_shelves/answer_shelves_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/client_op_dispatcher.ferrane.h"

namespace dockui::features::answers::answer_shelves {

namespace service = ::orrindale::ferrane::tidelantern::features::answer_shelves;
namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;

inline constexpr char kShowShelvesOp[] = "ui.SHOW_SHELVES";
inline constexpr int kShowShelvesVersion = 1;

// The operations the shelves may arrive with, in the order the dispatcher is told.
::orrindale::api::client_op::ShowShelvesProperties ShelvesOperationProperties();

class AnswerShelvesServiceImpl final : public service::AnswerShelvesService,
                                       public liborrindale::ClientOpHandler,
                                       public ferrane::AgentLifecycleMixin,
                                       public std::enable_shared_from_this<AnswerShelvesServiceImpl> {
 public:
  AnswerShelvesServiceImpl(std::shared_ptr<ferrane::Broker> broker, liborrindale::ClientOpDispatcherServiceClient dispatcher);

  // Registers the operation handler and waits for the dispatcher's reply.
  toolkit::Future<void> init(ferrane::CalleeContext& context) override;
  // Publishes the first argument's ShowShelvesArgs and answers an empty result
  // once every subscriber has it. No argument or unparsable bytes fail the
  // call and publish nothing.
  toolkit::Future<ferrane::Ref<::orrindale::api::ClientOpResult>> onClientOpReceived(
      ferrane::CalleeContext& context, ferrane::Ref<liborrindale::ClientOpRequest> request) override;
  std::shared_ptr<ferrane::BasePublisher<::orrindale::api::client_op::ui::ShowShelvesArgs>>
  getShelvesChannelPublisher() override;

 private:
  std::shared_ptr<ferrane::Broker> broker_;
  liborrindale::ClientOpDispatcherServiceClient dispatcher_;
  std::shared_ptr<ferrane::ManualPublisherImpl<::orrindale::api::client_op::ui::ShowShelvesArgs>> publisher_ =
      ferrane::ManualPublisherImpl<::orrindale::api::client_op::ui::ShowShelvesArgs>::Create();
};

struct AnswerShelvesModule {
  static std::shared_ptr<AnswerShelvesServiceImpl> createAnswerShelvesService(
      std::shared_ptr<ferrane::Broker> broker, liborrindale::ClientOpDispatcherServiceClient dispatcher);
};

}  // namespace dockui::features::answers::answer_shelves

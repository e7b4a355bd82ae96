// dockui/features/cards/media_browse/media_browse_controller.h
//
// MediaBrowseControllerImpl: the controller behind one media browse card.
// - On construction it shows the operation's arguments as the model and sets
//   the view's attributes: a transient 60 s view tagged as a media browse
//   activity, with the operation's context and dialog token, suggestions on,
//   and navigation capabilities by `uiStyle` (always nextable; scrollable
//   horizontally for HORIZONTAL, which an unset style reads as, vertically for
//   VERTICAL, neither for the other styles).
// - PREVIOUS / SCROLL_LEFT / SCROLL_UP page the view back, NEXT /
//   SCROLL_RIGHT / SCROLL_DOWN forward; every other control is left to the
//   framework.
// - A tapped item runs as a user query under the tap's interaction id: its
//   interactive element's client input, or "ui.LIST_ITEM_SELECTION" of its
//   index; an endorsement pill runs its element's client input alone.
// - The items on screen replace the whole `display` of the attributes, so the
//   voice service knows what the user sees.
// Errors of the execution service reach the view's call.
//
// Logs on "media_browse_controller".
//
// Example:
//   auto controller = std::make_shared<MediaBrowseControllerImpl>(view, execution, args, context);
#pragma once

#include <memory>
#include <optional>

#include "dockui/activities/activity/activity_view_proxy.h"
#include "dockui/framework/disposable.h"
#include "orrindale/api/client_op/ui.pb.h"
#include "orrindale/ferrane/tidelantern/features/media_browse/media_browse.ferrane.h"
#include "orrindale/ferrane/tidelantern/features/media_browse/media_browse.pb.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/client_op_dispatcher.pb.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/orrindale_execution_service.ferrane.h"

namespace dockui::features::cards::media_browse {

namespace mb = ::orrindale::ferrane::tidelantern::features::media_browse;
using ::orrindale::api::client_op::ui::ShowMediaBrowseArgs;
using MediaBrowseViewProxy = activities::activity::ActivityViewProxy<mb::MediaBrowseModel, mb::MediaBrowseCommandsClient>;
using ExecutionClient = ::orrindale::ferrane::tidelantern::system::services::liborrindale::OrrindaleExecutionServiceClient;
using ClientOpContext = ::orrindale::ferrane::tidelantern::system::services::liborrindale::ClientOpContext;
using MediaListStatus = ::knowledge_context::MediaListStatus;

inline constexpr char kMediaBrowseControllerLogger[] = "media_browse_controller";

class MediaBrowseControllerImpl final : public ferrane::LifecycleHost, public mb::MediaBrowseController {
 public:
  MediaBrowseControllerImpl(std::shared_ptr<MediaBrowseViewProxy> view, ExecutionClient execution,
                            const ShowMediaBrowseArgs& args, const std::optional<ClientOpContext>& context);

  // MediaBrowseController; each completes when its work has.
  toolkit::Future<void> onSelectMediaItem(ferrane::CalleeContext& context,
                                          ferrane::Ref<mb::SelectMediaItemRequest> request) override;
  toolkit::Future<void> onScrollMediaBrowseView(ferrane::CalleeContext& context,
                                                ferrane::Ref<MediaListStatus> status) override;
  toolkit::Future<void> executeInteractiveElement(
      ferrane::CalleeContext& context, ferrane::Ref<::orrindale::api::core_types::InteractiveElement> element) override;

  const std::shared_ptr<MediaBrowseViewProxy>& view() const { return view_; }

 private:
  std::shared_ptr<MediaBrowseViewProxy> view_;
  ExecutionClient execution_;
};

}  // namespace dockui::features::cards::media_browse

/*
 * Links one card's view with the execution service, in both directions. The constructor sends the
 * view its arguments, attributes and a navigation callback; screen navigation then reaches the
 * view's commands through Page(). In the other direction, the view's calls become user queries
 * through Execute(), or an update of the attributes on the same view proxy.
 */
#include "dockui/features/cards/media_browse/media_browse_controller.h"

#include <utility>

#include "dockui/activities/activity/activity_timeout.h"
#include "dockui/framework/logging.h"
#include "dockui/protocol/client_inputs.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::features::cards::media_browse {

namespace {

namespace activity = ::dockui::activities::activity;
namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;
using ::ferrane::Ref;
using ::orrindale::api::client_op::ScreenNavigationArgs;

const toolkit::Logger& Log() { return toolkit::Logger::Get(kMediaBrowseControllerLogger); }

// Pages the view: forward or back through its commands, once it is connected.
toolkit::Future<bool> Page(std::weak_ptr<MediaBrowseViewProxy> weak, bool forward) {
  // The lock gives a strong pointer that holds the view through both waits. A view that is already
  // gone answers false, as an unhandled control does.
  auto view = weak.lock();
  if (view == nullptr) co_return false;
  toolkit::Future<std::shared_ptr<mb::MediaBrowseCommandsClient>> connected = view->commandsClient();
  std::shared_ptr<mb::MediaBrowseCommandsClient> commands = co_await connected;
  toolkit::Future<Ref<google::protobuf::Empty>> paged = forward ? commands->scrollForward() : commands->scrollBackward();
  co_await paged;
  // True means that the view answered the command, not that the scrolling has ended: the view only
  // starts its paging before it answers.
  co_return true;
}

toolkit::Future<void> Execute(ExecutionClient& execution, const Ref<liborrindale::ExecuteUserQueryRequest>& request) {
  return execution.executeUserQuery(request).then([](const auto&) {});
}

}  // namespace

MediaBrowseControllerImpl::MediaBrowseControllerImpl(std::shared_ptr<MediaBrowseViewProxy> view,
                                                     ExecutionClient execution, const ShowMediaBrowseArgs& args,
                                                     const std::optional<ClientOpContext>& context)
    : view_(std::move(view)), execution_(std::move(execution)) {
  // The proxy keeps the callback, so capturing the shared pointer would make the proxy own itself
  // and never be freed.
  std::weak_ptr<MediaBrowseViewProxy> weak = view_;
  view_->setScreenNavigationCallback([weak](activity::ScreenNavigationControl control) -> toolkit::Future<bool> {
    switch (control) {
      case ScreenNavigationArgs::PREVIOUS:
      case ScreenNavigationArgs::SCROLL_LEFT:
      case ScreenNavigationArgs::SCROLL_UP:
        return Page(weak, false);
      case ScreenNavigationArgs::NEXT:
      case ScreenNavigationArgs::SCROLL_RIGHT:
      case ScreenNavigationArgs::SCROLL_DOWN:
        return Page(weak, true);
      default:
        return toolkit::MakeFuture(false);
    }
  });
  // The updaters capture copies, since `args` and `context` are references that need not outlive
  // the constructor. Their futures are detached because a constructor cannot wait for them.
  view_->setModel([args](mb::MediaBrowseModel& model) { *model.mutable_showmediabrowseargs() = args; }).detach();
  const ClientOpContext shownContext = context.value_or(ClientOpContext());
  // An unset style reads HORIZONTAL (the field's default).
  const ShowMediaBrowseArgs::UiStyle style = args.uistyle();
  const std::string dialogToken = args.dialogtoken();
  view_->setAttributes([shownContext, style, dialogToken](activity::proto::ActivityViewAttributes& attributes) {
    attributes.set_mode(activity::proto::TRANSIENT);
    *attributes.mutable_timeout() = *activity::ActivityTimeout::transientMedium();
    *attributes.mutable_clientopcontext() = shownContext;
    attributes.add_tag()->set_mediabrowseactivity(true);
    attributes.set_dialogtoken(dialogToken);
    attributes.set_suggestionsenabled(true);
    auto* capabilities = attributes.mutable_screennavigationcontext()->mutable_capabilities();
    capabilities->set_nextable(true);
    // For VERTICAL_WITH_ENDORSEMENT both comparisons are false, leaving just nextable; the
    // callback above pages by control alone, whatever the style.
    capabilities->set_verticallyscrollable(style == ShowMediaBrowseArgs::VERTICAL);
    capabilities->set_horizontallyscrollable(style == ShowMediaBrowseArgs::HORIZONTAL);
  }).detach();
  // Without a context the attributes carry an empty one, while this model field is left alone. The
  // updater writes a single field and relies on the arguments set earlier still being in the
  // model.
  if (context.has_value()) {
    view_->setModel([shownContext](mb::MediaBrowseModel& model) { *model.mutable_clientopcontext() = shownContext; })
        .detach();
  }
}

toolkit::Future<void> MediaBrowseControllerImpl::onSelectMediaItem(ferrane::CalleeContext&,
                                                                    Ref<mb::SelectMediaItemRequest> request) {
  Log().info("Select " + ferrane::redact(*request) + " on media browse carousel");
  Ref<liborrindale::ExecuteUserQueryRequest> query;
  query.mutate()->set_touchinteractionid(request->touchinteractionid());
  // The index and the element share a oneof, so a request holds at most one of them. With index 3
  // the query selects item 3; with neither, nothing is sent and the call completes at once.
  switch (request->MediaInteractiveElement_case()) {
    case mb::SelectMediaItemRequest::kItemIndex:
      *query.mutate()->mutable_clientinput() = protocol::ClientInputs::itemSelection({request->itemindex()});
      break;
    case mb::SelectMediaItemRequest::kInteractiveElement:
      *query.mutate()->mutable_clientinput() = request->interactiveelement().clientinput();
      break;
    default:
      return toolkit::MakeFuture();
  }
  return Execute(execution_, query);
}

toolkit::Future<void> MediaBrowseControllerImpl::onScrollMediaBrowseView(ferrane::CalleeContext&,
                                                                          Ref<MediaListStatus> status) {
  Log().info("Updating MediaListStatus on scrolling: " + status->ShortDebugString());
  const MediaListStatus shown = *status;
  return view_->setAttributes([shown](activity::proto::ActivityViewAttributes& attributes) {
                 // Clearing first removes whatever else the display held, so after a scroll from
                 // items 0..2 to 2..4 just the new range remains.
                 attributes.mutable_display()->Clear();
                 *attributes.mutable_display()->mutable_medialiststatus() = shown;
               })
      .then([](activity::ActivityProxyResponse) {});
}

toolkit::Future<void> MediaBrowseControllerImpl::executeInteractiveElement(
    ferrane::CalleeContext&, Ref<::orrindale::api::core_types::InteractiveElement> element) {
  // No touch interaction id is set, since the element is all that the view passes here.
  Ref<liborrindale::ExecuteUserQueryRequest> query;
  *query.mutate()->mutable_clientinput() = element->clientinput();
  return Execute(execution_, query);
}

}  // namespace dockui::features::cards::media_browse

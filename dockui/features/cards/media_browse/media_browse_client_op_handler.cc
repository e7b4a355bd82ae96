/*
 * Takes a media browse client operation from the dispatcher to a focused card on screen. Once
 * init() has registered the object, onClientOpReceived() decodes the first argument and passes it
 * to createMediaBrowseActivity(), whose coroutine opens an activity, pushes the view with its
 * controller, then asks for focus. The steps run strictly in that order, and a failure in one of
 * them ends the call before the next begins.
 */
#include "dockui/features/cards/media_browse/media_browse_client_op_handler.h"

#include <functional>
#include <string>
#include <utility>

#include "dockui/presenter/utils/register.h"
#include "dockui/features/cards/media_browse/media_browse_views.view_types.ferrane.h"
#include "platform/toolkit/runtime/errors.h"

namespace dockui::features::cards::media_browse {

namespace {

namespace activity = ::dockui::activities::activity;
using ::ferrane::Ref;
using ::orrindale::api::ClientOpResult;
using ::orrindale::api::ResponseCode;

}  // namespace

MediaBrowseClientOpHandler::MediaBrowseClientOpHandler(std::shared_ptr<ferrane::Broker> broker,
                                                       std::shared_ptr<activity::ActivityManagerProxy> activityManager,
                                                       ExecutionClient execution,
                                                       liborrindale::ClientOpDispatcherServiceClient dispatcher)
    : broker_(std::move(broker)),
      activityManager_(std::move(activityManager)),
      execution_(std::move(execution)),
      dispatcher_(std::move(dispatcher)) {}

toolkit::Future<void> MediaBrowseClientOpHandler::init(ferrane::CalleeContext&) {
  // This local lives in the coroutine frame, so the handler cannot be destroyed while the
  // registration is pending.
  auto self = shared_from_this();
  toolkit::Future<Ref<google::protobuf::Empty>> registered = presenter::registerClientOpHandler(
      self->broker_, kShowMediaBrowseClientOp, self->dispatcher_, kShowMediaBrowseClientOpVersion,
      std::static_pointer_cast<liborrindale::ClientOpHandler>(self));
  co_await registered;
}

toolkit::Future<Ref<ClientOpResult>> MediaBrowseClientOpHandler::onClientOpReceived(
    ferrane::CalleeContext&, Ref<liborrindale::ClientOpRequest> request) {
  auto self = shared_from_this();
  const auto& args = request->clientop().args();
  if (args.arg_size() == 0) {
    Ref<ClientOpResult> result;
    result.mutate()->mutable_responsecode()->set_statuscode(ResponseCode::INVALID_ARGUMENT);
    result.mutate()->mutable_responsecode()->set_errormessage("No args in ui.SHOW_MEDIA_BROWSE client op");
    co_return result;
  }
  ShowMediaBrowseArgs parsed;
  // Just argument 0 is read: a request with three arguments shows the first and ignores the other
  // two.
  if (!parsed.ParseFromString(args.arg(0).value().protobufdata())) {
    throw toolkit::ArgumentError(std::string(kShowMediaBrowseClientOp) + ": the argument is not a ShowMediaBrowseArgs.");
  }
  auto created = self->createMediaBrowseActivity(std::move(parsed), request->clientopcontext());
  co_await created;
  co_return Ref<ClientOpResult>();
}

toolkit::Future<std::shared_ptr<MediaBrowseControllerImpl>> MediaBrowseClientOpHandler::createMediaBrowseActivity(
    ShowMediaBrowseArgs args, ClientOpContext context) {
  // Not a coroutine itself: it hands a shared pointer, the arguments and the context by value to
  // Create(), whose frame then owns them across its waits.
  return Create(shared_from_this(), std::move(args), std::move(context));
}

toolkit::Future<std::shared_ptr<MediaBrowseControllerImpl>> MediaBrowseClientOpHandler::Create(
    std::shared_ptr<MediaBrowseClientOpHandler> self, ShowMediaBrowseArgs args, ClientOpContext context) {
  toolkit::Future<std::shared_ptr<activity::ActivityProxy>> created = self->activityManager_->createActivity();
  std::shared_ptr<activity::ActivityProxy> opened = co_await created;
  // The controller's constructor uses the view proxy at once, so it can be made only when
  // pushView() supplies one. The captures are copies, independent of this frame.
  std::function<std::shared_ptr<MediaBrowseControllerImpl>(std::shared_ptr<MediaBrowseViewProxy>)> build =
      [execution = self->execution_, args, context](std::shared_ptr<MediaBrowseViewProxy> view) {
        return std::make_shared<MediaBrowseControllerImpl>(std::move(view), execution, args, context);
      };
  toolkit::Future<std::shared_ptr<MediaBrowseControllerImpl>> pushed =
      opened->pushView<mb::MediaBrowseModel, MediaBrowseControllerImpl, mb::MediaBrowseCommandsClient>(
          mediaBrowseViewDescriptor, build);
  std::shared_ptr<MediaBrowseControllerImpl> controller = co_await pushed;
  toolkit::Future<void> focused = opened->requestFocus();
  co_await focused;
  co_return controller;
}

// Only builds the handler; registration waits for init(). The object must be held by a shared
// pointer, as here, because its methods call shared_from_this(). The execution client and the
// activity manager change places between this signature and the constructor's.
std::shared_ptr<MediaBrowseClientOpHandler> ImageSearchModule::provideMediaBrowseClientOpHandler(
    std::shared_ptr<ferrane::Broker> broker, ExecutionClient execution,
    std::shared_ptr<activities::activity::ActivityManagerProxy> activityManager,
    liborrindale::ClientOpDispatcherServiceClient dispatcher) {
  return std::make_shared<MediaBrowseClientOpHandler>(std::move(broker), std::move(activityManager),
                                                      std::move(execution), std::move(dispatcher));
}

}  // namespace dockui::features::cards::media_browse

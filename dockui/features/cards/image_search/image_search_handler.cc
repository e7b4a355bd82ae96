/*
 * Answers the client operations and applet calls that ask for images. Both entry points parse the
 * argument bytes first; a client operation is then routed by result type, while an applet call
 * goes straight to the web results. The web path is a coroutine that creates an activity, starts a
 * controller through the factory, pushes it and requests focus before it answers OK. Requests
 * share the injected parts and one lifecycle host. The handler must be owned by a shared_ptr,
 * since registration and the web path both call shared_from_this().
 */
#include "dockui/features/cards/image_search/image_search_handler.h"

#include <string>
#include <utility>

#include "dockui/activities/activity/activity_timeout.h"
#include "dockui/presenter/utils/register.h"
#include "dockui/features/cards/image_search/search_results_views.view_types.ferrane.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::features::cards::image_search {

namespace {

namespace activity = ::dockui::activities::activity;
using ::ferrane::Ref;
using ::orrindale::api::ClientOpResult;
using ::orrindale::api::ResponseCode;
using ResultType = ShowImagesArgs::ResultType;

const toolkit::Logger& Log() { return toolkit::Logger::Get(kImageSearchLogger); }

// The unsupported-operation failure of a photo service the host does not provide.
toolkit::Future<Ref<ClientOpResult>> Unavailable(const std::string& service) {
  Log().warning(service + " is not available for image_search_client_op_handler");
  return toolkit::Future<Ref<ClientOpResult>>::Failed(toolkit::UnsupportedError(service + " is not available."));
}

}  // namespace

ShowImagesArgs _parseShowImagesArgs(const std::string& bytes) {
  ShowImagesArgs args;
  if (!bytes.empty() && !args.ParseFromString(bytes)) {
    // A failed parse can leave args partly filled; throwing here keeps such a message from
    // reaching a caller.
    throw toolkit::ArgumentError("The argument is not a ShowImagesArgs message", "protobufData");
  }
  return args;
}

// ---------------------------------------------------------------- the controller factory

SearchResultsControllerImplFactory::SearchResultsControllerImplFactory(
    Provider<std::shared_ptr<ferrane::client::ViewsService>> views, Provider<BrowserWindowClient> browserWindow,
    Provider<HttpClient> http, DetailListOpener openDetailList)
    : views_(std::move(views)),
      browserWindow_(std::move(browserWindow)),
      http_(std::move(http)),
      openDetailList_(std::move(openDetailList)) {}

toolkit::Future<std::shared_ptr<SearchResultsControllerImpl>> SearchResultsControllerImplFactory::create(
    std::shared_ptr<activity::ActivityProxy> activity, const ShowImagesArgs& args,
    const liborrindale::ClientOpContext&, std::shared_ptr<ferrane::LifecycleHost> parent) const {
  SearchResultsParts parts{.browserWindow = browserWindow_(),
                           .http = http_(),
                           .activity = std::move(activity),
                           .openDetailList = openDetailList_};
  // The lambda runs once the views service has a proxy, which may be after create() has returned.
  // It therefore holds its own copies of parts and args; capturing args by reference could leave
  // it dangling.
  return views_()->createViewController<isproto::SearchResultsModel, SearchResultsControllerImpl,
                                        isproto::SearchResultsCommandsClient>(
      results_views::searchResultsViewDescriptor,
      [parts = std::move(parts), args](
          std::shared_ptr<ferrane::client::ViewProxyWithCommands<isproto::SearchResultsModel,
                                                                  isproto::SearchResultsCommandsClient>>
              proxy) { return std::make_shared<SearchResultsControllerImpl>(std::move(proxy), parts, args); },
      {.parent = std::move(parent)});
}

// ---------------------------------------------------------------- the handler

ImageSearchHandler::ImageSearchHandler(ImageSearchHandlerParts parts) : parts_(std::move(parts)) {}

toolkit::Future<void> ImageSearchHandler::init(ferrane::CalleeContext&) {
  // Each registration is handed this shared pointer. On a handler that no shared_ptr owns,
  // shared_from_this() throws std::bad_weak_ptr.
  auto self = shared_from_this();
  // Both are sent at once; a failure of either fails the start.
  toolkit::Future<void> applet =
      presenter::registerAppletHandler(parts_.applets, kImageSearchApplet, parts_.broker, self);
  // The empty continuation drops the registration's result, which turns the future into a
  // Future<void> that can stand in one list with the applet's.
  toolkit::Future<void> clientOp =
      presenter::registerClientOpHandler(parts_.broker, kShowImagesClientOp, parts_.clientOps, kShowImagesVersion, self)
          .then([](const auto&) {});
  return presenter::chainFutures({applet, clientOp});
}

toolkit::Future<Ref<ClientOpResult>> ImageSearchHandler::onClientOpReceived(
    ferrane::CalleeContext&, Ref<liborrindale::ClientOpRequest> request) {
  const auto& entries = request->clientop().args().arg();
  if (entries.empty()) {
    return toolkit::Future<Ref<ClientOpResult>>::Failed(
        toolkit::ArgumentError(std::string(kShowImagesClientOp) + " has no argument."));
  }
  ShowImagesArgs args;
  try {
    // Only the first argument entry is read; further ones are ignored.
    args = _parseShowImagesArgs(entries.Get(0).value().protobufdata());
  } catch (const toolkit::ArgumentError& error) {
    // The exception becomes a failed future, so the caller learns of bad bytes the same way as of
    // any later, asynchronous failure.
    return toolkit::Future<Ref<ClientOpResult>>::Failed(error);
  }
  switch (args.resulttype()) {
    case ShowImagesArgs::WEB_SEARCH:
      return _invokeImageSearch(std::move(args), request->has_clientopcontext()
                                                     ? std::optional(request->clientopcontext())
                                                     : std::nullopt);
    case ShowImagesArgs::PERSONAL_PHOTO_MEMORIES:
      // The photo clients are optional, so each branch tests its own before using it;
      // dereferencing an empty optional is undefined behaviour. The service receives the original
      // request, not the args parsed here.
      if (!parts_.photoMemories) return Unavailable("PhotoMemoriesService");
      return parts_.photoMemories->invoke(request);
    default:
      if (!parts_.photoSearch) return Unavailable("PhotoSearchService");
      return parts_.photoSearch->invoke(request);
  }
}

toolkit::Future<Ref<ClientOpResult>> ImageSearchHandler::onAppletInvokeReceived(
    ferrane::CalleeContext&, Ref<liborrindale::AppletInvokeRequest> request) {
  ShowImagesArgs args;
  try {
    args = _parseShowImagesArgs(request->args().appletdatapayload().protobufdata());
  } catch (const toolkit::ArgumentError& error) {
    return toolkit::Future<Ref<ClientOpResult>>::Failed(error);
  }
  // The result type is not looked at, so args with PERSONAL_PHOTO_MEMORIES open the web results
  // here too, and a missing photo service cannot fail an applet call.
  return _invokeImageSearch(std::move(args), request->has_clientopcontext()
                                                 ? std::optional(request->clientopcontext())
                                                 : std::nullopt);
}

toolkit::Future<Ref<ClientOpResult>> ImageSearchHandler::_invokeImageSearch(
    ShowImagesArgs args, std::optional<liborrindale::ClientOpContext> context) {
  // The coroutine is static and takes a shared pointer by value, so its frame keeps the handler,
  // and with it parts_ and host_, alive across each suspension. A member coroutine would hold only
  // a bare this.
  return InvokeImageSearch(shared_from_this(), std::move(args), std::move(context));
}

toolkit::Future<Ref<ClientOpResult>> ImageSearchHandler::InvokeImageSearch(
    std::shared_ptr<ImageSearchHandler> self, ShowImagesArgs args,
    std::optional<liborrindale::ClientOpContext> context) {
  // A request without a context continues with an empty one, so the code below needs no further
  // check.
  const liborrindale::ClientOpContext given = context.value_or(liborrindale::ClientOpContext());
  toolkit::Future<std::shared_ptr<activity::ActivityProxy>> created = self->parts_.activityManager->createActivity();
  std::shared_ptr<activity::ActivityProxy> opened = co_await created;
  // This future is not awaited here but handed to push(), so a failure to make the controller
  // surfaces through the push.
  toolkit::Future<std::shared_ptr<SearchResultsControllerImpl>> controller =
      self->parts_.controllers->create(opened, args, given, self->host_);

  Ref<activity::proto::ActivityViewAttributes> attributes;
  // The attributes are filled through this pointer and must be complete before freeze(); nothing
  // writes through it afterwards.
  activity::proto::ActivityViewAttributes* a = attributes.mutate();
  a->set_mode(activity::proto::TRANSIENT);
  *a->mutable_timeout() = *activity::ActivityTimeout::transientMedium();
  a->set_suggestionsenabled(true);
  auto* capabilities = a->mutable_screennavigationcontext()->mutable_capabilities();
  capabilities->set_horizontallyscrollable(true);
  capabilities->set_nextable(true);
  *a->mutable_clientopcontext() = given;
  attributes.freeze();

  toolkit::Future<void> pushed = opened->push(controller, attributes);
  // Focus is requested only after the push has completed. If the push fails, the coroutine ends
  // here, with neither a focus request nor an OK result.
  co_await pushed;
  toolkit::Future<void> focused = opened->requestFocus();
  co_await focused;

  Ref<ClientOpResult> result;
  result.mutate()->mutable_responsecode()->set_statuscode(ResponseCode::OK);
  result.freeze();
  co_return result;
}

}  // namespace dockui::features::cards::image_search

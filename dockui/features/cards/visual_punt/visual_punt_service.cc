/*
 * Turns each incoming punt into a view in an activity of its own. Both entry points, the client
 * operation and the direct service call, end in the static coroutine Show, which creates the
 * activity, pushes the view and then asks for focus, each step waiting for the one before. While
 * the view is pushed, a builder makes the controller, which copies the punt into the view's model
 * and, for an ambient punt, may subscribe to the favourite status. The client operation reaches
 * the service only after init has registered it.
 */
#include "dockui/features/cards/visual_punt/visual_punt_service.h"

#include <functional>
#include <string>
#include <utility>

#include "dockui/activities/activity/activity_timeout.h"
#include "dockui/framework/logging.h"
#include "dockui/presenter/utils/register.h"
#include "dockui/features/cards/visual_punt/visual_punt_views.view_types.ferrane.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::features::cards::visual_punt {

namespace {

namespace activity = ::dockui::activities::activity;
using ::ferrane::Ref;
using ::orrindale::api::ClientOpResult;
using ::orrindale::api::client_op::ShowVoiceDisambiguationCardArgs;
using ::orrindale::api::client_op::ui::ShowPhotoFavoriteStatusArgs;

const toolkit::Logger& Log() { return toolkit::Logger::Get(kVisualPuntServiceLogger); }

}  // namespace

// The type name is searched for a part, not compared whole, so a package or URL prefix before
// "VisualPunt" does not matter. Every other type name, even an empty one, is parsed as the
// wrapping arguments message.
VisualPunt ParsePuntArgument(const ::orrindale::api::Protobuf& argument) {
  if (argument.protobuftype().find("VisualPunt") != std::string::npos) {
    VisualPunt punt;
    if (!punt.ParseFromString(argument.protobufdata())) {
      throw toolkit::ArgumentError(std::string(kVisualPuntClientOp) + ": the argument is not a VisualPunt.");
    }
    return punt;
  }
  ShowVoiceDisambiguationCardArgs args;
  if (!args.ParseFromString(argument.protobufdata())) {
    throw toolkit::ArgumentError(std::string(kVisualPuntClientOp) +
                                 ": the argument is not a ShowVoiceDisambiguationCardArgs.");
  }
  // An arguments message with no punt set yields the default VisualPunt, not an error, so the card
  // then opens with empty texts and no picture.
  return args.visualpunt();
}

VisualPuntViewController::VisualPuntViewController(std::shared_ptr<VisualPuntViewProxy> view, const VisualPunt& punt)
    : view_(std::move(view)) {
  Log().info("Showing visual punt: " + ferrane::redact(punt));
  // The punt is captured by value because `punt` is only a reference to the caller's object, which
  // may be gone when the update runs. Nothing waits for the update to finish.
  view_->setModel([punt](VisualPunt& model) {
    model.set_primarytext(punt.primarytext());
    model.set_secondarytext(punt.secondarytext());
    *model.mutable_image() = punt.image();
    model.set_fromambientcontrols(punt.fromambientcontrols());
  }).detach();
}

// The subscription is started here and not in the constructor because it calls shared_from_this,
// which works only once a shared_ptr owns the controller. A punt that is not ambient, or a missing
// favourites client, gives a controller without a subscription and without a reference to itself.
std::shared_ptr<VisualPuntViewController> VisualPuntViewController::create(
    std::shared_ptr<VisualPuntViewProxy> view, const VisualPunt& punt,
    const std::optional<PhotoFavoriteClient>& favorites) {
  auto controller = std::make_shared<VisualPuntViewController>(std::move(view), punt);
  if (punt.fromambientcontrols() && favorites.has_value()) controller->closeAtFavoriteStatus(*favorites);
  return controller;
}

void VisualPuntViewController::closeAtFavoriteStatus(const PhotoFavoriteClient& favorites) {
  // Nothing else holds the controller once the punt is shown; it keeps itself
  // until it is disposed (at the first status, or when its view is discarded).
  keepAlive_ = shared_from_this();
  // The callbacks below hold the controller weakly. A strong reference in a callback that the
  // controller itself stores would form a second cycle, one that resetting `keepAlive_` could not
  // break.
  std::weak_ptr<VisualPuntViewController> weak = weak_from_this();
  // This is registered before the subscription, so the self-reference is released on disposal even
  // when subscribing fails.
  addDisposeCallback([weak] {
    if (auto self = weak.lock()) self->keepAlive_.reset();
  });
  ferrane::OnMessage<ShowPhotoFavoriteStatusArgs> onStatus = [weak](const Ref<ShowPhotoFavoriteStatusArgs>&) {
    auto self = weak.lock();
    // A status that arrives when the controller is gone or already closing is answered with a
    // finished future, so two statuses in quick succession start a single disposal.
    if (self == nullptr || self->isDisposalStarted()) return toolkit::MakeFuture();
    // Disposing the controller removes its view and ends this subscription;
    // not awaited here, since that disposal waits for this very delivery.
    self->dispose().detach(
        [](const toolkit::AsyncError& error) { Log().warning("Could not close the visual punt: " + error.text()); });
    return toolkit::MakeFuture();
  };
  // The controller is passed along as the owner of the subscription. A failure to subscribe is
  // only logged: the card stays up and merely loses this way of closing.
  favorites.subscribeToFavoriteStatusChannel(std::move(onStatus), shared_from_this())
      .detach([](const toolkit::AsyncError& error) {
        Log().warning("Could not follow the favourite status: " + error.text());
      });
}

VisualPuntServiceImpl::VisualPuntServiceImpl(std::shared_ptr<ferrane::Broker> broker,
                                             std::shared_ptr<activity::ActivityManagerProxy> activityManager,
                                             liborrindale::ClientOpDispatcherServiceClient dispatcher,
                                             std::optional<PhotoFavoriteClient> favorites)
    : broker_(std::move(broker)),
      activityManager_(std::move(activityManager)),
      dispatcher_(std::move(dispatcher)),
      favorites_(std::move(favorites)) {}

toolkit::Future<void> VisualPuntServiceImpl::init(ferrane::CalleeContext&) {
  // The local reference keeps the service alive while the coroutine is suspended; `this` alone
  // would not.
  auto self = shared_from_this();
  toolkit::Future<Ref<google::protobuf::Empty>> registered = presenter::registerClientOpHandler(
      self->broker_, kVisualPuntClientOp, self->dispatcher_, kVisualPuntClientOpVersion,
      std::static_pointer_cast<liborrindale::ClientOpHandler>(self));
  co_await registered;
}

toolkit::Future<Ref<ClientOpResult>> VisualPuntServiceImpl::onClientOpReceived(
    ferrane::CalleeContext&, Ref<liborrindale::ClientOpRequest> request) {
  auto self = shared_from_this();
  // `args` refers into the request, which the coroutine holds by value, so it stays valid. Only
  // the first argument is read and further ones are ignored. An error thrown here or by the parser
  // fails the returned future before any activity is created.
  const auto& args = request->clientop().args();
  if (args.arg_size() == 0) {
    throw toolkit::ArgumentError(std::string(kVisualPuntClientOp) + " has no arguments.");
  }
  VisualPunt punt = ParsePuntArgument(args.arg(0).value());
  auto shown = self->show(std::move(punt), request->clientopcontext());
  co_await shown;
  co_return Ref<ClientOpResult>();
}

toolkit::Future<void> VisualPuntServiceImpl::showVisualPunt(ferrane::CalleeContext&, Ref<VisualPunt> punt) {
  return show(*punt, liborrindale::ClientOpContext()).then([](const auto&) {});
}

// Hands over to a static coroutine that takes the service as a shared_ptr parameter. The
// coroutine's frame then owns the service through every wait, even if the caller drops its own
// reference meanwhile.
toolkit::Future<std::shared_ptr<VisualPuntViewController>> VisualPuntServiceImpl::show(
    VisualPunt punt, liborrindale::ClientOpContext context) {
  return Show(shared_from_this(), std::move(punt), std::move(context));
}

toolkit::Future<std::shared_ptr<VisualPuntViewController>> VisualPuntServiceImpl::Show(
    std::shared_ptr<VisualPuntServiceImpl> self, VisualPunt punt, liborrindale::ClientOpContext context) {
  toolkit::Future<std::shared_ptr<activity::ActivityProxy>> created = self->activityManager_->createActivity();
  // If creating the activity fails, the exception leaves from here, and no view is pushed and no
  // focus requested. The same holds for each later wait and the steps after it.
  std::shared_ptr<activity::ActivityProxy> opened = co_await created;
  const bool ambient = punt.fromambientcontrols();
  ferrane::Ref<activity::proto::ActivityViewAttributes> attributes;
  *attributes.mutate()->mutable_clientopcontext() = context;
  // The ambient flag drives these two attributes and the timeout together. For any other punt the
  // timeout field is left unset instead of being given a value.
  attributes.mutate()->set_useambientpumicedisplaycontext(ambient);
  attributes.mutate()->set_istranslucent(ambient);
  if (ambient) *attributes.mutate()->mutable_timeout() = *activity::ActivityTimeout::transientLong();
  // The builder runs when the activity has a view to offer. It captures copies of the punt and the
  // favourites client, so it depends neither on this frame nor on the service.
  std::function<std::shared_ptr<VisualPuntViewController>(std::shared_ptr<VisualPuntViewProxy>)> build =
      [punt, favorites = self->favorites_](std::shared_ptr<VisualPuntViewProxy> view) {
        return VisualPuntViewController::create(std::move(view), punt, favorites);
      };
  toolkit::Future<std::shared_ptr<VisualPuntViewController>> pushed =
      opened->pushView<VisualPunt, VisualPuntViewController>(visualPuntViewDescriptor, build, attributes);
  std::shared_ptr<VisualPuntViewController> controller = co_await pushed;
  toolkit::Future<void> focused = opened->requestFocus();
  co_await focused;
  co_return controller;
}

// The service returned has not registered its client operation yet; init must still be called for
// that.
std::shared_ptr<VisualPuntServiceImpl> VisualPuntModule::provideVisualPuntService(
    std::shared_ptr<ferrane::Broker> broker, std::shared_ptr<activities::activity::ActivityManagerProxy> activityManager,
    liborrindale::ClientOpDispatcherServiceClient dispatcher, std::optional<PhotoFavoriteClient> favorites) {
  return std::make_shared<VisualPuntServiceImpl>(std::move(broker), std::move(activityManager), std::move(dispatcher),
                                                 std::move(favorites));
}

}  // namespace dockui::features::cards::visual_punt

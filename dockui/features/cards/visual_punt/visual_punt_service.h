// dockui/features/cards/visual_punt/visual_punt_service.h
//
// The visual punt agent's one object, VisualPuntServiceImpl: it serves
// "ShowVisualPunt" (the execution service's stand-in for a query it will not
// run) and handles the client operation
// "ui_native.SHOW_VOICE_DISAMBIGUATION_CARD" version 1. Each punt, from either
// road, opens a new activity with VisualPuntView and its controller and asks
// for focus; nothing is kept of earlier punts.
//
// A punt from the ambient screen's controls is pushed translucent, with the
// ambient display context and a 180 s timeout; any other keeps the activity
// manager's defaults. When the photo favourite service is present, an ambient
// punt also closes at the first favourite status that service publishes.
//
// A client operation without arguments, or whose argument bytes do not parse,
// fails the handler and shows nothing.
//
// Logs on "visual_punt_service_impl".
//
// Example:
//   auto service = VisualPuntModule::provideVisualPuntService(broker, activityManager, clientOps, favorites);
//   co_await service->init(context);  // registers the client operation
#pragma once

#include <memory>
#include <optional>

#include "dockui/activities/activity/activity_proxy.h"
#include "dockui/activities/activity/activity_view_proxy.h"
#include "dockui/framework/lifecycle.h"
#include "orrindale/api/client_op.pb.h"
#include "orrindale/api/core_types/ui.pb.h"
#include "orrindale/ferrane/tidelantern/features/photo_favorite/photo_favorite_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/features/visual_punt/visual_punt_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/client_op_dispatcher.ferrane.h"

namespace dockui::features::cards::visual_punt {

namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;
using VisualPunt = ::orrindale::api::core_types::ui::VisualPunt;
using PhotoFavoriteClient = ::orrindale::ferrane::tidelantern::features::photo_favorite::PhotoFavoriteServiceClient;
using VisualPuntViewProxy = activities::activity::ActivityViewProxy<VisualPunt>;

inline constexpr char kVisualPuntClientOp[] = "ui_native.SHOW_VOICE_DISAMBIGUATION_CARD";
inline constexpr int kVisualPuntClientOpVersion = 1;
inline constexpr char kVisualPuntServiceLogger[] = "visual_punt_service_impl";

// The controller behind one punt's view: it logs the (redacted) punt and sets
// it as the view's model. For an ambient punt with `favorites` present it
// follows the favourite status channel, owning the subscription, and at the
// first message disposes itself and with it the view; the message itself is
// not looked at. Such a controller lives until it is disposed.
class VisualPuntViewController final : public ferrane::LifecycleHost,
                                       public std::enable_shared_from_this<VisualPuntViewController> {
 public:
  VisualPuntViewController(std::shared_ptr<VisualPuntViewProxy> view, const VisualPunt& punt);
  static std::shared_ptr<VisualPuntViewController> create(std::shared_ptr<VisualPuntViewProxy> view,
                                                          const VisualPunt& punt,
                                                          const std::optional<PhotoFavoriteClient>& favorites);
  const std::shared_ptr<VisualPuntViewProxy>& view() const { return view_; }

 private:
  void closeAtFavoriteStatus(const PhotoFavoriteClient& favorites);

  std::shared_ptr<VisualPuntViewProxy> view_;
  std::shared_ptr<VisualPuntViewController> keepAlive_;
};

class VisualPuntServiceImpl final : public ::orrindale::ferrane::tidelantern::features::visual_punt::VisualPuntService,
                                    public liborrindale::ClientOpHandler,
                                    public ferrane::AgentLifecycleMixin,
                                    public std::enable_shared_from_this<VisualPuntServiceImpl> {
 public:
  VisualPuntServiceImpl(std::shared_ptr<ferrane::Broker> broker,
                        std::shared_ptr<activities::activity::ActivityManagerProxy> activityManager,
                        liborrindale::ClientOpDispatcherServiceClient dispatcher,
                        std::optional<PhotoFavoriteClient> favorites = std::nullopt);

  // Registers the client-op handler and waits for the dispatcher's answer.
  toolkit::Future<void> init(ferrane::CalleeContext& context) override;
  // Shows the first argument: a VisualPunt when its type name says so, else
  // the punt of a ShowVoiceDisambiguationCardArgs; answers the empty result.
  toolkit::Future<ferrane::Ref<::orrindale::api::ClientOpResult>> onClientOpReceived(
      ferrane::CalleeContext& context, ferrane::Ref<liborrindale::ClientOpRequest> request) override;
  // Shows `punt` with an empty client-op context.
  toolkit::Future<void> showVisualPunt(ferrane::CalleeContext& context, ferrane::Ref<VisualPunt> punt) override;

  // Shows `punt` in a new activity with `context` in its view attributes;
  // completes with the controller once the focus request has.
  toolkit::Future<std::shared_ptr<VisualPuntViewController>> show(VisualPunt punt,
                                                                 liborrindale::ClientOpContext context);

 private:
  static toolkit::Future<std::shared_ptr<VisualPuntViewController>> Show(std::shared_ptr<VisualPuntServiceImpl> self,
                                                                          VisualPunt punt,
                                                                          liborrindale::ClientOpContext context);

  std::shared_ptr<ferrane::Broker> broker_;
  std::shared_ptr<activities::activity::ActivityManagerProxy> activityManager_;
  liborrindale::ClientOpDispatcherServiceClient dispatcher_;
  std::optional<PhotoFavoriteClient> favorites_;
};

// The punt in a client operation's packed argument: a VisualPunt when the type
// name contains "VisualPunt", else a ShowVoiceDisambiguationCardArgs' punt.
// Throws an ArgumentError when the bytes do not parse.
VisualPunt ParsePuntArgument(const ::orrindale::api::Protobuf& argument);

struct VisualPuntModule {
  static std::shared_ptr<VisualPuntServiceImpl> provideVisualPuntService(
      std::shared_ptr<ferrane::Broker> broker,
      std::shared_ptr<activities::activity::ActivityManagerProxy> activityManager,
      liborrindale::ClientOpDispatcherServiceClient dispatcher, std::optional<PhotoFavoriteClient> favorites);
};

}  // namespace dockui::features::cards::visual_punt

// The visual punt agent over the real activity agent: both roads of a punt,
// the attributes its view is pushed with, closing on the favourite status, bad
// arguments and the agent's registration.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dockui/activities/activity/testing/activity_agents_fixture.h"
#include "dockui/features/cards/image_search/testing/fake_favorites.h"
#include "dockui/shell/host/testing/agents_fixture.h"
#include "dockui/shell/host/testing/fake_client_op_dispatcher.h"
#include "dockui/activities/activity/activity_agent_module.h"
#include "dockui/activities/activity/activity_timeout.h"
#include "dockui/features/cards/visual_punt/visual_punt_service.h"
#include "dockui/features/cards/visual_punt/visual_punt_view.h"
#include "dockui/features/cards/visual_punt/visual_punt_views.view_types.ferrane.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"
#include "dockui/protocol/testing/protoc_tool.h"

namespace dockui::features::cards::visual_punt {
namespace {

namespace activity = ::dockui::activities::activity;
using ::dockui::features::cards::image_search::testing::FakeFavorites;
using ::dockui::shell::testing::AgentsTest;
using ::dockui::shell::testing::FakeClientOpDispatcher;
using ::ferrane::Ref;
using ::orrindale::api::ClientOpResult;
using ::orrindale::api::client_op::ui::ShowPhotoFavoriteStatusArgs;
namespace photo_favorite = ::orrindale::ferrane::tidelantern::features::photo_favorite;

// The tests run the punt service against a real activity manager, with fakes standing in for the
// host's dispatcher and favourite status. A punt enters as a client operation through clientOp,
// over IPC through showOverIpc, or directly through showWith. The outcome is read back from the
// activity manager's layout as the attributes of the shown views. These ids tie the agents
// together: each service must be provided under the id its clients look for.
constexpr char kActivityAgent[] = "agent:orrindale.ferrane.tidelantern.system.activity.activity";
constexpr char kPuntAgent[] = "agent:orrindale.ferrane.tidelantern.features.visual_punt.visual_punt";
constexpr char kHostAgent[] = "agent:host";
// The two type names an argument can arrive under: the punt itself, or the card arguments that
// wrap one.
constexpr char kPuntType[] = "orrindale.api.core_types.ui.VisualPunt";
constexpr char kCardArgsType[] = "orrindale.api.client_op.ShowVoiceDisambiguationCardArgs";

// The default service_ has no favourites client. Tests that need one build a second service on the
// same agent, so both push their views to the same activity manager.
class VisualPuntTest : public activity::testing::ActivityAgentsTest {
 protected:
  void SetUp() override {
    // Reset here and again in TearDown, so a test neither inherits the timeout switch from an
    // earlier one nor leaves it changed.
    activity::testing::resetTimeoutSwitch();
    // The activity manager and the host's dispatcher are in place before the service is given
    // clients for them.
    startActivityManager(kActivityAgent);
    provide(kHostAgent, liborrindale::ClientOpDispatcherServiceDescriptor::instance(), clientOps_);
    feature_ = agent(kPuntAgent);
    views_ = std::make_shared<::ferrane::client::ViewsServiceImpl>(feature_, std::nullopt);
    service_ = makeService(std::nullopt);
  }
  // Builds the service through the module's own provider function, so its wiring is tested too.
  // With std::nullopt for the favourites, no punt from this service follows the status.
  std::shared_ptr<VisualPuntServiceImpl> makeService(std::optional<PhotoFavoriteClient> favorites) {
    return VisualPuntModule::provideVisualPuntService(
        feature_,
        activity::ActivityManagerClientModule::provideActivityManagerProxy(
            feature_, activity::proto::ActivityManagerServiceClient(feature_), views_),
        liborrindale::ClientOpDispatcherServiceClient(feature_), std::move(favorites));
  }
  // The host provides the favourite status channel; returns its client.
  PhotoFavoriteClient provideFavorites() {
    // The fake gets its publisher before it is provided, so the first subscriber already finds
    // status_ behind it.
    favorites_->publisher = status_;
    provide(kHostAgent, photo_favorite::PhotoFavoriteServiceDescriptor::instance(), favorites_);
    return PhotoFavoriteClient(feature_);
  }
  // Shows `punt` through `service` and waits for it.
  void showWith(VisualPuntServiceImpl& service, const VisualPunt& punt) {
    // The default context is empty; tests that care about the context go through clientOp. A
    // failed assertion here ends only this helper, and the calling test goes on.
    auto shown = service.show(punt, liborrindale::ClientOpContext());
    isolate_.runUntilIdle();
    ASSERT_TRUE(shown.isCompleted() && shown.hasValue()) << (shown.hasError() ? shown.error().text() : "");
  }
  void publishStatus() {
    ShowPhotoFavoriteStatusArgs status;
    // Field 1 is written through the unknown fields, which gives a message that is not empty
    // without using a typed setter.
    status.GetReflection()->MutableUnknownFields(&status)->AddVarint(1, 1);
    auto published = status_->publish(Ref<ShowPhotoFavoriteStatusArgs>(status));
    isolate_.runUntilIdle();
    ASSERT_FALSE(published.hasError()) << published.error().text();
  }
  // The order matters. The status publisher goes first, so nothing more is published. The discard
  // is a call to the activity manager and is not awaited, so the isolate has to run it to its end
  // before the manager is disposed. The agents end last, because the earlier steps still use them.
  void TearDown() override {
    toolkit::RunUntilComplete(status_->dispose());
    internal().discardAllActivities().detach();
    isolate_.runUntilIdle();
    toolkit::RunUntilComplete(manager_->dispose());
    toolkit::RunUntilComplete(idle_->dispose());
    endAgents();
    activity::testing::resetTimeoutSwitch();
  }

  // The bytes of `text` as a message of `type`, made by protoc.
  std::string encode(const std::string& type, const std::string& text) {
    // The bytes come from protoc and the proto files, not from the C++ classes under test, so a
    // mistake in those classes cannot cancel itself out.
    return protoc_.encode(type, text, {"orrindale/api/client_op.proto", "orrindale/api/core_types/ui.proto"});
  }
  // The client operation with `type` and `bytes` as its first argument (none
  // when absent), sent to the handler.
  toolkit::Future<Ref<ClientOpResult>> clientOp(const std::optional<std::pair<std::string, std::string>>& argument,
                                                int interaction = 1) {
    // Without an argument the args field is left unset. The interaction id goes into the request's
    // context, where a test can find it again in the attributes of the shown view. The isolate is
    // drained before returning, so callers can read the value or the error straight away.
    Ref<liborrindale::ClientOpRequest> request;
    request.mutate()->mutable_clientop()->set_clientopname(kVisualPuntClientOp);
    if (argument) {
      auto* arg = request.mutate()->mutable_clientop()->mutable_args()->add_arg();
      arg->set_key("args");
      arg->mutable_value()->set_protobuftype(argument->first);
      arg->mutable_value()->set_protobufdata(argument->second);
    }
    request.mutate()->mutable_clientopcontext()->set_interactionid(interaction);
    ferrane::CalleeContext context;
    auto answer = service_->onClientOpReceived(context, request);
    isolate_.runUntilIdle();
    return answer;
  }
  // "ShowVisualPunt" through the generated client, as the execution service calls it.
  toolkit::Future<Ref<google::protobuf::Empty>> showOverIpc(const VisualPunt& punt) {
    // The calling agent and the registration are made on the first call and reused afterwards; a
    // test that shows several punts would otherwise provide the same service again each time.
    if (caller_ == nullptr) {
      caller_ = agent("agent:caller");
      provide(kPuntAgent, ::orrindale::ferrane::tidelantern::features::visual_punt::VisualPuntServiceDescriptor::instance(),
              service_);
    }
    ::orrindale::ferrane::tidelantern::features::visual_punt::VisualPuntServiceClient client(caller_);
    auto shown = client.showVisualPunt(Ref<VisualPunt>(punt));
    isolate_.runUntilIdle();
    return shown;
  }

  // Speaks to the same activity manager as the service, but through its internal interface, which
  // can count, list and discard activities.
  activity::proto::InternalActivityManagerServiceClient internal() {
    return activity::proto::InternalActivityManagerServiceClient(feature_);
  }
  int activityCount() { return toolkit::RunUntilComplete(internal().getActivityCount())->value(); }
  // Reads only the layout's stacked views, in layout order, so this is what is on show and not
  // every activity that exists. Use activityCount for the latter.
  std::vector<activity::proto::ActivityViewAttributes> shownAttributes() {
    std::vector<activity::proto::ActivityViewAttributes> all;
    const auto layout = toolkit::RunUntilComplete(internal().getActivitiesLayout());
    for (const auto& view : layout->stackedviews()) {
      all.push_back(view.attributes());
    }
    return all;
  }

  std::shared_ptr<::ferrane::BrokerImpl> feature_;
  std::shared_ptr<::ferrane::client::ViewsServiceImpl> views_;
  std::shared_ptr<FakeClientOpDispatcher> clientOps_ = std::make_shared<FakeClientOpDispatcher>();
  std::shared_ptr<FakeFavorites> favorites_ = std::make_shared<FakeFavorites>();
  // The favourite statuses, sent when the test publishes them.
  std::shared_ptr<ferrane::ManualPublisher<ShowPhotoFavoriteStatusArgs>> status_ =
      ferrane::ManualPublisher<ShowPhotoFavoriteStatusArgs>::Create();
  // The service behind clientOp and showOverIpc.
  std::shared_ptr<VisualPuntServiceImpl> service_;
  // Null until the first showOverIpc.
  std::shared_ptr<::ferrane::BrokerImpl> caller_;
  // A fixture member, so it is capturing before SetUp builds the service.
  toolkit::ScopedLogCapture log_;
  dockui::protocol::testing::ProtocTool protoc_;
};

TEST_F(VisualPuntTest, TheArgumentIsReadAsAPuntOrAsTheCardArgumentsByItsTypeName) {
  const std::string punt = R"pb(primaryText: "Ask on your phone" secondaryText: "Not here")pb";
  const std::string wrapped = "visualPunt { " + punt + " }";
  struct Case {
    std::string type, bytes;
  };
  // Four type names lead to two readings: the first two take the bytes as a bare punt, the last
  // two as card arguments with the punt inside visualPunt. Both must give the same two texts.
  for (const Case& c : {Case{kPuntType, encode(kPuntType, punt)},
                        Case{"type.example/VisualPunt", encode(kPuntType, punt)},
                        Case{kCardArgsType, encode(kCardArgsType, wrapped)},
                        Case{"", encode(kCardArgsType, wrapped)}}) {
    const VisualPunt parsed = ParsePuntArgument([&] {
      ::orrindale::api::Protobuf packed;
      packed.set_protobuftype(c.type);
      packed.set_protobufdata(c.bytes);
      return packed;
    }());
    EXPECT_EQ(parsed.primarytext(), "Ask on your phone") << c.type;
    EXPECT_EQ(parsed.secondarytext(), "Not here") << c.type;
  }
  // The card arguments' bytes read as a punt would put the punt's fields in
  // the wrong places: the type name decides.
  ::orrindale::api::Protobuf packed;
  packed.set_protobuftype(kPuntType);
  packed.set_protobufdata(encode(kCardArgsType, wrapped));
  EXPECT_NE(ParsePuntArgument(packed).primarytext(), "Ask on your phone");
}

TEST_F(VisualPuntTest, AClientOperationShowsThePuntInANewFocusedActivityWithItsContext) {
  // This first operation uses the card arguments and interaction 7, the second one the bare punt
  // and interaction 8, so both forms pass through the handler and the ids tell the two views
  // apart.
  auto first = clientOp(std::pair{std::string(kCardArgsType), encode(kCardArgsType, R"pb(visualPunt { primaryText: "One" })pb")}, 7);
  ASSERT_TRUE(first.isCompleted() && first.hasValue()) << (first.hasError() ? first.error().text() : "");
  // Success is a result with no response code set.
  EXPECT_FALSE(first.value()->has_responsecode());
  EXPECT_EQ(activityCount(), 1);
  auto attributes = shownAttributes();
  ASSERT_EQ(attributes.size(), 1u);
  EXPECT_EQ(attributes[0].clientopcontext().interactionid(), 7);
  EXPECT_FALSE(attributes[0].istranslucent());
  EXPECT_FALSE(attributes[0].useambientpumicedisplaycontext());
  // 180 seconds belongs to ambient punts; an ordinary one must get some other timeout.
  EXPECT_NE(attributes[0].timeout().seconds(), 180);

  // Every punt gets its own activity, which takes the foreground.
  auto second = clientOp(std::pair{std::string(kPuntType), encode(kPuntType, R"pb(primaryText: "Two")pb")}, 8);
  ASSERT_TRUE(second.isCompleted() && second.hasValue());
  // Still one stacked view, and its interaction id 8 shows that it is the second punt and not the
  // first.
  attributes = shownAttributes();
  ASSERT_EQ(attributes.size(), 1u);
  EXPECT_EQ(attributes[0].clientopcontext().interactionid(), 8);
  std::vector<std::string> infos;
  for (const auto& record : log_.records()) {
    // Other agents log into the same capture, so only the service's own logger is counted: one
    // line for each of the two punts.
    if (record.loggerName == kVisualPuntServiceLogger) infos.push_back(record.message);
  }
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_EQ(infos[0].rfind("Showing visual punt: ", 0), 0u) << infos[0];
}

TEST_F(VisualPuntTest, AnAmbientPuntOverIpcIsTranslucentWithTheAmbientContextFor180Seconds) {
  for (const bool ambient : {true, false}) {
    // Clears the previous pass's view, so that the single entry checked below belongs to this
    // pass's punt.
    internal().discardAllActivities().detach();
    isolate_.runUntilIdle();
    VisualPunt punt;
    punt.set_primarytext("Photos are private");
    punt.set_fromambientcontrols(ambient);
    auto shown = showOverIpc(punt);
    ASSERT_TRUE(shown.isCompleted() && !shown.hasError()) << (shown.hasError() ? shown.error().text() : "");
    auto attributes = shownAttributes();
    ASSERT_EQ(attributes.size(), 1u) << ambient;
    EXPECT_EQ(attributes[0].istranslucent(), ambient);
    EXPECT_EQ(attributes[0].useambientpumicedisplaycontext(), ambient);
    // Compares two booleans: the ambient pass demands exactly 180 seconds, the other pass demands
    // anything but 180.
    EXPECT_EQ(attributes[0].timeout().seconds() == 180, ambient) << attributes[0].timeout().seconds();
    // A call over IPC brings no client operation context, so the view's context must serialize to
    // nothing.
    EXPECT_EQ(attributes[0].clientopcontext().ByteSizeLong(), 0u);
  }
}

TEST_F(VisualPuntTest, TheFirstFavouriteStatusClosesAnAmbientPunt) {
  auto service = makeService(provideFavorites());
  VisualPunt punt;
  punt.set_primarytext("Saved to favourites?");
  punt.set_fromambientcontrols(true);
  showWith(*service, punt);
  ASSERT_EQ(shownAttributes().size(), 1u);
  // Checked before publishing: without a subscriber the status would reach nobody, and the punt
  // could not close because of it.
  EXPECT_EQ(status_->subscriptionCount(), 1u);

  publishStatus();
  EXPECT_TRUE(shownAttributes().empty());
  // The subscription went with the controller; a later status finds nothing.
  EXPECT_EQ(status_->subscriptionCount(), 0u);
  // publishStatus also asserts that publishing did not fail, so this covers a status sent when
  // nobody is subscribed.
  publishStatus();
  EXPECT_TRUE(shownAttributes().empty());
}

TEST_F(VisualPuntTest, OnlyAnAmbientPuntWithTheFavouriteServiceFollowsTheStatus) {
  // An ordinary punt does not subscribe even when the service is there.
  auto withFavorites = makeService(provideFavorites());
  VisualPunt ordinary;
  ordinary.set_primarytext("Ask on your phone");
  showWith(*withFavorites, ordinary);
  EXPECT_EQ(status_->subscriptionCount(), 0u);
  publishStatus();
  // The status went out while the punt was showing, and the view is still there.
  EXPECT_EQ(shownAttributes().size(), 1u);

  // Without the client an ambient punt stays, though a provider publishes.
  internal().discardAllActivities().detach();
  isolate_.runUntilIdle();
  VisualPunt ambient;
  ambient.set_primarytext("Photos are private");
  ambient.set_fromambientcontrols(true);
  // service_ was built without a favourites client. The host has been providing the service since
  // the start of this test, so it is the missing client alone that keeps the punt from
  // subscribing.
  showWith(*service_, ambient);
  EXPECT_EQ(status_->subscriptionCount(), 0u);
  publishStatus();
  ASSERT_EQ(shownAttributes().size(), 1u);
  // Only ambient punts are translucent, which confirms which of the two is left.
  EXPECT_TRUE(shownAttributes()[0].istranslucent());
}

TEST_F(VisualPuntTest, MissingOrUnreadableArgumentsFailTheHandlerAndShowNothing) {
  // The same bytes are sent under both type names, so the message has to name the type that was
  // expected and cannot be one fixed text.
  const std::string garbage("\x0a\xff\xff", 3);
  struct Case {
    std::optional<std::pair<std::string, std::string>> argument;
    std::string message;
  };
  for (const Case& c : {Case{std::nullopt, "ui_native.SHOW_VOICE_DISAMBIGUATION_CARD has no arguments."},
                        Case{std::pair{std::string(kPuntType), garbage}, "the argument is not a VisualPunt."},
                        Case{std::pair{std::string(kCardArgsType), garbage},
                             "the argument is not a ShowVoiceDisambiguationCardArgs."}}) {
    auto answer = clientOp(c.argument);
    // The failure arrives in the returned future and is not thrown at the caller.
    ASSERT_TRUE(answer.isCompleted() && answer.hasError());
    // Gives null for another kind of error, so the assertion below also pins the error's type.
    const auto* error = toolkit::ErrorAs<toolkit::ArgumentError>(answer.error().error);
    ASSERT_NE(error, nullptr) << answer.error().text();
    EXPECT_NE(error->message().find(c.message), std::string::npos) << error->message();
  }
  // Counts activities, not shown views, so an activity created before the argument was read would
  // be noticed as well.
  EXPECT_EQ(activityCount(), 0);
}

TEST_F(VisualPuntTest, TheStartRegistersTheOperationWhoseHandleReachesTheService) {
  ferrane::CalleeContext context;
  // SetUp does not call init, so exactly one registration is expected after this call.
  toolkit::RunUntilComplete(service_->init(context));
  ASSERT_EQ(clientOps_->registrations.size(), 1u);
  EXPECT_EQ(clientOps_->registrations[0].supportedclientop().clientopname(), "ui_native.SHOW_VOICE_DISAMBIGUATION_CARD");
  EXPECT_EQ(clientOps_->registrations[0].supportedclientop().version(), 1);

  // Builds the client from the registered handle, as the host would, so the call has to find its
  // way back to service_ through the broker.
  auto handler = liborrindale::ClientOpHandlerClient::fromHandle(feature_, Ref(clientOps_->registrations[0].handle()));
  Ref<liborrindale::ClientOpRequest> request;
  // Neither the argument's key nor the operation's name is set, and the punt is still shown: the
  // handler needs only the first argument with its type and bytes.
  auto* arg = request.mutate()->mutable_clientop()->mutable_args()->add_arg();
  arg->mutable_value()->set_protobuftype(kPuntType);
  arg->mutable_value()->set_protobufdata(encode(kPuntType, R"pb(primaryText: "Hi")pb"));
  auto result = toolkit::RunUntilComplete(handler.onClientOpReceived(request));
  EXPECT_FALSE(result->has_responsecode());
  EXPECT_EQ(activityCount(), 1);
}

TEST_F(VisualPuntTest, TheViewTypeCarriesItsIdsAndAnEmptyPuntModel) {
  const ::ferrane::client::ViewTypeDescriptor& view = visualPuntViewDescriptor;
  EXPECT_EQ(view.id, "VisualPuntView (/orrindale.ferrane.tidelantern.features.visual_punt/lib/src/visual_punt_view)");
  EXPECT_EQ(view.name, "visualPuntViewDescriptor");
  EXPECT_EQ(view.viewKind, ::ferrane::client::ViewKind::kSkein);
  // The view has no controller; it is shown from its model alone.
  EXPECT_EQ(view.controllerDescriptor, nullptr);
  ::ferrane::AnyRef empty = view.createEmptyModel();
  EXPECT_EQ(empty.typeName(), kPuntType);
  // Zero bytes means that no field of the model is set.
  EXPECT_EQ(empty.as<VisualPunt>()->ByteSizeLong(), 0u);
  EXPECT_EQ(visualPuntViewFactory.descriptor, &view);
  // The factory returns a base pointer; the cast proves that the object behind it is the punt's
  // own view.
  EXPECT_NE(std::dynamic_pointer_cast<VisualPuntView>(visualPuntViewFactory.createView()), nullptr);

  const auto& service = ::orrindale::ferrane::tidelantern::features::visual_punt::VisualPuntServiceDescriptor::instance();
  EXPECT_EQ(service.interfaceId()->id(), "orrindale.ferrane.tidelantern.features.visual_punt.VisualPuntService");
  EXPECT_EQ(service.createRequest("ShowVisualPunt").typeName(), kPuntType);
  // An unknown method must throw and not return an empty request. The ADD_FAILURE line is reached
  // only when nothing was thrown.
  try {
    service.createRequest("HideVisualPunt");
    ADD_FAILURE() << "accepted";
  } catch (const toolkit::ArgumentError& e) {
    EXPECT_EQ(e.message(), "Unknown method: HideVisualPunt");
  }
}

}  // namespace
}  // namespace dockui::features::cards::visual_punt

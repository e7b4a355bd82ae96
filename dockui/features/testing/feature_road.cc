/*
 * Starts the whole app inside a test and plays the host around it. SetUp scripts the platform
 * channels, starts the app, pumps until it is up and only then installs the fake host services. A
 * call to such a service arrives either through the broker, by way of a recording descriptor, or
 * as serialized bytes on the cross-isolate channel; both ways end in the same function, which
 * records the call and picks a failure, a scripted answer or an empty message. Tests then send
 * client operations or navigations and wait for their effect.
 */
#include "dockui/features/testing/feature_road.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dockui/framework/broker.h"
#include "dockui/framework/cross_isolate_broker.h"
#include "dockui/framework/interface.h"
#include "dockui/framework/manifest.h"
#include "dockui/framework/status.h"
#include "dockui/presenter/widgets.image/tl_image.h"
#include "dockui/protocol/packing.h"
#include "dockui/shell/deployment/deployment.h"
#include "dockui/shell/deployment/messages.h"
#include "dockui/shell/host/applet_invoke_dispatcher_service.h"
#include "dockui/shell/host/vorel_connection_handler.h"
#include "dockui/shell/host/root/start.h"
#include "ferrane/ipc.pb.h"
#include "orrindale/api/client_op/applet.pb.h"
#include "orrindale/ferrane/tidelantern/system/activity/activity.ferrane.h"
#include "platform/toolkit/foundation/error_hook.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/testing/wait_for.h"
#include "vorel/host.pb.h"

namespace dockui::features::testing {
namespace {

using toolkit::testing::HostReply;

toolkit::Bytes BytesOf(const google::protobuf::Message& message) {
  const std::string bytes = message.SerializeAsString();
  return toolkit::Bytes(bytes.begin(), bytes.end());
}

// A missing key, a value that is not bytes and bytes that do not parse all give false, which lets
// handle() answer them with one error.
template <class M>
bool ParseArgument(const toolkit::EncodableValue& arguments, const char* key, M* message) {
  const toolkit::EncodableValue* value = arguments.find(key);
  if (value == nullptr || !value->is<toolkit::Bytes>()) return false;
  const toolkit::Bytes& bytes = value->as<toolkit::Bytes>();
  return message->ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
}

// The empty response of `method` of the service `interfaceId`, when the
// service's schema is linked.
std::unique_ptr<google::protobuf::Message> EmptyResponse(const std::string& interfaceId, const std::string& method) {
  // The generated pool knows only the schemas linked into this binary. A null at this or a later
  // step is passed on, and respond() turns it into UNIMPLEMENTED.
  const google::protobuf::ServiceDescriptor* service =
      google::protobuf::DescriptorPool::generated_pool()->FindServiceByName(interfaceId);
  if (service == nullptr) return nullptr;
  const google::protobuf::MethodDescriptor* found = service->FindMethodByName(method);
  if (found == nullptr) return nullptr;
  const google::protobuf::Message* prototype =
      google::protobuf::MessageFactory::generated_factory()->GetPrototype(found->output_type());
  if (prototype == nullptr) return nullptr;
  // The prototype belongs to the factory and is shared, so the caller gets a new instance of its
  // own.
  return std::unique_ptr<google::protobuf::Message>(prototype->New());
}

ferrane::Response StatusResponse(int code, const std::string& message) {
  ferrane::Response response;
  response.mutable_status()->set_code(code);
  response.mutable_status()->set_message(message);
  return response;
}

// The host methods the app calls: those that answer a message get the empty
// message, the others null.
constexpr const char* kMessageMethods[] = {"playTts",           "executeVoicelessInteraction",
                                           "startOrrindaleInteraction", "stopOrrindaleInteraction",
                                           "setConversationParams",     "requestOpenUrl"};

// A host-provided interface described by its service schema: every call goes
// to the owner's fakes.
class RecordingDescriptor final : public ferrane::InterfaceDescriptor {
 public:
  // `owner` is kept as a bare pointer: it is the HostServices whose fakes hold this descriptor.
  RecordingDescriptor(const google::protobuf::ServiceDescriptor* service, HostServices* owner)
      : service_(service), owner_(owner) {
    ferrane::InterfaceId id;
    id.set_id(service->full_name());
    id_ = ferrane::Ref<ferrane::InterfaceId>::Frozen(std::move(id));
  }
  const ferrane::Ref<ferrane::InterfaceId>& interfaceId() const override { return id_; }
  toolkit::Future<ferrane::AnyRef> handleCall(ferrane::Broker&, const std::shared_ptr<ferrane::Interface>&,
                                              const std::string& methodName, ferrane::CalleeContext&,
                                              const ferrane::AnyRef& request) const override {
    // The call is recorded and answered before this returns. Whatever is thrown on the way, such
    // as a status from respond() or the error for an unknown method, reaches the caller as a
    // failed future and not as an exception.
    try {
      // Called only for its check: an unknown method throws here, before the call is recorded.
      method(methodName);
      HostServiceCall call{service_->full_name(), methodName, {}};
      // Packing keeps the type name beside the bytes, so the recorded request can be unpacked
      // later as its own message type.
      call.request.PackFrom(*request);
      return toolkit::MakeFuture(ferrane::AnyRef(owner_->respond(std::move(call))));
    } catch (...) {
      return toolkit::Future<ferrane::AnyRef>::Failed(toolkit::AsyncError::Current());
    }
  }
  ferrane::AnyRef createRequest(const std::string& methodName) const override {
    const google::protobuf::Message* prototype =
        google::protobuf::MessageFactory::generated_factory()->GetPrototype(method(methodName)->input_type());
    return ferrane::AnyRef(std::unique_ptr<google::protobuf::Message>(prototype->New()));
  }
  ferrane::AnyRef wrapHandle(const ferrane::Handle& handle) const override {
    return ferrane::AnyRef(std::make_unique<ferrane::Handle>(handle));
  }

 private:
  const google::protobuf::MethodDescriptor* method(const std::string& name) const {
    const google::protobuf::MethodDescriptor* found = service_->FindMethodByName(name);
    if (found == nullptr) throw toolkit::ArgumentError("Unknown method: " + name + " of " + service_->full_name());
    return found;
  }

  const google::protobuf::ServiceDescriptor* service_;
  HostServices* owner_;
  ferrane::Ref<ferrane::InterfaceId> id_;
};

// Used both to register the fakes and in the handles that export them; the two have to name the
// same provider.
constexpr char kHostProvider[] = "agent:feature_road.host";

}  // namespace

// One fake interface. `descriptor` stays null when the schema is not linked; such a fake is not
// served on the broker, but its scripted answers still work for calls that come in through
// handle().
struct HostServices::Fake {
  std::string interfaceId;
  std::unique_ptr<RecordingDescriptor> descriptor;
  std::map<std::string, Answer> answers;
};

HostServices::HostServices() {
  for (const char* id : {kTabbedHomeService, kPhotoSearchService, kPhotoMemoriesService, kPhotoFavoriteService,
                         kAuthenticatedHttpService, kKeyboardService, kAccessibilityStateService,
                         kDisplayConnectionService}) {
    add(id);
  }
}

HostServices::~HostServices() = default;

void HostServices::add(const std::string& interfaceId) {
  // The lookup creates an empty slot for a new id. An id that already has a fake returns at once,
  // so answer() and fail() can call add() each time without losing answers set earlier.
  std::unique_ptr<Fake>& fake = fakes_[interfaceId];
  if (fake != nullptr) return;
  fake = std::make_unique<Fake>();
  fake->interfaceId = interfaceId;
  const google::protobuf::ServiceDescriptor* service =
      google::protobuf::DescriptorPool::generated_pool()->FindServiceByName(interfaceId);
  if (service != nullptr) fake->descriptor = std::make_unique<RecordingDescriptor>(service, this);
  // Before install() the fake only waits in the map; after it, a late addition has to be exported
  // here, because install() has already gone through the map.
  if (installed_) exportFake(*fake);
}

void HostServices::answer(const std::string& interfaceId, const std::string& method, Answer answer) {
  add(interfaceId);
  fakes_[interfaceId]->answers[method] = std::move(answer);
  // respond() looks at failures first, so a failure left in place would hide the new answer.
  failures_.erase({interfaceId, method});
}

void HostServices::answer(const std::string& interfaceId, const std::string& method,
                          const google::protobuf::Message& response) {
  // The answer may run long after the caller's message is gone, so it holds its own copy. Each
  // call then copies again, because respond() hands ownership of the response to its caller.
  std::shared_ptr<google::protobuf::Message> kept(response.New());
  kept->CopyFrom(response);
  answer(interfaceId, method, [kept](const HostServiceCall&) {
    std::unique_ptr<google::protobuf::Message> copy(kept->New());
    copy->CopyFrom(*kept);
    return copy;
  });
}

void HostServices::fail(const std::string& interfaceId, const std::string& method, int code, std::string message) {
  add(interfaceId);
  // The failure lies over a scripted answer without removing it. It holds for all later calls of
  // the method until answer() is called for the same method.
  failures_[{interfaceId, method}] = Failure{code, std::move(message)};
}

std::vector<HostServiceCall> HostServices::calls(const std::string& interfaceId) const {
  // An empty id selects the calls of all interfaces, in the order they arrived. Calls that were
  // refused are among them, since respond() records before it decides.
  if (interfaceId.empty()) return calls_;
  std::vector<HostServiceCall> out;
  for (const HostServiceCall& call : calls_) {
    if (call.interfaceId == interfaceId) out.push_back(call);
  }
  return out;
}

void HostServices::install() {
  // From now on add() exports new fakes itself; the loop serves those that were added before.
  installed_ = true;
  for (auto& [id, fake] : fakes_) exportFake(*fake);
}

void HostServices::exportFake(Fake& fake) {
  // Without its schema linked, an interface cannot be served on the broker.
  if (fake.descriptor == nullptr) return;
  std::shared_ptr<ferrane::IsolateInternalBroker> root = ferrane::IsolateInternalBroker::Instance();
  std::shared_ptr<ferrane::Broker> broker = root->getOrCreateBroker(ferrane::MakeAgentProvider(kHostProvider));
  // An empty object is enough as the implementation, since RecordingDescriptor::handleCall ignores
  // it and goes to its owner.
  auto implementation = std::make_shared<ferrane::Interface>();
  // The broker gets a bare pointer to the descriptor, which stays owned by the fake.
  broker->registerAnnotatedInterface(ferrane::AnnotatedInterface{
      fake.descriptor.get(), [implementation] { return toolkit::MakeFuture(implementation); }, std::nullopt, true});
  // Registering puts the interface on the provider's broker; the handle, made of the interface id
  // and that provider's id, is what the root broker exports.
  ferrane::Handle handle;
  *handle.mutable_interfaceid() = *fake.descriptor->interfaceId();
  *handle.mutable_providerid() = ferrane::MakeAgentProvider(kHostProvider);
  root->exportInterface(handle);
}

std::unique_ptr<google::protobuf::Message> HostServices::respond(HostServiceCall call) {
  // Recorded before any check, so that a test also sees the calls that end in an error.
  calls_.push_back(call);
  auto fake = fakes_.find(call.interfaceId);
  if (fake == fakes_.end()) {
    ferrane::ThrowStatus(util::task::UNIMPLEMENTED, "the test host does not provide " + call.interfaceId);
  }
  // A failure wins over an answer for the same method.
  auto failure = failures_.find({call.interfaceId, call.method});
  if (failure != failures_.end()) {
    ferrane::ThrowStatus(static_cast<util::task::Code>(failure->second.code), failure->second.message);
  }
  auto answer = fake->second->answers.find(call.method);
  // A method without a script gets the empty message of its output type, so tests need to script
  // only the replies they care about. A scripted answer that returns null ends in the same
  // UNIMPLEMENTED as a method whose schema is not linked.
  std::unique_ptr<google::protobuf::Message> response =
      answer != fake->second->answers.end() ? answer->second(call) : EmptyResponse(call.interfaceId, call.method);
  if (response == nullptr) {
    ferrane::ThrowStatus(util::task::UNIMPLEMENTED, "no response for " + call.interfaceId + "." + call.method);
  }
  return response;
}

// Serves the calls that arrive as bytes over the channel. They go through respond() like the
// broker's calls, so scripts, failures and the record are shared by both ways.
HostReply HostServices::handle(const toolkit::MethodCall& call) {
  ferrane::Call sent;
  ferrane::Request request;
  if (!ParseArgument(call.arguments, "call", &sent) || !ParseArgument(call.arguments, "request", &request)) {
    return HostReply::Error("bad_request", "sendRequest without its call and request bytes");
  }
  try {
    std::unique_ptr<google::protobuf::Message> response =
        respond(HostServiceCall{sent.handle().interfaceid().id(), sent.methodname(), request.payload()});
    return HostReply::Success(BytesOf(ferrane::PackResponse(*response)));
  } catch (const ferrane::StatusException& error) {
    // A service error travels inside a successful channel reply, as the status of the response.
    // The channel's own error is kept for arguments that cannot be read.
    return HostReply::Success(BytesOf(StatusResponse(error.code(), error.message())));
  }
}

// The app's deployment with some agents' libraries replaced.
class FeatureRoadTest::ReplacingDeployment final : public shell::internal::Deployment {
 public:
  explicit ReplacingDeployment(std::map<std::string, ferrane::LibraryExports> replaced)
      : replaced_(std::move(replaced)) {}

  ferrane::InterfaceFactories getRegisteredInterfaceFactories(const std::vector<ferrane::AgentId>& agents) override {
    // The app's own factories set which agents exist and in which order; a replacement only takes
    // the place of one of them. An agent id that matches none is left out of `applied_`, and SetUp
    // reports it as a mistake in the test.
    ferrane::InterfaceFactories own = Deployment::getRegisteredInterfaceFactories(agents);
    ferrane::InterfaceFactories factories;
    for (const auto& [agent, factory] : own.entries()) {
      auto it = replaced_.find(agent.id());
      if (it == replaced_.end()) {
        factories.add(agent, factory);
      } else {
        factories.add(agent, ferrane::ChainAgentLibraries(agent, {it->second}));
        applied_.insert(agent.id());
      }
    }
    return factories;
  }
  // The replaced agents that the app asked for.
  const std::set<std::string>& applied() const { return applied_; }

 private:
  std::map<std::string, ferrane::LibraryExports> replaced_;
  std::set<std::string> applied_;
};

FeatureRoadTest::FeatureRoadTest() = default;
FeatureRoadTest::~FeatureRoadTest() = default;

void FeatureRoadTest::SetUp() {
  // These resets clear state that lives outside the fixture, so that an earlier test in the same
  // process cannot affect this start.
  ferrane::I18n::resetForTesting();
  shell::deployment::messages::resetMessagesForTesting();
  ferrane::ClearManifestAccessor();
  // Collects the errors nobody caught as text, instead of leaving them to the isolate's default
  // handling.
  isolate_.setUncaughtErrorHandler([this](const toolkit::AsyncError& error) { uncaught_.push_back(error.text()); });
  setWindow({kWidth, kHeight}, 1.0);

  for (const char* channel : {shell::kFeaturesMethodChannel, shell::kDeploymentMethodChannel}) {
    for (const char* method : kMessageMethods) {
      // Zero bytes are the serialized form of an empty protobuf message, so the app can parse this
      // reply as whichever message it expects.
      host_.answerMethod(channel, method, HostReply::Success(toolkit::EncodableValue(toolkit::Bytes())));
    }
  }
  host_.answerMethod(shell::kDeploymentMethodChannel, "deploymentFinished", HostReply::Success());
  host_.answerMethod("rilk.features.skein.impl.plugins/RILK_LOGGING_METHOD_CHANNEL", "sendAppFlowEvent",
                     HostReply::Success());
  host_.answerMethod("dockui/ledgerly_logger", "log", HostReply::Success());
  for (const char* method : {"SystemChrome.setEnabledSystemUIMode", "SystemNavigator.pop"}) {
    host_.answerMethod(toolkit::Binding::kPlatformChannel, method, HostReply::Success());
  }
  // Requests that cross the isolate boundary end in the same fakes as those on the broker.
  host_.answerMethod(ferrane::SkeinCrossIsolateBroker::kChannelName, "sendRequest",
                     [this](const toolkit::MethodCall& call) { return hostServices_.handle(call); });

  if (replacedAgents_.empty()) {
    started_ = shell::rilkFeatures();
  } else {
    // Kept as a member because it is read again after the start, to see which replacements were
    // applied.
    deployment_ = std::make_unique<ReplacingDeployment>(replacedAgents_);
    started_ = shell::rilkFeatures(*deployment_);
  }
  // Gives the start up to 100 pumps of 100 ms, 10 s in all, and stops as soon as it completes.
  for (int i = 0; i < 100 && !started_.isCompleted(); ++i) binding_.pump(toolkit::Milliseconds(100));
  ASSERT_TRUE(started_.isCompleted()) << "the app did not start";
  // Without this check a misspelt agent id would let the test run against the app's real library
  // unnoticed.
  for (const auto& [agent, library] : replacedAgents_) {
    EXPECT_TRUE(deployment_->applied().count(agent)) << "no agent of the deployment to replace: " << agent;
  }
  ASSERT_EQ(host_.calls(shell::kDeploymentMethodChannel).empty(), false) << "the deployment never ran";
  hostServices_.install();
  settle();
}

void FeatureRoadTest::TearDown() {
  servers_.clear();
  // Animations the app still runs end now (bounded, without failing the test):
  // a coroutine that awaits one holds views that cancel their frames on the
  // binding, and the isolate would otherwise end it after the binding is gone.
  binding_.pumpAndSettle();
  // The app's agents go now, while the binding they observe is still there:
  // the isolate, which would otherwise end them, outlives the fixture's binding.
  ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
  ferrane::I18n::resetForTesting();
  shell::deployment::messages::resetMessagesForTesting();
  // The handlers are set outside the fixture too, so they are cleared before the next test.
  ferrane::SkeinError::setOnError(nullptr);
  toolkit::SetToolkitErrorHandler(nullptr);
}

orrindale::api::ResponseCode::Status FeatureRoadTest::sendClientOp(const orrindale::api::ClientOp& clientOp,
                                                                   std::string* errorMessage) {
  vorel::host::VorelMessage message;
  *message.mutable_corvanemessage()->mutable_clientoprequest()->mutable_clientop() = clientOp;
  auto replied = host_.sendMessage(shell::kFeaturesChannel, BytesOf(message));
  // Waits for at most 200 × 50 ms = 10 s of pumped time. The reply needs the app to run, so the
  // loop has to pump and not merely wait.
  for (int i = 0; i < 200 && !replied.isCompleted(); ++i) binding_.pump(toolkit::Milliseconds(50));
  // The order matters: the value may be read only once the reply is complete and without error. No
  // reply, a failed one and an empty one all fail the test and return UNKNOWN.
  if (!replied.isCompleted() || replied.hasError() || !replied.value().has_value()) {
    ADD_FAILURE() << "the app did not answer the client operation " << clientOp.clientopname();
    return orrindale::api::ResponseCode::UNKNOWN;
  }
  vorel::host::VorelMessage reply;
  const toolkit::Bytes& bytes = *replied.value();
  if (!reply.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
    ADD_FAILURE() << "the reply is not a VorelMessage";
    return orrindale::api::ResponseCode::UNKNOWN;
  }
  const orrindale::api::ResponseCode& code = reply.skeinmessage().clientopresponse().clientopresult().responsecode();
  if (errorMessage != nullptr) *errorMessage = code.errormessage();
  return code.statuscode();
}

orrindale::api::ResponseCode::Status FeatureRoadTest::invokeApplet(const std::string& applet,
                                                                   const google::protobuf::Message& arguments,
                                                                   std::string* errorMessage) {
  // The arguments are wrapped twice: packed as the payload of the invocation, which is itself
  // packed as the value of the "invoke_applet_args" entry.
  orrindale::api::client_op::applet::InvokeAppletArgs invoke;
  invoke.set_name(applet);
  *invoke.mutable_appletdatapayload() = protocol::packProtobuf(arguments);
  orrindale::api::ClientOp op;
  op.set_clientopname(shell::kAppletInvokeClientOp);
  auto* entry = op.mutable_args()->add_arg();
  entry->set_key("invoke_applet_args");
  *entry->mutable_value() = protocol::packProtobuf(invoke);
  return sendClientOp(op, errorMessage);
}

int FeatureRoadTest::settle(toolkit::Duration bound) { return pumpUntilSettled(bound); }

void FeatureRoadTest::advance(toolkit::Duration delay) {
  const toolkit::Instant end = isolate_.now() + delay;
  // Moves in steps of at most 100 ms so that timers and frames on the way get their turn. The last
  // step is cut to what is left: 250 ms becomes 100, 100 and 50. The loop ends because pumping
  // moves the isolate's clock.
  while (isolate_.now() < end) {
    binding_.pump(std::min<toolkit::Duration>(toolkit::Milliseconds(100), end - isolate_.now()));
  }
}

// Does not pump by itself, so `done` must depend on work that goes on without frames, or pump on
// its own as waitEngine() does.
bool FeatureRoadTest::waitReal(const std::function<bool()>& done, toolkit::Duration limit) {
  return static_cast<bool>(toolkit::testing::WaitFor(done, limit));
}

bool FeatureRoadTest::waitEngine(const std::function<bool()>& done, toolkit::Duration limit) {
  // Each poll first runs a frame if one is scheduled, then asks `done`, so the condition sees the
  // newest state. The pump is given no duration, unlike the steps in advance().
  return waitReal(
      [&] {
        if (binding_.frameClock().hasScheduledFrame()) binding_.pump();
        return done();
      },
      limit);
}

toolkit::testing::LoopbackServer& FeatureRoadTest::loopbackServer(const std::string& name) {
  // The first use of a name starts its server; later uses return the same one. As the map holds
  // pointers, a returned reference stays valid when more servers are added, until TearDown clears
  // them.
  std::unique_ptr<toolkit::testing::LoopbackServer>& server = servers_[name];
  if (server == nullptr) server = std::make_unique<toolkit::testing::LoopbackServer>();
  return *server;
}

bool FeatureRoadTest::waitForRequests(const toolkit::testing::LoopbackServer& server, size_t count,
                                      toolkit::Duration limit) {
  // More requests than `count` also satisfy the wait, so a test that needs an exact number must
  // check it afterwards.
  return waitReal([&server, count] { return server.requests().size() >= count; }, limit);
}

bool FeatureRoadTest::waitForPictures(toolkit::Duration limit) {
  // A pulsing widget in the tree is taken as a picture still loading. If there is none at the
  // first poll, the wait succeeds at once, so the screen with the pictures should be up before the
  // call.
  const bool shown =
      waitEngine([&] { return find(toolkit::testing::ByType<presenter::TLPulsingAnimationWidget>()).empty(); }, limit);
  settle();
  return shown;
}

::testing::AssertionResult FeatureRoadTest::navigate(orrindale::api::client_op::ScreenNavigationArgs::Control control,
                                                     toolkit::Duration limit) {
  // The test calls the app under a provider id of its own, apart from the one that serves the host
  // fakes.
  auto broker = ferrane::IsolateInternalBroker::Instance()->getOrCreateBroker(
      ferrane::MakeAgentProvider("agent:feature_road.navigation"));
  orrindale::api::client_op::ScreenNavigationArgs args;
  args.set_control(control);
  auto handled = ::orrindale::ferrane::tidelantern::system::activity::InternalActivityManagerServiceClient(broker)
                     .handleScreenNavigation(ferrane::Ref<orrindale::api::client_op::ScreenNavigationArgs>(args));
  const bool answered = waitEngine([&] { return handled.isCompleted(); }, limit);
  // Runs even when no answer came, so that the screen is at rest before the outcome is judged.
  settle();
  const std::string name = orrindale::api::client_op::ScreenNavigationArgs::Control_Name(control);
  if (!answered) return ::testing::AssertionFailure() << "the navigation " << name << " was not answered";
  if (handled.hasError()) {
    return ::testing::AssertionFailure() << "the navigation " << name << " failed: " << handled.error().text();
  }
  // An answer of false means that the call worked but the activity declined, which is reported
  // apart from an error.
  if (!handled.value()->value()) {
    return ::testing::AssertionFailure() << "the shown activity did not take the navigation " << name;
  }
  return ::testing::AssertionSuccess();
}

toolkit::Image FeatureRoadTest::renderRoot(double pixelRatio) {
  const double before = binding_.window().devicePixelRatio();
  // The window grows with the ratio, so the logical size stays kWidth × kHeight: ratio 2 gives
  // twice the pixels each way with the same layout. The settle() lets the app lay out again before
  // the picture is taken.
  if (pixelRatio != before) {
    setWindow({kWidth * pixelRatio, kHeight * pixelRatio}, pixelRatio);
    settle();
  }
  toolkit::Image image = binding_.renderImage();
  // Puts the old ratio back only after the image is rendered, so later steps of the test see the
  // window they had.
  if (pixelRatio != before) {
    setWindow({kWidth * before, kHeight * before}, before);
    settle();
  }
  return image;
}

::testing::AssertionResult FeatureRoadTest::matchesGolden(const std::string& name, double pixelRatio, int tolerance) {
  return toolkit::testing::MatchesGolden(renderRoot(pixelRatio), name, tolerance);
}

std::vector<orrindale::api::SynthesizeAndPlayTtsRequest> FeatureRoadTest::spoken() const {
  return hostRequests<orrindale::api::SynthesizeAndPlayTtsRequest>(shell::kFeaturesMethodChannel, "playTts");
}

bool FeatureRoadTest::ParseBytes(const toolkit::EncodableValue& value, google::protobuf::Message* message) {
  // Accepts both forms of an argument: the bytes themselves, or an entry "payload" that holds
  // them. Anything else gives false and leaves `message` untouched.
  const toolkit::EncodableValue* payload = value.is<toolkit::Bytes>() ? &value : value.find("payload");
  if (payload == nullptr || !payload->is<toolkit::Bytes>()) return false;
  const toolkit::Bytes& bytes = payload->as<toolkit::Bytes>();
  return message->ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
}

}  // namespace dockui::features::testing

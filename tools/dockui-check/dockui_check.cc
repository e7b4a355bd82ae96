// dockui_check: starts a small deployment of the agent framework against the
// fake native host, as the app shell starts its own, and prints what happened:
// every log line of the framework (in the app's console form), every lifecycle call an agent received,
// every state the connection agent heard, and the host's side of the broker
// channel. Three runs: a normal start-up with a host call and teardown, a
// start-up whose greeter fails its Init, and a start-up with a corrupt manifest.
// Then a small sample view travels from its controller through a portal to the
// screen; its frames before and after one setModel are written as PNG to the
// folder given as the first argument (out/dockui when none is given).
//
// The event loop runs on a virtual clock, so the output is the same every run;
// the clock agent's Init takes 600 ms of it, which the lifecycle watch reports.
#include <chrono>
#include <cstdio>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>

#include "dockcheck/greeter.ferrane.h"
#include "tools/dockui-check/sample_card.view_types.ferrane.h"
#include "dockui/client/testing/view_harness.h"
#include "dockui/client/web_view/skein_plugin_impl/web_views_service.h"
#include "dockui/client/web_view/skein_plugin_impl/agent.view_types.ferrane.h"
#include "dockui/client/zembla/zembla.h"
#include "dockui/client/zembla/zembla_view.view_types.ferrane.h"
#include "dockui/framework/deployment.h"
#include "dockui/framework/lifecycle.h"
#include "dockui/framework/logging.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/testing/fake_native_host.h"
#include "platform/toolkit/webview/web_engine.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"
#include "vistreo/elements/component_type.pb.h"
#include "vistreo/elements/container_type.pb.h"
#include "vistreo/elements/layout_properties.pb.h"
#include "vistreo/elements/style_properties.pb.h"
#include "vistreo/elements/template_config.pb.h"
#include "vistreo/elements/text_type.pb.h"

// Everything runs in one process on one isolate: Run performs the sections in turn, and each adds
// its unexpected outcomes to a count that decides the exit code. The deployment sections wait with
// Await, which jumps virtual time from timer to timer. The view sections alternate loop work and
// frames through Settle, and the section on the page engine waits in real time with SettleUntil,
// as no virtual timer stands for the engine's work. Two things outlive a section: the broker and
// manifest accessor, which Reset clears between deployments, and lastHeard, through which the
// connection agent's listener reports to Run.
extern const char kEmbeddedManifest[];

namespace dockcheck {

// The accessor type of a web view without a page script.
struct NoPageScript : ferrane::LifecycleHost {};

namespace {

using ferrane::AnnotatedInterface;
using ferrane::Interface;
using ferrane::Ref;
using toolkit::testing::FakeNativeHost;
using toolkit::testing::HostReply;

// The host's handlers and the host's own call to the greeter share this name, so both directions
// of the traffic stay on one channel.
constexpr char kChannel[] = "ferrane/mc_broker";

// The line is passed as an argument, not as the format, so a percent sign in an error text prints
// as it is.
void Say(const std::string& line) { std::printf("%s\n", line.c_str()); }

toolkit::Bytes ToBytes(const std::string& s) { return toolkit::Bytes(s.begin(), s.end()); }

// A missing argument, or one that holds no bytes, gives a default message, so the handler still
// prints a line, with empty fields, and still answers.
template <class M>
M FromBytes(const toolkit::EncodableValue* value) {
  M message;
  if (value != nullptr && value->is<toolkit::Bytes>()) {
    const toolkit::Bytes& bytes = value->as<toolkit::Bytes>();
    message.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
  }
  return message;
}

// Both host handlers name a call this way, so requests sent to the host and responses to the
// host's own requests read alike in the output.
std::string Describe(const ferrane::Call& call) {
  return ferrane::DisplayString(call.handle().interfaceid()) + "::" + call.methodname() + " for " +
         ferrane::DescribeProvider(call.handle());
}

// The delay is taken by value, so the coroutine keeps its own copy while suspended. It resumes
// when the isolate's clock reaches the timer, which Await brings about by advancing virtual time.
toolkit::Future<void> SlowStart(toolkit::Duration delay) { co_await toolkit::Delayed(delay); }

// Keeps no state and answers with a completed future. The name "device check" gives "Hello, device
// check, from the docked display."
class GreeterImpl final : public Greeter {
 public:
  toolkit::Future<Ref<GreetResponse>> greet(ferrane::CalleeContext&, Ref<GreetRequest> request) override {
    GreetResponse response;
    response.set_greeting("Hello, " + request->name() + ", from the docked display.");
    return toolkit::MakeFuture(Ref<GreetResponse>(std::move(response)));
  }
};

// The last state the connection agent heard.
std::string lastHeard = "nothing";

// The deployment's factories own the listener and Run holds no pointer to it, so each state is
// left in lastHeard as well as printed. A new event overwrites the one before.
class ConnectionListener final : public ferrane::deployment::DeploymentLifecycleListener {
 public:
  toolkit::Future<void> onDeploymentLifecycleChange(ferrane::CalleeContext&,
                                                    Ref<ferrane::deployment::DeploymentLifecycleEvent> event) override {
    lastHeard = ferrane::deployment::DeploymentLifecycleState_Name(event->state());
    Say("  connection agent heard " + lastHeard + " of " + event->deploymentid());
    return toolkit::MakeFuture();
  }
};

// The returned factory holds the shared pointer and hands out that same object at each call, as a
// completed future. The conversion to Interface lets one kind of factory serve the greeter, the
// lifecycle callbacks and the listener.
template <class I>
ferrane::ImplementationFactory Always(std::shared_ptr<I> implementation) {
  return [implementation] { return toolkit::MakeFuture(std::shared_ptr<Interface>(implementation)); };
}

// A lifecycle callback that reports its calls; Init may take time or fail.
std::shared_ptr<ferrane::LifecycleCallback> Reporting(const std::string& label, toolkit::Duration initTime,
                                                      bool failInit) {
  return ferrane::lifecycleCallback(
      [label, initTime, failInit]() -> toolkit::Future<void> {
        // Printed before the outcome is decided, so the callback that is about to fail also shows
        // that its Init was reached.
        Say("  " + label + " receives Init");
        if (failInit) {
          // The failure is carried by the returned future instead of being thrown. The label makes
          // the message name the callback, as in "agent:greeter/<generated-qualifier-2> found no
          // display".
          return toolkit::Future<void>::Failed(
              ferrane::StatusException::FromStatusCode(util::task::UNAVAILABLE, label + " found no display"));
        }
        // The greeter's callbacks pass an empty duration and complete at once. The clock agent
        // passes 600 ms, so its start-up needs virtual time to move.
        if (initTime > toolkit::Duration::zero()) return SlowStart(initTime);
        return toolkit::MakeFuture();
      },
      [label] {
        Say("  " + label + " receives Dispose");
        return toolkit::MakeFuture();
      });
}

// Supplies the framework with a manifest and with the implementations of three agents. The
// counters exist for the report only; greeterFails_ is the one switch that changes how the
// deployment behaves.
class CheckDeployment final : public ferrane::SkeinDeployment {
 public:
  // Both texts that Run passes, the embedded manifest and a string literal, live as long as the
  // program, so the view stays valid for the deployment's whole life.
  explicit CheckDeployment(std::string_view embeddedText, bool greeterFails = false)
      : embedded_(embeddedText), greeterFails_(greeterFails) {}

  // The count goes up before the bytes are asked for, so a read whose decoding fails is counted
  // too.
  ferrane::DeploymentManifest readEmbeddedManifest() override {
    ++reads_;
    return ferrane::DeploymentManifestFromBuffer(embedded_.bytes());
  }
  // Sets the number of manifest reads beside the number of decodings. A smaller second number
  // means that later reads reused the bytes decoded earlier.
  std::string readings() const {
    return "read " + std::to_string(reads_) + " times, decoded from base64 and gzip " +
           std::to_string(embedded_.decodeCount()) + " time(s)";
  }

  // Picks the factories by agent id; an id that matches none of the three adds nothing. Each
  // lambda builds its implementations when it is called, not while this method runs, so one that
  // is never called creates no callbacks.
  ferrane::InterfaceFactories getRegisteredInterfaceFactories(const std::vector<ferrane::AgentId>& agents) override {
    ferrane::InterfaceFactories out;
    for (const ferrane::AgentId& agent : agents) {
      const std::string& id = agent.id();
      const auto* lifecycle = &ferrane::LifecycleCallbackDescriptor::instance();
      if (id == "agent:clock") {
        out.add(agent, [lifecycle](const auto&, const auto&) {
          return std::vector<AnnotatedInterface>{
              {lifecycle, Always(Reporting("agent:clock", toolkit::Milliseconds(600), false)),
               "<generated-qualifier-0>", true}};
        });
      } else if (id == "agent:greeter") {
        // Copied to a local so that the lambda captures a plain bool. Using the member inside it
        // would capture this and tie the factory to the life of the deployment object.
        bool fails = greeterFails_;
        // The agent registers the lifecycle interface twice, and the qualifiers tell the two
        // callbacks apart. The greeter interface has no qualifier, which fits the handle built in
        // HostCallsGreeter: it names only interface and provider. Only the second callback takes
        // the fails flag, so the first still completes its Init in the failing run.
        out.add(agent, [lifecycle, fails](const auto&, const auto&) {
          return std::vector<AnnotatedInterface>{
              {&GreeterDescriptor::instance(), Always(std::make_shared<GreeterImpl>()), std::nullopt, true},
              {lifecycle, Always(Reporting("agent:greeter/<generated-qualifier-1>", {}, false)),
               "<generated-qualifier-1>", true},
              {lifecycle, Always(Reporting("agent:greeter/<generated-qualifier-2>", {}, fails)),
               "<generated-qualifier-2>", true}};
        });
      } else if (id == "agent:connection") {
        // This agent registers a listener and no lifecycle callback, so the output has no Init or
        // Dispose line for it, only the states it heard.
        out.add(agent, [](const auto&, const auto&) {
          return std::vector<AnnotatedInterface>{
              {&ferrane::deployment::DeploymentLifecycleListenerDescriptor::instance(),
               Always(std::make_shared<ConnectionListener>()), "<generated-qualifier-3>", true}};
        });
      }
    }
    return out;
  }

 private:
  ferrane::GzipBase64Bytes embedded_;
  bool greeterFails_;
  int reads_ = 0;
};

// The host's side of the broker channel: answers the app's calls with an empty
// response and reports what it receives.
void AnswerAsHost(FakeNativeHost& host) {
  // The same packed Empty answers whichever method is called, so this host suits only calls from
  // which the app expects no content.
  host.answerMethod(kChannel, "sendRequest", [](const toolkit::MethodCall& call) {
    Say("  host receives sendRequest: " + Describe(FromBytes<ferrane::Call>(call.arguments.find("call"))));
    return HostReply::Success(ToBytes(ferrane::PackResponse(google::protobuf::Empty()).SerializeAsString()));
  });
  // The app's answer to a call from the host comes in here, with the call beside it so that the
  // two can be matched. The greeting for HostCallsGreeter is printed by this handler; Run itself
  // looks only at the success flag.
  host.answerMethod(kChannel, "receiveResponse", [](const toolkit::MethodCall& call) {
    ferrane::Response response = FromBytes<ferrane::Response>(call.arguments.find("response"));
    GreetResponse greeting;
    // Order matters: a status is tested first, then the payload is tried as a GreetResponse, and
    // any other payload shows its type URL. UnpackTo fills greeting as it succeeds, so greeting is
    // read only in the branch after it.
    std::string what = response.has_status() ? "status " + std::to_string(response.status().code()) + " " +
                                                   response.status().message()
                       : response.payload().UnpackTo(&greeting) ? "\"" + greeting.greeting() + "\""
                                                                : response.payload().type_url();
    Say("  host receives receiveResponse for " + Describe(FromBytes<ferrane::Call>(call.arguments.find("call"))) +
        ": " + what);
    return HostReply::Success();
  });
}

// Builds by hand what a generated client would send: interface and method go by the names
// "dockcheck.Greeter" and "Greet", not by the C++ method greet, and call and request travel as
// serialized bytes under their own keys.
toolkit::Future<toolkit::testing::HostCallResult> HostCallsGreeter(FakeNativeHost& host, const std::string& name) {
  ferrane::Call call;
  call.mutable_handle()->mutable_interfaceid()->set_id("dockcheck.Greeter");
  *call.mutable_handle()->mutable_providerid() = ferrane::MakeAgentProvider("agent:greeter");
  call.set_methodname("Greet");
  GreetRequest request;
  request.set_name(name);
  return host.invokeMethod(kChannel, "sendRequest",
                           toolkit::EncodableMap{{"call", ToBytes(call.SerializeAsString())},
                                                 {"request", ToBytes(ferrane::PackRequest(request).SerializeAsString())}});
}

// Runs the loop until `future` completes; prints its failure and returns false then.
template <class T>
bool Await(toolkit::Isolate& isolate, const toolkit::Future<T>& future) {
  // Work that is ready runs first, without moving the clock; time advances only if the future
  // still waits after that.
  isolate.runUntilIdle();
  // The condition does all the work: each step jumps to the next timer, so the clock agent's 600
  // ms pass without real waiting. It ends when the future completes or no timer is left. A future
  // that waits on something outside the isolate would end here as never completed, which is why
  // the web view section uses SettleUntil.
  while (!future.isCompleted() && isolate.advanceToNextTimer()) {
  }
  if (!future.isCompleted()) {
    Say("  (never completed)");
    return false;
  }
  if (future.hasError()) {
    std::string text = future.error().text();
    // A StatusException is printed with the name of its code, such as UNAVAILABLE; any other error
    // keeps its plain text.
    if (const auto* status = toolkit::ErrorAs<ferrane::StatusException>(future.error().error)) {
      text = "StatusException " + util::task::Code_Name(status->code()) + ": " + status->message();
    }
    Say("  failed: " + text);
    return false;
  }
  return true;
}

// Each start-up is followed by this call, the refused ones too, since a start-up can install the
// broker or the accessor before it fails. Without it the next deployment, or the view harness,
// would meet what the last one left. After the normal run it comes only once the root has been
// disposed.
void Reset() {
  ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
  ferrane::ClearManifestAccessor();
}

// The controller of the sample view: it keeps the view's proxy.
class SampleCardController final : public ferrane::LifecycleHost {
 public:
  // In the initializer the bare name inside std::move is the parameter, which hides the member, so
  // the argument is moved into the member.
  explicit SampleCardController(std::shared_ptr<ferrane::client::ViewProxy<SampleCardModel>> proxy)
      : proxy(std::move(proxy)) {}
  // Public because ShowSampleView takes the view handle from it and changes the model through it.
  std::shared_ptr<ferrane::client::ViewProxy<SampleCardModel>> proxy;
};

// Runs the loop and the frames until neither has work left.
void Settle(toolkit::Isolate& isolate, toolkit::Binding& binding) {
  // The bound lets the function return even when an animation asks for a new frame after every
  // frame.
  for (int round = 0; round < 100; ++round) {
    // Tasks run before the frame is looked at, since a task may schedule one, and a pumped frame
    // may post new tasks. So the loop stops only after a round that ran no task and found no
    // frame. Timers are not advanced here.
    size_t ran = isolate.runUntilIdle();
    bool framed = binding.frameClock().hasScheduledFrame();
    if (ran == 0 && !framed) return;
    if (framed) binding.pump();
  }
}

// Whether two frames differ in any pixel.
bool Differ(const toolkit::Image& a, const toolkit::Image& b) {
  // The size test also guards the loop below, which uses the bounds of a to read pixels of b.
  if (a.width() != b.width() || a.height() != b.height()) return true;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.pixel(x, y) != b.pixel(x, y)) return true;
    }
  }
  return false;
}

// The road of a view: the controller side creates the view, a portal under the
// root portal host shows it, one setModel changes it; each frame goes to PNG.
// Returns the number of unexpected outcomes.
int ShowSampleView(toolkit::Isolate& isolate, const std::string& outDir) {
  Say("-- a sample view through a portal");
  // At a scale of 1.0 the picture has 360 × 160 pixels.
  toolkit::Binding binding(toolkit::Window({360, 160}, 1.0));
  toolkit::Binding::InstanceScope instance(binding);
  int failures = 0;
  {
    ferrane::client::testing::ViewHarness views({&sample_card::sampleCardViewFactory});
    auto made = views.views->createViewController<SampleCardModel, SampleCardController>(
        sample_card::sampleCardViewDescriptor,
        [](std::shared_ptr<ferrane::client::ViewProxy<SampleCardModel>> proxy) {
          // The first model must be set before the proxy is moved into the controller below, as
          // the moved-from pointer is empty. The result is detached because this callback returns
          // the controller directly and cannot wait for it.
          proxy
              ->setModel([](SampleCardModel& m) {
                m.set_title("Kitchen timer");
                m.add_lines("Pasta: 4 minutes left");
              })
              .detach();
          return std::make_shared<SampleCardController>(std::move(proxy));
        },
        {.parent = views.parent});
    if (!Await(isolate, made)) return 1;
    auto controller = made.value();
    Say("  the view's controller is ready; its view was preloaded through the portal-service proxy agent");

    binding.attachRoot(views.rootPortalHost(toolkit::Make<ferrane::client::Portal>(controller->proxy->viewHandle())));
    // Attaching the root draws nothing by itself; the loop and the frames have to run before the
    // picture holds the view.
    Settle(isolate, binding);
    toolkit::Image before = binding.renderImage(toolkit::Color(0xFFFFFFFF));
    std::string beforePath = outDir + "/sample_view_before.png";
    before.writePng(beforePath);
    Say("  frame before setModel: " + beforePath);

    auto changed = controller->proxy->setModel([](SampleCardModel& m) {
      m.set_title("Kitchen timer (paused)");
      m.add_lines("Tea: 2 minutes left");
    });
    // A failure is counted but does not end the section, so the second picture is still written
    // and the view still released.
    if (!Await(isolate, changed)) ++failures;
    // Await runs the loop but pumps no frames, so the changed model needs this step to be drawn.
    Settle(isolate, binding);
    toolkit::Image after = binding.renderImage(toolkit::Color(0xFFFFFFFF));
    std::string afterPath = outDir + "/sample_view_after.png";
    after.writePng(afterPath);
    Say("  frame after setModel: " + afterPath);
    // setModel can complete without the portal redrawing. Only a difference in pixels shows that
    // the new title and line got through.
    if (!Differ(before, after)) {
      Say("  unexpected: the model change did not reach the screen");
      ++failures;
    }

    // Disposing the controller releases the view once it has left the screen.
    auto disposed = views.parent->dispose();
    // The portal has to be replaced and a frame drawn before the wait below: Await draws no
    // frames, so it could not take the view off the screen itself.
    binding.attachRoot(toolkit::SizedBox::Shrink());
    Settle(isolate, binding);
    if (!Await(isolate, disposed)) ++failures;
    Say("  the view was released; " + std::to_string(views.service->proxyCount()) + " view host proxies remain");
    // A proxy that remains means something still holds the view after its parent was disposed.
    if (views.service->proxyCount() != 0) ++failures;
  }
  return failures;
}

// Runs the isolate and frames in real time until `done` or 60 s have passed.
bool SettleUntil(toolkit::Isolate& isolate, toolkit::Binding& binding, const std::function<bool()>& done) {
  // The steady clock measures real time, whatever the isolate's virtual clock shows, and is not
  // moved by changes to the system time.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    Settle(isolate, binding);
    if (done()) return true;
    // Waits in slices of at most 50 ms, so frames are pumped between them; one long wait would
    // leave the screen undrawn. If nothing completes, that makes about 1,200 rounds in 60 s.
    isolate.runUntil(done, std::chrono::milliseconds(50));
  }
  // One last round, so that an answer which arrived in the final slice still counts.
  Settle(isolate, binding);
  return done();
}

// A feature's web view on the real engine: the web-views service makes it as
// a platform web view, a portal shows it, loadContent loads a small page.
// Returns the number of unexpected outcomes.
int ShowWebView(toolkit::Isolate& isolate, const std::string& outDir) {
  Say("-- a web view through a portal, on the real engine");
  // Without the engine the section counts as no failure, so the rest of the check can still pass.
  if (toolkit::webview::WebEngineBinary().empty()) {
    Say("  chromium-headless-shell not found, skipped");
    return 0;
  }
  namespace wv = ::orrindale::ferrane::services::web_view;
  toolkit::Binding binding(toolkit::Window({640, 400}, 1.0));
  toolkit::Binding::InstanceScope instance(binding);
  int failures = 0;
  {
    ferrane::client::testing::ViewHarness views({&ferrane::web_view::skein_plugin_impl::webViewImplFactory});
    auto service = std::make_shared<ferrane::web_view::WebViewsServiceImpl>(views.feature, views.views);
    // The service is registered with the harness's feature broker and reached below from the
    // broker of another agent through this handle. The web view is therefore requested through the
    // broker, not by a direct call on the object.
    ferrane::Handle serviceHandle =
        ferrane::UnwrapHandle(*views.feature->registerInstance(wv::WebViewsServiceDescriptor::instance(), service));
    auto featureBroker = views.root->getOrCreateBroker(ferrane::MakeAgentProvider("agent:dockcheck.page_feature"));
    ferrane::web_view::WebViewFactory factory(
        featureBroker, wv::WebViewsServiceClient::fromHandleFrameworkInternalOnlyDoNotUseOrElse(featureBroker,
                                                                                                serviceHandle));
    ferrane::Ref<wv::WebViewSettings> settings;
    // The page needs this: its own script replaces the paragraph, and the check reads the result
    // with a script.
    settings.mutate()->set_enablejavascript(true);
    settings.mutate()->set_incognitomode(true);
    auto made = factory.createTrustedWebView<NoPageScript>(settings);
    // The wait is tested first, so hasError decides only for a completed future. The message then
    // gives the error's text if there is one and "time-out" otherwise.
    if (!SettleUntil(isolate, binding, [&] { return made.isCompleted(); }) || made.hasError()) {
      Say("  unexpected: no web view: " + (made.hasError() ? made.error().text() : std::string("time-out")));
      return 1;
    }
    std::shared_ptr<ferrane::web_view::WebViewProxy> proxy = made.value();
    binding.attachRoot(views.rootPortalHost(toolkit::Make<ferrane::client::Portal>(proxy->viewHandle())));
    Settle(isolate, binding);

    ferrane::Ref<wv::WebContent> content;
    // The paragraph starts as "static text" and the script replaces it, so the text read back
    // shows whether the script ran. The doubled backslash in the C++ string leaves one in the
    // page, which escapes the apostrophe: the page shows "written by the page's script."
    content.mutate()->set_sourcehtml(
        "<body style='margin:0;font-family:sans-serif;background:#fef7e0'>"
        "<div style='background:#e37400;color:white;padding:20px;font-size:28px'>Web view of a feature</div>"
        "<p style='padding:20px;font-size:18px' id='p'>static text</p>"
        "<script>document.getElementById('p').textContent = 'Loaded with loadContent; written by the page\\'s "
        "script.';</script></body>");
    auto loaded = proxy->loadContent(content);
    if (!SettleUntil(isolate, binding, [&] { return loaded.isCompleted(); }) || loaded.hasError()) {
      Say("  unexpected: the page did not load: " +
          (loaded.hasError() ? loaded.error().text() : std::string("time-out")));
      return 1;
    }
    Say("  loadContent answered " + wv::LoadContentStatusScope::LoadContentStatus_Name(loaded.value()->status()));
    // The call can complete without an error and still carry another status, so the status is
    // checked on its own.
    if (loaded.value()->status() != wv::LoadContentStatusScope::FINISHED) ++failures;
    auto text = proxy->evaluateJavascript("document.getElementById('p').textContent", ferrane::web_view::kMainWorld);
    if (!SettleUntil(isolate, binding, [&] { return text.isCompleted(); }) || text.hasError() || !text.value()) {
      Say("  unexpected: the page did not answer");
      // The two exits above return a plain 1 because nothing had been counted by then; here the
      // load status may already have added a failure.
      return failures + 1;
    }
    Say("  the page's script wrote " + *text.value());

    // The view handle leads to the host's proxy and from there to the view object; the cast
    // reaches the engine's controller, which the feature-side proxy is not asked for. If the cast
    // gives null, the snapshot is left out and the frame is still written.
    auto view = std::dynamic_pointer_cast<ferrane::web_view::WebViewImpl>(
        views.service->getOrCreateProxy(ferrane::client::SkeinViewPortalService::extract(proxy->viewHandle()))->view());
    if (view != nullptr) {
      auto controller = view->platformController();
      if (SettleUntil(isolate, binding, [&] { return controller.isCompleted(); })) {
        // The engine paints in its own time, so a fresh snapshot is requested and waited for
        // before the frame is taken.
        auto shot = controller.value().refreshSnapshot();
        SettleUntil(isolate, binding, [&] { return shot.isCompleted(); });
      }
    }
    // Pumped directly because Settle draws only when a frame has been scheduled.
    binding.pump();
    std::string path = outDir + "/web-view.png";
    binding.renderImage(toolkit::Color(0xFFFFFFFF)).writePng(path);
    Say("  640 x 400 frame written to " + path);

    auto disposed = proxy->dispose();
    SettleUntil(isolate, binding, [&] { return disposed.isCompleted(); });
    binding.attachRoot(toolkit::SizedBox::Shrink());
    Settle(isolate, binding);
    Say("  disposed; the service knows " + std::to_string(service->webViewCount()) + " web views");
    // The service must have forgotten the view after dispose; a view it still knows counts as a
    // failure.
    if (service->webViewCount() != 0) ++failures;
  }
  // Placed after the block, so the harness, the service and the proxy are gone before the engine
  // stops.
  toolkit::webview::ShutDownWebEngine();
  return failures;
}

namespace ve = ::vistreo::elements;
namespace ze = ::search::rendering::zembla::elements;

// Serves two ends: the whole element is the card's title, while the lamp's entity takes only its
// type.
ve::Element CardText(const std::string& content, float size, uint32_t color) {
  ve::Element element;
  ve::AttributedString* text = element.mutable_type()->MutableExtension(ve::textType)->mutable_text();
  text->set_content(content);
  ve::StyleRun* run = text->add_styleruns();
  run->set_fontsize(size);
  run->set_fontcolor(color);
  return element;
}

// A small card: a title, and a line that a template (the given transform,
// which answers its model) shows from an entity of the card's data store.
ferrane::Ref<ze::ElementsOutput> LampCard(const std::string& transform) {
  ve::Element card;
  // The returned extension is not used; the call is made for its effect, which is to mark the
  // element as a container.
  card.mutable_type()->MutableExtension(ve::containerType);
  auto* style = card.mutable_properties()->MutableExtension(ve::styleProperties);
  style->set_backgroundcolor(0xFF2E4A62);
  style->set_borderradius(16);
  auto* padding = card.mutable_properties()->MutableExtension(ve::layoutProperties)->mutable_padding();
  for (auto* edge : {padding->mutable_horizontal(), padding->mutable_vertical()}) {
    edge->set_value(16);
    edge->set_unit(ve::DIMENSION_UNIT_POINT);
  }
  *card.add_childelements() = CardText("Lights", 24, 0xFFFFFFFF);
  // The component's model takes the entity "lamp.state" as its element's type.
  ve::Element component;
  auto* type = component.mutable_type()->MutableExtension(ve::componentType);
  // This must equal the identifier given to the template data below, which is how the component
  // finds its template.
  type->mutable_templateconfig()->MutableExtension(ve::uriTemplateConfig)->set_uri("lamp");
  ve::LocalEntitiesConfig local;
  ve::LocalEntityMapping* mapping = local.add_mappings();
  // The same string is the key of the data store mutation below; the two must change together.
  mapping->set_identifier("lamp.state");
  mapping->set_resultfield(1);
  local.set_resultfield(7);
  // The mappings are written as an unknown field of the config. On the wire an embedded message is
  // a length-delimited run of bytes, so a reader that knows the field number can parse it as a
  // message.
  type->mutable_entitiesconfig()->GetReflection()->MutableUnknownFields(type->mutable_entitiesconfig())
      ->AddLengthDelimited(dockui::elements::kLocalEntitiesConfigField, local.SerializeAsString());
  *card.add_childelements() = component;

  ferrane::Ref<ze::ElementsOutput> output;
  // The tree is stored as bytes, so the card must be finished here; a later change to it would not
  // reach the output. The same holds for component, which was copied into the card.
  output.mutate()->mutable_elementtree()->set_value(card.SerializeAsString());
  ve::TemplateConfig config;
  config.MutableExtension(ve::pirrelTemplateConfig)->set_transform(transform);
  auto* data = output.mutate()->mutable_templateparcel()->add_emltemplatedata();
  data->set_identifier("lamp");
  data->mutable_templateconfig()->set_value(config.SerializeAsString());
  // A copy, not a reference: the element returned by CardText is gone at the end of this
  // statement.
  ve::Type state = CardText("Kitchen lamp: on", 16, 0xFFFFE082).type();
  ze::DataStoreMutation* mutation = output.mutate()->mutable_datastorebatchupdate()->add_mutations();
  mutation->set_datastorekey("lamp.state");
  mutation->set_type(ze::REPLACE);
  mutation->mutable_payload()->mutable_payload()->set_value(state.SerializeAsString());
  return output;
}

// A search UI kit card: a feature's controller sets the card's output, a
// portal shows the card view, its frame goes to PNG. Returns the number of
// unexpected outcomes.
int ShowZemblaCard(toolkit::Isolate& isolate, const std::string& outDir, const std::string& transformFile) {
  Say("-- a search UI kit card through a portal");
  std::ifstream in(transformFile, std::ios::binary);
  std::stringstream transform;
  transform << in.rdbuf();
  // Two different failures: the stream test catches a file that cannot be opened, the second an
  // empty one, which opens without error.
  if (!in || transform.str().empty()) {
    Say("  unexpected: cannot read the template's transform " + transformFile);
    return 1;
  }
  toolkit::Binding binding(toolkit::Window({320, 140}, 1.0));
  toolkit::Binding::InstanceScope instance(binding);
  int failures = 0;
  {
    ferrane::client::testing::ViewHarness views({&ferrane::zembla::zembla_view::zemblaViewFactory});
    std::shared_ptr<ferrane::client::ViewsService> service = views.views;
    // The lambda holds its own shared pointer, so the views service lives at least as long as the
    // factory.
    ferrane::zembla::ZemblaControllerImplFactory factory([service] { return service; });
    auto made = factory.create({}, views.parent);
    if (!Await(isolate, made)) return 1;
    auto controller = made.value();
    // The output is set before the portal is attached, so the card has its content when it is
    // first shown.
    if (!Await(isolate, controller->setElementsOutput(LampCard(transform.str())))) ++failures;
    binding.attachRoot(views.rootPortalHost(toolkit::Make<ferrane::client::Portal>(controller->viewHandle())));
    Settle(isolate, binding);
    // Reads the entity back by its key, which shows that the mutation sent with the output was
    // applied; an empty value counts as a failure.
    auto stored = controller->getData("lamp.state");
    if (Await(isolate, stored)) {
      Say("  the card's data store holds \"lamp.state\" (" + std::to_string(stored.value().size()) + " bytes)");
      if (stored.value().empty()) ++failures;
    } else {
      ++failures;
    }
    // The check looks for element names in the text of the tree, not at pixels: both names must
    // appear, or the card counts as not rendered. The picture is written in either case.
    const std::string dump = binding.rootElement()->toStringDeep();
    if (dump.find("ComponentType") == std::string::npos || dump.find("IntrinsicType") == std::string::npos) {
      Say("  unexpected: the card's elements were not rendered");
      ++failures;
    }
    std::string path = outDir + "/zembla-card.png";
    binding.renderImage(toolkit::Color(0xFFFFFFFF)).writePng(path);
    Say("  frame of the card: " + path);

    auto disposed = views.parent->dispose();
    binding.attachRoot(toolkit::SizedBox::Shrink());
    Settle(isolate, binding);
    if (!Await(isolate, disposed)) ++failures;
  }
  return failures;
}

// Only a failed first start-up ends the run early, since the calls and the teardown need its root.
// Later failures are counted and the remaining sections still run.
int Run(const std::string& outDir, const std::string& transformFile) {
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  FakeNativeHost host;
  // The handlers are in place before the first deployment starts, so a call made during start-up
  // already finds an answer.
  AnswerAsHost(host);
  // The app's own console form: "<n> INFO deployment Id: ..., State: RUNNING".
  auto logging = ferrane::setUpLogging();
  int failures = 0;

  Say("-- start-up of the device-check deployment");
  CheckDeployment deployment(kEmbeddedManifest);
  auto started = deployment.ferraneMain();
  if (!Await(isolate, started)) return 1;
  std::shared_ptr<ferrane::RootEnvironment> root = started.value();
  Say("  running; the manifest (" + std::to_string(std::string_view(kEmbeddedManifest).size()) +
      " characters of embedded base64) was " + deployment.readings());

  Say("-- the host calls the greeter over " + std::string(kChannel));
  auto hostCall = HostCallsGreeter(host, "device check");
  // A completed future is not enough, as the host's result has its own success flag. It is read
  // only after Await has returned true.
  if (!Await(isolate, hostCall) || !hostCall.value().success) ++failures;

  Say("-- the app calls the greeter through its broker");
  GreetRequest shell;
  shell.set_name("app shell");
  // The same greeter as above, now through the typed client: "app shell" gives "Hello, app shell,
  // from the docked display."
  auto greeted = GreeterClient(root->broker()).greet(shell);
  if (Await(isolate, greeted)) {
    Say("  answer: \"" + greeted.value()->greeting() + "\"");
  } else {
    ++failures;
  }

  Say("-- teardown");
  if (!Await(isolate, root->dispose())) ++failures;
  Reset();

  Say("-- start-up where the greeter's second callback fails its Init");
  CheckDeployment failing(kEmbeddedManifest, true);
  auto refused = failing.ferraneMain();
  // The expectation is turned round here and in the next start-up: the "failed" line that Await
  // prints is the right result, and a completed start-up is counted as a failure.
  if (Await(isolate, refused)) {
    Say("  unexpected: the deployment started");
    ++failures;
  }
  Say("  the connection agent last heard " + lastHeard + "; RUNNING was " +
      (lastHeard == "RUNNING" ? "announced" : "never announced"));
  if (lastHeard == "RUNNING") ++failures;
  Reset();

  Say("-- start-up with a corrupt embedded manifest");
  CheckDeployment corrupt("H4sIAAAAAAAAA8tIzcnJ");  // the gzip of "hello", cut short
  auto broken = corrupt.ferraneMain();
  if (Await(isolate, broken)) {
    Say("  unexpected: the deployment started");
    ++failures;
  }
  Reset();

  failures += ShowSampleView(isolate, outDir);
  failures += ShowWebView(isolate, outDir);
  // Without a second argument the card section is left out and adds no failure.
  if (!transformFile.empty()) failures += ShowZemblaCard(isolate, outDir, transformFile);

  Say(failures == 0 ? "dockui check: all runs went as expected" : "dockui check: " + std::to_string(failures) +
                                                                       " unexpected outcomes");
  return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace dockcheck

// With no arguments the pictures go to out/dockui and the transform name stays empty, which skips
// the card section.
int main(int argc, char** argv) {
  return dockcheck::Run(argc > 1 ? argv[1] : "out/dockui", argc > 2 ? argv[2] : "");
}

// Start-up over a test deployment on the virtual clock: its log lines in
// order, the root view on screen, messages through the app's initializer, a
// failing step reported through the error hook; and the crash-report handler,
// which dumps every error to the console once its report has ended, whatever
// that report does; start-up's
// console logging ends with the isolate that started.
#include "dockui/shell/host/root/start.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "dockui/framework/testing/deployment_fixture.h"
#include "dockui/client/skein_portal_service_proxy_agent.interface_exports.ferrane.h"
#include "dockui/shell/deployment/messages.h"
#include "platform/properties/properties.h"
#include "platform/toolkit/runtime/console.h"
#include "platform/toolkit/foundation/error_hook.h"
#include "platform/toolkit/package_info/package_info.h"
#include "dockui/framework/crash_report.h"
#include "platform/toolkit/testing/await_real.h"
#include "platform/toolkit/testing/fake_native_host.h"
#include "platform/toolkit/testing/loopback_server.h"
#include "platform/toolkit/testing/widget_tester.h"

namespace dockui::shell::testing {
namespace {

using toolkit::testing::ByText;

// Start-up writes to state shared by the whole process, such as the manifest accessor, the message
// tables and the error hooks. The fixture therefore resets it on both sides of a test, and args()
// builds start arguments whose crash reports land in reports_.
class StartTest : public toolkit::testing::WidgetTest {
 protected:
  // Clears the shared state again before the test, so that it does not depend on what ran earlier
  // in the same process.
  void SetUp() override {
    ferrane::I18n::resetForTesting();
    deployment::messages::resetMessagesForTesting();
    ferrane::ClearManifestAccessor();
    platform::properties::Reset();
  }
  void TearDown() override {
    ferrane::I18n::resetForTesting();
    deployment::messages::resetMessagesForTesting();
    ferrane::ClearManifestAccessor();
    // Starting a deployment leaves more behind than SetUp() clears: an isolate broker and the
    // error hooks. They go here, after the test body.
    ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
    // The hook may still hold the sender made by args(), which captures this fixture. It must not
    // outlive the fixture, or a later error would write to a reports_ that is gone.
    ferrane::SkeinError::setOnError(nullptr);
    toolkit::SetToolkitErrorHandler(nullptr);
    platform::properties::Reset();
  }

  StartArgs args(ferrane::Deployment& deployment) {
    StartArgs out;
    // A plain pointer: the caller keeps ownership and must keep the deployment alive while
    // start-up uses it.
    out.deployment = &deployment;
    // An empty registry is enough here, because the root view below is a plain text component and
    // not a view that needs a factory.
    out.viewFactories = std::make_shared<ferrane::client::ViewFactoryRegistryImpl>(
        std::vector<const ferrane::client::ViewFactoryInternal*>{});
    out.messageInitializer = [](const std::string& tag) { return deployment::messages::initializeMessages(tag); };
    out.rootViewFactory = [](std::shared_ptr<ferrane::Broker>, const ferrane::Resolver&,
                             std::shared_ptr<ferrane::client::PortalServiceInternal>) {
      return toolkit::MakeFuture(toolkit::ComponentRef(toolkit::Make<toolkit::Text>(toolkit::Text::Args{.text = "root"})));
    };
    out.sendCrashReport = [this](std::string version, toolkit::AsyncError, std::string message, toolkit::StackTrace) {
      // Joins version and message with a space, for example "3.1.4 Skein framework". The error and
      // its stack are not kept, so tests cannot check them through reports_.
      reports_.push_back(version + " " + message);
      return toolkit::MakeFuture(std::string("report-1"));
    };
    return out;
  }

  // A deployment of `agent` and the portal-service proxy agent.
  static std::unique_ptr<ferrane::testing::TestDeployment> Deployment(ferrane::testing::TestAgent agent) {
    namespace proxy_agent = ferrane::client::skein_portal_service_proxy_agent;
    ferrane::testing::TestAgent proxy{proxy_agent::agentId().id(), {}};
    // The proxy agent has no callbacks; it takes part through the library that exports its
    // interfaces.
    proxy.libraries = {&proxy_agent::exportInterfaces};
    auto deployment = std::make_unique<ferrane::testing::TestDeployment>(std::vector{agent, proxy});
    // The order of the agents matters: the proxy comes second, so it is entry 1 of the manifest,
    // the one that receives the exported interface below. Swapping the two would put the export on
    // the agent under test.
    ferrane::DeploymentManifest manifest = ferrane::testing::BuildManifest({agent, proxy});
    ferrane::RegisteredInterface exported;
    *exported.mutable_id() = *ferrane::client::impl::SkeinPortalServiceProxyInterfaceClient::unqualifiedInterfaceId();
    exported.set_isexported(true);
    *manifest.mutable_agentmanifest(1)->add_registeredinterfaces() = exported;
    // Serialized last, since bytes made before the export was added would lack it.
    deployment->manifestBytes = manifest.SerializeAsString();
    return deployment;
  }

  std::vector<std::string> lines(const toolkit::ScopedLogCapture& log, const std::string& logger) {
    std::vector<std::string> out;
    for (const auto& record : log.records()) {
      if (record.loggerName == logger) out.push_back(record.message);
    }
    return out;
  }

  toolkit::testing::FakeNativeHost host_;
  std::vector<std::string> reports_;
};

TEST_F(StartTest, StartsTheDeploymentAndShowsTheRootView) {
  auto deployment = Deployment({.id = "agent:one", .callbacks = {{"<generated-qualifier-0>"}}});
  // Set before start(), because start-up picks the message table by the system's locale.
  toolkit::intl::SetSystemLocaleForTesting("en-CA");
  toolkit::ScopedLogCapture log;
  auto started = start(args(*deployment));
  pumpUntilSettled();
  ASSERT_TRUE(started.isCompleted() && !started.hasError());
  // An exact comparison, so a step that is missing, added or out of order fails the test.
  EXPECT_EQ(lines(log, "rilk_features_init"),
            (std::vector<std::string>{"Starting Zemp features deployment.", "Initializing rilk_deployment...",
                                      "Creating root view...", "Showing root view...", "Finished!"}));
  EXPECT_EQ(find(ByText("root")).size(), 1u);
  // The deployment ran its agents.
  EXPECT_FALSE(deployment->journal.entries.empty());
  // The localization scope of the default locale loaded that locale's table.
  EXPECT_EQ(deployment::messages::message("Off limits"), "Off-limits");
  EXPECT_TRUE(reports_.empty());
  toolkit::intl::SetSystemLocaleForTesting(std::nullopt);
}

TEST_F(StartTest, AFailingStepIsReportedAndStopsStartUp) {
  // The agent's callback fails while the deployment is being initialized, so start-up ends between
  // its second log line and the creation of the root view.
  auto deployment = Deployment({.id = "agent:one", .callbacks = {{.qualifier = "<generated-qualifier-0>", .failInit = true}}});
  platform::properties::Set(toolkit::PackageInfo::kVersionProperty, "3.1.4");
  toolkit::ScopedLogCapture log;
  toolkit::ScopedPrintCapture printed;
  auto started = start(args(*deployment));
  pumpUntilSettled();
  // The future completes without an error although a step failed: the failure goes to the error
  // hook and not to whoever called start().
  ASSERT_TRUE(started.isCompleted() && !started.hasError());
  const auto init = lines(log, "rilk_features_init");
  ASSERT_GE(init.size(), 2u);
  EXPECT_EQ(init[1], "Initializing rilk_deployment...");
  EXPECT_EQ(std::count(init.begin(), init.end(), "Finished!"), 0);
  // The hook's own line comes last, which shows that start-up logged no further step once the
  // error had been reported.
  EXPECT_EQ(init.back(), "Report crash report.");
  EXPECT_EQ(reports_, std::vector<std::string>{"3.1.4 Skein framework"});
  EXPECT_EQ(lines(log, "crash_report_helper"), std::vector<std::string>{"Crash report id: report-1"});
  EXPECT_FALSE(printed.lines().empty());
}

// Start-up's console appender belongs to the isolate that started: once that
// isolate is gone, later records (of another isolate) never reach it.
TEST_F(StartTest, StartUpLoggingEndsWithItsIsolate) {
  {
    // An isolate of its own, with its own virtual clock, so that the closing brace ends it while
    // the isolate of the fixture lives on.
    toolkit::Isolate startUp(std::make_shared<toolkit::VirtualClock>(), "start-up");
    auto deployment =
        Deployment({.id = "agent:one", .callbacks = {{.qualifier = "<generated-qualifier-0>", .failInit = true}}});
    toolkit::ScopedPrintCapture printed;
    auto started = start(args(*deployment));
    startUp.runUntilIdle();
    // The body is empty because the condition does the work: it moves the clock from timer to
    // timer until start-up has completed or no timer is left. The second part keeps the loop from
    // running forever.
    while (!started.isCompleted() && startUp.advanceToNextTimer()) {
    }
    ASSERT_TRUE(started.isCompleted());
    const auto& lines = printed.lines();
    // Proves that console logging was on during start-up; without this the check after the block
    // would pass for the wrong reason. It looks for a part of the line, so whatever precedes the
    // level does not matter.
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& line) {
                             return line.find("INFO rilk_features_init Starting Zemp features deployment.") !=
                                    std::string::npos;
                           }),
              lines.end());
  }
  // A new capture, opened after the isolate has ended, so it holds nothing printed by start-up
  // itself.
  toolkit::ScopedPrintCapture printed;
  toolkit::Logger::Get("later").info("a record of a later isolate");
  for (const auto& line : printed.lines()) EXPECT_EQ(line.find("a record of a later isolate"), std::string::npos) << line;
}

TEST_F(StartTest, AnErrorIsDumpedWhateverItsReportDoes) {
  struct Case {
    std::string name;
    CrashReportSend send;
    std::string helperLine;  // the start of the helper's one line
  };
  const std::vector<Case> cases = {
      {"a sender that fails",
       [](std::string, toolkit::AsyncError, std::string, toolkit::StackTrace) {
         return toolkit::Future<std::string>::Failed(toolkit::StateError("crash server unreachable"));
       },
       "Crash report not sent: StateError: crash server unreachable"},
      {"a sender that throws",
       [](std::string, toolkit::AsyncError, std::string, toolkit::StackTrace) -> toolkit::Future<std::string> {
         // Throws out of the call itself instead of returning a failed future, and the handler has
         // to cope with both. The lambda spells out its return type because it has no return
         // statement to take it from.
         throw toolkit::StateError("no sender");
       },
       "Crash report not sent: StateError: no sender"},
      // No crash-report host is set: the real sender sends nothing and fails.
      {"the real sender without a host", defaultCrashReportSend(), "Crash report not sent: CrashReportSenderException"},
      {"a sender that answers",
       [](std::string, toolkit::AsyncError, std::string, toolkit::StackTrace) {
         return toolkit::MakeFuture(std::string("id-7"));
       },
       "Crash report id: id-7"},
  };
  for (const Case& c : cases) {
    toolkit::ScopedLogCapture log;
    toolkit::ScopedPrintCapture printed;
    // A new handler for each sender, called directly, so neither start-up nor the installed error
    // hook plays a part.
    ferrane::SkeinError::Hook hook = crashReportHandler(c.send);
    hook(ferrane::SkeinErrorDetails(std::make_exception_ptr(toolkit::StateError("frame failed")), std::nullopt,
                                    "widgets library", "during build"));
    isolate_.runUntilIdle();
    std::string console;
    for (const auto& line : printed.lines()) console += line + "\n";
    // The dump prints the library name in capitals, so "widgets library" appears as "WIDGETS
    // LIBRARY". The text "during build" ends the sentence looked for next.
    EXPECT_NE(console.find("EXCEPTION CAUGHT BY WIDGETS LIBRARY"), std::string::npos) << c.name << ":\n" << console;
    EXPECT_NE(console.find("The following StateError was thrown during build:\nframe failed"), std::string::npos)
        << c.name;
    const auto helper = lines(log, "crash_report_helper");
    ASSERT_EQ(helper.size(), 1u) << c.name;
    // Calling rfind with position 0 can match at the very start alone, so this tests for a prefix.
    // The rest of the line may differ, as with the exception text of the real sender.
    EXPECT_EQ(helper[0].rfind(c.helperLine, 0), 0u) << c.name << ": " << helper[0];
  }
}

// The console dump follows the report: it waits for the sender's answer (or
// failure) and the helper's line, while an error that finds the reports full
// is dumped at once.
TEST_F(StartTest, AnErrorIsDumpedOnceItsReportHasEnded) {
  struct Case {
    std::string name;
    bool fails;
    std::string helperLine;
  };
  const Case cases[] = {
      {"the report answers", false, "Crash report id: id-3"},
      {"the report fails", true, "Crash report not sent: StateError: crash server unreachable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One completer per report sent, in sending order, so answers[0] belongs to "frame failed 0".
    // The test decides when each report ends.
    std::vector<toolkit::Completer<std::string>> answers;
    ferrane::SkeinError::Hook hook =
        crashReportHandler([&answers](std::string, toolkit::AsyncError, std::string, toolkit::StackTrace) {
          answers.emplace_back();
          return answers.back().future();
        });
    auto error = [&hook](const std::string& text) {
      hook(ferrane::SkeinErrorDetails(std::make_exception_ptr(toolkit::StateError(text)), std::nullopt,
                                      "widgets library", "during build"));
    };
    toolkit::ScopedLogCapture log;
    toolkit::ScopedPrintCapture printed;
    auto console = [&printed] {
      std::string text;
      for (const auto& line : printed.lines()) text += line + "\n";
      return text;
    };
    // Uses up all the places for reports in flight, and not one of them is answered yet.
    for (int i = 0; i < kMaxCrashReportsInFlight; ++i) error("frame failed " + std::to_string(i));
    isolate_.runUntilIdle();
    ASSERT_EQ(answers.size(), size_t{kMaxCrashReportsInFlight});
    // The errors have been reported, but neither the dump nor the helper's line may appear while
    // the answers are outstanding.
    EXPECT_EQ(console().find("frame failed"), std::string::npos) << console();
    EXPECT_TRUE(lines(log, "crash_report_helper").empty());

    // Not reported: dumped at once.
    error("frame failed unreported");
    isolate_.runUntilIdle();
    EXPECT_NE(console().find("frame failed unreported"), std::string::npos) << console();
    // Being over the limit affects the new error alone; those that wait for their reports are
    // still not dumped.
    EXPECT_EQ(console().find("frame failed 0"), std::string::npos) << console();

    if (c.fails) {
      answers[0].completeError(toolkit::StateError("crash server unreachable"));
    } else {
      answers[0].complete(std::string("id-3"));
    }
    isolate_.runUntilIdle();
    const auto helper = lines(log, "crash_report_helper");
    // The first of the two lines is the one about the error that found the reports full. The line
    // for the answered report is therefore at index 1.
    ASSERT_EQ(helper.size(), 2u);
    EXPECT_EQ(helper[1], c.helperLine);
    EXPECT_NE(console().find("The following StateError was thrown during build:\nframe failed 0"), std::string::npos)
        << console();
    // Each dump waits for its own report: ending the first must not release the second.
    EXPECT_EQ(console().find("frame failed 1"), std::string::npos) << console();
    // Ends the remaining reports, so that none is left waiting when the completers of this case go
    // away. It starts at 1 because the first has already been completed.
    for (size_t i = 1; i < answers.size(); ++i) answers[i].complete(std::string("id-4"));
    isolate_.runUntilIdle();
  }
}

// The threads of this process.
size_t ThreadCount() {
  // On Linux this directory has one entry for each thread of the process, so counting the entries
  // counts the threads.
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// An error every frame with a report server that holds its answers: a few
// reports go out, over one client with one worker thread, the rest are dumped
// and not reported, and the drop is logged once. Once the burst's reports
// have ended, the next error is reported again, over the same client.
TEST_F(StartTest, ABurstOfErrorsSendsAFewReportsOverOneClient) {
  using toolkit::testing::Answer;
  using toolkit::testing::AwaitRealCondition;
  using toolkit::testing::LoopbackServer;
  using toolkit::testing::TestCertificate;
  LoopbackServer server(LoopbackServer::Options{.certificate = &TestCertificate::Shared()});
  // With hold set, the server accepts the reports but keeps its answers back until release(), so
  // all the reports sent stay in flight.
  server.route("POST", ferrane::kCrashReportPath, Answer{.status = 200, .chunks = {"id-9"}, .hold = true});
  platform::properties::Set(ferrane::kCrashReportHostProperty, "127.0.0.1:" + std::to_string(server.port()));
  toolkit::HttpClientSettings settings;
  // The server uses a test certificate, which the client would otherwise refuse.
  settings.extraTrustedCaFile = TestCertificate::Shared().certificateFile();
  // Counted after the server has started and before the handler is made, so the server's threads
  // belong to the base and a worker thread of the client shows up as an increase.
  const size_t threadsBefore = ThreadCount();
  ferrane::SkeinError::Hook hook = crashReportHandler(defaultCrashReportSend(settings));
  auto error = [&hook] {
    hook(ferrane::SkeinErrorDetails(std::make_exception_ptr(toolkit::StateError("frame failed")), std::nullopt,
                                    "widgets library", "during build"));
  };
  toolkit::ScopedLogCapture log;
  toolkit::ScopedPrintCapture printed;
  constexpr int kErrors = 40;
  for (int i = 0; i < kErrors; ++i) error();
  // Waits in real time: the requests travel over a real socket, which the virtual clock cannot
  // move forward.
  ASSERT_TRUE(AwaitRealCondition([&] { return server.requests().size() >= size_t{kMaxCrashReportsInFlight}; }));
  isolate_.runUntilIdle();
  EXPECT_LE(ThreadCount(), threadsBefore + 1);
  // Equal to the number of reports, as a connection whose answer is held back cannot carry another
  // request.
  EXPECT_EQ(server.connectionCount(), size_t{kMaxCrashReportsInFlight});

  auto ids = [&] {
    const auto helper = lines(log, "crash_report_helper");
    return size_t(std::count(helper.begin(), helper.end(), "Crash report id: id-9"));
  };
  server.release();
  ASSERT_TRUE(AwaitRealCondition([&] { return ids() == size_t{kMaxCrashReportsInFlight}; }));
  // Still the same number after the answers have come: errors dropped during the burst are not
  // sent later.
  EXPECT_EQ(server.requests().size(), size_t{kMaxCrashReportsInFlight});
  // With a limit of 4 this is 5: four lines with an id and one line about the drop, however many
  // of the 40 errors were dropped.
  EXPECT_EQ(lines(log, "crash_report_helper").size(), size_t{kMaxCrashReportsInFlight} + 1);
  const auto helper = lines(log, "crash_report_helper");
  EXPECT_EQ(std::count(helper.begin(), helper.end(),
                       "Crash report not sent: 4 reports are on their way; errors go unreported until they end."),
            1);
  const auto init = lines(log, "rilk_features_init");
  // Logged for all 40 errors, dropped ones included, because this line comes from the handler and
  // does not tell whether a report was sent.
  EXPECT_EQ(std::count(init.begin(), init.end(), "Report crash report."), kErrors);

  error();
  // The answers have freed the places, so this error is sent as the fifth report and its id is
  // logged like the others.
  ASSERT_TRUE(AwaitRealCondition([&] { return ids() == size_t{kMaxCrashReportsInFlight} + 1; }));
  EXPECT_EQ(server.requests().size(), size_t{kMaxCrashReportsInFlight} + 1);
  // A second client would have brought a worker thread of its own and gone past this bound.
  EXPECT_LE(ThreadCount(), threadsBefore + 1);
}

}  // namespace
}  // namespace dockui::shell::testing

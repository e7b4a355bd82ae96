/*
 * Checks which browsed URLs are taken away from the browser and sent to the runtime as machine
 * queries instead. The link rule is tested alone, as a function over a table of URLs. The other
 * tests run the default composite on the browser agent against a fake execution service on the
 * runtime agent, which records each query. They then compare the returned answer, the recorded
 * queries and the captured log, so a URL that is taken shows up in all three and one that is not
 * leaves no query and no log line.
 */
#include "dockui/browser/service/interceptors.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dockui/shell/bridge/testing/fake_execution.h"
#include "dockui/shell/host/testing/agents_fixture.h"
#include "dockui/framework/logging.h"
#include "dockui/framework/status.h"
#include "orrindale/api/client_input.pb.h"
#include "platform/toolkit/runtime/logging.h"
#include "dockui/protocol/testing/protoc_tool.h"

namespace dockui::browser {
namespace {

namespace liborrindale = orrindale::ferrane::tidelantern::system::services::liborrindale;
using ::dockui::shell::testing::FailureOf;
using ::dockui::shell::testing::FakeExecution;
using ::ferrane::CalleeContext;
using ::ferrane::Ref;

constexpr char kRuntimeAgent[] = "agent:runtime";
constexpr char kBrowserAgent[] = "agent:browser_window";
// Given both to the link rule and to the composite. It is in lower case, while one URL of the
// table spells it in mixed case and must still match.
constexpr char kHost[] = "web.orrindale.example";

// A browsed URL as the log may show it: only with personal-data logging on.
std::string LoggedUrl(const std::string& url) {
  // Follows the build's logging constant, so the log expectations hold with personal-data logging
  // on or off.
  return ::ferrane::kPersonalDataLogging ? "PII(" + url + ")" : "[REDACTED]";
}

class InterceptorsTest : public ::dockui::shell::testing::AgentsTest {
 protected:
  // A timeout is an answer, not a failure: the tests still expect `intercept` to return true with
  // it. Only a call that fails makes the interception fail.
  void SetUp() override {
    // Every machine query times out.
    runtime_->machineResult.mutate()->set_result(liborrindale::OrrindaleExecutionResult::TIMEOUT);
    provide(kRuntimeAgent, liborrindale::OrrindaleExecutionServiceDescriptor::instance(), runtime_);
  }
  void TearDown() override { endAgents(); }

  // Builds a new composite for every call, so nothing carries over from one interception to the
  // next except what `runtime_` has recorded.
  std::shared_ptr<Interceptor> composite() {
    return Interceptor::createDefaultInterceptor(ExecutionClient(agent(kBrowserAgent)), kHost);
  }
  // Runs the isolate until the answer is there and returns it. The failure test calls the
  // composite directly instead, because it has to look at the failed future itself.
  bool intercept(const std::string& url, std::optional<std::string> referrer = std::nullopt) {
    return toolkit::RunUntilComplete(composite()->intercept(url, std::move(referrer)));
  }
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. The lookup with
  // at() needs the parameter to be present, so pass only the input of an invoke link.
  orrindale::api::client_input::UrlIntentInput urlIntentOf(const orrindale::api::ClientInput& input) {
    EXPECT_EQ(input.clientinputname(), "url.INTENT");
    const auto& packed = input.params().at("url_intent_input");
    EXPECT_EQ(packed.protobuftype(), "orrindale.api.client_input.UrlIntentInput");
    orrindale::api::client_input::UrlIntentInput intent;
    EXPECT_TRUE(intent.ParseFromString(packed.protobufdata()));
    return intent;
  }

  std::shared_ptr<FakeExecution> runtime_ = std::make_shared<FakeExecution>();
};

// The host matches in any case, but the path is a case-sensitive prefix: /services/invokeX is
// taken and /Services/invoke is not. A written port must be the default of its own scheme, so 443
// passes with https and is refused with http.
TEST(InvokeLinkTest, OnlyInvokeLinksOfTheHostOnTheSchemesDefaultPortAreTaken) {
  struct Case {
    std::string url;
    bool taken;
  };
  const std::vector<Case> cases = {
      {"https://web.orrindale.example/services/invoke?q=weather", true},
      {"http://web.orrindale.example/services/invoke?q=weather", true},
      {"https://WEB.Orrindale.example:443/services/invoke/more", true},
      {"http://web.orrindale.example:80/services/invokeX", true},
      {"https://web.orrindale.example:8443/services/invoke?q=weather", false},
      {"http://web.orrindale.example:443/services/invoke", false},
      {"https://web.orrindale.example/services", false},
      {"https://web.orrindale.example/Services/invoke", false},
      {"https://other.example/services/invoke", false},
      {"ftp://web.orrindale.example/services/invoke", false},
      {"web.orrindale.example/services/invoke", false},
      {"not a url at all", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsInvokeLink(c.url, kHost), c.taken) << c.url;
}

TEST_F(InterceptorsTest, AnInvokeLinkBecomesAUrlIntentCarryingTheReferrerWhenThereIsOne) {
  const std::string link = "https://web.orrindale.example/services/invoke?q=weather";
  toolkit::ScopedLogCapture capture;
  EXPECT_TRUE(intercept(link, "https://example.test/before"));
  EXPECT_TRUE(intercept(link));
  // An ASSERT, since the lines below index both queries: 0 is the call with a referrer, 1 the call
  // without.
  ASSERT_EQ(runtime_->machineQueries.size(), 2u);
  const auto withReferrer = urlIntentOf(runtime_->machineQueries[0].clientinput());
  EXPECT_EQ(withReferrer.url(), link);
  EXPECT_EQ(withReferrer.source(), orrindale::api::client_input::UrlIntentInput::SD_WEB);
  EXPECT_EQ(withReferrer.referrer(), "https://example.test/before");
  const auto without = urlIntentOf(runtime_->machineQueries[1].clientinput());
  EXPECT_FALSE(without.has_referrer());

  ::dockui::protocol::testing::ProtocTool protoc;
  // Compares the whole decoded text, so an extra field in the bytes, even an empty referrer, would
  // fail here.
  EXPECT_EQ(protoc.decode("orrindale.api.client_input.UrlIntentInput",
                          runtime_->machineQueries[1].clientinput().params().at("url_intent_input").protobufdata(),
                          {"orrindale/api/client_input.proto"}),
            "url: \"" + link + "\"\nsource: SD_WEB\n");
  EXPECT_EQ(capture.lines().back(), "INFO DefaultCompositeInterceptor URL (" + LoggedUrl(link) +
                                        ") intercepted by OrrindaleLinkInterceptor");
}

TEST_F(InterceptorsTest, AVideoIsTakenByTheVideoInterceptorFirstAndOtherTextsByNone) {
  toolkit::ScopedLogCapture capture;
  EXPECT_TRUE(intercept("https://www.vistreo.com/watch?v=abc123"));
  ASSERT_EQ(runtime_->machineQueries.size(), 1u);
  // Any name but the link interceptor's shows that the query came from another interceptor; the
  // log line below then names it.
  EXPECT_NE(runtime_->machineQueries[0].clientinput().clientinputname(), "url.INTENT");
  EXPECT_EQ(capture.lines(), std::vector<std::string>{"INFO DefaultCompositeInterceptor URL (" +
                                                      LoggedUrl("https://www.vistreo.com/watch?v=abc123") +
                                                      ") intercepted by VistreoInterceptor"});
  capture.clear();
  for (const char* text : {"just some words", "https://example.test/page", ""}) {
    EXPECT_FALSE(intercept(text)) << text;
  }
  // Still the one query of the video above: the count runs on through the test, and the three
  // texts added nothing.
  EXPECT_EQ(runtime_->machineQueries.size(), 1u);
  EXPECT_TRUE(capture.lines().empty());
}

TEST_F(InterceptorsTest, AFailedQueryFailsTheInterception) {
  runtime_->failMachineQueries(::ferrane::StatusException::FromStatusCode(util::task::UNAVAILABLE, "runtime gone"));
  auto failed = composite()->intercept("https://www.vistreo.com/watch?v=abc123");
  isolate_.runUntilIdle();
  EXPECT_EQ(FailureOf(failed), std::make_pair(static_cast<int>(util::task::UNAVAILABLE), std::string("runtime gone")));
  EXPECT_EQ(runtime_->machineQueries.size(), 1u) << "the link interceptor is not asked after a failure";
}

}  // namespace
}  // namespace dockui::browser

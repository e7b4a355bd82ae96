/*
 * Exercises the interface by which one agent asks another to open a page, with a fake in place of
 * the browser. The fixture provides the fake under one agent and calls it as a second one, so
 * requests and answers cross the broker. The fake records the requests it gets, and the answer
 * function set in SetUp picks the outcome by address: a view handle, a success without one, or a
 * failure. The descriptor is also called directly, and the schema test needs no agents: it has
 * protoc read a serialized request.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/browser/service/testing/fake_browser_window.h"
#include "dockui/shell/host/testing/agents_fixture.h"
#include "orrindale/ferrane/tidelantern/system/browser_window/browser_window_service.ferrane.h"
#include "dockui/framework/status.h"
#include "dockui/protocol/testing/protoc_tool.h"

namespace orrindale::ferrane::tidelantern::system::browser_window {
namespace {

using ::dockui::browser::service::testing::FakeBrowserWindow;
using ::dockui::shell::testing::FailureOf;
using ::ferrane::CalleeContext;
using ::ferrane::Ref;
using Source = ::logs::proto::visual_element::TidelanternBrowserWindowVisualElementMetadata;

constexpr char kBrowserAgent[] = "agent:browser_window";
constexpr char kCallerAgent[] = "agent:caller";

class BrowserWindowServiceTest : public ::dockui::shell::testing::AgentsTest {
 protected:
  void SetUp() override {
    // Answers a view handle named after the address, or fails for "fail:" pages.
    browser_->answer = [](const OpenBrowserWindowRequest& request) -> toolkit::Future<Ref<OpenBrowserWindowResponse>> {
      // The failure comes back in the future and is not thrown, so it reaches the caller over the
      // same path as an answer.
      if (request.url().rfind("fail:", 0) == 0) {
        return toolkit::Future<Ref<OpenBrowserWindowResponse>>::Failed(
            ::ferrane::StatusException::FromStatusCode(util::task::UNAVAILABLE, "no browser"));
      }
      OpenBrowserWindowResponse response;
      // For "intercepted:" the handle is left unset, which stands for a page that something else
      // took over.
      if (request.url() != "intercepted:") {
        response.mutable_viewhandle()->mutable_internalhandledontinspect()->mutable_interfaceid()->set_id(
            "view-for-" + request.url());
      }
      return toolkit::MakeFuture(Ref(response));
    };
    provide(kBrowserAgent, BrowserWindowServiceDescriptor::instance(), browser_);
  }
  void TearDown() override { endAgents(); }

  BrowserWindowServiceClient client() { return BrowserWindowServiceClient(agent(kCallerAgent)); }

  std::shared_ptr<FakeBrowserWindow> browser_ = std::make_shared<FakeBrowserWindow>();
};

TEST_F(BrowserWindowServiceTest, DescriptorNamesTheInterfaceAndRefusesUnknownMethods) {
  const auto& descriptor = BrowserWindowServiceDescriptor::instance();
  EXPECT_EQ(descriptor.interfaceId()->id(), "orrindale.ferrane.tidelantern.system.browser_window.BrowserWindowService");
  EXPECT_TRUE(descriptor.createRequest("OpenBrowserWindow").is<OpenBrowserWindowRequest>());
  try {
    // createRequest() and handleCall() look up the method separately, so both refusals are
    // checked; the second message also names the call context.
    descriptor.createRequest("CloseBrowserWindow");
    ADD_FAILURE() << "accepted";
  } catch (const toolkit::ArgumentError& e) {
    EXPECT_EQ(e.message(), "Unknown method: CloseBrowserWindow");
  }
  CalleeContext context;
  try {
    // Method names are case-sensitive: the lower-case first letter is enough for a refusal,
    // although the client's C++ method is spelled that way.
    auto call = descriptor.handleCall(*agent(kCallerAgent), browser_, "openBrowserWindow", context,
                                      ::ferrane::AnyRef(Ref<OpenBrowserWindowRequest>()));
    ADD_FAILURE() << "accepted";
  } catch (const toolkit::ArgumentError& e) {
    EXPECT_EQ(e.message(), "Unknown method: openBrowserWindow of " + context.toString());
  }
  // The refusal comes from the descriptor, before the fake is reached.
  EXPECT_TRUE(browser_->requests.empty());
}

TEST_F(BrowserWindowServiceTest, AnAddressAloneOpensInTheBrowsersOwnActivityWithAnUnknownSource) {
  OpenBrowserWindowRequest request;
  request.set_url("https://example.test/page");
  auto response = toolkit::RunUntilComplete(client().openBrowserWindow(Ref(request)));
  ASSERT_EQ(browser_->requests.size(), 1u);
  const auto& received = browser_->requests[0];
  EXPECT_EQ(received.url(), "https://example.test/page");
  EXPECT_FALSE(received.has_activity()) << "the browser window's own activity";
  EXPECT_FALSE(received.has_attributes());
  EXPECT_FALSE(received.has_source());
  // An unset enum field reads as its default, so this value alone cannot tell "not sent" from
  // "sent as unknown"; the has_source() check above does.
  EXPECT_EQ(received.source(), Source::UNKNOWN_SOURCE);
  ASSERT_TRUE(response->has_viewhandle());
  EXPECT_EQ(response->viewhandle().internalhandledontinspect().interfaceid().id(), "view-for-https://example.test/page");
}

TEST_F(BrowserWindowServiceTest, EveryFieldCrossesTheBrokerAndAnswersMayCarryNoView) {
  OpenBrowserWindowRequest request;
  request.set_url("intercepted:");
  request.mutable_activity()->mutable_internalhandledontinspect()->mutable_interfaceid()->set_id("activity-3");
  request.mutable_attributes()->set_suggestionsenabled(false);
  request.set_source(Source::KNOWLEDGE_ANSWERS);
  auto response = toolkit::RunUntilComplete(client().openBrowserWindow(Ref(request)));
  ASSERT_EQ(browser_->requests.size(), 1u);
  // Comparing the serialized bytes covers all the fields at once, including the explicit false,
  // which must arrive as set and not as absent.
  EXPECT_EQ(browser_->requests[0].SerializeAsString(), request.SerializeAsString());
  EXPECT_FALSE(response->has_viewhandle()) << "taken over: the call succeeds without a view";

  request.set_url("fail:");
  // Run to idle and then inspected, because the failure is the expected result here and its code
  // and message are to be read from the call.
  auto failed = client().openBrowserWindow(Ref(request));
  isolate_.runUntilIdle();
  EXPECT_EQ(FailureOf(failed), std::make_pair(static_cast<int>(util::task::UNAVAILABLE),
                                              std::string("no browser")));
}

TEST(BrowserWindowServiceSchema, TheRequestReadsBackWithProtoc) {
  auto roots = ::dockui::protocol::testing::ProtocTool::dockuiRoots();
  roots.push_back(BROWSER_SERVICE_PROTO_ROOT);
  ::dockui::protocol::testing::ProtocTool protoc(roots);
  OpenBrowserWindowRequest request;
  request.set_url("data:text/html;base64,PGI+");
  request.set_source(Source::LOCAL_PLACE);
  const auto text = protoc.decode("orrindale.ferrane.tidelantern.system.browser_window.OpenBrowserWindowRequest",
                                  request.SerializeAsString(),
                                  {"orrindale/ferrane/tidelantern/system/browser_window/browser_window_service.proto"});
  EXPECT_EQ(text, "url: \"data:text/html;base64,PGI+\"\nsource: LOCAL_PLACE\n");
  // The raw form pins the wire format, which the names above would hide: the address is field 1,
  // the source is field 7, and LOCAL_PLACE is sent as 15. Renumbering any of these would break
  // callers built against the old schema.
  EXPECT_EQ(protoc.decodeRaw(request.SerializeAsString()), "1: \"data:text/html;base64,PGI+\"\n7: 15\n");
}

}  // namespace
}  // namespace orrindale::ferrane::tidelantern::system::browser_window

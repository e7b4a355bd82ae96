/*
 * Checks how a URL is judged against the allow list, and what happens when the host is asked to
 * open it. The first three tests call the allow-list functions directly. The others run a real
 * service behind a fake host that answers on the features method channel. A URL reaches the
 * service either through the loading filter slot, which init() fills, or through a client call to
 * handleUrl(), which works without init(). Work advances only when a test drives isolate_, so a
 * test starts its call, runs the isolate, and then reads the future, the recorded host calls and
 * the captured log.
 */
#include "dockui/shell/host/vorel_url_handler_service.h"

#include <google/protobuf/wrappers.pb.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dockui/shell/host/testing/agents_fixture.h"
#include "dockui/client/web_view/skein_plugin_impl/web_views_service.h"
#include "dockui/shell/host/vorel_connection_handler.h"
#include "platform/properties/properties.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/testing/fake_native_host.h"

namespace dockui::shell::testing {
namespace {

namespace wv = orrindale::ferrane::services::web_view;
using toolkit::testing::HostReply;

constexpr char kAgent[] = "agent:orrindale.ferrane.tidelantern.platform.corvane.vorel_url_handler.vorel_url_handler";
constexpr char kFeature[] = "agent:feature";

// One prefix ends without a slash and the other with one. That is why /results itself is allowed
// below while /content, lacking the final slash, is not. The settings test compares its result
// with this list too, so the order of the entries matters.
const std::vector<AllowedUrlPrefix> kAllowList = {{"search.example", "/results"},
                                                  {"static.example", "/content/"}};

// Packs the value as the serialized bytes of a BoolValue. False is the protobuf default and is not
// written, so BoolReply(false) holds zero bytes; that is still a bytes reply, distinct from the
// null one that HostReply::Success() gives.
toolkit::EncodableValue BoolReply(bool value) {
  google::protobuf::BoolValue message;
  message.set_value(value);
  const std::string bytes = message.SerializeAsString();
  return toolkit::EncodableValue(toolkit::Bytes(bytes.begin(), bytes.end()));
}

// Yields a marker text when the payload is absent or not bytes, so a wrong call shows up as a
// readable mismatch in the comparing test instead of a crash.
std::string PayloadOf(const toolkit::MethodCall& call) {
  const toolkit::EncodableValue* payload = call.arguments.find("payload");
  if (payload == nullptr || !payload->is<toolkit::Bytes>()) return "<no payload>";
  const auto& bytes = payload->as<toolkit::Bytes>();
  return std::string(bytes.begin(), bytes.end());
}

TEST(UrlAllowListTest, OnlyHttpsUrlsOnAnEntrysHostUnderItsPathPrefixAreAllowed) {
  struct Case {
    std::string url;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"https://search.example/results", true},
      {"https://search.example/results?q=weather#top", true},
      {"https://SEARCH.Example/results/more", true},
      {"https://static.example/content/logo.png", true},
      // The allow-list text anywhere else in the URL is not enough.
      {"https://evil.example/?x=search.example/results", false},
      {"https://evil.example/?x=#search.example/results", false},
      {"https://evil.example/search.example/results", false},
      // Other schemes.
      {"http://search.example/results", false},
      {"javascript:alert('search.example/results')", false},
      {"file:///search.example/results", false},
      {"intent://search.example/results", false},
      // Look-alike hosts.
      {"https://search.example.evil.example/results", false},
      {"https://evilsearch.example/results", false},
      {"https://search.example@evil.example/results", false},
      {"https://search-example/results", false},
      // Paths outside the prefix.
      {"https://search.example/", false},
      {"https://search.example/admin", false},
      {"https://static.example/content", false},
      {"https://search.example/results/../admin", false},
      {"https://search.example/results/%2e%2E/admin", false},
      {"https://static.example/Content/logo.png", false},
      // Not URLs.
      {"", false},
      {"search.example/results", false},
      {"https://search.example:99999999/results", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsUrlAllowed(kAllowList, c.url), c.allowed) << c.url;
  // An empty list allows nothing, not everything.
  EXPECT_FALSE(IsUrlAllowed({}, "https://search.example/results"));
}

// Surrounding spaces are trimmed, the host is lower-cased, and a missing path becomes "/", which
// covers the whole host. Text with a scheme, user info, a port or an inner space is rejected as a
// whole rather than cut down to a usable part.
TEST(UrlAllowListTest, EntriesAreAHostWithAnOptionalPathPrefix) {
  struct Case {
    std::string text;
    std::optional<AllowedUrlPrefix> entry;
  };
  const std::vector<Case> cases = {
      {"search.example/results", AllowedUrlPrefix{"search.example", "/results"}},
      {" Static.Example/content/ ", AllowedUrlPrefix{"static.example", "/content/"}},
      {"search.example", AllowedUrlPrefix{"search.example", "/"}},
      {"", std::nullopt},
      {"/results", std::nullopt},
      {"https://search.example/results", std::nullopt},
      {"user@search.example/results", std::nullopt},
      {"search.example:443/results", std::nullopt},
      {"search example/results", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseAllowedUrlPrefix(c.text), c.entry) << c.text;
}

TEST(UrlAllowListTest, TheSettingsAreReadInIndexOrderSkippingMalformedEntries) {
  // Properties outlive a single test, so they are cleared at the start and again at the end to
  // keep the entries from leaking into other tests.
  platform::properties::Reset();
  EXPECT_TRUE(UrlAllowListFromProperties().empty());  // nothing is compiled in
  platform::properties::Set(std::string(kUrlAllowListProperty) + "0", "search.example/results");
  // A malformed entry takes up its index but does not end the reading: index 2 is still picked up.
  platform::properties::Set(std::string(kUrlAllowListProperty) + "1", "not a host/x");
  platform::properties::Set(std::string(kUrlAllowListProperty) + "2", "static.example/content/");
  // Index 3 is unset, and the first unset index ends the list. Index 4 is therefore never reached,
  // and the result is just the two entries from 0 and 2.
  platform::properties::Set(std::string(kUrlAllowListProperty) + "4", "after.a.gap/");
  EXPECT_EQ(UrlAllowListFromProperties(), kAllowList);
  platform::properties::Reset();
}

// Runs the service as an agent with kAllowList and a fake host. The slot it fills lies outside the
// fixture, so TearDown() has to dispose the service for the hook not to stay behind.
class VorelUrlHandlerTest : public AgentsTest {
 protected:
  void SetUp() override {
    service_ = std::make_shared<VorelUrlHandlerServiceImpl>(kAllowList);
    // The same object is registered under both descriptors, once for its own calls and once for
    // the lifecycle callbacks.
    provide(kAgent, vorel_url_handler::VorelUrlHandlerServiceDescriptor::instance(), service_);
    provide(kAgent, ferrane::LifecycleCallbackDescriptor::instance(), service_, false);
  }
  // The service goes first, while the agents still exist. One test has disposed it already by
  // then, so a second disposal must do no harm.
  void TearDown() override {
    toolkit::RunUntilComplete(service_->dispose());
    endAgents();
  }

  void init() {
    ferrane::CalleeContext context;
    toolkit::RunUntilComplete(service_->init(context));
  }

  // The hook's decision for `url`, after the isolate has run for `wait`.
  toolkit::Future<wv::LoadingDecision> decide(const std::string& url) {
    wv::LoadingRequest request;
    request.set_url(url);
    // Goes through the slot and not through service_, so init() must have run before.
    return ferrane::web_view::urlLoadingFilter()(Ref(request));
  }

  toolkit::Future<Ref<vorel_url_handler::VorelHandleUrlResponse>> handleUrl(const std::string& url) {
    vorel_url_handler::VorelHandleUrlRequest request;
    request.set_url(url);
    return vorel_url_handler::VorelUrlHandlerServiceClient(agent(kFeature)).handleUrl(Ref(request));
  }

  // Calls pile up over a test, so a test that makes several compares against an earlier count.
  std::vector<toolkit::MethodCall> hostCalls() const { return host_.calls(kFeaturesMethodChannel); }

  toolkit::testing::FakeNativeHost host_;
  toolkit::ScopedLogCapture logs_;
  std::shared_ptr<VorelUrlHandlerServiceImpl> service_;
};

TEST_F(VorelUrlHandlerTest, TheHookSitsInTheSlotFromInitUntilDisposal) {
  // The slot is global; emptying it first makes sure that the hook seen later comes from init().
  ferrane::web_view::urlLoadingFilter() = nullptr;
  EXPECT_FALSE(ferrane::web_view::urlLoadingFilter());
  init();
  EXPECT_TRUE(ferrane::web_view::urlLoadingFilter());
  ferrane::CalleeContext context;
  toolkit::RunUntilComplete(service_->dispose(context));
  // Web views created from now on get no hook.
  EXPECT_FALSE(ferrane::web_view::urlLoadingFilter());
}

TEST_F(VorelUrlHandlerTest, AnAllowListedUrlLoadsInTheWebViewWithoutAskingTheHost) {
  init();
  auto decision = decide("https://search.example/results?q=1");
  isolate_.runUntilIdle();
  ASSERT_TRUE(decision.isCompleted());
  EXPECT_EQ(decision.value(), wv::LOADING_ALLOWED);
  EXPECT_TRUE(hostCalls().empty());
  const auto lines = logs_.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "INFO vorel_url_handler_service URL filter decision is URL_ALLOWED for the url: [REDACTED]"),
            lines.end());
}

// Blocking means that the host has taken the URL over, so the web view must not load it as well.
// If the host declines, answers null or answers too late, the page loads in the web view, so the
// URL is not lost.
TEST_F(VorelUrlHandlerTest, AnyOtherUrlIsOfferedToTheHostAndBlockedOnlyWhenTheHostOpenedIt) {
  struct Case {
    std::string name;
    HostReply reply;
    wv::LoadingDecision decision;
    std::string warning;  // "" for none
  };
  const std::vector<Case> cases = {
      {"opened", HostReply::Success(BoolReply(true)), wv::LOADING_BLOCKED, ""},
      {"declined", HostReply::Success(BoolReply(false)), wv::LOADING_ALLOWED, ""},
      {"null", HostReply::Success(), wv::LOADING_ALLOWED,
       "WARNING vorel_url_handler_service Received null response from Vorel. Assuming URL was not handled"},
      {"late", HostReply::Success(BoolReply(true)).after(toolkit::Seconds(11)), wv::LOADING_ALLOWED,
       "WARNING vorel_url_handler_service No response from Vorel within 10 s. Assuming URL was not handled"},
  };
  init();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logs_.clear();
    host_.answerMethod(kFeaturesMethodChannel, "requestOpenUrl", c.reply);
    const size_t before = hostCalls().size();
    auto decision = decide("https://evil.example/?x=search.example/results");
    // Nine seconds lie inside the 10 s limit: the three prompt replies have settled their
    // decisions, the late one is still open.
    isolate_.advance(toolkit::Seconds(9));
    EXPECT_EQ(decision.isCompleted(), c.name != "late");
    // Twelve seconds in total are past the limit, so the late case is decided by the timeout at 10
    // s and not by the true that follows at 11 s.
    isolate_.advance(toolkit::Seconds(3));
    ASSERT_TRUE(decision.isCompleted());
    EXPECT_EQ(decision.value(), c.decision);
    ASSERT_EQ(hostCalls().size(), before + 1);
    EXPECT_EQ(hostCalls().back().method, "requestOpenUrl");
    EXPECT_EQ(PayloadOf(hostCalls().back()), "https://evil.example/?x=search.example/results");
    // The logged URL_BLOCKED is the verdict of the allow list, not the final decision. It appears
    // in all four cases, even where the web view ends up loading the page.
    const auto lines = logs_.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "INFO vorel_url_handler_service URL filter decision is URL_BLOCKED for the url: [REDACTED]"),
              lines.end());
    if (!c.warning.empty()) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), c.warning), lines.end());
    }
    isolate_.advance(toolkit::Seconds(20));  // a late reply arrives and changes nothing
  }
}

TEST_F(VorelUrlHandlerTest, HandleUrlAnswersWhetherTheHostOpenedTheUrl) {
  host_.answerMethod(kFeaturesMethodChannel, "requestOpenUrl", HostReply::Success(BoolReply(true)));
  auto opened = handleUrl("https://search.example/results");
  isolate_.runUntilIdle();
  ASSERT_TRUE(opened.isCompleted() && !opened.hasError());
  EXPECT_TRUE(opened.value()->handled());
  // HandleUrl always asks the host, allow-listed or not.
  ASSERT_EQ(hostCalls().size(), 1u);
  EXPECT_EQ(PayloadOf(hostCalls()[0]), "https://search.example/results");
  const auto lines = logs_.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "INFO vorel_url_handler_service Attempting to handle url in Corvane: [REDACTED]"),
            lines.end());

  // Without an answer the call still succeeds, with handled() false.
  host_.answerMethod(kFeaturesMethodChannel, "requestOpenUrl", HostReply::Success());
  auto unanswered = handleUrl("https://other.example/");
  isolate_.runUntilIdle();
  ASSERT_TRUE(unanswered.isCompleted() && !unanswered.hasError());
  EXPECT_FALSE(unanswered.value()->handled());
}

TEST_F(VorelUrlHandlerTest, AHostErrorOrAReplyThatIsNotABoolValueFailsTheCallAndTheDecision) {
  init();
  // The last reply is of the right kind but cannot be parsed: both 0xff bytes announce a further
  // byte, so the first field tag never ends.
  const std::vector<HostReply> replies = {
      HostReply::Error("no_browser", "nothing can open it"),
      HostReply::Success(toolkit::EncodableValue(std::string("yes"))),
      HostReply::Success(toolkit::EncodableValue(toolkit::Bytes{0xff, 0xff})),
  };
  for (const HostReply& reply : replies) {
    host_.answerMethod(kFeaturesMethodChannel, "requestOpenUrl", reply);
    // Both ways in must report the failure. Neither may turn it into "not handled", as they do for
    // a null reply.
    auto call = handleUrl("https://other.example/");
    auto decision = decide("https://other.example/");
    isolate_.runUntilIdle();
    EXPECT_NE(FailureOf(call).first, -1);
    ASSERT_TRUE(decision.isCompleted());
    EXPECT_TRUE(decision.hasError());
  }
}

}  // namespace
}  // namespace dockui::shell::testing

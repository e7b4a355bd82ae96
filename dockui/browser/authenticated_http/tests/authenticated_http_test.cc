/*
 * Tests calls to the authenticated HTTP service against a recording fake host, and the request's
 * wire form against protoc. The fixture provides the fake under the host agent before each test,
 * and client() calls it from a different agent, so requests and answers cross the agent layer. The
 * fake chooses its outcome from the URL, which lets a test pick success, a 404 or a failure by the
 * address it posts to. The schema test needs no agents and therefore stands outside the fixture.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dockui/shell/host/testing/agents_fixture.h"
#include "dockui/framework/status.h"
#include "orrindale/ferrane/tidelantern/system/services/authenticated_http/authenticated_http.ferrane.h"
#include "dockui/protocol/testing/protoc_tool.h"

namespace orrindale::ferrane::tidelantern::system::services::authenticated_http {
namespace {

namespace http = ::orrindale::ferrane::services::http;
using ::dockui::shell::testing::FailureOf;
using ::ferrane::CalleeContext;
using ::ferrane::Ref;

constexpr char kHostAgent[] = "agent:host_http";
constexpr char kCallerAgent[] = "agent:browser_window";

// Answers every request with its own body, status 404 for a URL ending in "4"
// and 200 otherwise; fails for the host "down.test".
class FakeHost final : public AuthenticatedHttpService {
 public:
  // The request is recorded before the outcome is chosen, so failed calls are recorded too. For
  // example, a URL ending in "/v1" gives 200 and one ending in "/4" gives 404. The URL must not be
  // empty, because back() reads its last character.
  toolkit::Future<Ref<AuthenticatedHttpResponse>> send(CalleeContext&, Ref<AuthenticatedHttpRequest> request) override {
    requests.push_back(*request);
    if (request->http().url().find("down.test") != std::string::npos) {
      // The error is returned inside the future and not thrown, so it takes the same way back as
      // an answer.
      return toolkit::Future<Ref<AuthenticatedHttpResponse>>::Failed(
          ::ferrane::StatusException::FromStatusCode(util::task::UNAVAILABLE, "host offline"));
    }
    AuthenticatedHttpResponse response;
    response.mutable_http()->set_statuscode(request->http().url().back() == '4' ? 404 : 200);
    response.mutable_http()->set_body(request->http().body());
    return toolkit::MakeFuture(Ref(response));
  }
  std::vector<AuthenticatedHttpRequest> requests;
};

Ref<AuthenticatedHttpRequest> Post(const std::string& url, const std::string& body) {
  AuthenticatedHttpRequest request;
  request.set_authmode(NO_AUTH_HEADER);
  request.mutable_http()->set_method(http::POST);
  request.mutable_http()->set_url(url);
  request.mutable_http()->set_bodycontenttype("application/json");
  request.mutable_http()->set_body(body);
  return Ref(request);
}

// An absolute folder given by the build (appended to a reserved buffer: g++ 12
// warns falsely on copies of long literals).
std::string Root(const char* folder) {
  std::string root;
  root.reserve(std::char_traits<char>::length(folder));
  root.append(folder);
  return root;
}

class AuthenticatedHttpTest : public ::dockui::shell::testing::AgentsTest {
 protected:
  // host_ is a member initialised with the fixture, so it exists before SetUp runs, and each test
  // starts with an empty list of requests.
  void SetUp() override { provide(kHostAgent, AuthenticatedHttpServiceDescriptor::instance(), host_); }
  void TearDown() override { endAgents(); }

  AuthenticatedHttpServiceClient client() { return AuthenticatedHttpServiceClient(agent(kCallerAgent)); }

  // Shared with the agent that provides it, so a test can still read the recorded requests after a
  // call.
  std::shared_ptr<FakeHost> host_ = std::make_shared<FakeHost>();
};

TEST_F(AuthenticatedHttpTest, TheDescriptorNamesTheInterfaceAndRefusesUnknownMethods) {
  const auto& descriptor = AuthenticatedHttpServiceDescriptor::instance();
  EXPECT_EQ(descriptor.interfaceId()->id(),
            "orrindale.ferrane.tidelantern.system.services.authenticated_http.AuthenticatedHttpService");
  // Methods are looked up by their schema name, "Send", not by the C++ name send().
  EXPECT_TRUE(descriptor.createRequest("Send").is<AuthenticatedHttpRequest>());
  try {
    descriptor.createRequest("Get");
    // Reached only if the unknown name was accepted, since the call above is expected to throw.
    ADD_FAILURE() << "accepted";
  } catch (const toolkit::ArgumentError& e) {
    EXPECT_EQ(e.message(), "Unknown method: Get");
  }
}

TEST_F(AuthenticatedHttpTest, ARequestReachesTheHostWholeAndANonOkStatusIsAnAnswer) {
  const std::string body = R"({"url":"https://example.test/"})";
  auto ok = toolkit::RunUntilComplete(client().send(Post("https://check.example.test/v1", body)));
  ASSERT_EQ(host_->requests.size(), 1u);
  // Comparing the serialized messages covers every field that is set, the auth mode and content
  // type included, without naming them one by one.
  EXPECT_EQ(host_->requests[0].SerializeAsString(), Post("https://check.example.test/v1", body)->SerializeAsString());
  EXPECT_EQ(ok->http().statuscode(), 200);
  EXPECT_EQ(ok->http().body(), body);

  auto missing = toolkit::RunUntilComplete(client().send(Post("https://check.example.test/4", "{}")));
  EXPECT_EQ(missing->http().statuscode(), 404);
}

TEST_F(AuthenticatedHttpTest, AHostErrorIsTheCallsErrorStatus) {
  auto failed = client().send(Post("https://down.test/", "{}"));
  // Runs the pending work first, so that the future has settled by the time its failure is read.
  isolate_.runUntilIdle();
  EXPECT_EQ(FailureOf(failed), std::make_pair(static_cast<int>(util::task::UNAVAILABLE), std::string("host offline")));
}

TEST(AuthenticatedHttpSchema, TheRequestReadsBackWithProtoc) {
  auto roots = ::dockui::protocol::testing::ProtocTool::dockuiRoots();
  // These roots let protoc find the service's own schema and the HTTP schema whose messages it
  // embeds.
  roots.push_back(Root(AUTHENTICATED_HTTP_PROTO_ROOT));
  roots.push_back(Root(HTTP_PROTO_ROOT));
  ::dockui::protocol::testing::ProtocTool protoc(roots);
  AuthenticatedHttpRequest request;
  request.set_authmode(NO_AUTH_HEADER);
  request.mutable_http()->set_method(http::POST);
  request.mutable_http()->set_url("https://e.test/");
  // The raw form pins the field numbers: field 1 is the nested HTTP request with method 2 and the
  // URL, field 2 is the auth mode with value 4. Renumbering a field breaks this even if the names
  // stay.
  EXPECT_EQ(protoc.decodeRaw(request.SerializeAsString()), "1 {\n  1: 2\n  2: \"https://e.test/\"\n}\n2: 4\n");
  // The same bytes read through the schema tie those numbers to names: method 2 is POST and auth
  // mode 4 is NO_AUTH_HEADER.
  EXPECT_EQ(protoc.decode("orrindale.ferrane.tidelantern.system.services.authenticated_http.AuthenticatedHttpRequest",
                          request.SerializeAsString(),
                          {"orrindale/ferrane/tidelantern/system/services/authenticated_http/authenticated_http.proto"}),
            "http {\n  method: POST\n  url: \"https://e.test/\"\n}\nauthMode: NO_AUTH_HEADER\n");
}

}  // namespace
}  // namespace orrindale::ferrane::tidelantern::system::services::authenticated_http

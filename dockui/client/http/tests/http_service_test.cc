// The HTTP service over the broker, loaded from the HTTP agent's generated
// injection, against loopback servers the tests start (nothing else is reached).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/client/http/http_service.h"
#include "dockui/client/http/testing/trusting_http_agent.h"
#include "dockui/framework/broker.h"
#include "dockui/framework/status.h"
#include "dockui/client/http/http.interface_exports.ferrane.h"
#include "platform/properties/properties.h"
#include "platform/toolkit/testing/await_real.h"
#include "platform/toolkit/testing/loopback_server.h"

namespace ferrane::http {
namespace {

using toolkit::testing::Answer;
using toolkit::testing::LoopbackServer;
using toolkit::testing::RecordedRequest;

struct Header {
  std::string name, value;
};

// Builds a request message with the headers in the order given, repeated names included. No body
// or content type is set, so tests that need one add it to the returned message.
Ref<hs::HttpRequest> Request(hs::HttpMethod method, const std::string& url, std::vector<Header> headers = {}) {
  Ref<hs::HttpRequest> request;
  request.mutate()->set_method(method);
  request.mutate()->set_url(url);
  for (const auto& header : headers) {
    hs::HttpHeader* added = request.mutate()->add_headers();
    added->set_name(header.name);
    added->set_value(header.value);
  }
  return request;
}

// Sets up the HTTP agent's broker with the interfaces its generated injection registers, next to a
// plain HTTP loopback server. Tests either go through the broker with send(), or call a factory
// from entries_ to reach the service object and its client settings.
class HttpServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order matters: the agent's broker comes from the root, the injector takes the agent's
    // broker, and the entries must be registered before client() can resolve the service.
    root_ = IsolateInternalBroker::Create(nullptr);
    broker_ = root_->getOrCreateBroker(MakeAgentProvider(vantle_io::agentId().id()));
    entries_ = vantle_io::getRegisteredInterfaceFactories(broker_, vantle_io::newAgentScopeInjector(broker_));
    for (const auto& entry : entries_) broker_->registerAnnotatedInterface(entry);
  }
  void TearDown() override { IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset(); }

  // Resolves the service through the broker again on each call. A test that wants several requests
  // on one service must keep the returned client.
  hs::HttpServiceClient client() {
    return hs::HttpServiceClient::fromHandle(
        broker_, broker_->resolveInterface(hs::HttpServiceDescriptor::instance()).as<hs::HttpServiceHandle>());
  }
  // "Send" over the broker, waited for in real time.
  toolkit::Future<Ref<hs::HttpResponse>> send(Ref<hs::HttpRequest> request) {
    auto sent = client().send(std::move(request));
    // The wait is bounded, so the returned future may still be pending. Callers check hasValue()
    // or hasError() before they read it, and ErrorText then prints "pending".
    toolkit::testing::AwaitRealCondition([&] { return sent.isCompleted(); }, toolkit::Seconds(60));
    return sent;
  }
  // Puts a future's outcome into one line for comparisons and failure messages. A StatusException
  // becomes its code name, a space and its message, so a test can match the kind by prefix, as in
  // "UNAVAILABLE The response body failed after 30 bytes: ...". Other errors give their own text.
  static std::string ErrorText(const toolkit::Future<Ref<hs::HttpResponse>>& future) {
    if (!future.hasError()) return future.isCompleted() ? "no error" : "pending";
    if (const auto* status = toolkit::ErrorAs<StatusException>(future.error().error)) {
      return util::task::Code_Name(status->code()) + " " + status->message();
    }
    return future.error().text();
  }

  // Declared first, so it is made before the brokers, the entries and the server, and destroyed
  // after them. Its clock is virtual while the sockets are real, which is why the tests wait with
  // AwaitRealCondition.
  toolkit::Isolate isolate_{std::make_shared<toolkit::VirtualClock>()};
  std::shared_ptr<IsolateInternalBroker> root_;
  std::shared_ptr<BrokerImpl> broker_;
  std::vector<AnnotatedInterface> entries_;
  LoopbackServer server_;
};

TEST_F(HttpServiceTest, TheAgentExportsTheServiceAndMakesANewOneForEveryCall) {
  ASSERT_EQ(entries_.size(), 1u);
  EXPECT_EQ(entries_[0].descriptor, &hs::HttpServiceDescriptor::instance());
  EXPECT_TRUE(entries_[0].isExported);
  // The factory is called directly rather than through the broker, because the cast to the
  // concrete class is what gives access to the sender and its client.
  auto first = std::dynamic_pointer_cast<HttpServiceWrappingHttpClient>(toolkit::RunUntilComplete(entries_[0].factory()));
  auto second = std::dynamic_pointer_cast<HttpServiceWrappingHttpClient>(toolkit::RunUntilComplete(entries_[0].factory()));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  // Each with its own platform client of default settings.
  EXPECT_NE(first->sender()->client(), second->sender()->client());
  // A client made with default settings carries the cap explicitly. The case of a client with no
  // cap is tested separately, with maxResponseBytes set to nullopt.
  EXPECT_EQ(first->sender()->client()->settings().maxResponseBytes, toolkit::kDefaultMaxResponseBytes);
  EXPECT_EQ(first->sender()->client()->settings().totalTimeout, toolkit::kDefaultTotalTimeout);
  EXPECT_EQ(first->sender()->client()->settings().extraTrustedCaFile, "");
}

// A test's extra CA file adds one CA to the system's store: a server whose
// certificate it names is trusted, every other one is still checked and refused.
TEST_F(HttpServiceTest, HttpsTrustsTheTestsExtraCaBesidesTheSystemsAndNothingElse) {
  // The server is handed a pointer to its certificate, so the certificate is declared first and
  // outlives it. `other` is a second certificate that the server does not use.
  const toolkit::testing::TestCertificate& trusted = toolkit::testing::TestCertificate::Shared();
  const toolkit::testing::TestCertificate other;
  LoopbackServer secure(LoopbackServer::Options{.certificate = &trusted});
  secure.route("GET", "/secure", Answer{.chunks = {"secret"}});
  server_.route("GET", "/plain", Answer{.chunks = {"plain"}});
  struct Case {
    const char* name;
    std::string caFile;
    bool trusted;
  };
  // The last two cases show that naming some file is not enough: it must be readable and hold the
  // CA that vouches for this server.
  const std::vector<Case> cases = {
      {"no extra CA: the system's store alone", "", false},
      {"the server's certificate", trusted.certificateFile(), true},
      {"another CA", other.certificateFile(), false},
      {"a file that does not exist", trusted.certificateFile() + ".missing", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // These entries are not registered with the broker, which already has the agent's default
    // ones. The service is therefore made from the factory and called through its sender.
    std::vector<AnnotatedInterface> entries = testing::TrustingHttpAgentEntries(broker_, c.caFile);
    ASSERT_EQ(entries.size(), 1u);
    // A service made now, as the agent makes one for every instance asked for.
    auto service = std::dynamic_pointer_cast<HttpServiceWrappingHttpClient>(
        toolkit::RunUntilComplete(entries[0].factory()));
    ASSERT_NE(service, nullptr);
    // Shows that the file name travelled through the module into the client's settings, so a
    // refusal below is not due to a lost setting.
    EXPECT_EQ(service->sender()->client()->settings().extraTrustedCaFile, c.caFile);
    auto sent = service->sender()->send(Request(hs::GET, secure.url("/secure")));
    toolkit::testing::AwaitRealCondition([&] { return sent.isCompleted(); }, toolkit::Seconds(60));
    if (c.trusted) {
      ASSERT_TRUE(sent.hasValue()) << ErrorText(sent);
      EXPECT_EQ(sent.value()->body(), "secret");
    } else {
      EXPECT_TRUE(sent.hasError()) << "an untrusted server answered";
    }
    // Plain HTTP is unaffected.
    auto plain = service->sender()->send(Request(hs::GET, server_.url("/plain")));
    toolkit::testing::AwaitRealCondition([&] { return plain.isCompleted(); }, toolkit::Seconds(60));
    ASSERT_TRUE(plain.hasValue()) << ErrorText(plain);
    EXPECT_EQ(plain.value()->body(), "plain");
  }
  // Only the trusted case reached the handler; the others stopped at the handshake.
  EXPECT_EQ(secure.requests().size(), 1u);
}

// The system property that used to add a CA to the app's clients is no longer
// read: with it naming the server's CA, the app's service still refuses the
// server, through the broker as through a service made directly.
TEST_F(HttpServiceTest, TheOldExtraCaPropertyWidensNoTrust) {
  const toolkit::testing::TestCertificate& certificate = toolkit::testing::TestCertificate::Shared();
  LoopbackServer secure(LoopbackServer::Options{.certificate = &certificate});
  secure.route("GET", "/secure", Answer{.chunks = {"secret"}});
  constexpr char kOldProperty[] = "dockui.http.extra_trusted_ca_file";
  // Set before the services below are made, so a client that read it at construction or at
  // connection time would see it. Both assertions are needed: were the property not in place, the
  // refusals would prove nothing.
  ASSERT_TRUE(platform::properties::Set(kOldProperty, certificate.certificateFile()));
  ASSERT_EQ(platform::properties::Find(kOldProperty), certificate.certificateFile());

  auto service = std::dynamic_pointer_cast<HttpServiceWrappingHttpClient>(
      toolkit::RunUntilComplete(entries_[0].factory()));
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(service->sender()->client()->settings().extraTrustedCaFile, "");
  auto direct = service->sender()->send(Request(hs::GET, secure.url("/secure")));
  toolkit::testing::AwaitRealCondition([&] { return direct.isCompleted(); }, toolkit::Seconds(20));
  // Unlike the sender calls around it, the fixture's send() does its own waiting before it
  // returns.
  auto brokered = send(Request(hs::GET, secure.url("/secure")));
  // The temporary sender is destroyed at the end of this statement while its request is still in
  // flight. That works because the Send coroutine holds its own share of the client.
  auto unrestricted = HttpSender::unrestricted()->send(Request(hs::GET, secure.url("/secure")));
  toolkit::testing::AwaitRealCondition([&] { return unrestricted.isCompleted(); }, toolkit::Seconds(20));
  // The control: a test's own module with the same file is trusted.
  auto trusting = std::dynamic_pointer_cast<HttpServiceWrappingHttpClient>(toolkit::RunUntilComplete(
      testing::TrustingHttpAgentEntries(broker_, certificate.certificateFile())[0].factory()));
  ASSERT_NE(trusting, nullptr);
  auto control = trusting->sender()->send(Request(hs::GET, secure.url("/secure")));
  toolkit::testing::AwaitRealCondition([&] { return control.isCompleted(); }, toolkit::Seconds(20));
  // Cleared before the checks below, so that a failed assertion among them cannot leave the
  // property set for later tests.
  platform::properties::Set(kOldProperty, "");

  EXPECT_TRUE(direct.hasError()) << "the property made the agent's service trust the server";
  EXPECT_TRUE(brokered.hasError()) << "the property made the brokered service trust the server";
  EXPECT_TRUE(unrestricted.hasError()) << "the property made an unrestricted sender trust the server";
  // Proves that the server and its certificate work, so the three errors above come from missing
  // trust and not from a broken server.
  ASSERT_TRUE(control.hasValue()) << ErrorText(control);
  EXPECT_EQ(control.value()->body(), "secret");
  // Four requests were sent, and only the control's got past the handshake to be recorded.
  EXPECT_EQ(secure.requests().size(), 1u);
}

TEST_F(HttpServiceTest, RequestsArriveAsDescribed) {
  // The star lets one route answer GET, POST, PUT and DELETE, so the cases differ only in the
  // request.
  server_.route("*", "/echo", Answer{.status = 200, .chunks = {"ok"}});
  struct Case {
    const char* name;
    Ref<hs::HttpRequest> request;
    std::string method;
    std::vector<std::pair<std::string, std::string>> headers;  // besides Host and the framing
    std::string body;
  };
  auto posted = Request(hs::POST, server_.url("/echo"), {{"X-Trace", "1"}, {"Accept", "a"}, {"Accept", "b"}});
  posted.mutate()->set_bodycontenttype("application/json");
  posted.mutate()->set_body("{\"q\":1}");
  // A body alone must go out without a Content-Type being made up for it; the last check in the
  // loop looks for that.
  auto bodyOnly = Request(hs::PUT, server_.url("/echo"));
  bodyOnly.mutate()->set_body("raw");
  const std::vector<Case> cases = {
      {"no content type and no body", Request(hs::GET, server_.url("/echo")), "GET", {}, ""},
      {"two headers of one name, Content-Type last", posted, "POST",
       {{"X-Trace", "1"}, {"Accept", "a"}, {"Accept", "b"}, {"Content-Type", "application/json"}}, "{\"q\":1}"},
      {"a body without a content type", bodyOnly, "PUT", {}, "raw"},
      {"DELETE", Request(hs::DELETE, server_.url("/echo")), "DELETE", {}, ""},
  };
  size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto sent = send(c.request);
    ASSERT_TRUE(sent.hasValue()) << ErrorText(sent);
    // The server's list grows over the whole loop, so the wait is for the running total: 1 after
    // the first case, 2 after the second. Only then is back() this case's request.
    ASSERT_TRUE(server_.waitForRequests(++seen, std::chrono::seconds(60)));
    const RecordedRequest recorded = server_.requests().back();
    EXPECT_EQ(recorded.method, c.method);
    std::vector<std::pair<std::string, std::string>> headers;
    for (const auto& [name, value] : recorded.headers) {
      // Host and the framing headers are not part of the request message, so they are left out.
      // What remains is compared as an ordered list, which catches a lost duplicate, a changed
      // order and an unexpected extra header.
      if (name == "Host" || name == "Content-Length" || name == "Transfer-Encoding") continue;
      headers.emplace_back(name, value);
    }
    EXPECT_EQ(headers, c.headers);
    EXPECT_EQ(recorded.body, c.body);
    EXPECT_FALSE(recorded.header("Content-Type").has_value() && c.request->bodycontenttype().empty());
  }
}

TEST_F(HttpServiceTest, ResponsesCarryTheStatusEveryHeaderValueAndTheWholeBody) {
  // The three chunks split the text in the middle of a word, so "hello world" comes out only if
  // they are joined in order with nothing between them. X-One stands between the two cookies to
  // show that they need not be neighbours.
  server_.route("GET", "/multi",
                Answer{.status = 200,
                       .headers = {{"Set-Cookie", "a=1"}, {"X-One", "x"}, {"Set-Cookie", "b=2"}},
                       .framing = Answer::Framing::kChunked,
                       .chunks = {"hel", "lo ", "world"}});
  auto sent = send(Request(hs::GET, server_.url("/multi")));
  ASSERT_TRUE(sent.hasValue()) << ErrorText(sent);
  const hs::HttpResponse& response = *sent.value();
  EXPECT_EQ(response.statuscode(), 200);
  EXPECT_EQ(response.body(), "hello world");
  std::vector<std::string> cookies;
  for (const auto& header : response.headers()) {
    // Names arrive in lower case although the route writes "Set-Cookie", so code that looks up a
    // response header must compare accordingly.
    if (header.name() == "set-cookie") cookies.push_back(header.value());
  }
  // Two elements in sending order: values joined into one header would give a single element here.
  EXPECT_EQ(cookies, (std::vector<std::string>{"a=1", "b=2"}));

  // Any status is an answer.
  auto missing = send(Request(hs::GET, server_.url("/nowhere")));
  ASSERT_TRUE(missing.hasValue()) << ErrorText(missing);
  EXPECT_EQ(missing.value()->statuscode(), 404);
}

TEST_F(HttpServiceTest, BadRequestsFailByKindAndSendNothing) {
  // The first hop is an ordinary http URL that the server answers; it is the target of the
  // redirect that must be refused.
  server_.route("GET", "/to-file",
                Answer{.status = 302, .reason = "Found", .headers = {{"Location", "file:///etc/hostname"}}});
  struct Case {
    const char* name;
    Ref<hs::HttpRequest> request;
    std::string code;
    // How many requests this case adds to the server's record: 0 when it is refused before
    // sending, 1 for the redirect, whose first hop does arrive.
    size_t reachesServer;
  };
  auto contentType = Request(hs::POST, server_.url("/x"));
  contentType.mutate()->set_bodycontenttype("text/plain\r\nX-Evil: 1");
  // The URL that does not parse has a method and no headers, so it passes CheckRequest and fails
  // in Uri::Parse. The three line break cases cover a value, a name and the content type, each
  // with its own test in CheckRequest.
  const std::vector<Case> cases = {
      // A parse error is a format error, whose kind has no code of its own.
      {"a URL that does not parse", Request(hs::GET, "http://[::1"), "UNKNOWN FormatException", 0},
      {"no method", Request(hs::UNSPECIFIED_METHOD, server_.url("/x")), "INVALID_ARGUMENT", 0},
      {"a file: URL", Request(hs::GET, "file:///etc/hostname"), "INVALID_ARGUMENT", 0},
      {"a header value with CR LF", Request(hs::GET, server_.url("/x"), {{"X-A", "1\r\nX-Evil: 1"}}),
       "INVALID_ARGUMENT", 0},
      {"a header name with LF", Request(hs::GET, server_.url("/x"), {{"X-A\nB", "1"}}), "INVALID_ARGUMENT", 0},
      {"a content type with CR LF", contentType, "INVALID_ARGUMENT", 0},
      {"a redirect to a file: URL", Request(hs::GET, server_.url("/to-file")), "", 1},
  };
  size_t recorded = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto sent = send(c.request);
    ASSERT_TRUE(sent.hasError()) << ErrorText(sent);
    // The redirect case leaves the code empty: it must fail, but its kind is not pinned down.
    if (!c.code.empty()) {
      EXPECT_EQ(ErrorText(sent).substr(0, c.code.size()), c.code) << ErrorText(sent);
    }
    // A running total, since the server is shared by the cases: it stays 0 through the first six
    // and becomes 1 at the redirect. A request that slipped out would show up at its own case.
    recorded += c.reachesServer;
    EXPECT_EQ(server_.requests().size(), recorded);
  }
}

TEST_F(HttpServiceTest, ABodyThatFailsPartWayFailsTheCallNamingTheBytesThatArrived) {
  // The route announces 100 bytes, sends 10 and 20, then closes. The announced length is under the
  // cap, so ReadBody starts reading, and its error callback reports the 30 bytes it has kept.
  server_.route("GET", "/cut",
                Answer{.status = 200,
                       .chunks = {std::string(10, 'a'), std::string(20, 'b')},
                       .announcedLength = 100,
                       .closeConnection = true});
  auto sent = send(Request(hs::GET, server_.url("/cut")));
  ASSERT_TRUE(sent.hasError());
  EXPECT_EQ(ErrorText(sent).substr(0, 11), "UNAVAILABLE") << ErrorText(sent);
  EXPECT_NE(ErrorText(sent).find("after 30 bytes"), std::string::npos) << ErrorText(sent);
}

// Over a client without a cap of its own the service still caps a body at the
// toolkit's default: a reply that announces more fails before room for it is
// kept, one that brings more fails as it passes the cap, both through the
// body's failure (UNAVAILABLE); a body of the cap arrives whole.
TEST_F(HttpServiceTest, BodiesPastTheToolkitsCapFailWhateverTheClientsCap) {
  constexpr int64_t kCap = toolkit::kDefaultMaxResponseBytes;
  const std::string mebibyte(1 << 20, 'm');
  // Announces 2 to the power of 40 bytes but sends only five, so the announcement alone must bring
  // the failure.
  server_.route("GET", "/announces", Answer{.chunks = {"small"}, .announcedLength = int64_t(1) << 40});
  // Chunked framing announces no length, so the cap has to be enforced while reading. With whole
  // mebibytes, /brings sends one chunk more than the cap holds and /fits exactly as many as it
  // holds.
  server_.route("GET", "/brings", Answer{.framing = Answer::Framing::kChunked,
                                         .chunks = std::vector<std::string>(kCap / mebibyte.size() + 1, mebibyte)});
  server_.route("GET", "/fits", Answer{.framing = Answer::Framing::kChunked,
                                       .chunks = std::vector<std::string>(kCap / mebibyte.size(), mebibyte)});
  // nullopt has to be set explicitly, because the default settings already carry the cap. It makes
  // Send fall back to the toolkit's default through value_or.
  HttpSender sender(std::make_shared<toolkit::HttpClient>(toolkit::HttpClientSettings{.maxResponseBytes = std::nullopt}));
  struct Case {
    const char* path;
    std::string error;  // "" when the body arrives whole
  };
  const std::string pastTheCap = "Response body exceeds the limit of " + std::to_string(kCap) + " bytes";
  // The byte counts tell the two failures apart: 0 when the announcement is refused before
  // reading, and the full cap when the chunk that would pass it is turned away.
  const Case cases[] = {
      {"/announces", "UNAVAILABLE The response body failed after 0 bytes: it announces 1099511627776 bytes; " + pastTheCap},
      {"/brings", "UNAVAILABLE The response body failed after " + std::to_string(kCap) + " bytes: " + pastTheCap},
      {"/fits", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto sent = sender.send(Request(hs::GET, server_.url(c.path)));
    toolkit::testing::AwaitRealCondition([&] { return sent.isCompleted(); }, toolkit::Seconds(60));
    if (c.error.empty()) {
      ASSERT_TRUE(sent.hasValue()) << ErrorText(sent);
      // A body of exactly the cap is accepted, which pins the comparison in ReadBody to "more
      // than" and not "at least".
      EXPECT_EQ(int64_t(sent.value()->body().size()), kCap);
    } else {
      EXPECT_EQ(ErrorText(sent), c.error);
    }
  }
}

// A reply that drips a byte every tenth of a second never trips the client's
// idle timeout; its total timeout (two minutes by default, two seconds here)
// fails the body, and so the call.
TEST_F(HttpServiceTest, AReplyThatDripsFailsTheCallAtTheClientsTotalTimeout) {
  // 10000 chunks at 100 ms apart take about 1000 seconds, far longer than the 60 second wait
  // below, so the body cannot arrive whole before the test ends.
  server_.route("GET", "/drips", Answer{.framing = Answer::Framing::kChunked,
                                        .chunks = std::vector<std::string>(10000, "d"),
                                        .delayBetweenChunks = std::chrono::milliseconds(100)});
  // The gaps of 0.1 seconds stay well under the idle limit of 1 second, which leaves the total
  // limit of 2 seconds as the one that fires, after roughly 20 bytes.
  HttpSender sender(std::make_shared<toolkit::HttpClient>(
      toolkit::HttpClientSettings{.idleTimeout = toolkit::Seconds(1), .totalTimeout = toolkit::Seconds(2)}));
  auto sent = sender.send(Request(hs::GET, server_.url("/drips")));
  toolkit::testing::AwaitRealCondition([&] { return sent.isCompleted(); }, toolkit::Seconds(60));
  ASSERT_TRUE(sent.hasError());
  EXPECT_EQ(ErrorText(sent).substr(0, 11), "UNAVAILABLE") << ErrorText(sent);
  // UNAVAILABLE is also the code of a cut or oversized body, so the message is checked to show
  // that a timeout was the reason.
  EXPECT_NE(ErrorText(sent).find("timed out after"), std::string::npos) << ErrorText(sent);
}

TEST_F(HttpServiceTest, SeveralCallsInFlightOnOneServiceAnswerIndependently) {
  // `hold` keeps this answer back until server_.release(), so the order of the two replies does
  // not depend on timing.
  server_.route("GET", "/slow", Answer{.status = 200, .chunks = {"slow"}, .hold = true});
  server_.route("GET", "/fast", Answer{.status = 201, .chunks = {"fast"}});
  auto service = client();
  // The held request goes first: if calls on one service waited for each other, the fast one would
  // never complete and the wait below would run out.
  auto slow = service.send(Request(hs::GET, server_.url("/slow")));
  auto fast = service.send(Request(hs::GET, server_.url("/fast")));
  toolkit::testing::AwaitRealCondition([&] { return fast.isCompleted(); }, toolkit::Seconds(60));
  // Checked before the release: the fast answer arrived while the slow call was still open.
  EXPECT_FALSE(slow.isCompleted());
  server_.release();
  toolkit::testing::AwaitRealCondition([&] { return slow.isCompleted(); }, toolkit::Seconds(60));
  ASSERT_TRUE(fast.hasValue() && slow.hasValue());
  EXPECT_EQ(fast.value()->body(), "fast");
  EXPECT_EQ(slow.value()->body(), "slow");
}

}  // namespace
}  // namespace ferrane::http

#include "platform/toolkit/http/http_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/toolkit/http/multipart.h"
#include "platform/toolkit/runtime/io_errors.h"
#include "platform/toolkit/testing/await_real.h"
#include "platform/toolkit/testing/loopback_server.h"
#include "testing/systest/child.h"

namespace toolkit {
namespace {

using testing::Answer;
using testing::AwaitReal;
using testing::AwaitRealCondition;
using testing::HeaderLines;
using testing::LoopbackServer;
using testing::TestCertificate;
using namespace std::chrono_literals;

// Everything a body stream delivered.
struct Body {
  std::vector<std::string> chunks;
  std::string data;
  std::optional<AsyncError> error;
  bool done = false;
  bool finished() const { return done || error.has_value(); }
};

std::shared_ptr<Body> Collect(const HttpClientResponse& response) {
  auto body = std::make_shared<Body>();
  response.body.listen(
      [body](const ByteChunk& chunk) {
        body->chunks.emplace_back(chunk.begin(), chunk.end());
        body->data.append(chunk.begin(), chunk.end());
      },
      [body](const AsyncError& error) { body->error = error; }, [body] { body->done = true; });
  return body;
}

void AwaitBody(const std::shared_ptr<Body>& body) {
  AwaitRealCondition([&] { return body->finished(); });
}

class HttpClientTest : public ::testing::Test {
 protected:
  Isolate isolate_{std::make_shared<VirtualClock>()};

  HttpClientRequest Open(HttpClient& client, std::string_view method, const std::string& url) {
    return AwaitReal(client.openUrl(method, Uri::Parse(url)));
  }

  // Sends a request without a body and waits for the response.
  Future<HttpClientResponse> Start(HttpClient& client, const std::string& url,
                                   std::string_view method = "GET") {
    return Open(client, method, url).close();
  }

  // A copy of the error of a future that must fail with a T.
  template <class T>
  std::optional<T> FailureAs(const Future<HttpClientResponse>& future) {
    isolate_.runUntil([&] { return future.isCompleted(); }, 60s);
    EXPECT_TRUE(future.isCompleted() && future.hasError());
    if (!future.isCompleted() || !future.hasError()) return std::nullopt;
    const T* error = ErrorAs<T>(future.error().error);
    EXPECT_NE(error, nullptr) << future.error().text();
    if (error == nullptr) return std::nullopt;
    return *error;
  }
};

TEST_F(HttpClientTest, RequestsArriveExactlyAsSent) {
  LoopbackServer server;
  server.route("*", "/echo", Answer{.chunks = {"ok"}});
  HttpClient client;
  const HeaderLines sent = {{"X-Repeat", "one"}, {"Accept", "text/plain"}, {"x-repeat", "two"},
                            {"X-Empty", ""}, {"X-Repeat", "three, four"}};

  struct Case {
    std::string method;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"GET", ""},
      {"POST", "name=value&x=1"},
      {"PUT", std::string(2 << 20, 'b')},  // large enough for libcurl's Expect
      {"DELETE", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    HttpClientRequest request = Open(client, c.method, server.url("/echo?q=1&q=2"));
    for (const auto& [name, value] : sent) request.headers().add(name, value);
    request.write(c.body);
    auto response = AwaitReal(request.close());
    EXPECT_EQ(response.statusCode, 200);
    AwaitBody(Collect(response));
  }
  ASSERT_TRUE(server.waitForRequests(cases.size(), 60s));
  auto requests = server.requests();
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& r = requests[i];
    SCOPED_TRACE(r.method);
    EXPECT_EQ(r.method, cases[i].method);
    EXPECT_EQ(r.target, "/echo?q=1&q=2");
    EXPECT_EQ(r.version, "HTTP/1.1");
    EXPECT_EQ(r.body, cases[i].body);
    // Host, the caller's lines in order, and the body's length: nothing else.
    HeaderLines own;
    for (const auto& line : r.headers) {
      if (line.first == "Host") {
        EXPECT_EQ(line.second, "127.0.0.1:" + std::to_string(server.port()));
      } else if (line.first == "Content-Length") {
        EXPECT_EQ(line.second, std::to_string(cases[i].body.size()));
      } else {
        own.push_back(line);
      }
    }
    EXPECT_EQ(own, sent);
    EXPECT_EQ(r.headers.size(), sent.size() + (r.header("Content-Length") ? 2 : 1));
    EXPECT_EQ(r.header("Content-Length").has_value(), !cases[i].body.empty());
  }
  // One keep-alive connection served them all.
  EXPECT_EQ(server.connectionCount(), 1u);
}

// As many distinct names as the header cap holds: each is grouped with its
// repeats, in the order first seen, at a cost per line that does not grow
// with the names before it.
TEST_F(HttpClientTest, ManyDistinctHeaderNamesAreEachGroupedWithTheirRepeats) {
  constexpr int kNames = 8000;
  HeaderLines lines;
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < kNames; ++i) {
      lines.push_back({(pass == 0 ? "X-N" : "x-n") + std::to_string(i), pass == 0 ? "a" : "b"});
    }
  }
  LoopbackServer server;
  server.route("GET", "/many", Answer{.headers = lines, .chunks = {"ok"}});
  HttpClient client;
  auto response = AwaitReal(Start(client, server.url("/many")));
  EXPECT_EQ(response.statusCode, 200);
  ASSERT_GE(response.headers.size(), size_t{kNames});
  for (int i = 0; i < kNames; ++i) {
    ASSERT_EQ(response.headers[i].first, "x-n" + std::to_string(i));
    ASSERT_EQ(response.headers[i].second, (std::vector<std::string>{"a", "b"})) << i;
  }
  auto body = Collect(response);
  AwaitBody(body);
  EXPECT_EQ(body->data, "ok");
}

TEST_F(HttpClientTest, ResponseHeadersAndBodies) {
  LoopbackServer server;
  server.route("GET", "/headers",
               Answer{.status = 201,
                      .reason = "Made Here",
                      .headers = {{"Set-Cookie", "a=1"}, {"X-Single", " v "}, {"set-cookie", "b=2"}},
                      .chunks = {"hello"}});
  server.route("GET", "/chunked",
               Answer{.framing = Answer::Framing::kChunked,
                      .chunks = {"first,", "second,", "third"},
                      .delayBetweenChunks = 30ms});
  server.route("GET", "/until-close",
               Answer{.framing = Answer::Framing::kUntilClose, .chunks = {"all ", "of it"}});
  server.route("HEAD", "/headers", Answer{.chunks = {"12345"}});
  HttpClient client;

  auto response = AwaitReal(Start(client, server.url("/headers")));
  EXPECT_EQ(response.statusCode, 201);
  EXPECT_EQ(response.reasonPhrase, "Made Here");
  EXPECT_EQ(response.headerValues("Set-Cookie"), (std::vector<std::string>{"a=1", "b=2"}));
  EXPECT_EQ(response.header("x-single"), "v");
  EXPECT_EQ(response.contentLength, 5);
  for (const auto& [name, values] : response.headers) {
    for (char c : name) EXPECT_FALSE(std::isupper(static_cast<unsigned char>(c))) << name;
  }
  auto body = Collect(response);
  AwaitBody(body);
  EXPECT_TRUE(body->done);
  EXPECT_EQ(body->data, "hello");

  response = AwaitReal(Start(client, server.url("/chunked")));
  EXPECT_FALSE(response.contentLength.has_value());
  body = Collect(response);
  AwaitBody(body);
  EXPECT_TRUE(body->done);
  EXPECT_EQ(body->data, "first,second,third");
  EXPECT_GE(body->chunks.size(), 3u);  // the delays keep the chunks apart

  response = AwaitReal(Start(client, server.url("/until-close")));
  body = Collect(response);
  AwaitBody(body);
  EXPECT_TRUE(body->done);
  EXPECT_EQ(body->data, "all of it");

  response = AwaitReal(Start(client, server.url("/headers"), "HEAD"));
  EXPECT_EQ(response.contentLength, 5);
  body = Collect(response);
  AwaitBody(body);
  EXPECT_TRUE(body->done);
  EXPECT_EQ(body->data, "");

  response = AwaitReal(Start(client, server.url("/missing")));
  EXPECT_EQ(response.statusCode, 404);
}

TEST_F(HttpClientTest, BodiesThatEndEarlyEndInAnError) {
  LoopbackServer server;
  const std::string kilobyte(1000, 'k');
  server.route("GET", "/reset",
               Answer{.chunks = std::vector<std::string>(10, kilobyte),
                      .delayBetweenChunks = 50ms,
                      .resetAfterBodyBytes = 3500});
  server.route("GET", "/short",
               Answer{.chunks = {"only ten b"}, .announcedLength = 100, .closeConnection = true});
  server.route("GET", "/short-chunked",
               Answer{.framing = Answer::Framing::kChunked,
                      .chunks = {"abc", "def"},
                      .resetAfterBodyBytes = 6});
  HttpClient client;
  struct Case {
    std::string path;
    size_t atLeast;  // bytes that must have arrived before the error
  };
  for (const Case& c : {Case{"/reset", 3000}, Case{"/short", 10}, Case{"/short-chunked", 0}}) {
    SCOPED_TRACE(c.path);
    auto response = AwaitReal(Start(client, server.url(c.path)));
    auto body = Collect(response);
    AwaitBody(body);
    EXPECT_FALSE(body->done);
    ASSERT_TRUE(body->error.has_value());
    EXPECT_NE(ErrorAs<HttpException>(body->error->error), nullptr) << body->error->text();
    EXPECT_NE(body->error->text().find(server.url(c.path)), std::string::npos);
    EXPECT_GE(body->data.size(), c.atLeast);
  }
}

TEST_F(HttpClientTest, CancellingTheBodyStopsTheTransfer) {
  LoopbackServer server;
  server.route("GET", "/slow",
               Answer{.framing = Answer::Framing::kChunked,
                      .chunks = std::vector<std::string>(200, std::string(100, 's')),
                      .delayBetweenChunks = 20ms});
  HttpClient client;
  auto response = AwaitReal(Start(client, server.url("/slow")));
  auto chunks = std::make_shared<int>(0);
  StreamSubscription<ByteChunk> subscription;
  subscription = response.body.listen([chunks, &subscription](const ByteChunk&) {
    if (++*chunks == 2) subscription.cancel();
  });
  // The chunks come through the isolate, so it runs while the server is watched.
  EXPECT_TRUE(AwaitRealCondition([&] { return server.earlyCloses() >= 1; }, Seconds(60)));
  isolate_.runUntil([] { return false; }, 100ms);
  EXPECT_LT(server.requests().size() + 0, 2u);
  EXPECT_EQ(*chunks, 2);
}

// A loopback server in a process of its own, for tests that fork: the test
// process keeps no thread, so its children may start theirs (ThreadSanitizer
// refuses a thread in the child of a process that has several).
class ServerProcess {
 public:
  ServerProcess(std::string method, std::string path, Answer answer) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      LoopbackServer server;
      server.route(std::move(method), std::move(path), std::move(answer));
      const int port = server.port();
      if (write(fds[1], &port, sizeof port) != sizeof port) _exit(1);
      close(fds[1]);
      for (;;) pause();  // until killed
    }
    close(fds[1]);
    if (pid_ > 0 && read(fds[0], &port_, sizeof port_) != sizeof port_) port_ = 0;
    close(fds[0]);
  }
  ~ServerProcess() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // 0 when the server did not start.
  int port() const { return port_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// Requests refused with a status and their bodies cancelled unread, one after
// another, as a picture that fails to load is on every showing: the memory of
// a run of many stays that of a run of few. A transfer's futures and stream
// freed on the worker thread would stay in that thread's keep of small
// blocks, which it never reuses: a few hundred bytes a request, up to
// megabytes.
TEST_F(HttpClientTest, RefusedRequestsOneAfterAnotherKeepTheirMemoryFlat) {
  ServerProcess server("GET", "/missing.png",
                       Answer{.status = 404, .reason = "Not Found", .chunks = {std::string(300, 'x')}});
  ASSERT_NE(server.port(), 0) << "the server did not start";
  const std::string url = server.url("/missing.png");
  // In a child: its client and isolate are its own.
  auto run = [&url](int requests) {
    return systest::RunInChild(
        [&url, requests] {
          Isolate isolate(std::make_shared<VirtualClock>());
          HttpClient client;
          for (int i = 0; i < requests; ++i) {
            HttpClientRequest request = AwaitReal(client.openUrl("GET", Uri::Parse(url)));
            HttpClientResponse response = AwaitReal(request.close());
            if (response.statusCode != 404) return 1;
            response.body.listen([](const ByteChunk&) {}).cancel();
          }
          return 0;
        },
        {.deadline = std::chrono::seconds(120)});
  };
  constexpr int kFew = 300, kMany = 3000;
  const systest::ChildResult few = run(kFew);
  const systest::ChildResult many = run(kMany);
  ASSERT_TRUE(few.ok()) << few.Describe();
  ASSERT_TRUE(many.ok()) << many.Describe();
  const uint64_t growth =
      many.PeakMemoryGrowth() > few.PeakMemoryGrowth() ? many.PeakMemoryGrowth() - few.PeakMemoryGrowth() : 0;
  EXPECT_LE(growth, uint64_t{512} << 10) << kFew << " requests: " << few.Describe() << "\n"
                                          << kMany << " requests: " << many.Describe();
}

TEST_F(HttpClientTest, BodyCapHolds) {
  LoopbackServer server;
  server.route("GET", "/known", Answer{.chunks = {std::string(5000, 'x')}});
  server.route("GET", "/unknown",
               Answer{.framing = Answer::Framing::kChunked,
                      .chunks = std::vector<std::string>(10, std::string(500, 'y'))});
  HttpClient client(HttpClientSettings{.maxResponseBytes = 1000});
  for (const char* path : {"/known", "/unknown"}) {
    SCOPED_TRACE(path);
    auto future = Start(client, server.url(path));
    isolate_.runUntil([&] { return future.isCompleted(); }, 60s);
    std::optional<AsyncError> error;
    size_t received = 0;
    if (future.hasError()) {
      error = future.error();
    } else {
      auto body = Collect(future.value());
      AwaitBody(body);
      EXPECT_FALSE(body->done);
      error = body->error;
      received = body->data.size();
    }
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(ErrorAs<HttpException>(error->error), nullptr) << error->text();
    EXPECT_LE(received, 1000u);
  }
}

TEST_F(HttpClientTest, AClientWithoutACapOfItsOwnStopsPastSixteenMebibytes) {
  LoopbackServer server;
  server.route("GET", "/huge", Answer{.framing = Answer::Framing::kChunked,
                                      .chunks = std::vector<std::string>(17, std::string(1 << 20, 'h'))});
  HttpClient client;
  auto response = AwaitReal(Start(client, server.url("/huge")));
  auto body = Collect(response);
  AwaitBody(body);
  EXPECT_FALSE(body->done);
  ASSERT_TRUE(body->error.has_value());
  EXPECT_NE(ErrorAs<HttpException>(body->error->error), nullptr) << body->error->text();
  EXPECT_LE(body->data.size(), size_t(kDefaultMaxResponseBytes));
}

TEST_F(HttpClientTest, HttpsNeedsTheTrustedCertificate) {
  const TestCertificate& certificate = TestCertificate::Shared();
  LoopbackServer server(LoopbackServer::Options{.certificate = &certificate});
  server.route("GET", "/secure", Answer{.chunks = {"secret"}});
  {
    HttpClient trusting(HttpClientSettings{.extraTrustedCaFile = certificate.certificateFile()});
    auto response = AwaitReal(Start(trusting, server.url("/secure")));
    EXPECT_EQ(response.statusCode, 200);
    auto body = Collect(response);
    AwaitBody(body);
    EXPECT_EQ(body->data, "secret");
    // localhost is in the certificate too.
    response = AwaitReal(
        Start(trusting, "https://localhost:" + std::to_string(server.port()) + "/secure"));
    EXPECT_EQ(response.statusCode, 200);
  }
  HttpClient plain;
  auto error = FailureAs<HandshakeException>(Start(plain, server.url("/secure")));
  if (error) {
    EXPECT_NE(error->message().find(server.url("/secure")), std::string::npos);
  }
  // Plain HTTP to the TLS port is a protocol failure, not a success.
  auto future = Start(plain, "http://127.0.0.1:" + std::to_string(server.port()) + "/secure");
  isolate_.runUntil([&] { return future.isCompleted(); }, 60s);
  EXPECT_TRUE(future.hasError());
}

TEST_F(HttpClientTest, RedirectRules) {
  LoopbackServer server;
  for (int i = 0; i < 6; ++i) {
    server.route("GET", "/hop" + std::to_string(i),
                 Answer{.status = 302,
                        .reason = "Found",
                        .headers = {{"Location", "/hop" + std::to_string(i + 1)}}});
  }
  server.route("GET", "/hop6", Answer{.chunks = {"arrived"}});
  server.route("GET", "/to-file",
               Answer{.status = 302, .reason = "Found", .headers = {{"Location", "file:///etc/hostname"}}});
  server.route("POST", "/see-other",
               Answer{.status = 303, .reason = "See Other", .headers = {{"Location", "/hop6"}}});
  HttpClient client;

  // Five redirects are followed.
  auto response = AwaitReal(Start(client, server.url("/hop1")));
  EXPECT_EQ(response.statusCode, 200);
  EXPECT_EQ(response.uri.path(), "/hop6");
  auto body = Collect(response);
  AwaitBody(body);
  EXPECT_EQ(body->data, "arrived");

  // A sixth is not.
  EXPECT_TRUE(FailureAs<HttpException>(Start(client, server.url("/hop0"))).has_value());
  // Nor one to another scheme.
  size_t before = server.requests().size();
  EXPECT_TRUE(FailureAs<HttpException>(Start(client, server.url("/to-file"))).has_value());
  EXPECT_EQ(server.requests().size(), before + 1);

  // 303 after a POST continues with a GET.
  HttpClientRequest post = Open(client, "POST", server.url("/see-other"));
  post.write("x=1");
  response = AwaitReal(post.close());
  EXPECT_EQ(response.statusCode, 200);
  AwaitBody(Collect(response));
  EXPECT_EQ(server.requests().back().method, "GET");
}

TEST_F(HttpClientTest, ConnectionFailuresAndTimeouts) {
  // A port that nothing listens on.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  int closedPort = ntohs(address.sin_port);
  close(fd);

  HttpClient client(HttpClientSettings{.idleTimeout = Seconds(1)});
  auto url = "http://127.0.0.1:" + std::to_string(closedPort) + "/";
  if (auto error = FailureAs<SocketException>(Start(client, url))) {
    EXPECT_EQ(error->osError(), ECONNREFUSED);
    EXPECT_NE(error->message().find(url), std::string::npos);
  }

  LoopbackServer server;
  server.route("GET", "/silent", Answer{.noAnswer = true});
  server.route("GET", "/stalls",
               Answer{.framing = Answer::Framing::kChunked,
                      .chunks = {"begin", "end"},
                      .delayBetweenChunks = 30000ms});
  EXPECT_TRUE(FailureAs<TimeoutException>(Start(client, server.url("/silent"))).has_value());
  auto response = AwaitReal(Start(client, server.url("/stalls")));
  auto body = Collect(response);
  AwaitBody(body);
  ASSERT_TRUE(body->error.has_value());
  EXPECT_NE(ErrorAs<TimeoutException>(body->error->error), nullptr) << body->error->text();
  EXPECT_EQ(body->data, "begin");

  HttpClient limited(HttpClientSettings{.totalTimeout = Milliseconds(500)});
  EXPECT_TRUE(FailureAs<TimeoutException>(Start(limited, server.url("/silent"))).has_value());
}

// A reply that drips a byte every tenth of a second never trips the idle
// timeout, which only a pause of its length does; the total timeout ends it,
// while its bytes are still arriving. Every client has one: two minutes unless
// its settings give another (this test's two seconds).
TEST_F(HttpClientTest, AReplyThatDripsEndsAtTheTotalTimeout) {
  EXPECT_EQ(HttpClientSettings{}.totalTimeout, kDefaultTotalTimeout);
  EXPECT_EQ(HttpClient().settings().totalTimeout, Seconds(120));
  LoopbackServer server;
  server.route("GET", "/drips", Answer{.framing = Answer::Framing::kChunked,
                                       .chunks = std::vector<std::string>(10000, "x"),
                                       .delayBetweenChunks = 100ms});
  HttpClient client(HttpClientSettings{.idleTimeout = Seconds(1), .totalTimeout = Seconds(2)});
  auto response = AwaitReal(Start(client, server.url("/drips")));
  auto body = Collect(response);
  AwaitBody(body);
  ASSERT_TRUE(body->error.has_value());
  const auto* timeout = ErrorAs<TimeoutException>(body->error->error);
  ASSERT_NE(timeout, nullptr) << body->error->text();
  // The total timeout's report, not the idle timeout's ("Operation too slow").
  EXPECT_NE(timeout->message().find("timed out after"), std::string::npos) << timeout->message();
  EXPECT_FALSE(body->data.empty());
  EXPECT_LT(body->data.size(), 10000u);
}

TEST_F(HttpClientTest, BadInputFailsBeforeAnythingIsSent) {
  LoopbackServer server;
  HttpClient client;
  for (const char* method : {"GE T", "", "GET\r\n", "G(T"}) {
    auto future = client.openUrl(method, Uri::Parse(server.url("/")));
    ASSERT_TRUE(future.hasError()) << method;
    EXPECT_NE(ErrorAs<ArgumentError>(future.error().error), nullptr);
  }
  for (const char* url : {"ftp://127.0.0.1/x", "file:///etc/hostname", "http:///nohost", "/relative"}) {
    auto future = client.openUrl("GET", Uri::Parse(url));
    ASSERT_TRUE(future.hasError()) << url;
    EXPECT_NE(ErrorAs<ArgumentError>(future.error().error), nullptr) << url;
  }
  HttpClientRequest request = Open(client, "GET", server.url("/"));
  const std::vector<std::pair<std::string, std::string>> badHeaders = {
      {"Bad Name", "v"}, {"", "v"}, {"Name:", "v"}, {"X", "a\r\nInjected: 1"}, {"X", "a\nb"},
      {"X", std::string("a\0b", 3)}};
  for (const auto& [name, value] : badHeaders) {
    EXPECT_THROW(request.headers().add(name, value), ArgumentError) << name;
  }
  EXPECT_TRUE(request.headers().entries().empty());
  auto response = AwaitReal(request.close());
  EXPECT_THROW(request.write("late"), StateError);
  EXPECT_THROW(request.close().detach(), StateError);
  AwaitBody(Collect(response));
  ASSERT_TRUE(server.waitForRequests(1, 60s));
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(HttpClientTest, MultipartParsesBackAtTheServer) {
  LoopbackServer server;
  server.route("POST", "/upload", Answer{.chunks = {"stored"}});
  HttpClient client;
  MultipartRequest upload("POST", Uri::Parse(server.url("/upload")));
  upload.fields = {{"product", "dock"}, {"quote\"d", "a \"value\""}, {"multi\r\nline", "x\r\ny"},
                   {"product", "second"}};
  std::vector<uint8_t> bytes = {0, 1, 2, '\r', '\n', '-', '-', 255};
  upload.files.push_back({"log\"file", "name\nwith \"quotes\".bin", "application/x-test", bytes});
  upload.headers.add("X-Report", "7");
  auto response = AwaitReal(upload.send(client));
  auto body = Collect(response);
  AwaitBody(body);
  EXPECT_EQ(body->data, "stored");

  ASSERT_TRUE(server.waitForRequests(1, 60s));
  auto recorded = server.requests()[0];
  EXPECT_EQ(recorded.header("X-Report"), "7");
  auto contentType = recorded.header("Content-Type");
  ASSERT_TRUE(contentType.has_value());
  EXPECT_TRUE(contentType->starts_with("multipart/form-data; boundary="));
  auto parts = testing::ParseMultipart(*contentType, recorded.body);
  ASSERT_EQ(parts.size(), 5u);
  for (size_t i = 0; i < upload.fields.size(); ++i) {
    EXPECT_EQ(parts[i].name, upload.fields[i].first);
    EXPECT_EQ(parts[i].data, upload.fields[i].second);
    EXPECT_FALSE(parts[i].filename.has_value());
  }
  EXPECT_EQ(parts[4].name, "log\"file");
  EXPECT_EQ(parts[4].filename, "name\nwith \"quotes\".bin");
  EXPECT_EQ(parts[4].contentType, "application/x-test");
  EXPECT_EQ(parts[4].data, std::string(bytes.begin(), bytes.end()));
  // No raw quote or line break inside the disposition lines.
  EXPECT_EQ(recorded.body.find("name=\"quote\"d\""), std::string::npos);

  // The boundary never occurs in the content.
  MultipartRequest tricky("POST", Uri::Parse(server.url("/upload")));
  MultipartRequest::Encoded first = upload.encode();
  std::string boundary = first.contentType.substr(first.contentType.find('=') + 1);
  tricky.fields = {{"a", "--" + boundary}};
  MultipartRequest::Encoded second = tricky.encode();
  EXPECT_EQ(testing::ParseMultipart(second.contentType, second.body)[0].data, "--" + boundary);
}

TEST_F(HttpClientTest, ForcedCloseAbortsTransfersInFlight) {
  LoopbackServer server;
  server.route("GET", "/held", Answer{.chunks = {"late"}, .hold = true});
  server.route("GET", "/streaming",
               Answer{.framing = Answer::Framing::kChunked,
                      .chunks = std::vector<std::string>(100, "z"),
                      .delayBetweenChunks = 50ms});
  HttpClient client;
  auto held = Start(client, server.url("/held"));
  auto streaming = AwaitReal(Start(client, server.url("/streaming")));
  auto body = Collect(streaming);
  HttpClientRequest opened = Open(client, "GET", server.url("/held"));
  ASSERT_TRUE(server.waitForRequests(2, 60s));

  client.close(true);
  EXPECT_TRUE(client.isClosed());
  EXPECT_TRUE(FailureAs<HttpException>(held).has_value());
  AwaitBody(body);
  ASSERT_TRUE(body->error.has_value());
  EXPECT_NE(ErrorAs<HttpException>(body->error->error), nullptr);
  EXPECT_TRUE(FailureAs<HttpException>(opened.close()).has_value());
  auto later = client.openUrl("GET", Uri::Parse(server.url("/held")));
  ASSERT_TRUE(later.hasError());
  EXPECT_NE(ErrorAs<StateError>(later.error().error), nullptr);
  server.release();
}

TEST_F(HttpClientTest, GracefulCloseLetsTransfersFinish) {
  LoopbackServer server;
  server.route("GET", "/held", Answer{.chunks = {"late"}, .hold = true});
  HttpClient client;
  auto held = Start(client, server.url("/held"));
  ASSERT_TRUE(server.waitForRequests(1, 60s));
  client.close();
  server.release();
  auto body = Collect(AwaitReal(held));
  AwaitBody(body);
  EXPECT_EQ(body->data, "late");
}

TEST_F(HttpClientTest, FiftyConcurrentRequestsCompleteIndependently) {
  LoopbackServer server;
  server.route("GET", "/item", testing::Handler([](const testing::RecordedRequest& request) {
                 Answer answer;
                 answer.chunks = {request.target.substr(request.target.find('=') + 1)};
                 answer.framing = Answer::Framing::kChunked;
                 return answer;
               }));
  server.route("GET", "/never", Answer{.noAnswer = true});
  HttpClient client;
  auto stuck = Start(client, server.url("/never"));
  std::vector<Future<HttpClientResponse>> responses;
  for (int i = 0; i < 50; ++i) {
    responses.push_back(Start(client, server.url("/item?n=" + std::to_string(i))));
  }
  std::vector<std::shared_ptr<Body>> bodies;
  for (auto& response : responses) bodies.push_back(Collect(AwaitReal(response)));
  for (int i = 0; i < 50; ++i) {
    AwaitBody(bodies[size_t(i)]);
    EXPECT_TRUE(bodies[size_t(i)]->done);
    EXPECT_EQ(bodies[size_t(i)]->data, std::to_string(i));
  }
  EXPECT_FALSE(stuck.isCompleted());
}

TEST_F(HttpClientTest, LargeBodiesArriveWholeWhenReadLate) {
  LoopbackServer server;
  std::string piece(1 << 20, 'p');
  for (size_t i = 0; i < piece.size(); i += 4096) piece[i] = char('a' + (i / 4096) % 26);
  server.route("GET", "/large", Answer{.chunks = std::vector<std::string>(12, piece)});
  HttpClient client;
  auto response = AwaitReal(Start(client, server.url("/large")));
  // Nobody reads for a while: the transfer pauses instead of queueing it all.
  isolate_.runUntil([] { return false; }, 300ms);
  auto body = Collect(response);
  AwaitBody(body);
  EXPECT_TRUE(body->done);
  ASSERT_EQ(body->data.size(), piece.size() * 12);
  for (size_t i = 0; i < 12; ++i) {
    ASSERT_EQ(body->data.compare(i * piece.size(), piece.size(), piece), 0) << i;
  }
}

}  // namespace
}  // namespace toolkit

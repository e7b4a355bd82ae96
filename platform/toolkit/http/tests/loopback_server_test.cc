/*
 * Tests the loopback HTTP server, its test certificate, the multipart parser and the real-time
 * wait by their visible results. The server tests write raw request bytes to a socket and compare
 * the raw answer, so framing, header order and connection handling are checked without an HTTP
 * client in between. Certificate values are compared with what the openssl command line computes
 * from the same file. The wait tests run under an isolate with a virtual clock, while other
 * threads or a settle step make the condition true.
 */
#include "platform/toolkit/testing/loopback_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/testing/wait_for.h"
#include "testing/systest/tool.h"

namespace toolkit::testing {
namespace {

using namespace std::chrono_literals;

// Sends `bytes` on a fresh connection and reads until the server closes it.
std::string Exchange(int port, const std::string& bytes) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  // Bounds each recv, not the whole exchange: if the server keeps the connection open, the read
  // gives up after ten silent seconds and the caller compares what has arrived so far.
  timeval limit{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(uint16_t(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return "";
  }
  // The server may refuse a request and close before taking all of it; without MSG_NOSIGNAL,
  // writing to that closed socket would raise SIGPIPE and end the test process.
  send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  std::string out;
  char buffer[4096];
  // Ends on 0 (the peer closed) and on -1 (timeout or error) alike, so a request meant to succeed
  // should carry "Connection: close" to end the read promptly.
  for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) out.append(buffer, size_t(n));
  close(fd);
  return out;
}

// The standard output of a shell command, without its line end.
std::string RunCommand(const std::string& command) {
  std::string out = systest::RunShell(command).out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

TEST(LoopbackServerTest, KeepAliveRecordsEveryRequestInOrder) {
  LoopbackServer server;
  server.route("POST", "/a", Answer{.headers = {{"X-R", "1"}, {"X-R", "2"}}, .chunks = {"A"}});
  server.route("*", "/b", Answer{.chunks = {"B"}});
  // All three requests go out in one write. Content-Length 3 ends the first body after "abc", so
  // the next byte must be read as the start of the PUT.
  std::string answers = Exchange(server.port(),
                                 "POST /a?x=1 HTTP/1.1\r\nHost: h\r\nX-T: 1\r\nx-t: 2\r\n"
                                 "Content-Length: 3\r\n\r\nabc"
                                 "PUT /b HTTP/1.1\r\nHost: h\r\n\r\n"
                                 "GET /c HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(answers,
            "HTTP/1.1 200 OK\r\nX-R: 1\r\nX-R: 2\r\nContent-Length: 1\r\n\r\nA"
            "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nB"
            "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 9\r\n"
            "Connection: close\r\n\r\nNot Found");
  // Asserted because the lines below index up to requests[2]. The count includes the request for
  // /c, which no route matched.
  ASSERT_TRUE(server.waitForRequests(3, 60s));
  auto requests = server.requests();
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/a?x=1");
  EXPECT_EQ(requests[0].path(), "/a");
  EXPECT_EQ(requests[0].headers,
            (HeaderLines{{"Host", "h"}, {"X-T", "1"}, {"x-t", "2"}, {"Content-Length", "3"}}));
  // Lookup ignores case and returns both values in order, while the recorded lines above keep each
  // name as it was sent.
  EXPECT_EQ(requests[0].headerValues("x-T"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(requests[0].body, "abc");
  EXPECT_EQ(requests[1].method, "PUT");
  EXPECT_EQ(requests[2].path(), "/c");
  EXPECT_EQ(server.connectionCount(), 1u);
  EXPECT_EQ(server.url("/p"), "http://127.0.0.1:" + std::to_string(server.port()) + "/p");
}

TEST(LoopbackServerTest, BoundsRequests) {
  LoopbackServer server(LoopbackServer::Options{.maxHeaderBytes = 1024, .maxBodyBytes = 100});
  // One byte over the limit of 100, and no body follows, so the refusal has to come from the
  // declared length alone.
  EXPECT_TRUE(Exchange(server.port(), "POST / HTTP/1.1\r\nContent-Length: 101\r\n\r\n")
                  .starts_with("HTTP/1.1 413 "));
  // The header block has no closing blank line, so the server must refuse once it passes 1024
  // bytes rather than wait for the end.
  EXPECT_TRUE(Exchange(server.port(), "GET / HTTP/1.1\r\nX: " + std::string(2000, 'x'))
                  .starts_with("HTTP/1.1 431 "));
  EXPECT_TRUE(Exchange(server.port(), "GARBAGE\r\n\r\n").starts_with("HTTP/1.1 400 "));
  EXPECT_TRUE(Exchange(server.port(), "GET / HTTP/1.1\r\nno colon\r\n\r\n").starts_with("HTTP/1.1 400 "));
  EXPECT_TRUE(server.requests().empty());
}

TEST(LoopbackServerTest, CertificateKeyHashMatchesTheOpensslTool) {
  const TestCertificate& certificate = TestCertificate::Shared();
  std::string expected = RunCommand("openssl x509 -in '" + certificate.certificateFile() +
                             "' -pubkey -noout | openssl pkey -pubin -outform der |"
                             " openssl dgst -sha256 -binary | base64");
  EXPECT_EQ(certificate.spkiSha256(), expected);
  // A SHA-256 digest has 32 bytes, which base64 turns into 44 characters with padding; this also
  // keeps two empty strings from passing as a match.
  EXPECT_EQ(certificate.spkiSha256().size(), 44u);
  std::string names = RunCommand("openssl x509 -in '" + certificate.certificateFile() +
                          "' -noout -ext subjectAltName");
  EXPECT_NE(names.find("IP Address:127.0.0.1"), std::string::npos) << names;
  EXPECT_NE(names.find("DNS:localhost"), std::string::npos) << names;
}

TEST(LoopbackServerTest, MultipartParser) {
  const std::string type = "multipart/form-data; boundary=\"XyZ\"";
  auto parts = ParseMultipart(type,
                              "--XyZ\r\nContent-Disposition: form-data; name=\"a%22b\"\r\n\r\n1\r\n"
                              "--XyZ\r\nContent-Disposition: form-data; name=\"f\"; filename=\"x%0A.txt\""
                              "\r\nContent-Type: text/plain\r\n\r\nline\r\n\r\n--XyZ--\r\n");
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].name, "a\"b");
  EXPECT_EQ(parts[0].data, "1");
  EXPECT_EQ(parts[1].filename, "x\n.txt");
  EXPECT_EQ(parts[1].contentType, "text/plain");
  // Only the line break directly before the delimiter belongs to it, so of the two after "line"
  // the first stays in the data.
  EXPECT_EQ(parts[1].data, "line\r\n");
  // In order: another media type, no boundary parameter, junk before the delimiter, no closing
  // delimiter, and a part without a name.
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"text/plain", "--XyZ--"},
      {"multipart/form-data", "--XyZ--"},
      {type, "junk--XyZ--"},
      {type, "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nno end"},
      {type, "--XyZ\r\nContent-Disposition: form-data\r\n\r\nx\r\n--XyZ--"},
  };
  for (const auto& [contentType, body] : bad) {
    EXPECT_THROW(ParseMultipart(contentType, body), std::runtime_error) << body;
  }
}

// The real-time wait ends as soon as its condition holds, whether a task that
// another thread posts makes it hold or another thread's state does (the
// server's, looked at every few milliseconds), and leaves the virtual clock.
TEST(WaitForTest, EndsWhenAnotherThreadMadeTheConditionHold) {
  Isolate isolate(std::make_shared<VirtualClock>());
  const Instant before = isolate.now();
  bool posted = false;
  std::thread poster([&isolate, &posted] { isolate.post([&posted] { posted = true; }); });
  // Expected rather than asserted: an assertion would return before the join, and destroying a
  // joinable thread terminates the process.
  EXPECT_TRUE(WaitFor([&] { return posted; }));
  poster.join();

  LoopbackServer server;
  server.route("GET", "/a", {.status = 200, .chunks = {"a"}});
  std::thread client(
      [port = server.port()] { Exchange(port, "GET /a HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"); });
  EXPECT_TRUE(WaitFor([&] { return server.requests().size() == 1; }));
  client.join();
  EXPECT_EQ(isolate.now(), before);
}

// The fixture's settle step runs before the first look and again while the
// condition stays false, and no more once it holds.
TEST(WaitForTest, RunsTheSettleStepBetweenLooksUntilTheConditionHolds) {
  Isolate isolate(std::make_shared<VirtualClock>());
  int settled = 0;
  // The step runs before each look, so the looks see 1, 2 and 3; a further run after the third
  // would leave 4 and fail the check below.
  EXPECT_TRUE(WaitFor([&] { return settled == 3; }, Seconds(60), [&] { ++settled; }));
  EXPECT_EQ(settled, 3);
}

// A condition that never holds fails at the bound, saying which, with and
// without a settle step, after looking more than once.
TEST(WaitForTest, AConditionThatNeverHoldsFailsWithItsBound) {
  Isolate isolate(std::make_shared<VirtualClock>());
  for (const bool settling : {false, true}) {
    SCOPED_TRACE(settling ? "settling" : "plain");
    int looks = 0;
    const ::testing::AssertionResult waited = WaitFor(
        [&] {
          ++looks;
          return false;
        },
        Milliseconds(120), settling ? std::function<void()>([] {}) : nullptr);
    EXPECT_FALSE(waited);
    EXPECT_STREQ(waited.message(), "the condition did not hold within 120 ms");
    EXPECT_GT(looks, 1);
  }
}

}  // namespace
}  // namespace toolkit::testing

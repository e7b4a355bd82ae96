// platform/toolkit/testing/loopback_server.h
//
// HTTP/1.1 test servers inside the test process: 127.0.0.1 and an ephemeral
// port only, plain or TLS, keep-alive. One thread serves every connection; the
// destructor stops and joins it, so nothing is left running. Routes by method
// and path lead to scripted answers or to handlers; every request is recorded.
// Connections, request sizes and waits are bounded.
//
// Example:
//   toolkit::testing::LoopbackServer server;
//   server.route("GET", "/hello", {.status = 200, .chunks = {"hi"}});
//   std::string url = server.url("/hello");   // "http://127.0.0.1:PORT/hello"
//   ... run a client ...
//   server.waitForRequests(1, std::chrono::seconds(5));
//   server.requests()[0].headers;             // as sent, in order
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "testing/systest/temp_dir.h"

namespace toolkit::testing {

using HeaderLines = std::vector<std::pair<std::string, std::string>>;

// A self-signed certificate for 127.0.0.1 and localhost, made with the openssl
// tool in a temporary folder (removed again by the destructor).
class TestCertificate {
 public:
  TestCertificate();
  ~TestCertificate();
  TestCertificate(const TestCertificate&) = delete;
  TestCertificate& operator=(const TestCertificate&) = delete;

  // One certificate for the whole test process (made on first use).
  static const TestCertificate& Shared();

  // The PEM certificate: also the CA file a client trusts.
  const std::string& certificateFile() const { return certificateFile_; }
  const std::string& keyFile() const { return keyFile_; }
  // SHA-256 of the certificate's SubjectPublicKeyInfo, base64.
  const std::string& spkiSha256() const { return spkiSha256_; }

 private:
  systest::TempDir directory_{"testcert"};
  std::string certificateFile_;
  std::string keyFile_;
  std::string spkiSha256_;
};

struct RecordedRequest {
  std::string method;
  std::string target;  // as sent, query included
  std::string version;
  HeaderLines headers;  // names as sent, in order, repeats kept
  std::string body;

  // The path of the target (without the query).
  std::string path() const;
  // The values of a header (name matched without case), in order.
  std::vector<std::string> headerValues(std::string_view name) const;
  std::optional<std::string> header(std::string_view name) const;
};

// A scripted answer.
struct Answer {
  enum class Framing { kLength, kChunked, kUntilClose };

  int status = 200;
  std::string reason = "OK";
  HeaderLines headers{};  // sent as given, in order
  Framing framing = Framing::kLength;
  // The body, sent piece by piece (one chunk each when chunked).
  std::vector<std::string> chunks{};
  // Real-time pause before every piece after the first.
  std::chrono::milliseconds delayBetweenChunks{0};
  // A Content-Length other than the body's size (kLength only).
  std::optional<int64_t> announcedLength{};
  // Resets the connection (RST) after this many body bytes.
  std::optional<size_t> resetAfterBodyBytes{};
  // Closes the connection after the answer ("Connection: close").
  bool closeConnection = false;
  // Reads the request and never answers (until the server stops).
  bool noAnswer = false;
  // Waits for release() before answering.
  bool hold = false;
};

using Handler = std::function<Answer(const RecordedRequest&)>;

// A parsed part of multipart/form-data.
struct MultipartPart {
  std::string name;                     // %22, %0D and %0A decoded
  std::optional<std::string> filename;  // likewise
  std::string contentType;              // "" when absent
  HeaderLines headers;
  std::string data;
};
// Parses a multipart/form-data body; `contentType` carries the boundary.
// Malformed input fails with a std::runtime_error naming the problem.
std::vector<MultipartPart> ParseMultipart(std::string_view contentType, std::string_view body);

class LoopbackServer {
 public:
  struct Options {
    // Serves TLS with this certificate when set.
    const TestCertificate* certificate = nullptr;
    size_t maxConnections = 128;
    size_t maxHeaderBytes = 64 * 1024;
    size_t maxBodyBytes = 32 * 1024 * 1024;
  };

  LoopbackServer();
  explicit LoopbackServer(Options options);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  bool isTls() const { return options_.certificate != nullptr; }
  // "http://127.0.0.1:PORT" + path (https for TLS).
  std::string url(std::string_view path) const;

  // Routes `method` ("*" for any) and `path` to an answer or a handler (run
  // on the server thread). A later route for the same pair replaces it.
  // Unrouted requests get 404.
  void route(std::string method, std::string path, Answer answer);
  void route(std::string method, std::string path, Handler handler);

  // Lets every held answer (and those held later) go out.
  void release();

  std::vector<RecordedRequest> requests() const;
  // Waits up to `limit` until at least `count` requests were recorded.
  bool waitForRequests(size_t count, std::chrono::milliseconds limit) const;
  // Connections the peer closed before their answer was complete.
  size_t earlyCloses() const;
  bool waitForEarlyCloses(size_t count, std::chrono::milliseconds limit) const;
  // Connections accepted so far.
  size_t connectionCount() const;

 private:
  struct Impl;
  void serve();

  Options options_;
  int port_ = 0;
  std::unique_ptr<Impl> impl_;
  std::thread thread_;
};

}  // namespace toolkit::testing

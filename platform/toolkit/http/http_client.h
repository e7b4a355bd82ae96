// platform/toolkit/http/http_client.h
//
// The HTTP client: HTTP/1.1 over http and https (redirects included), with the
// system's certificate store plus an optional extra CA file (peer and host
// verification are always on), at most 5 redirects, no proxy and no cookies.
// One worker thread per client drives every transfer; results come back to the
// isolate that made the client, as tasks, each transfer's events in order, and
// a transfer is freed on that isolate too, never on the worker.
//
// Requests carry only the caller's headers, Host and the body's framing. The
// response body is a single-subscription stream of byte chunks ending in done
// or in an error (never a short success); cancelling the subscription aborts
// the transfer. An unread body queues at most a few MiB before the transfer
// pauses for the listener. Every transfer is bounded in time twice: by the
// idle timeout (no byte for so long) and by the total timeout (two minutes by
// default, paused time included), and in size by the body cap.
//
// Failures are exceptions (see io_errors.h): SocketException, HandshakeException,
// HttpException and TimeoutException, each naming the URI. Bad methods, header
// names or values and unsupported URIs are ArgumentErrors; a closed client
// refuses new requests with a StateError.
//
// Example:
//   toolkit::HttpClient client;
//   auto request = co_await client.openUrl("GET", toolkit::Uri::Parse(url));
//   request.headers().add("accept", "text/plain");
//   auto response = co_await request.close();
//   response.statusCode;  // 200
//   response.body.listen([](const std::vector<uint8_t>& chunk) { ... });
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/toolkit/runtime/clock.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/runtime/stream.h"
#include "platform/toolkit/runtime/uri.h"

namespace toolkit {

using ByteChunk = std::vector<uint8_t>;

// The response-body cap of a client made without one of its own (16 MiB).
inline constexpr int64_t kDefaultMaxResponseBytes = int64_t(16) << 20;
// The total time of a transfer, from its start to the end of its body, of a
// client made without one of its own: the idle timeout alone lets a reply
// that drips a byte now and then run for ever. Two minutes are twice the idle
// timeout and hold a body of the default cap at about 1.1 Mbit/s.
inline constexpr Duration kDefaultTotalTimeout = Seconds(120);

struct HttpClientSettings {
  Duration connectTimeout = Seconds(30);
  // No byte in either direction for this long fails the transfer.
  Duration idleTimeout = Seconds(60);
  // A transfer that has not ended this long after it started fails with a
  // TimeoutException, however steadily its bytes arrive.
  Duration totalTimeout = kDefaultTotalTimeout;
  // Bodies larger than this fail with an HttpException; none: no cap.
  std::optional<int64_t> maxResponseBytes = kDefaultMaxResponseBytes;
  // A PEM file of CAs trusted besides the system's store.
  std::string extraTrustedCaFile{};
};

// Request headers: names and values in the order added, repeats kept (each
// value goes out as its own line).
class HttpHeaders {
 public:
  // Fails with an ArgumentError for a name that is not an HTTP token or a value
  // with CR, LF or NUL.
  void add(std::string_view name, std::string_view value);
  // Removes every value of `name` (matched without case).
  void remove(std::string_view name);
  std::vector<std::string> values(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

struct HttpClientResponse {
  int statusCode = 0;
  std::string reasonPhrase;
  // Lower-case names, each with its values in arrival order.
  std::vector<std::pair<std::string, std::vector<std::string>>> headers;
  // The announced length, when there is one.
  std::optional<int64_t> contentLength;
  // The URI that answered (after redirects).
  Uri uri;
  Stream<ByteChunk> body;

  // The values of a header (name in any case); empty when absent.
  std::vector<std::string> headerValues(std::string_view name) const;
  std::optional<std::string> header(std::string_view name) const;
};

class HttpClient;

namespace internal {
struct HttpTransfer;
struct HttpClientCore;
}  // namespace internal

// A request being written. Copies are handles of one request.
class HttpClientRequest {
 public:
  const std::string& method() const;
  const Uri& uri() const;
  HttpHeaders& headers() const;
  // Appends to the body; a StateError after close().
  void write(std::span<const uint8_t> bytes) const;
  void write(std::string_view text) const;
  // Sends the request; the future completes with the response once its headers
  // arrived, or fails. A StateError when called twice.
  Future<HttpClientResponse> close() const;

 private:
  friend class HttpClient;
  explicit HttpClientRequest(std::shared_ptr<internal::HttpTransfer> transfer)
      : transfer_(std::move(transfer)) {}
  std::shared_ptr<internal::HttpTransfer> transfer_;
};

class HttpClient {
 public:
  explicit HttpClient(HttpClientSettings settings = {});
  // Closes with force and joins the worker.
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  const HttpClientSettings& settings() const { return settings_; }

  // Opens a request. Fails (in the returned future) with an ArgumentError for a
  // method that is not an HTTP token or a URI that is not http(s) with a host,
  // and with a StateError after close().
  Future<HttpClientRequest> openUrl(std::string_view method, const Uri& uri);

  // Refuses new requests. With `force`, also aborts the transfers in flight
  // (they fail with an HttpException); without, they run to their end.
  void close(bool force = false);
  bool isClosed() const { return closed_; }

 private:
  HttpClientSettings settings_;
  std::shared_ptr<internal::HttpClientCore> core_;
  std::thread worker_;
  bool closed_ = false;
};

}  // namespace toolkit

/*
 * Runs HTTP requests through libcurl's multi interface on one worker thread per client, and
 * delivers responses and errors on the isolate that created the client. A request gathers its data
 * in a shared HttpTransfer; closing it queues a command, from which the worker builds an easy
 * handle. The libcurl callbacks parse on the worker and post the head, the body chunks and the
 * end, in that order, as isolate tasks that complete the response future and feed its stream. In
 * the other direction, the listener's progress or cancellation queues resume and cancel commands.
 * Commands and shutdown flags are guarded by the core's mutex, while body backpressure uses two
 * atomics on the transfer.
 */
#include "platform/toolkit/http/http_client.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/toolkit/http/callback_driver.h"
#include "platform/toolkit/runtime/io_errors.h"

namespace toolkit {

namespace {

// Body bytes waiting for the listener before the transfer pauses, and the
// level at which it resumes.
constexpr int64_t kPauseAbove = 4 << 20;
// The gap between 4 MiB and 1 MiB keeps a transfer from switching between paused and running on
// nearly every chunk.
constexpr int64_t kResumeBelow = 1 << 20;
// A long because curl_easy_setopt is variadic and reads this option as one. A sixth redirect ends
// in CURLE_TOO_MANY_REDIRECTS.
constexpr long kMaxRedirects = 5;

// The cast matters: isalnum is undefined for negative values, which a plain char can hold for
// bytes above 127.
bool IsTokenChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool IsToken(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsTokenChar);
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) { return Lower(a) == Lower(b); }

// Strips blanks and line ends from both sides but keeps inner ones, so " a b\r\n" becomes "a b".
// Text made up of nothing else gives an empty string.
std::string Trim(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return "";
  size_t end = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(begin, end - begin + 1));
}

// call_once makes concurrent first clients wait until libcurl's global setup has finished, and
// later calls do nothing.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What a failed transfer becomes on the isolate's side.
struct Failure {
  enum class Kind { kSocket, kHandshake, kHttp, kTimeout };
  Kind kind;
  std::string message;
  int osError = 0;

  AsyncError make() const {
    switch (kind) {
      case Kind::kSocket: return AsyncError::Of(SocketException(message, osError));
      case Kind::kHandshake: return AsyncError::Of(HandshakeException(message));
      case Kind::kTimeout: return AsyncError::Of(TimeoutException(message));
      case Kind::kHttp: break;
    }
    return AsyncError::Of(HttpException(message));
  }
};

}  // namespace

// ---- HttpHeaders -------------------------------------------------------------

void HttpHeaders::add(std::string_view name, std::string_view value) {
  // Both checks run before anything is stored, so a rejected header leaves the list unchanged. CR
  // or LF in a value would begin another header line, and a NUL would cut the line short when it
  // is passed to libcurl as a C string.
  if (!IsToken(name)) throw ArgumentError("Not an HTTP header name", "name", std::string(name));
  // The explicit length of 3 is needed to keep the NUL in the search set; a view built from the
  // literal alone would stop before it.
  if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
    throw ArgumentError("Header value contains CR, LF or NUL", "value");
  }
  entries_.emplace_back(std::string(name), std::string(value));
}

// Drops every entry with this name, whatever its case, and does nothing when there is none.
void HttpHeaders::remove(std::string_view name) {
  std::erase_if(entries_, [&](const auto& entry) { return EqualsIgnoreCase(entry.first, name); });
}

std::vector<std::string> HttpHeaders::values(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [n, v] : entries_) {
    if (EqualsIgnoreCase(n, name)) out.push_back(v);
  }
  return out;
}

std::vector<std::string> HttpClientResponse::headerValues(std::string_view name) const {
  // Just the requested name is lowered, because onHeaderLine already stored the received names in
  // lower case.
  std::string key = Lower(name);
  for (const auto& [n, values] : headers) {
    if (n == key) return values;
  }
  return {};
}

// Gives the first value when a header was repeated, and nullopt when it is absent; a header
// present with no text gives an empty string instead.
std::optional<std::string> HttpClientResponse::header(std::string_view name) const {
  auto values = headerValues(name);
  if (values.empty()) return std::nullopt;
  return values.front();
}

namespace internal {

// The bodies of one isolate that may still be listened to; when the isolate
// goes away, their streams let go of their transfers.
struct LiveBodies {
  std::vector<std::weak_ptr<HttpTransfer>> bodies;
  void add(const std::shared_ptr<HttpTransfer>& transfer) {
    // Each new body first clears out the entries of freed transfers, so the list doesn't grow with
    // the number of requests made. The pointers are weak so that being listed keeps no transfer
    // alive.
    std::erase_if(bodies, [](const auto& weak) { return weak.expired(); });
    bodies.push_back(transfer);
  }
  ~LiveBodies();
};

// Shared by the client and its worker thread, each holding a reference. The mutex guards the
// commands, the three flags below them and the lifetime of the multi handle, which other threads
// touch just to wake the worker.
struct HttpClientCore {
  Isolate* isolate = nullptr;
  HttpClientSettings settings;
  CURLM* multi = nullptr;

  std::mutex mutex;
  struct Command {
    enum class Kind { kAdd, kResume, kCancel } kind;
    std::shared_ptr<HttpTransfer> transfer;
  };
  std::vector<Command> commands;
  bool stop = false;        // the worker ends
  bool force = false;       // abort what is in flight
  bool workerDone = false;  // the multi handle is gone
  // Atomic so that closing a request can check it without the mutex and fail at once, before
  // anything is queued.
  std::atomic<bool> forceClosed{false};

  // Worker only.
  std::vector<std::shared_ptr<HttpTransfer>> active;
  // References the worker lets go of, handed back to the isolate in one task:
  // a transfer's isolate-side state (its futures and stream) is freed on the
  // isolate, never on the worker, whose pool of small blocks would otherwise
  // fill with blocks it never reuses.
  std::vector<std::shared_ptr<HttpTransfer>> released;

  // Queues work for the worker and wakes it from its poll. The wakeup happens under the lock
  // because the worker frees the multi handle under the same lock; once workerDone is set, the
  // command is dropped and the freed handle isn't touched.
  void command(Command::Kind kind, std::shared_ptr<HttpTransfer> transfer) {
    std::lock_guard<std::mutex> lock(mutex);
    if (workerDone) return;
    commands.push_back(Command{kind, std::move(transfer)});
    curl_multi_wakeup(multi);
  }

  void run();
  void start(const std::shared_ptr<HttpTransfer>& transfer);
  void finish(const std::shared_ptr<HttpTransfer>& transfer, std::optional<Failure> failure);
  void handBack();
};

// One request and its response, held by the request object, queued commands, posted tasks and the
// stream's callbacks. It must be owned by a shared_ptr, since its methods call shared_from_this().
// The link to the core is weak, so a body read late doesn't keep the core alive.
struct HttpTransfer : std::enable_shared_from_this<HttpTransfer> {
  // Written on the isolate before sending, read by the worker after.
  std::weak_ptr<HttpClientCore> core;
  Isolate* isolate = nullptr;
  std::string method;
  Uri uri;
  HttpHeaders headers;
  std::string body;
  std::string url;
  HttpClientSettings settings;

  // Isolate only.
  bool sent = false;
  Completer<HttpClientResponse> response;
  StreamController<ByteChunk> controller{true};
  std::deque<ByteChunk> pending;
  bool responded = false;
  bool listening = false;
  bool cancelled = false;
  bool ended = false;
  bool streamEnded = false;
  std::optional<Failure> endFailure;

  // Both sides.
  std::atomic<int64_t> queued{0};
  std::atomic<bool> paused{false};

  // Worker only.
  CURL* easy = nullptr;
  curl_slist* list = nullptr;
  char errorText[CURL_ERROR_SIZE] = {0};
  int status = 0;
  std::string reason;
  std::vector<std::pair<std::string, std::vector<std::string>>> responseHeaders;
  // Where each name stands in responseHeaders: a reply may carry as many
  // distinct names as the header cap holds, each looked up once.
  std::unordered_map<std::string, size_t> responseHeaderIndex;
  // Set by the worker when it posts the head, whereas responded is set by the isolate when that
  // task runs.
  bool headersDelivered = false;
  int64_t received = 0;
  bool capExceeded = false;

  ~HttpTransfer() {
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (list != nullptr) curl_slist_free_all(list);
  }

  std::string describe(const std::string& what) const { return what + ", uri = " + uri.toString(); }

  // ---- isolate side ----

  void flush() {
    // The conditions are tested again for each chunk, so a cancel made while one is being
    // delivered stops the rest.
    while (listening && !cancelled && !pending.empty()) {
      ByteChunk chunk = std::move(pending.front());
      pending.pop_front();
      // fetch_sub returns the value before the subtraction, so the size is taken off again to get
      // the new level. With 1,050,000 bytes queued and a chunk of 16,384, left is 1,033,616, below
      // the 1,048,576 mark, and a paused transfer resumes.
      int64_t left = queued.fetch_sub(int64_t(chunk.size())) - int64_t(chunk.size());
      // The exchange lets one caller win the flag, so one pause leads to at most one resume
      // command.
      if (left < kResumeBelow && paused.exchange(false)) {
        if (auto owner = core.lock()) {
          owner->command(HttpClientCore::Command::Kind::kResume, shared_from_this());
        }
      }
      controller.add(std::move(chunk));
    }
    if (listening && !cancelled && pending.empty() && ended && !streamEnded) {
      // The stream ends in done or in an error, never in both.
      streamEnded = true;
      if (endFailure) {
        controller.addError(endFailure->make());
      } else {
        controller.close();
      }
      releaseStream();
    }
  }

  void deliverResponse(HttpClientResponse head) {
    // The stream's callbacks own the transfer until the body has ended or was
    // cancelled (or the isolate goes away), so a body may be listened to late.
    auto self = shared_from_this();
    controller.onListen([self] {
      self->listening = true;
      // Events start after listen() returned, as for any stream.
      ScheduleMicrotask([self] { self->flush(); });
    });
    controller.onCancel([self] {
      // With the body ended and nothing waiting, flush() is finishing or has finished the stream,
      // so there is nothing to cancel.
      if (self->ended && self->pending.empty()) return;
      self->cancelled = true;
      self->pending.clear();
      if (auto owner = self->core.lock()) {
        owner->command(HttpClientCore::Command::Kind::kCancel, self);
      }
      // Deferred because releaseStream() replaces the callback that is running now, which would
      // destroy its captured self in the middle of the call.
      ScheduleMicrotask([self] { self->releaseStream(); });
    });
    // Registered so that the isolate's teardown can break the ownership cycle: the transfer owns
    // the controller, whose callbacks own the transfer.
    self->isolate->attachment<LiveBodies>().add(self);
    head.body = controller.stream();
    responded = true;
    response.complete(std::move(head));
  }

  // Drops the stream's hold on the transfer.
  void releaseStream() {
    controller.onListen(nullptr);
    controller.onCancel(nullptr);
  }

  // Before a head has arrived, the failure goes to the response future; afterwards it belongs to
  // the body stream. It is kept until the waiting chunks have been delivered, so bytes received
  // before a failure still reach the listener.
  void deliverEnd(std::optional<Failure> failure) {
    if (!responded) {
      response.completeError(
          (failure ? *failure : Failure{Failure::Kind::kHttp, describe("No response"), 0}).make());
      return;
    }
    ended = true;
    endFailure = std::move(failure);
    flush();
  }

  // ---- worker side ----

  void post(std::function<void()> task) { isolate->post(std::move(task)); }

  // The transfer is over: a response that had no body gets its head first.
  void complete(std::optional<Failure> failure) {
    // Covers a transfer that succeeded without its head being posted earlier. The head must be
    // posted before the end, or deliverEnd would see no response and fail the future.
    if (!failure && !headersDelivered) deliverHeaders();
    auto self = shared_from_this();
    post([self, failure = std::move(failure)]() mutable { self->deliverEnd(std::move(failure)); });
  }

  // Takes a snapshot of the parsed head on the worker and posts it. The easy handle must still
  // exist here, because the effective URL is read from it.
  void deliverHeaders() {
    headersDelivered = true;
    HttpClientResponse head;
    head.statusCode = status;
    head.reasonPhrase = reason;
    head.headers = responseHeaders;
    head.uri = uri;
    char* effective = nullptr;
    // After redirects this is the address of the last request; if it can't be read or parsed, the
    // original URI stays.
    if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) {
      if (auto parsed = Uri::TryParse(effective)) head.uri = *parsed;
    }
    bool chunked = false;
    for (const auto& value : head.headerValues("transfer-encoding")) {
      if (Lower(value).find("chunked") != std::string::npos) chunked = true;
    }
    // A chunked body is framed by its chunks, so a stated length is ignored.
    if (auto length = head.header("content-length"); length && !chunked) {
      char* end = nullptr;
      long long value = strtoll(length->c_str(), &end, 10);
      // The whole text must be a number: "1024" gives 1024, while "12x" stops at the x and "-5" is
      // negative, and both leave contentLength as it was.
      if (!length->empty() && *end == '\0' && value >= 0) head.contentLength = value;
    }
    auto self = shared_from_this();
    post([self, head = std::move(head)]() mutable { self->deliverResponse(std::move(head)); });
  }

  void onHeaderLine(std::string_view line) {
    if (headersDelivered) return;  // trailers
    if (line.starts_with("HTTP/")) {
      // A new status line starts a new reply, so the headers of an interim reply or of a followed
      // redirect are thrown away.
      responseHeaders.clear();
      responseHeaderIndex.clear();
      // For "HTTP/1.1 404 Not Found", the first space is at 8 and rest begins with "404"; the
      // status is its first three characters and the reason starts at offset 4. A line with no
      // reason gives an empty one.
      size_t sp1 = line.find(' ');
      std::string_view rest = sp1 == std::string_view::npos ? "" : line.substr(sp1 + 1);
      status = atoi(std::string(rest.substr(0, 3)).c_str());
      reason = rest.size() > 4 ? Trim(rest.substr(4)) : "";
      return;
    }
    // The blank line ends one header block. The head goes out here unless another reply is
    // expected: after a 1xx status, or after a redirect with a Location, which libcurl follows by
    // itself.
    if (Trim(line).empty()) {
      bool informational = status >= 100 && status < 200;
      bool followed = (status == 301 || status == 302 || status == 303 || status == 307 ||
                       status == 308) &&
                      responseHeaderIndex.contains("location");
      if (!informational && !followed) deliverHeaders();
      return;
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    std::string name = Lower(Trim(line.substr(0, colon)));
    std::string value = Trim(line.substr(colon + 1));
    // Tries to claim the next free position for the name. Of two Set-Cookie lines, the first
    // creates an entry and the second finds its index and adds its value there, which keeps the
    // names in order of arrival.
    auto [at, added] = responseHeaderIndex.try_emplace(name, responseHeaders.size());
    if (added) {
      responseHeaders.emplace_back(std::move(name), std::vector<std::string>{std::move(value)});
    } else {
      responseHeaders[at->second].second.push_back(std::move(value));
    }
  }

  size_t onBody(const char* data, size_t size) {
    if (!headersDelivered) deliverHeaders();
    // Checked before the piece is taken: with a limit of 1000 and 900 received, 100 more bytes
    // pass but 200 fail. Returning 0 for a piece that isn't empty makes libcurl stop with
    // CURLE_WRITE_ERROR, which Classify() tells apart by capExceeded.
    if (settings.maxResponseBytes && received + int64_t(size) > *settings.maxResponseBytes) {
      capExceeded = true;
      return 0;
    }
    // The level is tested before this piece is added, so the queue can pass 4 MiB by up to one
    // piece. A paused piece isn't counted or stored, because libcurl delivers the same bytes again
    // after the resume.
    if (queued.load() > kPauseAbove) {
      paused.store(true);
      // The listener may have caught up meanwhile; whoever clears the flag
      // first decides whether a resume is on its way.
      if (queued.load() > kPauseAbove || !paused.exchange(false)) return CURL_WRITEFUNC_PAUSE;
    }
    received += int64_t(size);
    queued.fetch_add(int64_t(size));
    auto self = shared_from_this();
    // The bytes are copied because libcurl's buffer is valid only during the callback, while the
    // task runs later on another thread.
    post([self, chunk = ByteChunk(data, data + size)]() mutable {
      if (self->cancelled) {
        // Chunks already on their way when the body was cancelled still have to leave the count.
        self->queued.fetch_sub(int64_t(chunk.size()));
        return;
      }
      self->pending.push_back(std::move(chunk));
      self->flush();
    });
    return size;
  }
};

// Runs on the isolate's teardown and clears the callbacks that keep unfinished or unread bodies
// alive.
LiveBodies::~LiveBodies() {
  for (auto& weak : bodies) {
    if (auto transfer = weak.lock()) transfer->releaseStream();
  }
}

namespace {

// Reports the whole line as consumed even when the parser skipped it, since another value would
// make libcurl abort the transfer.
size_t HeaderCallback(char* data, size_t size, size_t count, void* user) {
  static_cast<HttpTransfer*>(user)->onHeaderLine(std::string_view(data, size * count));
  return size * count;
}

size_t WriteCallback(char* data, size_t size, size_t count, void* user) {
  return static_cast<HttpTransfer*>(user)->onBody(data, size * count);
}

// Called by libcurl while it sets up a TLS connection. The store belongs to the context and isn't
// freed here. A file that can't be loaded fails the connection with a code that Classify() reports
// as a handshake failure.
CURLcode AddTrustedCa(CURL*, void* context, void* user) {
  const auto* file = static_cast<const std::string*>(user);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(context));
  if (X509_STORE_load_file(store, file->c_str()) != 1) return CURLE_SSL_CACERT_BADFILE;
  return CURLE_OK;
}

// Turns a libcurl result into the kind of exception the caller will see. It needs the easy handle
// for the OS error, so it must run before finish() frees it.
Failure Classify(HttpTransfer& t, CURLcode code) {
  std::string text = t.errorText[0] != '\0' ? t.errorText : curl_easy_strerror(code);
  long osError = 0;
  curl_easy_getinfo(t.easy, CURLINFO_OS_ERRNO, &osError);
  if (osError != 0) text += " (OS Error: " + std::string(strerror(int(osError))) + ", errno = " +
                            std::to_string(osError) + ")";
  auto make = [&](Failure::Kind kind, std::string what) {
    return Failure{kind, t.describe(what), int(osError)};
  };
  switch (code) {
    // The connect, idle and total time limits set in start() all end in this one code.
    case CURLE_OPERATION_TIMEDOUT: return make(Failure::Kind::kTimeout, text);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_INITFAILED:
      return make(Failure::Kind::kHandshake, text);
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      // The same network error counts as a socket failure before the head is delivered, and as an
      // interrupted HTTP response after it.
      if (!t.headersDelivered) return make(Failure::Kind::kSocket, text);
      return make(Failure::Kind::kHttp, "Connection closed while receiving data: " + text);
    case CURLE_WRITE_ERROR:
    case CURLE_FILESIZE_EXCEEDED:
      // The limit can be hit in two ways: libcurl sees too large a declared length, or onBody()
      // counts past it. Both give the same message; other write errors keep libcurl's text.
      if (t.capExceeded || code == CURLE_FILESIZE_EXCEEDED) {
        return make(Failure::Kind::kHttp,
                    "Response body exceeds the limit of " +
                        std::to_string(t.settings.maxResponseBytes.value_or(0)) + " bytes");
      }
      return make(Failure::Kind::kHttp, text);
    case CURLE_PARTIAL_FILE:
      return make(Failure::Kind::kHttp, "Connection closed before the full body was received: " + text);
    case CURLE_TOO_MANY_REDIRECTS: return make(Failure::Kind::kHttp, "Redirect limit exceeded: " + text);
    case CURLE_UNSUPPORTED_PROTOCOL: return make(Failure::Kind::kHttp, "Redirect to an unsupported scheme: " + text);
    default: return make(Failure::Kind::kHttp, text);
  }
}

}  // namespace

// Builds the easy handle from the transfer and adds it to the multi handle. libcurl keeps raw
// pointers to the transfer and its error buffer, body and CA path, so the reference in active must
// last until the handle is removed.
void HttpClientCore::start(const std::shared_ptr<HttpTransfer>& t) {
  CURL* easy = curl_easy_init();
  t->easy = easy;
  curl_easy_setopt(easy, CURLOPT_URL, t->url.c_str());
  curl_easy_setopt(easy, CURLOPT_PRIVATE, t.get());
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->errorText);
  // Stops libcurl from using signals for its timeouts, which would not be sound in a process with
  // several threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(easy, CURLOPT_PROXY, "");  // the environment's proxies are ignored
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(t->settings.connectTimeout.count() / 1000));
  // Rounded up to whole seconds with a minimum of 1, because 0 would turn the check off: 1,500,000
  // microseconds become 2 seconds. Together with the limit of 1 byte per second, this ends a
  // stalled transfer.
  long idleSeconds = std::max<long>(1, long((t->settings.idleTimeout.count() + 999999) / 1000000));
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, idleSeconds);
  // At least 1 ms, since libcurl takes 0 to mean no limit at all.
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, std::max<long>(1, long(t->settings.totalTimeout.count() / 1000)));
  if (t->settings.maxResponseBytes) {
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(*t->settings.maxResponseBytes));
  }
  if (!t->settings.extraTrustedCaFile.empty()) {
    // Loaded into the connection's own store, next to the system's CAs.
    curl_easy_setopt(easy, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, AddTrustedCa);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &t->settings.extraTrustedCaFile);
  }
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, HeaderCallback);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, t.get());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteCallback);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());

  const std::string& method = t->method;
  // These three methods send a body section even when it is empty, so the request states a length
  // of 0.
  bool hasBody = !t->body.empty() || method == "POST" || method == "PUT" || method == "PATCH";
  if (method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (hasBody) {
    // The explicit size lets the body contain NUL bytes. POSTFIELDS doesn't copy the data and also
    // selects POST, so other methods have to override the name afterwards.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t->body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, t->body.data());
    if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  // Only the caller's headers go out: libcurl's own defaults are switched off.
  for (const auto& [name, value] : t->headers.entries()) {
    // In libcurl's list, "Name;" sends a header with no value, while "Name:" removes a default
    // header, so an empty value needs the semicolon.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    t->list = curl_slist_append(t->list, line.c_str());
  }
  for (const char* suppressed : {"Accept", "Expect", "Content-Type"}) {
    if (t->headers.values(suppressed).empty()) {
      t->list = curl_slist_append(t->list, (std::string(suppressed) + ":").c_str());
    }
  }
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->list);
  active.push_back(t);
  curl_multi_add_handle(multi, easy);
}

// Ends a transfer that has a handle. The reference moves to released before it leaves active, so
// the last one isn't dropped on the worker.
void HttpClientCore::finish(const std::shared_ptr<HttpTransfer>& t, std::optional<Failure> failure) {
  // The isolate's side of the end touches no handle: the handle goes after.
  t->complete(std::move(failure));
  curl_multi_remove_handle(multi, t->easy);
  curl_easy_cleanup(t->easy);
  t->easy = nullptr;
  released.push_back(t);
  std::erase(active, t);
}

void HttpClientCore::handBack() {
  if (released.empty()) return;
  // The empty task exists for its capture: destroying it on the isolate drops the references
  // there.
  isolate->post([drop = std::move(released)] {});
  // A moved-from vector has an unspecified state, so it is cleared before it is used again.
  released.clear();
}

// The worker's loop: take the queued commands, apply them, let libcurl work, collect finished
// transfers, then sleep until there is network activity, a wakeup or a second has passed.
void HttpClientCore::run() {
  for (;;) {
    std::vector<Command> batch;
    bool stopping, aborting;
    {
      std::lock_guard<std::mutex> lock(mutex);
      // Commands and flags are read under one lock, so the batch holds everything queued before
      // the stop seen with it. The swap keeps the lock short and lets the isolate queue more
      // meanwhile.
      batch.swap(commands);
      stopping = stop;
      aborting = force;
    }
    for (auto& c : batch) {
      auto& t = c.transfer;
      switch (c.kind) {
        case Command::Kind::kAdd:
          if (aborting) {
            // No handle was made for this transfer, so its end is posted directly instead of going
            // through finish().
            t->post([t] {
              t->deliverEnd(Failure{Failure::Kind::kHttp, t->describe("Client closed"), 0});
            });
          } else {
            start(t);
          }
          break;
        case Command::Kind::kResume:
          // A resume may arrive after the transfer has finished, when the handle is already gone.
          if (t->easy != nullptr) curl_easy_pause(t->easy, CURLPAUSE_CONT);
          break;
        case Command::Kind::kCancel:
          // Nothing is posted back: the isolate side has already marked the body cancelled and
          // releases the stream itself.
          if (t->easy != nullptr) {
            curl_multi_remove_handle(multi, t->easy);
            curl_easy_cleanup(t->easy);
            t->easy = nullptr;
            std::erase(active, t);
          }
          break;
      }
      released.push_back(std::move(t));
    }
    batch.clear();
    if (aborting) {
      // A copy, because finish() erases from active, which would invalidate the loop.
      auto inFlight = active;
      for (auto& t : inFlight) {
        finish(t, Failure{Failure::Kind::kHttp, t->describe("Client closed"), 0});
      }
    }
    if (stopping) break;
    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      HttpTransfer* raw = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &raw);
      auto it = std::find_if(active.begin(), active.end(),
                             [raw](const auto& t) { return t.get() == raw; });
      if (it == active.end()) continue;
      std::shared_ptr<HttpTransfer> t = *it;
      // Copied out now, because the message is no longer valid once finish() removes the handle
      // from the multi handle.
      CURLcode code = message->data.result;
      finish(t, code == CURLE_OK ? std::nullopt : std::optional<Failure>(Classify(*t, code)));
    }
    handBack();
    // A wakeup sent while the worker was busy makes this call return at once, so a command queued
    // since the swap doesn't wait out the second.
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  // Held until workerDone is set, so that no other thread can wake a multi handle that is being
  // freed. The easy handles are removed first, as libcurl requires before the multi cleanup.
  std::lock_guard<std::mutex> lock(mutex);
  for (auto& t : active) {
    curl_multi_remove_handle(multi, t->easy);
    curl_easy_cleanup(t->easy);
    t->easy = nullptr;
    released.push_back(std::move(t));
  }
  active.clear();
  handBack();
  curl_multi_cleanup(multi);
  multi = nullptr;
  workerDone = true;
}

// ---- HttpCallbackDriver -------------------------------------------------------

HttpCallbackDriver::HttpCallbackDriver(const Uri& uri, HttpClientSettings settings)
    : transfer_(std::make_shared<HttpTransfer>()) {
  GlobalInit();
  // The core is left unset here, so a resume or cancel finds no owner and sends no command.
  transfer_->isolate = &Isolate::Current();
  transfer_->method = "GET";
  transfer_->uri = uri;
  transfer_->url = uri.withoutFragment().toString();
  transfer_->settings = std::move(settings);
  transfer_->sent = true;
  // A handle that is never performed: the callbacks read the effective URL and
  // the OS error of it.
  transfer_->easy = curl_easy_init();
  curl_easy_setopt(transfer_->easy, CURLOPT_URL, transfer_->url.c_str());
}

HttpCallbackDriver::~HttpCallbackDriver() = default;

size_t HttpCallbackDriver::headerLine(std::string_view line) {
  return HeaderCallback(const_cast<char*>(line.data()), 1, line.size(), transfer_.get());
}

size_t HttpCallbackDriver::body(std::string_view bytes) {
  size_t taken = WriteCallback(const_cast<char*>(bytes.data()), 1, bytes.size(), transfer_.get());
  // A pause is not a refusal. An empty piece returns 0, which equals its size, so it isn't counted
  // as one either.
  if (taken != bytes.size() && taken != CURL_WRITEFUNC_PAUSE) refused_ = true;
  return taken;
}

void HttpCallbackDriver::end() {
  transfer_->complete(refused_ ? std::optional<Failure>(Classify(*transfer_, CURLE_WRITE_ERROR)) : std::nullopt);
}

Future<HttpClientResponse> HttpCallbackDriver::response() const { return transfer_->response.future(); }

}  // namespace internal

// ---- HttpClientRequest -------------------------------------------------------

const std::string& HttpClientRequest::method() const { return transfer_->method; }
const Uri& HttpClientRequest::uri() const { return transfer_->uri; }
HttpHeaders& HttpClientRequest::headers() const { return transfer_->headers; }

void HttpClientRequest::write(std::span<const uint8_t> bytes) const {
  if (transfer_->sent) throw StateError("Request already closed");
  transfer_->body.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void HttpClientRequest::write(std::string_view text) const {
  if (transfer_->sent) throw StateError("Request already closed");
  transfer_->body.append(text);
}

Future<HttpClientResponse> HttpClientRequest::close() const {
  auto& t = transfer_;
  if (t->sent) throw StateError("Request already closed");
  // Set before anything can fail, so a request can be closed once and later writes throw, even
  // when the client turns out to be closed.
  t->sent = true;
  auto core = t->core.lock();
  if (!core || core->forceClosed.load()) {
    t->response.completeError(HttpException(t->describe("Client closed")));
    return t->response.future();
  }
  core->command(internal::HttpClientCore::Command::Kind::kAdd, t);
  return t->response.future();
}

// ---- HttpClient --------------------------------------------------------------

HttpClient::HttpClient(HttpClientSettings settings)
    : settings_(std::move(settings)), core_(std::make_shared<internal::HttpClientCore>()) {
  GlobalInit();
  core_->isolate = &Isolate::Current();
  core_->settings = settings_;
  core_->multi = curl_multi_init();
  // The thread gets its own reference to the core, and starts after the isolate and the multi
  // handle are set, so run() can use them without a lock.
  auto core = core_;
  worker_ = std::thread([core] { core->run(); });
}

HttpClient::~HttpClient() {
  // Force is set before stop, so a worker that sees stop also sees force and fails the transfers
  // in flight before it leaves. The join then guarantees that no callback runs after the client is
  // gone.
  close(true);
  {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->stop = true;
    if (core_->multi != nullptr) curl_multi_wakeup(core_->multi);
  }
  worker_.join();
}

// Checks the arguments and prepares a transfer without touching the network; the request is sent
// when it is closed. Bad input comes back as a failed future, not as an exception.
Future<HttpClientRequest> HttpClient::openUrl(std::string_view method, const Uri& uri) {
  if (closed_) return Future<HttpClientRequest>::Failed(StateError("HTTP client is closed"));
  if (!IsToken(method)) {
    return Future<HttpClientRequest>::Failed(
        ArgumentError("Not an HTTP method", "method", std::string(method)));
  }
  if (uri.scheme() != "http" && uri.scheme() != "https") {
    return Future<HttpClientRequest>::Failed(
        ArgumentError("Unsupported scheme", "uri", uri.toString()));
  }
  if (uri.host().empty()) {
    return Future<HttpClientRequest>::Failed(ArgumentError("No host", "uri", uri.toString()));
  }
  auto transfer = std::make_shared<internal::HttpTransfer>();
  transfer->core = core_;
  transfer->isolate = core_->isolate;
  transfer->method = std::string(method);
  transfer->uri = uri;
  // The fragment is left out because it is not part of what goes to a server; uri itself keeps it.
  transfer->url = uri.withoutFragment().toString();
  transfer->settings = settings_;
  return MakeFuture(HttpClientRequest(std::move(transfer)));
}

// Without force, this just refuses new openUrl() calls: requests already opened can still be sent,
// and running transfers go on. With force, the worker is woken to fail them.
void HttpClient::close(bool force) {
  closed_ = true;
  if (!force) return;
  core_->forceClosed.store(true);
  std::lock_guard<std::mutex> lock(core_->mutex);
  core_->force = true;
  if (core_->multi != nullptr) curl_multi_wakeup(core_->multi);
}

}  // namespace toolkit

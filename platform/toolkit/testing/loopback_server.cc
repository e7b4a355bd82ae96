/*
 * Runs a small HTTP/1.1 server on one background thread, makes a self-signed certificate for its
 * TLS mode, and parses multipart bodies. The thread's poll loop accepts connections, collects
 * bytes until a request is complete, looks up a handler, and turns the returned answer into a
 * queue of steps. Those steps are then played out as far as the socket, the clock and the hold
 * flag allow, so a waiting answer does not block the other connections. Test threads share routes,
 * recorded requests, counters and flags with the loop under one mutex, and a byte in a pipe wakes
 * the loop when a flag changes. The sockets and their buffers belong to the server thread alone
 * while it runs.
 */
#include "platform/toolkit/testing/loopback_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <stdexcept>

#include "testing/systest/tool.h"

namespace toolkit::testing {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The size test comes first because std::equal with three iterators reads as many characters from
// `b` as `a` has.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is undefined for negative values, which a plain char above 0x7F can have,
           // hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Strips spaces and tabs at both ends only: " a b\t" gives "a b", and a blank or empty text gives
// "".
std::string Trim(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return "";
  size_t end = text.find_last_not_of(" \t");
  return std::string(text.substr(begin, end - begin + 1));
}

// After a TLS call returned `result` <= 0: whether it only has to wait for
// the socket (else the connection has failed; the error queue is cleared).
bool SslWouldBlock(SSL* ssl, int result) {
  int error = SSL_get_error(ssl, result);
  if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return true;
  // SSL_get_error also looks at this thread's error queue, which all connections share; an entry
  // left here could make another connection's next call look failed.
  ERR_clear_error();
  return false;
}

// One thing a connection does next while answering.
struct Step {
  // kSend queues bytes, kDelay waits out a pause, kHold waits for release(), kNever stays put for
  // good, kReset aborts the connection, and kClose ends it in order.
  enum class Kind { kSend, kDelay, kHold, kNever, kReset, kClose };
  Kind kind;
  std::string bytes;
  std::chrono::milliseconds delay{0};
};

// State of one accepted socket, owned through `open` and used on the server thread. The destructor
// closes whatever is still set, so code that closes early must put `ssl` and `fd` back to their
// empty values.
struct Connection {
  int fd = -1;
  SSL* ssl = nullptr;
  // True from the start on plain connections; with TLS, no request is read before it is set.
  bool handshakeDone = false;
  bool peerClosed = false;
  // Marks the connection for removal at the end of the current pass; it is not erased at once
  // because the loop is still indexing the list.
  bool dead = false;
  // Bytes received but not yet taken as a request; pipelined requests wait here while an earlier
  // one is being answered.
  std::string in;
  std::string out;
  // How much of `out` has been written. Both are reset once everything has gone, so a non-empty
  // `out` means that POLLOUT is needed.
  size_t outOffset = 0;
  std::deque<Step> steps;
  // True from the moment an answer is scripted until its last step is done; losing the peer in
  // between counts as an early close.
  bool answering = false;
  // End of the running kDelay step, unset otherwise; it also shortens the poll timeout.
  std::optional<SteadyClock::time_point> wakeAt;

  ~Connection() {
    // SSL_set_fd leaves the descriptor to its caller, so freeing the SSL object does not close it.
    if (ssl != nullptr) SSL_free(ssl);
    if (fd >= 0) close(fd);
  }
};

std::string Hex(size_t n) {
  char buffer[32];
  snprintf(buffer, sizeof buffer, "%zx", n);
  return buffer;
}

// The steps of one answer.
std::deque<Step> Script(const Answer& answer, bool head, bool closeAfter) {
  std::deque<Step> steps;
  // The lone kNever step keeps `answering` true, so the peer giving up is counted as an early
  // close.
  if (answer.noAnswer) {
    steps.push_back({Step::Kind::kNever, {}, {}});
    return steps;
  }
  // Placed before the head, so not even the status line goes out until release().
  if (answer.hold) steps.push_back({Step::Kind::kHold, {}, {}});
  closeAfter = closeAfter || answer.closeConnection;
  size_t total = 0;
  for (const auto& chunk : answer.chunks) total += chunk.size();
  std::string head_ = "HTTP/1.1 " + std::to_string(answer.status) + " " + answer.reason + "\r\n";
  for (const auto& [name, value] : answer.headers) head_ += name + ": " + value + "\r\n";
  switch (answer.framing) {
    case Answer::Framing::kLength:
      // The length is that of the whole body even when a reset will cut it short, so the client
      // can notice the missing bytes.
      head_ += "Content-Length: " + std::to_string(answer.announcedLength.value_or(int64_t(total))) +
               "\r\n";
      break;
    case Answer::Framing::kChunked: head_ += "Transfer-Encoding: chunked\r\n"; break;
    // Without a length or chunks, the end of the connection is the only mark of the body's end.
    case Answer::Framing::kUntilClose: closeAfter = true; break;
  }
  if (closeAfter) head_ += "Connection: close\r\n";
  head_ += "\r\n";
  steps.push_back({Step::Kind::kSend, head_, {}});
  // An answer to HEAD keeps the headers, Content-Length included, but skips the body with its
  // delays and any reset.
  if (!head) {
    size_t sent = 0;
    bool first = true;
    for (const auto& chunk : answer.chunks) {
      if (!first && answer.delayBetweenChunks.count() > 0) {
        steps.push_back({Step::Kind::kDelay, {}, answer.delayBetweenChunks});
      }
      first = false;
      std::string piece = chunk;
      bool reset = false;
      // Cuts the piece in which the limit is reached. With pieces "abcd" and "efgh" and a limit of
      // 6, the first passes (4 < 6), the second is cut to 6 - 4 = 2 bytes, "ef", and the reset
      // follows. A limit of 0 resets right after the head.
      if (answer.resetAfterBodyBytes && sent + piece.size() >= *answer.resetAfterBodyBytes) {
        piece.resize(*answer.resetAfterBodyBytes - sent);
        reset = true;
      }
      sent += piece.size();
      // An empty piece is left out, since a chunk of size 0 would end the body. A piece of 26
      // bytes gets the size line "1a".
      if (answer.framing == Answer::Framing::kChunked && !piece.empty()) {
        piece = Hex(piece.size()) + "\r\n" + piece + "\r\n";
      }
      if (!piece.empty()) steps.push_back({Step::Kind::kSend, piece, {}});
      if (reset) {
        steps.push_back({Step::Kind::kReset, {}, {}});
        return steps;
      }
    }
    // Reached when the body is shorter than the limit: everything is sent, then the reset comes in
    // place of the final chunk.
    if (answer.resetAfterBodyBytes) {
      steps.push_back({Step::Kind::kReset, {}, {}});
      return steps;
    }
    if (answer.framing == Answer::Framing::kChunked) {
      steps.push_back({Step::Kind::kSend, "0\r\n\r\n", {}});
    }
  }
  if (closeAfter) steps.push_back({Step::Kind::kClose, {}, {}});
  return steps;
}

// A plain-text answer whose body repeats the reason phrase; used for the server's own error
// replies.
Answer Simple(int status, std::string reason) {
  Answer answer;
  answer.status = status;
  answer.reason = std::move(reason);
  answer.chunks = {answer.reason};
  answer.headers = {{"Content-Type", "text/plain"}};
  return answer;
}

}  // namespace

// ---- TestCertificate ---------------------------------------------------------

TestCertificate::TestCertificate()
    : certificateFile_(directory_.file("certificate.pem")), keyFile_(directory_.file("key.pem")) {
  const systest::ToolResult made = systest::RunTool(
      {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", keyFile_, "-out", certificateFile_,
       "-days", "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"});
  if (!made.ok()) throw std::runtime_error("openssl req failed to make the test certificate: " + made.err);
  FILE* file = fopen(certificateFile_.c_str(), "r");
  if (file == nullptr) throw std::runtime_error("test certificate missing");
  X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr);
  fclose(file);
  if (certificate == nullptr) throw std::runtime_error("test certificate unreadable");
  unsigned char* der = nullptr;
  // With `der` null, i2d_PUBKEY allocates the buffer itself, which is why it is released with
  // OPENSSL_free below. The key is only borrowed from the certificate, so the certificate is freed
  // last.
  int length = i2d_PUBKEY(X509_get0_pubkey(certificate), &der);
  unsigned char digest[32];
  SHA256(der, size_t(length), digest);
  OPENSSL_free(der);
  X509_free(certificate);
  unsigned char encoded[64];
  // The 32 digest bytes become 44 base64 characters; EVP_EncodeBlock also writes a terminating
  // NUL, which fits in 64 bytes and is not part of the returned length.
  int n = EVP_EncodeBlock(encoded, digest, sizeof digest);
  spkiSha256_.assign(reinterpret_cast<char*>(encoded), size_t(n));
}

// The folder goes, with both files, with directory_.
TestCertificate::~TestCertificate() = default;

const TestCertificate& TestCertificate::Shared() {
  // Made on first use and removed, folder and all, at exit: a server reads the
  // files only when it starts.
  static const TestCertificate shared;
  return shared;
}

// ---- RecordedRequest ---------------------------------------------------------

std::string RecordedRequest::path() const { return target.substr(0, target.find('?')); }

std::vector<std::string> RecordedRequest::headerValues(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [n, v] : headers) {
    if (EqualsIgnoreCase(n, name)) values.push_back(v);
  }
  return values;
}

// With repeated headers the first one wins; nullopt means absent, while a header sent without a
// value gives "".
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  auto values = headerValues(name);
  if (values.empty()) return std::nullopt;
  return values.front();
}

// ---- Multipart ---------------------------------------------------------------

namespace {

// Undoes only the three escapes that form encoding uses for names, in upper-case hex; other text
// stays as it is, so "%41" remains "%41". Each match adds 2 to `i` and the loop adds the third.
// Output is not scanned again.
std::string DecodeFormName(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    std::string_view rest = text.substr(i);
    if (rest.starts_with("%22")) {
      out += '"';
      i += 2;
    } else if (rest.starts_with("%0D")) {
      out += '\r';
      i += 2;
    } else if (rest.starts_with("%0A")) {
      out += '\n';
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The value of parameter `name` in a header value like `form-data; name="x"`.
std::optional<std::string> Parameter(std::string_view value, std::string_view name) {
  // `pos` stands on the ';' before the next parameter, so the leading value, such as form-data, is
  // skipped.
  size_t pos = value.find(';');
  while (pos != std::string_view::npos) {
    size_t begin = value.find_first_not_of(" \t", pos + 1);
    if (begin == std::string_view::npos) break;
    size_t eq = value.find('=', begin);
    if (eq == std::string_view::npos) break;
    std::string key = Trim(value.substr(begin, eq - begin));
    std::string result;
    size_t next;
    if (eq + 1 < value.size() && value[eq + 1] == '"') {
      size_t close = value.find('"', eq + 2);
      if (close == std::string_view::npos) throw std::runtime_error("unterminated quoted parameter");
      result = std::string(value.substr(eq + 2, close - eq - 2));
      // Searching on from the closing quote keeps a ';' inside quotes from splitting the value:
      // filename="a;b" yields a;b. A backslash has no special meaning here.
      next = value.find(';', close);
    } else {
      next = value.find(';', eq);
      result = Trim(value.substr(eq + 1, next == std::string_view::npos ? std::string_view::npos
                                                                        : next - eq - 1));
    }
    if (EqualsIgnoreCase(key, name)) return result;
    pos = next;
  }
  return std::nullopt;
}

}  // namespace

// Each turn of the loop starts with `pos` on a delimiter and ends with it on the next one, until a
// delimiter followed by "--" closes the body. Anything after that is ignored.
std::vector<MultipartPart> ParseMultipart(std::string_view contentType, std::string_view body) {
  if (!EqualsIgnoreCase(Trim(contentType.substr(0, contentType.find(';'))), "multipart/form-data")) {
    throw std::runtime_error("not multipart/form-data: " + std::string(contentType));
  }
  auto boundary = Parameter(contentType, "boundary");
  if (!boundary || boundary->empty()) throw std::runtime_error("no boundary");
  const std::string delimiter = "--" + *boundary;
  std::vector<MultipartPart> parts;
  size_t pos = body.find(delimiter);
  // Text before the first boundary is rejected, not skipped.
  if (pos != 0) throw std::runtime_error("body does not start with the boundary");
  for (;;) {
    pos += delimiter.size();
    if (body.substr(pos, 2) == "--") return parts;  // the closing delimiter
    if (body.substr(pos, 2) != "\r\n") throw std::runtime_error("missing CRLF after boundary");
    pos += 2;
    size_t headerEnd = body.find("\r\n\r\n", pos);
    if (headerEnd == std::string_view::npos) throw std::runtime_error("unterminated part headers");
    MultipartPart part;
    std::string_view headerBlock = body.substr(pos, headerEnd - pos);
    while (!headerBlock.empty()) {
      size_t eol = headerBlock.find("\r\n");
      std::string_view line = headerBlock.substr(0, eol);
      size_t colon = line.find(':');
      if (colon == std::string_view::npos) throw std::runtime_error("malformed part header");
      part.headers.emplace_back(std::string(line.substr(0, colon)), Trim(line.substr(colon + 1)));
      // The last header line has no CRLF within the block, since the block ends before the blank
      // line; stopping here also keeps npos + 2 from wrapping round.
      if (eol == std::string_view::npos) break;
      headerBlock.remove_prefix(eol + 2);
    }
    for (const auto& [name, value] : part.headers) {
      if (EqualsIgnoreCase(name, "Content-Disposition")) {
        auto fieldName = Parameter(value, "name");
        if (!fieldName) throw std::runtime_error("part without a name");
        part.name = DecodeFormName(*fieldName);
        if (auto filename = Parameter(value, "filename")) part.filename = DecodeFormName(*filename);
      } else if (EqualsIgnoreCase(name, "Content-Type")) {
        part.contentType = value;
      }
    }
    size_t dataBegin = headerEnd + 4;
    // The CRLF before a boundary belongs to the delimiter, not the data, so "hi\r\n--b" yields
    // "hi". Data may contain CRLFs, or the boundary text in mid-line.
    size_t next = body.find("\r\n" + delimiter, dataBegin);
    if (next == std::string_view::npos) throw std::runtime_error("part without a closing boundary");
    part.data = std::string(body.substr(dataBegin, next - dataBegin));
    parts.push_back(std::move(part));
    // Skips that CRLF, which puts `pos` on the "--" of the delimiter, as the top of the loop
    // expects.
    pos = next + 2;
  }
}

// ---- LoopbackServer ----------------------------------------------------------

struct LoopbackServer::Impl {
  // The descriptors start at -1 so that the destructor can clean up after a constructor that threw
  // halfway.
  int listenFd = -1;
  int wakeRead = -1;
  int wakeWrite = -1;
  SSL_CTX* tls = nullptr;

  // Guards the fields from `stop` to `connections`. It is not recursive, so the server thread must
  // not hold it when calling a handler or markEarlyClose.
  mutable std::mutex mutex;
  // Signalled when a request is recorded or an early close is counted. Both kinds of waiter share
  // it, hence notify_all.
  mutable std::condition_variable changed;
  bool stop = false;
  bool released = false;
  std::map<std::pair<std::string, std::string>, Handler> routes;
  std::vector<RecordedRequest> requests;
  size_t earlyCloses = 0;
  size_t connections = 0;

  // Not under the mutex: only the server thread touches it until it has been joined.
  std::vector<std::unique_ptr<Connection>> open;

  void wake() const {
    char byte = 1;
    // The result can be ignored: the pipe is non-blocking, and if it is full it is already
    // readable, which wakes poll just as well.
    [[maybe_unused]] auto n = write(wakeWrite, &byte, 1);
  }

  ~Impl() {
    open.clear();
    if (tls != nullptr) SSL_CTX_free(tls);
    for (int fd : {listenFd, wakeRead, wakeWrite}) {
      if (fd >= 0) close(fd);
    }
  }
};

LoopbackServer::LoopbackServer() : LoopbackServer(Options()) {}

LoopbackServer::LoopbackServer(Options options)
    : options_(options), impl_(std::make_unique<Impl>()) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  impl_->wakeRead = pipeFds[0];
  impl_->wakeWrite = pipeFds[1];
  impl_->listenFd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (impl_->listenFd < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port; getsockname below reads back which one.
  address.sin_port = 0;
  if (bind(impl_->listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(impl_->listenFd, 128) != 0) {
    throw std::runtime_error(std::string("bind/listen on 127.0.0.1 failed: ") + strerror(errno));
  }
  socklen_t length = sizeof address;
  getsockname(impl_->listenFd, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  if (options_.certificate != nullptr) {
    impl_->tls = SSL_CTX_new(TLS_server_method());
    if (impl_->tls == nullptr ||
        SSL_CTX_use_certificate_file(impl_->tls, options_.certificate->certificateFile().c_str(),
                                     SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(impl_->tls, options_.certificate->keyFile().c_str(),
                                    SSL_FILETYPE_PEM) != 1) {
      throw std::runtime_error("TLS set-up of the loopback server failed");
    }
    // Partial writes let SSL_write report progress record by record, which `outOffset` follows.
    // The second mode allows a retry after a would-block to pass a different buffer address.
    SSL_CTX_set_mode(impl_->tls, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  }
  // Started last, because serve() uses the sockets, options and TLS context set up above. The
  // socket is already listening, so a client may connect before the thread first runs.
  thread_ = std::thread([this] { serve(); });
}

// The flag is set before the wake-up byte is written, so the woken loop is sure to see it. The
// join must come before the members go, as the thread uses them through `this`.
LoopbackServer::~LoopbackServer() {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->stop = true;
  }
  impl_->wake();
  if (thread_.joinable()) thread_.join();
}

std::string LoopbackServer::url(std::string_view path) const {
  return std::string(isTls() ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) +
         std::string(path);
}

void LoopbackServer::route(std::string method, std::string path, Answer answer) {
  // Wrapped as a handler that returns a copy each time, so the loop has one kind of route and the
  // answer can be served repeatedly.
  route(std::move(method), std::move(path),
        Handler([answer = std::move(answer)](const RecordedRequest&) { return answer; }));
}

void LoopbackServer::route(std::string method, std::string path, Handler handler) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->routes[{std::move(method), std::move(path)}] = std::move(handler);
}

void LoopbackServer::release() {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Stays set for the life of the server, so later held answers pass straight through.
    impl_->released = true;
  }
  impl_->wake();
}

std::vector<RecordedRequest> LoopbackServer::requests() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // Returns a copy, since the server thread may append to the vector as soon as the lock is gone.
  return impl_->requests;
}

bool LoopbackServer::waitForRequests(size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  // `count` is a total since the start, not a number of new requests. Returns at once if it is
  // already reached, and false if the limit passes first.
  return impl_->changed.wait_for(lock, limit, [&] { return impl_->requests.size() >= count; });
}

size_t LoopbackServer::earlyCloses() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->earlyCloses;
}

bool LoopbackServer::waitForEarlyCloses(size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  return impl_->changed.wait_for(lock, limit, [&] { return impl_->earlyCloses >= count; });
}

size_t LoopbackServer::connectionCount() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->connections;
}

// Body of the server thread. Each pass polls the sockets, accepts new connections, then lets each
// connection shake hands, read, take a request and advance its answer, and finally drops the dead
// ones. All sockets are non-blocking; poll is the only intended wait, though a handler runs here
// too and holds up everything while it does.
void LoopbackServer::serve() {
  Impl& s = *impl_;
  // TLS writes go through write(), which raises SIGPIPE on a connection the
  // peer closed; blocked on this thread, the write fails with EPIPE instead
  // (plain sends pass MSG_NOSIGNAL).
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

  // Ends a connection whose peer has gone. Between answers this is an ordinary keep-alive close
  // and is not counted.
  auto markEarlyClose = [&s](Connection& c) {
    if (c.answering) {
      std::lock_guard<std::mutex> lock(s.mutex);
      ++s.earlyCloses;
      s.changed.notify_all();
    }
    c.dead = true;
  };

  // Reads what is available; false when the peer has gone.
  auto readSome = [&](Connection& c) {
    char buffer[16384];
    for (;;) {
      ssize_t n;
      if (c.ssl != nullptr) {
        n = SSL_read(c.ssl, buffer, sizeof buffer);
        if (n <= 0) return SslWouldBlock(c.ssl, int(n));
      } else {
        // A result of 0 means the peer closed its sending side, which is treated as having gone.
        n = recv(c.fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
        if (n <= 0) return false;
      }
      c.in.append(buffer, size_t(n));
      // Bounds what a client can pile up by pipelining while an answer waits. With the default
      // limits this is 2 * (65536 + 33554432) = 67239936 bytes.
      if (c.in.size() > 2 * (options_.maxHeaderBytes + options_.maxBodyBytes)) return false;
    }
  };

  // Writes what is pending; false on a failed write.
  auto writeSome = [&](Connection& c) {
    while (c.outOffset < c.out.size()) {
      const char* data = c.out.data() + c.outOffset;
      size_t size = c.out.size() - c.outOffset;
      ssize_t n;
      if (c.ssl != nullptr) {
        // SSL_write takes an int length, so each call is capped at 1 MiB.
        n = SSL_write(c.ssl, data, int(std::min<size_t>(size, 1 << 20)));
        if (n <= 0) return SslWouldBlock(c.ssl, int(n));
      } else {
        n = send(c.fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
        if (n < 0) return false;
      }
      c.outOffset += size_t(n);
    }
    c.out.clear();
    c.outOffset = 0;
    return true;
  };

  // Takes one complete request off the input and scripts its answer.
  auto takeRequest = [&](Connection& c) {
    size_t headerEnd = c.in.find("\r\n\r\n");
    if (headerEnd == std::string::npos) {
      if (c.in.size() > options_.maxHeaderBytes) {
        c.steps = Script(Simple(431, "Request Header Fields Too Large"), false, true);
        c.answering = true;
        // After a refusal the start of the next request is unknown, so the input is dropped and
        // the answer closes the connection.
        c.in.clear();
      }
      return;
    }
    RecordedRequest request;
    std::string_view head(c.in.data(), headerEnd);
    size_t eol = head.find("\r\n");
    std::string_view line = head.substr(0, eol);
    size_t sp1 = line.find(' ');
    size_t sp2 = line.rfind(' ');
    // Splits at the first and last space: "GET /a b HTTP/1.1" has the target "/a b", while "GET
    // /a" has a single space and is refused.
    bool bad = sp1 == std::string_view::npos || sp2 == sp1;
    if (!bad) {
      request.method = std::string(line.substr(0, sp1));
      request.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
      request.version = std::string(line.substr(sp2 + 1));
    }
    std::string_view rest = eol == std::string_view::npos ? "" : head.substr(eol + 2);
    while (!bad && !rest.empty()) {
      size_t end = rest.find("\r\n");
      std::string_view header = rest.substr(0, end);
      size_t colon = header.find(':');
      if (colon == std::string_view::npos || colon == 0) {
        bad = true;
        break;
      }
      request.headers.emplace_back(std::string(header.substr(0, colon)),
                                   Trim(header.substr(colon + 1)));
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 2);
    }
    size_t bodyLength = 0;
    if (!bad) {
      if (request.header("Transfer-Encoding")) bad = true;  // requests carry a length here
      if (auto length = request.header("Content-Length")) {
        char* endp = nullptr;
        unsigned long long value = strtoull(length->c_str(), &endp, 10);
        // Trailing characters, as in "12x", make the length invalid. A number too large for the
        // type comes back as its maximum and so ends in the 413 below.
        if (length->empty() || *endp != '\0') bad = true;
        if (value > options_.maxBodyBytes) {
          c.steps = Script(Simple(413, "Payload Too Large"), false, true);
          c.answering = true;
          c.in.clear();
          return;
        }
        bodyLength = size_t(value);
      }
    }
    if (bad) {
      c.steps = Script(Simple(400, "Bad Request"), false, true);
      c.answering = true;
      c.in.clear();
      return;
    }
    // The 4 is the blank line's "\r\n\r\n": with `headerEnd` at 40 and a body of 5, 49 bytes are
    // needed.
    if (c.in.size() < headerEnd + 4 + bodyLength) return;  // the body is still coming
    request.body = c.in.substr(headerEnd + 4, bodyLength);
    // Removes just this request, leaving a pipelined one at the front for the next call.
    c.in.erase(0, headerEnd + 4 + bodyLength);

    // Copied under the lock and called outside it, so a handler may itself call route() or
    // requests() without a deadlock.
    Handler handler;
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      auto it = s.routes.find({request.method, request.path()});
      // An exact method goes before "*"; the path is compared without its query.
      if (it == s.routes.end()) it = s.routes.find({"*", request.path()});
      if (it != s.routes.end()) handler = it->second;
    }
    Answer answer = handler ? handler(request) : Simple(404, "Not Found");
    auto connection = request.header("Connection");
    bool closeAfter = connection && EqualsIgnoreCase(*connection, "close");
    c.steps = Script(answer, request.method == "HEAD", closeAfter);
    c.answering = true;
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      // Recorded after the handler has run but before any byte of the answer is sent, so a client
      // that has its answer finds the request already listed.
      s.requests.push_back(std::move(request));
      s.changed.notify_all();
    }
  };

  // Runs the answer's steps as far as they can go now.
  auto advance = [&](Connection& c, SteadyClock::time_point now, bool released) {
    while (!c.dead) {
      // Pending bytes go first: a delay, reset or close must not start until the socket has taken
      // all earlier output.
      if (!c.out.empty()) {
        if (!writeSome(c)) {
          markEarlyClose(c);
          return;
        }
        if (!c.out.empty()) return;
      }
      if (c.steps.empty()) {
        c.answering = false;
        if (c.in.empty()) return;
        // The answer is finished but input remains, so a pipelined request is taken now; no new
        // socket event may come to announce it.
        takeRequest(c);
        if (!c.answering) return;
        continue;
      }
      Step& step = c.steps.front();
      switch (step.kind) {
        case Step::Kind::kSend:
          c.out = std::move(step.bytes);
          c.outOffset = 0;
          c.steps.pop_front();
          break;
        case Step::Kind::kDelay:
          // The pause starts when the step is first reached, after the preceding bytes were
          // written; later passes only compare against the stored time.
          if (!c.wakeAt) c.wakeAt = now + step.delay;
          if (now < *c.wakeAt) return;
          c.wakeAt.reset();
          c.steps.pop_front();
          break;
        case Step::Kind::kHold:
          if (!released) return;
          c.steps.pop_front();
          break;
        case Step::Kind::kNever: return;
        case Step::Kind::kReset: {
          // Lingering with a timeout of zero makes close() send an RST instead of the normal FIN.
          linger hard{1, 0};
          setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
          if (c.ssl != nullptr) {
            // Freed without SSL_shutdown, so no close_notify precedes the reset. `ssl` and `fd`
            // are cleared so that the destructor does not release them twice.
            SSL_free(c.ssl);
            c.ssl = nullptr;
          }
          close(c.fd);
          c.fd = -1;
          c.dead = true;
          return;
        }
        case Step::Kind::kClose:
          // Sends close_notify, by which a TLS client can tell a finished body from a truncated
          // one. The peer's own notice is not awaited.
          if (c.ssl != nullptr) SSL_shutdown(c.ssl);
          // Cleared first because this is the planned end of the answer, not an early close.
          c.answering = false;
          c.dead = true;
          return;
      }
    }
  };

  for (;;) {
    bool released;
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      // A stop requested just after this check is not lost: its byte stays in the pipe and makes
      // the poll below return at once.
      if (s.stop) break;
      released = s.released;
    }
    // Entries 0 and 1 are fixed, so connection i sits at index i + 2.
    std::vector<pollfd> fds = {{s.wakeRead, POLLIN, 0}, {s.listenFd, POLLIN, 0}};
    auto now = SteadyClock::now();
    // -1 lets poll sleep until an event; otherwise the nearest wake-up time decides.
    int timeout = -1;
    for (auto& c : s.open) {
      short events = POLLIN;
      if (!c->out.empty()) events |= POLLOUT;
      fds.push_back({c->fd, events, 0});
      if (c->wakeAt) {
        // The cast drops fractions, so one millisecond is added: 4.6 ms left gives 5, where 4
        // would wake the loop too soon.
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*c->wakeAt - now).count() + 1;
        timeout = timeout < 0 ? int(std::max<int64_t>(wait, 0))
                              : std::min(timeout, int(std::max<int64_t>(wait, 0)));
      }
    }
    if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) {
      char drain[64];
      // Empties the pipe, as a leftover byte would make each later poll return immediately. The
      // read fails once nothing is left, which ends the loop.
      while (read(s.wakeRead, drain, sizeof drain) > 0) {
      }
    }
    if (fds[1].revents & POLLIN) {
      for (;;) {
        int fd = accept4(s.listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) break;
        if (s.open.size() >= options_.maxConnections) {
          // Over the limit, the connection is accepted and closed at once, so the client does not
          // hang in the backlog. It is not included in connectionCount().
          close(fd);
          continue;
        }
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        if (s.tls != nullptr) {
          c->ssl = SSL_new(s.tls);
          SSL_set_fd(c->ssl, fd);
          SSL_set_accept_state(c->ssl);
        } else {
          c->handshakeDone = true;
        }
        s.open.push_back(std::move(c));
        std::lock_guard<std::mutex> lock(s.mutex);
        ++s.connections;
      }
    }
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      // Read again because release() may have been what ended the poll.
      released = s.released;
    }
    // Taken afresh after the sleep; the earlier value would make a delay that has just run out
    // look unfinished.
    now = SteadyClock::now();
    for (size_t i = 0; i < s.open.size(); ++i) {
      Connection& c = *s.open[i];
      // Connections accepted in this pass have no poll entry yet and count as having no events.
      short revents = i + 2 < fds.size() && fds[i + 2].fd == c.fd ? fds[i + 2].revents : 0;
      if (!c.handshakeDone) {
        int r = SSL_do_handshake(c.ssl);
        if (r == 1) {
          c.handshakeDone = true;
        } else {
          // A failed handshake drops the connection without counting an early close, as no request
          // was being answered.
          if (!SslWouldBlock(c.ssl, r)) c.dead = true;
          continue;
        }
      }
      // SSL_pending covers bytes already decrypted inside the SSL object, which poll on the socket
      // cannot report.
      if ((revents & (POLLIN | POLLHUP | POLLERR)) || (c.ssl != nullptr && SSL_pending(c.ssl) > 0)) {
        if (!readSome(c)) {
          markEarlyClose(c);
          continue;
        }
      }
      if (!c.answering) takeRequest(c);
      // Called for each connection that gets this far, with or without events, because a delay
      // running out or release() shows up in no socket's events.
      advance(c, now, released);
    }
    // Erased only after the loop, since removing an entry earlier would shift the indices that
    // match connections to poll entries.
    std::erase_if(s.open, [](const std::unique_ptr<Connection>& c) { return c->dead; });
  }
  s.open.clear();
}

}  // namespace toolkit::testing

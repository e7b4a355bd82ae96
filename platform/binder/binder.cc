// The transport: per client of a service, one SOCK_SEQPACKET Unix-domain
// connection for calls and a socket pair for replies (the client sends its end in
// its first message, which the service answers: welcome, or refused and why), up
// to two reader threads per connection, and per-context thread pools on which
// incoming calls that cannot be served at once and death notifications run. A
// service counts each connection against the process that holds it, as the
// kernel tells: the socket's peer at the connect, then the sender of the hello
// and of each call (the credentials the kernel attaches to every message), so
// that each process and each user id stays within its share.
//
// A message is a header, the flattened binder objects of the parcel, then the
// parcel's bytes; the parcel's descriptors travel as SCM_RIGHTS. A socket carries
// one record of at most its buffer size (about 208 KiB), so a larger body (up to
// the transaction limit) goes in a sealed memory file sent as the last descriptor,
// and the header alone goes on the socket. Objects are named
// per connection: an object the sender owns travels as "mine, id" and becomes a
// proxy in the receiver; a proxy sent back to its owner travels as "yours, id" and
// becomes the owner's object again.
#include "platform/binder/binder.h"
#include "platform/binder/interface.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/device/device_path.h"
#include "platform/log/log.h"

namespace platform::binder {
namespace {

constexpr const char* kServiceFolder = "/dev/binderfs/";
constexpr const char* kTag = "binder";
constexpr size_t kMaxMessage = kMaxTransactionSize;
constexpr size_t kMaxFds = 16;
// Bodies above this go in a memory file: well below any socket's record limit.
constexpr size_t kInlineBody = 64 * 1024;

// A served connection's first record from the service answers the client's
// hello: welcome, or refused (the reason in the header's code).
enum MessageKind : uint32_t { kCall = 1, kReply = 2, kHello = 3, kWelcome = 4, kRefused = 5 };
// (1 said the service was full; a newcomer now makes room instead.)
enum Refusal : uint32_t { kPeerShare = 2, kNoRoom = 3, kGone = 4 };
// How long a client waits for the service's answer to its hello.
constexpr std::chrono::seconds kAnswerWait{10};
// Set in a header's kind: the body is in the message's last descriptor.
constexpr uint32_t kBodyInFile = 0x100;
enum ObjectKind : uint8_t { kSenderObject = 0, kReceiverObject = 1, kInvalidObject = 2 };

struct Header {
  uint32_t kind;
  uint32_t seq;
  uint32_t handle;
  uint32_t code;
  uint32_t flags;
  int32_t status;
  uint32_t objects;
  uint32_t fds;
};

// Orders the uses of connections: each call either way takes the next number, so
// the connection with the smallest is the least recently used.
std::atomic<uint64_t> g_useTick{0};
uint64_t NextUse() { return g_useTick.fetch_add(1, std::memory_order_relaxed) + 1; }

// A process as the kernel tells it: its id, its user id and its start time, so
// that a process id used again is not taken for the process that had it.
struct Peer {
  pid_t pid = 0;
  uid_t uid = 0;
  uint64_t start = 0;
  bool operator==(const Peer&) const = default;
};

// Start times that are no start time: the process had ended when it was asked
// about, or the process table could not be read then (no descriptor left).
constexpr uint64_t kEnded = 0;
constexpr uint64_t kUnknown = UINT64_MAX;

// When process `pid` started (clock ticks since boot, from the kernel's process
// table, which is no device file): kEnded when it has ended, zombies included,
// kUnknown when the table cannot be read now.
uint64_t ProcessStart(pid_t pid) {
  if (pid <= 0) return kEnded;
  char path[32];
  snprintf(path, sizeof(path), "/proc/%d/stat", static_cast<int>(pid));
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ESRCH ? kEnded : kUnknown;
  char text[1024];
  ssize_t n;
  do {
    n = read(fd, text, sizeof(text) - 1);
  } while (n < 0 && errno == EINTR);
  const int error = errno;
  close(fd);
  if (n < 0 && error == ESRCH) return kEnded;
  if (n <= 0) return kUnknown;
  text[n] = '\0';
  // "pid (name) state ..." where the name may hold anything: the fields follow
  // its last parenthesis. The state is field 3 and the start time field 22.
  const char* field = strrchr(text, ')');
  if (field == nullptr || field[1] != ' ') return kUnknown;
  field += 2;
  if (*field == 'Z' || *field == 'X' || *field == 'x') return kEnded;
  for (int skip = 0; skip < 19; ++skip) {
    field = strchr(field, ' ');
    if (field == nullptr) return kUnknown;
    ++field;
  }
  char* end = nullptr;
  const unsigned long long start = strtoull(field, &end, 10);
  if (end == field || start == kEnded || start == kUnknown) return kUnknown;
  return start;
}

Peer Started(pid_t pid, uid_t uid) { return Peer{pid, uid, ProcessStart(pid)}; }

// Whether `who` still runs; a process that cannot be told about is taken to.
bool Alive(const Peer& who) {
  if (who.start == kEnded) return false;
  const uint64_t start = ProcessStart(who.pid);
  if (start == kEnded) return false;
  return start == kUnknown || who.start == kUnknown || start == who.start;
}

// ---------------------------------------------------------------------------
// Thread pools.

class ThreadPool {
 public:
  void Post(std::function<void()> work) {
    std::lock_guard<std::mutex> lock(_mutex);
    _work.push_back(std::move(work));
    if (_threads.empty() && _joined == 0 && !_started && !_configured) {
      // Nobody serves this process yet: one thread, so its callbacks are answered.
      // When none can start the work waits, and the next Post tries again.
      try {
        _threads.emplace_back([this] { Run(); });
        _started = true;
      } catch (const std::exception&) {
      }
    }
    _changed.notify_one();
  }

  void SetMax(uint32_t count) {
    std::lock_guard<std::mutex> lock(_mutex);
    _max = count;
    _configured = true;  // the process decides who serves: no thread of our own
  }

  void Start() {
    std::lock_guard<std::mutex> lock(_mutex);
    if (_started) return;
    _started = true;
    for (uint32_t i = 0; i < (_max == 0 ? 1 : _max); ++i) _threads.emplace_back([this] { Run(); });
  }

  void Join() {
    {
      std::lock_guard<std::mutex> lock(_mutex);
      ++_joined;
    }
    Run();
    std::lock_guard<std::mutex> lock(_mutex);
    --_joined;
  }

  void Stop() {
    std::vector<std::thread> threads;
    {
      std::lock_guard<std::mutex> lock(_mutex);
      ++_generation;
      threads.swap(_threads);
      _started = false;
      _changed.notify_all();
    }
    for (std::thread& t : threads) {
      if (t.get_id() == std::this_thread::get_id()) {
        t.detach();
      } else {
        t.join();
      }
    }
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(_mutex);
    const uint64_t generation = _generation;
    for (;;) {
      _changed.wait(lock, [&] { return !_work.empty() || _generation != generation; });
      if (_generation != generation) return;
      std::function<void()> work = std::move(_work.front());
      _work.pop_front();
      lock.unlock();
      work();
      lock.lock();
    }
  }

  std::mutex _mutex;
  std::condition_variable _changed;
  std::deque<std::function<void()>> _work;
  std::vector<std::thread> _threads;
  uint32_t _max = 0;
  int _joined = 0;
  bool _started = false;
  bool _configured = false;
  uint64_t _generation = 0;
};

ThreadPool& Pool(Context context) {
  static ThreadPool* pools = new ThreadPool[2];
  return pools[context == Context::kBinder ? 0 : 1];
}

// ---------------------------------------------------------------------------
// Connections and proxies.

class Connection;

// The connections of one published service, so that they stay within
// kMaxConnectionsPerService, each process within kMaxConnectionsPerPeer and each
// user id within kMaxConnectionsPerUid, and the signal that one of them ended.
struct ServiceSlots {
  explicit ServiceSlots(std::string service) : name(std::move(service)) {}

  enum class Admission { kAdmitted, kPeerShare, kGone };
  // Under `mutex`: whether a connection held by `who` is served (`self`, when it
  // is already counted, is that connection), closing another to make room when
  // its user id or the service is full.
  Admission Admit(const Peer& who, const Connection* self);
  // Under `mutex`: the hello of `connection` came from `sender`. Refused when
  // the process that connected has ended, or when the sender is another process
  // that cannot be admitted; otherwise it holds the connection.
  Admission Hello(Connection* connection, const Peer& sender);
  // Under `mutex`: a call on `connection` came from `sender`, another process
  // than its holder (the connection was handed on): it counts there from now
  // on, and what that puts over the process's share or its user id's bound is
  // closed, least recently used first.
  void Moved(Connection* connection, const Peer& sender);
  // Under `mutex`: `connection` counts no longer.
  void Release(Connection* connection);

  // A connection is refused: logged for the first of a run of refusals, which a
  // connection served in between ends.
  void Refused(const char* operation, const std::string& why) {
    std::lock_guard<std::mutex> lock(mutex);
    if (refusing) return;
    refusing = true;
    log::Printf(log::Priority::kWarn, kTag, "%s: %s: %s", operation, name.c_str(), why.c_str());
  }
  void Served() {
    std::lock_guard<std::mutex> lock(mutex);
    refusing = false;
  }

  const std::string name;
  std::mutex mutex;
  std::condition_variable ended;
  std::vector<Connection*> open;
  uint64_t endings = 0;
  bool refusing = false;
  bool closing = false;  // a run of connections closed to make room is being logged

 private:
  enum class Scope { kAll, kUid, kProcess };
  // The connection to close to make room among those of `scope` (relative to
  // `who`), never `self`: one whose holder has ended, else the least recently
  // used one of the largest holder. Null when there is none.
  Connection* Victim(Scope scope, const Peer& who, const Connection* self);
  void Close(Connection* victim, const char* why);
};

class BpBinder : public IBinder {
 public:
  BpBinder(std::shared_ptr<Connection> connection, uint32_t handle)
      : _connection(std::move(connection)), _handle(handle) {}
  ~BpBinder() override;

  status_t transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) override;
  bool isRemote() const override { return true; }
  std::string getInterfaceDescriptor() override;
  status_t linkToDeath(const sp<DeathRecipient>& recipient, void* cookie) override;
  status_t unlinkToDeath(const sp<DeathRecipient>& recipient, void* cookie) override;
  bool isAlive() const override;

  Connection* connection() const { return _connection.get(); }
  uint32_t handle() const { return _handle; }

 private:
  std::shared_ptr<Connection> _connection;
  uint32_t _handle;
};

// A connection is two sockets: calls (both ways) travel on the first, replies
// (both ways) on the second. The connection's reader threads wait on the call
// socket, where the kernel wakes one of them per call; a caller waiting for its
// reply reads the reply socket itself, so the reply's arrival wakes it directly.
// An incoming call is served by the reader thread that read it when the connection
// serves no other call (its reply is written from there); otherwise it goes to the
// pool. A second reader thread keeps reading while the first serves, so concurrent
// calls and calls nested in the one being served are still read. One-way calls of
// a connection run one at a time in arrival order, and calls that arrive behind
// them wait their turn.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  // `reply_fd` < 0: the peer sends the reply socket in its first message.
  Connection(int fd, int reply_fd, Context context, sp<IBinder> root)
      : _fd(fd), _replyFd(reply_fd), _context(context) {
    if (root) {
      _exported[0] = root;
      _exportedIds[root.get()] = 0;
    }
  }
  ~Connection() {
    ReleaseSlot();  // first: the service's accept loop may be looking at this one
    close(_fd);
    if (_replyFd >= 0) close(_replyFd);
  }

  // Counts the connection among its service's, held by `connector` (the
  // process that connected), until it has ended and its reader threads have
  // returned, or it is closed to make room. Under the service's mutex, before
  // Start().
  void TakeSlot(std::shared_ptr<ServiceSlots> slots, const Peer& connector) {
    slots->open.push_back(this);
    _connector = connector;
    SetHolder(connector);
    _lastUse.store(NextUse(), std::memory_order_relaxed);
    _slots = std::move(slots);
  }

  void ReleaseSlot() {
    if (!_slots) return;
    std::lock_guard<std::mutex> lock(_slots->mutex);
    _slots->Release(this);
  }

  // What the service reads of a served connection (under the service's mutex,
  // while the connection counts among its own).
  const Peer& connector() const { return _connector; }
  const Peer& holder() const { return _holder; }
  void SetHolder(const Peer& holder) {
    _holder = holder;
    _holderPid.store(holder.pid, std::memory_order_relaxed);
  }
  uint64_t lastUse() const { return _lastUse.load(std::memory_order_relaxed); }
  // The peer has closed its end and no call of it is still being served.
  bool Ended() const {
    if (_calls.load(std::memory_order_relaxed) != 0) return false;
    pollfd state{_fd, POLLRDHUP, 0};
    return poll(&state, 1, 0) == 1 && (state.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
  }
  // Closed to make room, busy or not: its reader threads see the end and end it
  // as a death (a call it serves finishes, and its reply goes nowhere).
  void Evict() { shutdown(_fd, SHUT_RDWR); }

  // False when no reader thread could start: the connection is then of no use.
  bool Start() {
    std::lock_guard<std::mutex> lock(_mutex);
    return StartReader();
  }

  sp<IBinder> ProxyFor(uint32_t handle) {
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _proxies.find(handle);
    if (it != _proxies.end() && it->second->tryIncStrong()) {
      // Still referenced elsewhere: hand out the same proxy, so identity holds.
      sp<IBinder> same(it->second);
      it->second->decStrong();
      return same;
    }
    auto* proxy = new BpBinder(shared_from_this(), handle);
    _proxies[handle] = proxy;
    return sp<IBinder>(proxy);
  }

  void ForgetProxy(BpBinder* proxy) {
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _proxies.find(proxy->handle());
    if (it != _proxies.end() && it->second == proxy) _proxies.erase(it);
    _deathLinks.erase(proxy->handle());
    // A client's connection that nothing here nor in the service uses any longer
    // ends, rather than holding one of the service's connections (and a thread
    // here) for the life of the process.
    if (!_slots && _proxies.empty() && _exported.empty()) shutdown(_fd, SHUT_RDWR);
  }

  status_t Call(uint32_t handle, uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) {
    const bool oneway = (flags & FLAG_ONEWAY) != 0;
    CallMark mark(this);
    Pending pending;
    uint32_t seq;
    status_t sent;
    {
      // Calls leave in the order of their numbers, by which the peer keeps them in order.
      std::lock_guard<std::mutex> sending(_sendMutex);
      {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_dead) return DEAD_OBJECT;
        seq = _nextSeq++;
        if (!oneway) _pending[seq] = &pending;
      }
      sent = Send(_fd, kCall, seq, handle, code, flags, OK, data);
    }
    if (oneway) return sent;
    std::unique_lock<std::mutex> lock(_mutex);
    if (sent != OK) {
      _pending.erase(seq);
      return sent;
    }
    while (!pending.done) {
      if (_receiving) {
        _changed.wait(lock);
        continue;
      }
      // Nobody reads the reply socket: read it until this reply comes.
      _receiving = true;
      while (!pending.done) {
        lock.unlock();
        Message message;
        Received got = Receive(_replyFd, &message);
        if (got == Received::kClosed) {
          Died();
        } else if (got == Received::kMessage && message.header.kind == kReply) {
          Complete(message.header.seq, message.header.status, std::move(message.parcel));
        } else if (got != Received::kMessage && message.header.kind == kReply) {
          Complete(message.header.seq, got == Received::kTooLarge ? FAILED_TRANSACTION : BAD_VALUE, Parcel());
        } else if (got == Received::kBad && message.header.kind == 0) {
          FailWaiting();  // a reply too short to say whose it is
        } else if (got == Received::kNoMemory) {
          // This thread cannot read: the call ends, and its reply, should it
          // come, is read and dropped by whoever reads next.
          lock.lock();
          if (!pending.done) {
            _pending.erase(seq);
            pending.status = FAILED_TRANSACTION;
            pending.done = true;
          }
          lock.unlock();
        }
        lock.lock();
      }
      _receiving = false;
      if (!_pending.empty()) _changed.notify_all();  // another caller takes over the socket
    }
    if (reply != nullptr) {
      *reply = std::move(pending.reply);
      reply->setDataPosition(0);
    }
    return pending.status;
  }

  status_t LinkToDeath(uint32_t handle, const sp<DeathRecipient>& recipient, void* cookie) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (_dead) return DEAD_OBJECT;
    _deathLinks[handle].push_back({recipient, cookie});
    return OK;
  }

  status_t UnlinkToDeath(uint32_t handle, const sp<DeathRecipient>& recipient, void* cookie) {
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _deathLinks.find(handle);
    if (it == _deathLinks.end()) return NAME_NOT_FOUND;
    for (auto link = it->second.begin(); link != it->second.end(); ++link) {
      if (link->recipient == recipient && link->cookie == cookie) {
        it->second.erase(link);
        return OK;
      }
    }
    return NAME_NOT_FOUND;
  }

  bool dead() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _dead;
  }

  // The first message a client sends: its end of the reply socket.
  static status_t SendHello(int fd, int reply_fd) {
    Parcel hello;
    hello.fds().push_back(reply_fd);
    status_t sent = Send(fd, kHello, 0, 0, 0, 0, OK, hello, nullptr);
    hello.fds().clear();  // still the caller's
    return sent;
  }

  // The service's answer to a hello: kWelcome, or kRefused with `reason`.
  static void SendAnswer(int fd, uint32_t kind, uint32_t reason = 0) {
    Send(fd, kind, 0, 0, reason, 0, OK, Parcel(), nullptr);
  }

  // A client waits for the answer to its hello on `fd` (before its reader
  // starts). kWelcome or kRefused (with `reason`), or 0 when the service closed
  // the connection, sent something else or did not answer in kAnswerWait.
  static uint32_t AwaitAnswer(int fd, uint32_t* reason) {
    const auto deadline = std::chrono::steady_clock::now() + kAnswerWait;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return 0;
      pollfd readable{fd, POLLIN, 0};
      const int ready = poll(&readable, 1, static_cast<int>(left.count()) + 1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return 0;
      Header header{};
      ssize_t n;
      do {
        // A service that refuses closes at once, before it read the hello: the
        // first read then reports the reset, and the next one reads the answer.
        n = recv(fd, &header, sizeof(header), 0);
      } while (n < 0 && (errno == EINTR || errno == ECONNRESET));
      if (n != static_cast<ssize_t>(sizeof(header))) return 0;
      if (header.kind != kWelcome && header.kind != kRefused) return 0;
      *reason = header.code;
      return header.kind;
    }
  }

 private:
  struct Pending {
    bool done = false;
    status_t status = OK;
    Parcel reply;
  };
  struct DeathLink {
    sp<DeathRecipient> recipient;
    void* cookie;
  };
  struct Message {
    Header header{};
    Parcel parcel;
    // The sending process, where the kernel told it (pid 0 where not).
    pid_t senderPid = 0;
    uid_t senderUid = 0;
  };
  // A call made on the connection: its start and its end are uses of the
  // connection, and a connection with a call running has not ended.
  struct CallMark {
    explicit CallMark(Connection* connection) : _connection(connection) {
      _connection->_calls.fetch_add(1, std::memory_order_relaxed);
      _connection->_lastUse.store(NextUse(), std::memory_order_relaxed);
    }
    ~CallMark() {
      _connection->_lastUse.store(NextUse(), std::memory_order_relaxed);
      _connection->_calls.fetch_sub(1, std::memory_order_relaxed);
    }
    CallMark(const CallMark&) = delete;
    CallMark& operator=(const CallMark&) = delete;
    Connection* _connection;
  };
  // kBad: a message that cannot be read as sent (empty, cut short, descriptors
  // lost, objects beyond its end); kTooLarge: one above the transaction limit. The
  // header is filled when the message held one; kNoMemory: this thread has no
  // buffer to read into (nothing was read).
  enum class Received { kMessage, kBad, kTooLarge, kClosed, kNoMemory };

  static constexpr int kMaxReaders = 2;
  static constexpr std::chrono::milliseconds kGapWait{100};

  // Flattens the parcel's objects for this connection.
  status_t Flatten(const Parcel& parcel, std::vector<uint8_t>* out) {
    std::lock_guard<std::mutex> lock(_mutex);
    for (const sp<IBinder>& object : parcel.objects()) {
      uint8_t kind;
      uint32_t id;
      auto* proxy = dynamic_cast<BpBinder*>(object.get());
      if (proxy != nullptr) {
        if (proxy->connection() != this) return BAD_TYPE;  // a proxy of a third process
        kind = kReceiverObject;
        id = proxy->handle();
      } else {
        kind = kSenderObject;
        auto it = _exportedIds.find(object.get());
        if (it != _exportedIds.end()) {
          id = it->second;
        } else {
          id = _nextExport++;
          _exported[id] = object;
          _exportedIds[object.get()] = id;
        }
      }
      out->push_back(kind);
      for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(id >> (8 * i)));
    }
    return OK;
  }

  status_t Send(int fd, uint32_t kind, uint32_t seq, uint32_t handle, uint32_t code, uint32_t flags,
                status_t status, const Parcel& data) {
    std::vector<uint8_t> objects;
    if (!data.objects().empty()) {
      if (status_t flat = Flatten(data, &objects); flat != OK) return flat;
    }
    return Send(fd, kind, seq, handle, code, flags, status, data, &objects);
  }

  // Returns OK, DEAD_OBJECT when the peer is gone, or FAILED_TRANSACTION when
  // the message cannot travel (larger than the transaction limit, no memory for
  // it) while the peer lives on.
  static status_t Send(int fd, uint32_t kind, uint32_t seq, uint32_t handle, uint32_t code, uint32_t flags,
                       status_t status, const Parcel& data, std::vector<uint8_t>* objects) {
    if (data.fds().size() > kMaxFds) return BAD_VALUE;
    const size_t objects_size = objects == nullptr ? 0 : objects->size();
    const size_t body_size = objects_size + data.data().size();
    // The receiver takes at most kMaxMessage bytes: a larger message is refused
    // here rather than arriving cut short.
    if (sizeof(Header) + body_size > kMaxMessage) return FAILED_TRANSACTION;
    Header header{kind, seq, handle, code, flags, status, static_cast<uint32_t>(objects_size / 5),
                  static_cast<uint32_t>(data.fds().size())};
    iovec parts[3] = {{&header, sizeof(header)},
                      {objects == nullptr ? nullptr : objects->data(), objects_size},
                      {const_cast<uint8_t*>(data.data().data()), data.data().size()}};
    std::vector<int> fds = data.fds();
    int body = -1;
    if (body_size > kInlineBody) {
      body = BodyFile(parts + 1, 2, body_size);
      if (body < 0) return FAILED_TRANSACTION;
      header.kind |= kBodyInFile;
      fds.push_back(body);
    }
    status_t sent = SendRecord(fd, parts, body < 0 ? 3 : 1, fds);
    if (sent == FAILED_TRANSACTION && body < 0) {
      // The socket takes less than usual: the body goes in a file after all.
      body = BodyFile(parts + 1, 2, body_size);
      if (body < 0) return FAILED_TRANSACTION;
      header.kind |= kBodyInFile;
      fds.push_back(body);
      sent = SendRecord(fd, parts, 1, fds);
    }
    if (body >= 0) close(body);
    return sent;
  }

  // One record per sendmsg: concurrent senders never interleave.
  static status_t SendRecord(int fd, iovec* parts, size_t count, const std::vector<int>& fds) {
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = count;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * (kMaxFds + 1))];
    if (!fds.empty()) {
      message.msg_control = control;
      message.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
      cmsghdr* cmsg = CMSG_FIRSTHDR(&message);
      cmsg->cmsg_level = SOL_SOCKET;
      cmsg->cmsg_type = SCM_RIGHTS;
      cmsg->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
      std::memcpy(CMSG_DATA(cmsg), fds.data(), sizeof(int) * fds.size());
    }
    ssize_t n;
    do {
      n = sendmsg(fd, &message, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n >= 0) return OK;
    switch (errno) {
      case EPIPE:
      case ECONNRESET:
      case ENOTCONN:
      case EBADF:
        return DEAD_OBJECT;
      default:
        return FAILED_TRANSACTION;  // too large for the socket, no buffers: the peer lives on
    }
  }

  // A sealed memory file holding `parts` (`size` bytes in all), or -1.
  static int BodyFile(const iovec* parts, size_t count, size_t size) {
    int file = memfd_create("binder-body", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (file < 0) return -1;
    bool written = ftruncate(file, static_cast<off_t>(size)) == 0;
    off_t offset = 0;
    for (size_t i = 0; written && i < count; ++i) {
      const auto* bytes = static_cast<const uint8_t*>(parts[i].iov_base);
      for (size_t done = 0; written && done < parts[i].iov_len;) {
        ssize_t n = pwrite(file, bytes + done, parts[i].iov_len - done, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          written = false;
          break;
        }
        done += static_cast<size_t>(n);
        offset += n;
      }
    }
    if (!written || fcntl(file, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
      close(file);
      return -1;
    }
    return file;
  }

  // Copies a body sent in a memory file into `buffer` (kMaxMessage bytes, of
  // which `used` hold the header). Returns its length, or -1 for a file that is
  // no regular file, cannot be read, or exceeds the transaction limit (`too_large`).
  static ssize_t ReadBodyFile(int file, uint8_t* buffer, size_t used, bool* too_large) {
    struct stat info;
    if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) return -1;
    const auto size = static_cast<size_t>(info.st_size);
    if (size > kMaxMessage - used) {
      *too_large = true;
      return -1;
    }
    for (size_t done = 0; done < size;) {
      ssize_t n = pread(file, buffer + used + done, size - done, static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return -1;  // cut short under us
      done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(size);
  }

  // After an empty record: whether the peer has closed (rather than sent an
  // empty message, which is a bad message and no end).
  static bool PeerClosed(int fd) {
    pollfd state{fd, POLLRDHUP, 0};
    int ready;
    do {
      ready = poll(&state, 1, 0);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return true;
    if ((state.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) == 0) return false;
    int queued = 0;  // records the peer sent before closing are still read
    return ioctl(fd, FIONREAD, &queued) != 0 || queued == 0;
  }

  // Each thread that reads keeps its own buffer for the largest message; null
  // when there is no memory for it (a later call tries again).
  static uint8_t* ReceiveBuffer() {
    thread_local std::unique_ptr<uint8_t[]> buffer;
    if (!buffer) buffer.reset(new (std::nothrow) uint8_t[kMaxMessage]);
    return buffer.get();
  }

  // Reads one message from `fd` (the caller is its only reader at the time).
  Received Receive(int fd, Message* out) {
    uint8_t* const buffer = ReceiveBuffer();
    if (buffer == nullptr) return Received::kNoMemory;
    iovec part{buffer, kMaxMessage};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * (kMaxFds + 1)) + CMSG_SPACE(sizeof(ucred))];
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    ssize_t n;
    do {
      n = recvmsg(fd, &message, MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    if (n < 0 || (n == 0 && PeerClosed(fd))) return Received::kClosed;

    Parcel& parcel = out->parcel;
    // Descriptors first, so they are closed with the parcel whatever follows.
    for (cmsghdr* cmsg = CMSG_FIRSTHDR(&message); cmsg != nullptr; cmsg = CMSG_NXTHDR(&message, cmsg)) {
      if (cmsg->cmsg_level == SOL_SOCKET && cmsg->cmsg_type == SCM_CREDENTIALS &&
          cmsg->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
        ucred sender;
        std::memcpy(&sender, CMSG_DATA(cmsg), sizeof(sender));
        out->senderPid = sender.pid;
        out->senderUid = sender.uid;
        continue;
      }
      if (cmsg->cmsg_level != SOL_SOCKET || cmsg->cmsg_type != SCM_RIGHTS) continue;
      size_t count = (cmsg->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (size_t i = 0; i < count; ++i) {
        int received;
        std::memcpy(&received, CMSG_DATA(cmsg) + i * sizeof(int), sizeof(int));
        parcel.fds().push_back(received);
      }
    }
    size_t length = static_cast<size_t>(n);
    if (length < sizeof(Header)) return Received::kBad;
    Header& header = out->header;
    std::memcpy(&header, buffer, sizeof(header));
    const bool in_file = (header.kind & kBodyInFile) != 0;
    header.kind &= ~kBodyInFile;
    if ((message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0 ||
        parcel.fds().size() != static_cast<size_t>(header.fds) + (in_file ? 1 : 0)) {
      return Received::kBad;
    }
    if (in_file) {
      if (length != sizeof(Header)) return Received::kBad;
      const int file = parcel.fds().back();
      parcel.fds().pop_back();
      bool too_large = false;
      ssize_t body = ReadBodyFile(file, buffer, length, &too_large);
      close(file);
      if (body < 0) return too_large ? Received::kTooLarge : Received::kBad;
      length += static_cast<size_t>(body);
    }
    const size_t objects_size = static_cast<size_t>(header.objects) * 5;
    if (header.objects > length || objects_size > length - sizeof(header)) return Received::kBad;
    const uint8_t* objects = buffer + sizeof(header);
    for (uint32_t i = 0; i < header.objects; ++i) {
      uint8_t kind = objects[i * 5];
      uint32_t id = 0;
      for (int b = 0; b < 4; ++b) id |= static_cast<uint32_t>(objects[i * 5 + 1 + b]) << (8 * b);
      parcel.objects().push_back(Unflatten(kind, id));
    }
    const uint8_t* end = buffer + length;
    parcel.mutableData().assign(objects + objects_size, end);
    return Received::kMessage;
  }

  // What a reader thread does with a message from the call socket. Returns the
  // call it serves itself; everything else is handed on here.
  std::optional<Message> Handle(Message message, Received got) {
    const Header header = message.header;
    if (header.kind != kCall) return std::nullopt;
    _lastUse.store(NextUse(), std::memory_order_relaxed);
    auto refuse = [&] {
      // The call ends with an error; the connection goes on.
      if ((header.flags & FLAG_ONEWAY) == 0) {
        Send(_replyFd, kReply, header.seq, header.handle, header.code, 0,
             got == Received::kTooLarge ? FAILED_TRANSACTION : BAD_VALUE, Parcel());
      }
      return std::nullopt;
    };
    std::unique_lock<std::mutex> lock(_mutex);
    // Both reader threads read the socket, so a call may get here before the one
    // sent ahead of it: it waits for that one (which the other reader holds). Calls
    // are numbered one by one; a number already seen is refused, and a gap (a
    // peer's fault) is waited for only briefly.
    if (static_cast<int32_t>(header.seq - _expected) < 0) {
      lock.unlock();
      return refuse();
    }
    if (header.seq != _expected) {
      ++_orderWaiters;
      _ordered.wait_for(lock, kGapWait, [&] { return header.seq == _expected || _dead; });
      --_orderWaiters;
    }
    _expected = header.seq + 1;
    if (_orderWaiters > 0) _ordered.notify_all();
    if (got != Received::kMessage) {
      lock.unlock();
      return refuse();
    }
    // Taken in: the connection is busy until Serve() has run it.
    _calls.fetch_add(1, std::memory_order_relaxed);
    if (_onewayRun) {
      // One-way calls are running: this one follows them.
      _behindOneway.push_back(std::move(message));
      return std::nullopt;
    }
    if ((header.flags & FLAG_ONEWAY) != 0) _onewayRun = true;
    if (_serving++ == 0) {
      // Served here while the other reader thread reads on. When that one cannot
      // start, the call goes to the pool instead, and this thread reads on.
      if (_readers >= kMaxReaders || StartReader()) return message;
    }
    lock.unlock();
    auto posted = std::make_shared<Message>(std::move(message));
    std::shared_ptr<Connection> self = shared_from_this();
    Pool(_context).Post([self, posted] { self->Serve(std::move(*posted)); });
    return std::nullopt;
  }

  // Ends every call waiting for a reply with an error.
  void FailWaiting() {
    std::lock_guard<std::mutex> lock(_mutex);
    for (auto& [seq, pending] : _pending) {
      pending->status = BAD_VALUE;
      pending->done = true;
    }
    _pending.clear();
    _changed.notify_all();
  }

  void Complete(uint32_t seq, status_t status, Parcel reply) {
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _pending.find(seq);
    if (it == _pending.end()) return;
    it->second->reply = std::move(reply);
    it->second->status = status;
    it->second->done = true;
    _pending.erase(it);
    _changed.notify_all();
  }

  // Runs a call, and then, when it began a run of one-way calls, everything that
  // queued up behind it.
  void Serve(Message message) {
    const bool run = (message.header.flags & FLAG_ONEWAY) != 0;
    for (;;) {
      {
        CallMark mark(this);
        Dispatch(message.header, message.parcel);
        _calls.fetch_sub(1, std::memory_order_relaxed);  // Handle()'s, which took it in
      }
      std::optional<Message> next;
      {
        std::lock_guard<std::mutex> lock(_mutex);
        if (run && !_behindOneway.empty()) {
          next = std::move(_behindOneway.front());
          _behindOneway.pop_front();
        } else {
          if (run) _onewayRun = false;
          --_serving;
        }
      }
      if (!next) return;
      // The served message goes here, outside the lock: its parcel may hold the
      // last reference to a proxy of this connection, which forgets itself under it.
      message = std::move(*next);
    }
  }

  void Dispatch(const Header& header, const Parcel& data) {
    sp<IBinder> target;
    {
      std::lock_guard<std::mutex> lock(_mutex);
      auto it = _exported.find(header.handle);
      if (it != _exported.end()) target = it->second;
    }
    Parcel reply;
    status_t status = target ? target->transact(header.code, data, &reply, header.flags) : DEAD_OBJECT;
    if ((header.flags & FLAG_ONEWAY) == 0) {
      status_t sent = Send(_replyFd, kReply, header.seq, header.handle, header.code, 0, status, reply);
      if (sent != OK && sent != DEAD_OBJECT) {
        // A reply that cannot travel (too large, objects that cannot go to this
        // peer) still ends the caller's wait, with the reason.
        Send(_replyFd, kReply, header.seq, header.handle, header.code, 0, sent, Parcel());
      }
    }
  }

  // Under _mutex. False when the thread cannot start (no memory for its stack,
  // the process's thread limit).
  bool StartReader() {
    try {
      std::shared_ptr<Connection> self = shared_from_this();
      std::thread([self] { self->ReaderLoop(); }).detach();
    } catch (const std::exception&) {
      return false;
    }
    ++_readers;
    return true;
  }

  // A client's first message carries the reply socket; anything else ends the
  // connection. `sender` is the process that sent it.
  bool AcceptHello(Peer* sender) {
    Message hello;
    if (Receive(_fd, &hello) != Received::kMessage || hello.header.kind != kHello || hello.parcel.fds().size() != 1) {
      return false;
    }
    *sender = Peer{hello.senderPid, hello.senderUid, 0};
    std::lock_guard<std::mutex> lock(_mutex);
    _replyFd = hello.parcel.fds()[0];
    hello.parcel.fds().clear();
    return true;
  }

  void ReaderLoop() {
    if (ReceiveBuffer() == nullptr) {
      // No memory to read into: the other reader reads on; a reader alone ends
      // the connection (so a new one is refused).
      std::lock_guard<std::mutex> lock(_mutex);
      if (_readers > 1) {
        --_readers;
        return;
      }
    }
    bool open = ReceiveBuffer() != nullptr;
    if (_replyFd < 0) {  // only the first reader of a served connection
      Peer sender;
      open = open && AcceptHello(&sender);
      ServiceSlots::Admission admission = ServiceSlots::Admission::kAdmitted;
      if (open && _slots) {
        std::lock_guard<std::mutex> lock(_slots->mutex);
        admission = _slots->Hello(this, sender);
      }
      if (open && admission == ServiceSlots::Admission::kAdmitted) {
        SendAnswer(_fd, kWelcome);
        if (_slots) _slots->Served();
      } else if (!open) {
        SendAnswer(_fd, kRefused, kNoRoom);
        if (_slots) {
          _slots->Refused("hello", "no first message with a reply socket (or no memory to read it), connection ended");
        }
      } else {
        open = false;
        const bool gone = admission == ServiceSlots::Admission::kGone;
        SendAnswer(_fd, kRefused, gone ? kGone : kPeerShare);
        _slots->Refused("hello", gone ? "the process that connected has ended, connection refused"
                                      : "process " + std::to_string(sender.pid) + " holds its share of " +
                                            std::to_string(kMaxConnectionsPerPeer) + " connections, more are refused");
      }
    }
    while (open) {
      Message message;
      Received got = Receive(_fd, &message);
      if (got == Received::kClosed) break;
      if (_slots && message.senderPid > 0 && message.senderPid != _holderPid.load(std::memory_order_relaxed)) {
        const Peer sender = Started(message.senderPid, message.senderUid);
        std::lock_guard<std::mutex> lock(_slots->mutex);
        _slots->Moved(this, sender);
      }
      if (std::optional<Message> mine = Handle(std::move(message), got)) Serve(std::move(*mine));
    }
    Died();
    bool last;
    {
      std::lock_guard<std::mutex> lock(_mutex);
      last = --_readers == 0;
    }
    if (last) ReleaseSlot();
  }

  sp<IBinder> Unflatten(uint8_t kind, uint32_t id) {
    if (kind == kSenderObject) return ProxyFor(id);
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _exported.find(id);
    return it == _exported.end() ? nullptr : it->second;
  }

  void Died() {
    std::vector<DeathLink> links;
    std::map<uint32_t, sp<IBinder>> exported;
    {
      std::lock_guard<std::mutex> lock(_mutex);
      if (_dead) return;
      _dead = true;
      for (auto& [seq, pending] : _pending) {
        pending->status = DEAD_OBJECT;
        pending->done = true;
      }
      _pending.clear();
      _changed.notify_all();
      _ordered.notify_all();
      for (auto& [handle, handle_links] : _deathLinks) {
        for (DeathLink& link : handle_links) links.push_back(link);
      }
      _deathLinks.clear();
      exported.swap(_exported);
      _exportedIds.clear();
    }
    // Both sockets end, so every thread still reading either of them returns.
    shutdown(_fd, SHUT_RDWR);
    if (_replyFd >= 0) shutdown(_replyFd, SHUT_RDWR);
    for (DeathLink& link : links) {
      Pool(_context).Post([link] { link.recipient->binderDied(link.cookie); });
    }
  }

  const int _fd;   // calls
  int _replyFd;    // replies; set once, before any call is read
  Context _context;
  mutable std::mutex _mutex;
  std::condition_variable _changed;  // a reply arrived, or the reply socket is free to read
  std::condition_variable _ordered;  // the next call in order was taken in
  std::mutex _sendMutex;             // numbering and sending of calls
  uint32_t _expected = 1;            // number of the peer's next call
  int _orderWaiters = 0;
  bool _dead = false;
  bool _receiving = false;  // a caller is reading the reply socket
  int _serving = 0;         // incoming calls being served
  int _readers = 0;
  uint32_t _nextSeq = 1;
  uint32_t _nextExport = 1;
  std::map<uint32_t, Pending*> _pending;
  // One-way calls of this connection are running (one at a time, in arrival
  // order), and the calls that arrived behind them.
  bool _onewayRun = false;
  std::deque<Message> _behindOneway;
  std::map<uint32_t, sp<IBinder>> _exported;
  std::map<IBinder*, uint32_t> _exportedIds;
  std::map<uint32_t, BpBinder*> _proxies;
  std::map<uint32_t, std::vector<DeathLink>> _deathLinks;
  // A served connection's service, the process that connected and the one that
  // holds it now (under the service's mutex; the holder's id also outside it).
  std::shared_ptr<ServiceSlots> _slots;
  Peer _connector;
  Peer _holder;
  std::atomic<pid_t> _holderPid{0};
  std::atomic<int> _calls{0};  // calls running on it, either way
  std::atomic<uint64_t> _lastUse{0};
};

ServiceSlots::Admission ServiceSlots::Admit(const Peer& who, const Connection* self) {
  // A connection whose peer has closed it counts no longer, though its reader
  // may not have seen the end yet.
  std::erase_if(open, [self](const Connection* connection) { return connection != self && connection->Ended(); });
  size_t process = 0, user = 0, all = 0;
  for (const Connection* connection : open) {
    if (connection == self) continue;
    ++all;
    if (connection->holder() == who) ++process;
    if (connection->holder().uid == who.uid) ++user;
  }
  if (process >= kMaxConnectionsPerPeer) return Admission::kPeerShare;
  if (user >= kMaxConnectionsPerUid) {
    Close(Victim(Scope::kUid, who, self), "its user id's bound");
  } else if (all >= kMaxConnectionsPerService) {
    Close(Victim(Scope::kAll, who, self), "the service's limit");
  } else {
    closing = false;
  }
  return Admission::kAdmitted;
}

ServiceSlots::Admission ServiceSlots::Hello(Connection* connection, const Peer& sender) {
  if (connection->connector().pid > 0 && !Alive(connection->connector())) return Admission::kGone;
  if (sender.pid <= 0 || sender.pid == connection->holder().pid) return Admission::kAdmitted;
  const Peer who = Started(sender.pid, sender.uid);
  if (who.start == kEnded) return Admission::kGone;
  const Admission admission = Admit(who, connection);
  if (admission == Admission::kAdmitted) connection->SetHolder(who);
  return admission;
}

void ServiceSlots::Moved(Connection* connection, const Peer& sender) {
  connection->SetHolder(sender);
  size_t process = 0, user = 0;
  for (const Connection* other : open) {
    if (other == connection) continue;
    if (other->holder() == sender) ++process;
    if (other->holder().uid == sender.uid) ++user;
  }
  if (process >= kMaxConnectionsPerPeer) {
    Close(Victim(Scope::kProcess, sender, connection), "the share of a process that took connections over");
    --user;
  }
  if (user >= kMaxConnectionsPerUid) Close(Victim(Scope::kUid, sender, connection), "its user id's bound");
}

Connection* ServiceSlots::Victim(Scope scope, const Peer& who, const Connection* self) {
  std::map<std::pair<pid_t, uint64_t>, size_t> by_process;
  std::map<uid_t, size_t> by_uid;
  for (const Connection* connection : open) {
    ++by_process[{connection->holder().pid, connection->holder().start}];
    ++by_uid[connection->holder().uid];
  }
  std::map<std::pair<pid_t, uint64_t>, bool> ended;
  Connection* victim = nullptr;
  // Largest first: ended holders, then the user id that holds the most (when
  // the whole service is full), the process that holds the most, the least
  // recently used connection.
  std::tuple<bool, size_t, size_t, uint64_t> best{};
  for (Connection* connection : open) {
    const Peer& holder = connection->holder();
    if (connection == self || (scope == Scope::kUid && holder.uid != who.uid) ||
        (scope == Scope::kProcess && !(holder == who))) {
      continue;
    }
    const std::pair<pid_t, uint64_t> process{holder.pid, holder.start};
    auto known = ended.find(process);
    if (known == ended.end()) known = ended.emplace(process, !Alive(holder)).first;
    const std::tuple<bool, size_t, size_t, uint64_t> rank{known->second, scope == Scope::kAll ? by_uid[holder.uid] : 0,
                                                         by_process[process], UINT64_MAX - connection->lastUse()};
    if (victim == nullptr || rank > best) {
      victim = connection;
      best = rank;
    }
  }
  return victim;
}

void ServiceSlots::Close(Connection* victim, const char* why) {
  if (victim == nullptr) return;
  if (!closing) {
    // The first of a run of closings is logged; a connection admitted without
    // one ends the run.
    closing = true;
    log::Printf(log::Priority::kInfo, kTag,
                "accept: %s: closing the least recently used connection of process %d to keep within %s",
                name.c_str(), static_cast<int>(victim->holder().pid), why);
  }
  victim->Evict();
  open.erase(std::find(open.begin(), open.end(), victim));
  ++endings;
  ended.notify_all();
}

void ServiceSlots::Release(Connection* connection) {
  auto it = std::find(open.begin(), open.end(), connection);
  if (it == open.end()) return;
  open.erase(it);
  ++endings;
  ended.notify_all();
}

BpBinder::~BpBinder() { _connection->ForgetProxy(this); }

status_t BpBinder::transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) {
  return _connection->Call(_handle, code, data, reply, flags);
}

std::string BpBinder::getInterfaceDescriptor() {
  Parcel data, reply;
  if (transact(INTERFACE_TRANSACTION, data, &reply, 0) != OK) return "";
  std::string descriptor;
  reply.readString(&descriptor);
  return descriptor;
}

status_t BpBinder::linkToDeath(const sp<DeathRecipient>& recipient, void* cookie) {
  return _connection->LinkToDeath(_handle, recipient, cookie);
}

status_t BpBinder::unlinkToDeath(const sp<DeathRecipient>& recipient, void* cookie) {
  return _connection->UnlinkToDeath(_handle, recipient, cookie);
}

bool BpBinder::isAlive() const { return !_connection->dead(); }

uint64_t Fnv1a(const std::string& text) {
  uint64_t hash = 1469598103934665603ULL;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ULL;
  }
  return hash;
}

bool FillAddress(const std::string& path, sockaddr_un* address) {
  if (path.size() >= sizeof(address->sun_path)) return false;
  std::memset(address, 0, sizeof(*address));
  address->sun_family = AF_UNIX;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// The connection waiting longest on `listener` is taken in and closed at once, so
// that its peer learns it is refused rather than waiting in the queue. With no
// descriptor left in the process, the spare one (a copy of the listener) is given
// up for it and taken again.
void RefuseWaiting(int listener, int* spare) {
  pollfd waiting{listener, POLLIN, 0};
  if (poll(&waiting, 1, 0) != 1) return;
  if (*spare >= 0) {
    close(*spare);
    *spare = -1;
  }
  int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd >= 0) {
    Connection::SendAnswer(fd, kRefused, kNoRoom);
    close(fd);
  }
  *spare = fcntl(listener, F_DUPFD_CLOEXEC, 0);
}

// Waits until another connection of the service ends, or briefly (descriptors
// and memory may also come free elsewhere in the process).
void BackOff(ServiceSlots& slots) {
  std::unique_lock<std::mutex> lock(slots.mutex);
  const uint64_t endings = slots.endings;
  slots.ended.wait_for(lock, std::chrono::milliseconds(100), [&] { return slots.endings != endings; });
}

// Takes in the service's connections for the life of the process. A connection
// that cannot be served (past its process's kMaxConnectionsPerPeer, its
// connecting process ended, no descriptor, no memory or thread for it) is
// refused alone, told why where it can be, and the loop goes on; the first
// refusal of a run of them is logged.
void AcceptLoop(int listener, sp<IBinder> service, Context context, std::string name) {
  auto slots = std::make_shared<ServiceSlots>(name);
  int spare = fcntl(listener, F_DUPFD_CLOEXEC, 0);
  for (;;) {
    if (spare < 0) spare = fcntl(listener, F_DUPFD_CLOEXEC, 0);
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      const int error = errno;
      if (error == EINTR || error == ECONNABORTED) continue;
      if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
        slots->Refused("accept",
                       std::string(strerror(error)) + " (" + std::to_string(error) + "), connections refused");
        RefuseWaiting(listener, &spare);
        BackOff(*slots);
        continue;
      }
      // The listening socket itself is gone: nothing more can arrive on it.
      log::Printf(log::Priority::kError, kTag, "accept: %s: %s (%d), no longer accepting", name.c_str(),
                  strerror(error), error);
      break;
    }
    // The kernel tells who sent each message from here on (the ones sent before
    // the accept carry it already).
    const int pass = 1;
    setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &pass, sizeof(pass));
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) credentials = ucred{};
    const Peer connector = Started(credentials.pid, credentials.uid);
    std::shared_ptr<Connection> connection;
    try {
      connection = std::make_shared<Connection>(fd, -1, context, service);
    } catch (const std::exception&) {
      Connection::SendAnswer(fd, kRefused, kNoRoom);
      close(fd);
      slots->Refused("accept", "no memory for a connection, connections refused");
      BackOff(*slots);
      continue;
    }
    ServiceSlots::Admission admission = ServiceSlots::Admission::kGone;
    if (credentials.pid <= 0 || connector.start != kEnded) {
      std::lock_guard<std::mutex> lock(slots->mutex);
      admission = slots->Admit(connector, nullptr);
      if (admission == ServiceSlots::Admission::kAdmitted) connection->TakeSlot(slots, connector);
    }
    if (admission != ServiceSlots::Admission::kAdmitted) {
      const bool share = admission == ServiceSlots::Admission::kPeerShare;
      Connection::SendAnswer(fd, kRefused, share ? kPeerShare : kGone);
      connection.reset();  // closes it
      slots->Refused("accept", share ? "process " + std::to_string(connector.pid) + " holds its share of " +
                                           std::to_string(kMaxConnectionsPerPeer) + " connections, more are refused"
                                     : "the process that connected has ended, connection refused");
      continue;
    }
    if (!connection->Start()) {
      Connection::SendAnswer(fd, kRefused, kNoRoom);
      connection.reset();  // closes it: the peer sees the end
      slots->Refused("accept", "no memory or thread for a connection, connections refused");
      BackOff(*slots);
    }
  }
  if (spare >= 0) close(spare);
  close(listener);
}

}  // namespace

sp<IBinder> IInterface::asBinder() {
  std::lock_guard<std::mutex> lock(_binderMutex);
  if (_binder != nullptr && _binder->tryIncStrong()) {
    sp<IBinder> binder(_binder);
    _binder->decStrong();
    return binder;
  }
  sp<IBinder> binder = makeBinder();
  _binder = binder.get();
  if (dynamic_cast<LocalStub*>(_binder) == nullptr) _keep = binder;
  return binder;
}

LocalStub::~LocalStub() {
  std::lock_guard<std::mutex> lock(_impl->_binderMutex);
  if (_impl->_binder == static_cast<IBinder*>(this)) _impl->_binder = nullptr;
}

std::string IBinder::getInterfaceDescriptor() { return ""; }
status_t IBinder::linkToDeath(const sp<DeathRecipient>&, void*) { return INVALID_OPERATION; }
status_t IBinder::unlinkToDeath(const sp<DeathRecipient>&, void*) { return INVALID_OPERATION; }

status_t BBinder::transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) {
  data.setDataPosition(0);
  if (code == INTERFACE_TRANSACTION) return reply == nullptr ? OK : reply->writeString(_descriptor);
  Parcel ignored;
  return onTransact(code, data, reply == nullptr ? &ignored : reply, flags);
}

status_t BBinder::onTransact(uint32_t, const Parcel&, Parcel*, uint32_t) { return UNKNOWN_TRANSACTION; }

std::string servicePath(const std::string& name) {
  char hash[17];
  snprintf(hash, sizeof(hash), "%016llx", static_cast<unsigned long long>(Fnv1a(name)));
  return device::Resolve(std::string(kServiceFolder) + hash);
}

status_t addService(const std::string& name, const sp<IBinder>& service, Context context) {
  if (!service) return BAD_VALUE;
  const std::string path = servicePath(name);
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  sockaddr_un address;
  if (!FillAddress(path, &address)) return BAD_VALUE;
  int listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (listener < 0) return UNKNOWN_ERROR;
  unlink(path.c_str());
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(listener, 16) != 0) {
    close(listener);
    return UNKNOWN_ERROR;
  }
  // The name beside the socket, for people looking at the folder.
  FILE* label = fopen((path + ".name").c_str(), "w");
  if (label != nullptr) {
    fputs(name.c_str(), label);
    fclose(label);
  }
  try {
    std::thread(AcceptLoop, listener, service, context, name).detach();
  } catch (const std::exception&) {
    close(listener);
    return UNKNOWN_ERROR;
  }
  return OK;
}

ServiceLookup lookupService(const std::string& name, Context context) {
  ServiceLookup result;
  auto fail = [&](status_t status, const std::string& why) {
    result.status = status;
    result.error = "the service " + name + " " + why;
    return result;
  };
  auto system_error = [](const char* what) {
    const int error = errno;
    return std::string(what) + ": " + strerror(error) + " (" + std::to_string(error) + ")";
  };
  sockaddr_un address;
  if (!FillAddress(servicePath(name), &address)) return fail(BAD_VALUE, "has no socket path (device root too long)");
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(UNKNOWN_ERROR, "cannot be reached: " + system_error("socket"));
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    close(fd);
    return fail(NAME_NOT_FOUND, "is not running");
  }
  int replies[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, replies) != 0) {
    ServiceLookup failed = fail(UNKNOWN_ERROR, "cannot be reached: " + system_error("socketpair"));
    close(fd);
    return failed;
  }
  // A service that refuses may have answered and closed before the hello went
  // out: the answer is read whether the hello could be sent or not.
  Connection::SendHello(fd, replies[1]);
  close(replies[1]);
  uint32_t reason = 0;
  const uint32_t answer = Connection::AwaitAnswer(fd, &reason);
  if (answer != kWelcome) {
    close(fd);
    close(replies[0]);
    if (answer == 0) return fail(DEAD_OBJECT, "ended the connection without answering");
    switch (reason) {
      case kGone:
        return fail(CONNECTION_LIMIT, "refused the connection: the process that opened it has ended");
      case kPeerShare:
        return fail(CONNECTION_LIMIT, "is at its connection limit for this process, which holds its share of " +
                                          std::to_string(kMaxConnectionsPerPeer) + " connections; connection refused");
      default:
        return fail(CONNECTION_LIMIT, "has no room for another connection now (out of descriptors, memory or "
                                      "threads); connection refused");
    }
  }
  auto connection = std::make_shared<Connection>(fd, replies[0], context, nullptr);
  // No reader for its callbacks and its end.
  if (!connection->Start()) return fail(UNKNOWN_ERROR, "cannot be reached: no thread for the connection");
  result.binder = connection->ProxyFor(0);
  return result;
}

static thread_local std::string t_lastLookupError;

std::string lastLookupError() { return t_lastLookupError; }

sp<IBinder> getService(const std::string& name, Context context) {
  ServiceLookup found = lookupService(name, context);
  t_lastLookupError = found.error;
  return found.binder;
}

ServiceLookup waitForServiceLookup(const std::string& name, std::chrono::milliseconds timeout, Context context) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    ServiceLookup found = lookupService(name, context);
    if (found.binder || std::chrono::steady_clock::now() >= deadline) {
      t_lastLookupError = found.error;
      return found;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

sp<IBinder> waitForService(const std::string& name, std::chrono::milliseconds timeout, Context context) {
  return waitForServiceLookup(name, timeout, context).binder;
}

void setThreadPoolMaxThreadCount(uint32_t count, Context context) { Pool(context).SetMax(count); }
void startThreadPool(Context context) { Pool(context).Start(); }
void joinThreadPool(Context context) { Pool(context).Join(); }
void stopThreadPool(Context context) { Pool(context).Stop(); }

}  // namespace platform::binder

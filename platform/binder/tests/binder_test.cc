// The binder stand-in across a real process boundary: this test program starts
// itself again as the server ("--server NAME") under the same device root.
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "aidl/corvane/powerstats.h"
#include "platform/binder/binder.h"
#include "platform/binder/interface.h"
#include "platform/binder/peer_fd.h"
#include "platform/binder/testing/raw_wire.h"
#include "platform/device/device_path.h"
#include "platform/device/testing/scoped_device_root.h"

namespace platform::binder {
namespace {

enum : uint32_t { kEcho = 1, kCallBack = 2, kWriteToFd = 3, kExit = 4, kOneway = 5, kRecord = 6, kRecords = 7,
               kLarge = 8, kBlockOneway = 9 };

// The bytes of a large reply, so a piece lost or moved shows.
uint8_t Pattern(size_t i) { return static_cast<uint8_t>(i * 7 + i / 251); }

// The server: echoes, calls back, writes to a received descriptor, exits on demand.
class TestService : public BBinder {
 public:
  TestService() : BBinder("test.IService") {}

 protected:
  status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t) override {
    switch (code) {
      case kEcho: {
        int32_t number;
        std::string text;
        std::vector<uint8_t> bytes;
        if (data.readInt32(&number) != OK || data.readString(&text) != OK || data.readByteVector(&bytes) != OK) {
          return BAD_VALUE;
        }
        reply->writeInt32(number + 1);
        reply->writeString(text + "!");
        reply->writeByteVector(bytes);
        reply->writeInt32(getpid());
        return OK;
      }
      case kCallBack: {
        sp<IBinder> callback;
        if (data.readStrongBinder(&callback) != OK || !callback) return BAD_VALUE;
        Parcel args, result;
        args.writeString("from server");
        status_t status = callback->transact(7, args, &result);
        reply->writeInt32(status);
        int32_t answer = 0;
        result.readInt32(&answer);
        reply->writeInt32(answer);
        reply->writeStrongBinder(callback);  // back to its owner
        return OK;
      }
      case kWriteToFd: {
        int fd;
        if (data.readFileDescriptor(&fd) != OK) return BAD_VALUE;
        ssize_t n = write(fd, "hi", 2);
        reply->writeInt32(static_cast<int32_t>(n));
        return OK;
      }
      case kExit:
        _exit(0);
      case kOneway:
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return OK;
      case kBlockOneway: {
        // Says it has begun on the first descriptor, then holds until a byte
        // (or the end) arrives on the second.
        int started, release;
        if (data.readFileDescriptor(&started) != OK || data.readFileDescriptor(&release) != OK) return BAD_VALUE;
        if (write(started, "s", 1) != 1) return UNKNOWN_ERROR;
        char byte;
        while (read(release, &byte, 1) < 0 && errno == EINTR) {
        }
        return OK;
      }
      case kRecord: {
        int32_t value;
        if (data.readInt32(&value) != OK) return BAD_VALUE;
        std::lock_guard<std::mutex> lock(_mutex);
        _records.push_back(value);
        return OK;
      }
      case kLarge: {
        // Reply of the size asked for; a descriptor that comes along is written to.
        int32_t size;
        std::vector<uint8_t> ballast;
        if (data.readInt32(&size) != OK || data.readByteVector(&ballast) != OK) return BAD_VALUE;
        int fd;
        if (data.readFileDescriptor(&fd) == OK && write(fd, "hi", 2) != 2) return BAD_VALUE;
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = Pattern(i);
        reply->writeInt32(static_cast<int32_t>(ballast.size()));
        reply->writeByteVector(bytes);
        return OK;
      }
      case kRecords: {
        std::lock_guard<std::mutex> lock(_mutex);
        reply->writeInt32(static_cast<int32_t>(_records.size()));
        for (int32_t value : _records) reply->writeInt32(value);
        return OK;
      }
      default:
        return UNKNOWN_TRANSACTION;
    }
  }

 private:
  std::mutex _mutex;
  std::vector<int32_t> _records;
};

class ClientCallback : public BBinder {
 protected:
  status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t) override {
    std::string text;
    data.readString(&text);
    std::lock_guard<std::mutex> lock(mutex);
    received = std::to_string(code) + ":" + text;
    reply->writeInt32(42);
    return OK;
  }

 public:
  std::mutex mutex;
  std::string received;
};

class Died : public DeathRecipient {
 public:
  void binderDied(void* cookie) override {
    std::lock_guard<std::mutex> lock(mutex);
    cookies.push_back(cookie);
    changed.notify_all();
  }
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(30), [&] { return cookies.size() >= count; });
  }
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<void*> cookies;
};

// Starts this program again as the server of "test.service" under `root`, with
// `limits` (see main) set once it serves.
pid_t StartServer(const platform::device::testing::ScopedDeviceRoot& root, std::vector<std::string> limits = {}) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("DEVICE_ROOT", root.Path("/").c_str(), 1);
    // Threads get stacks of the usual 8 MiB, so that an address-space room holds
    // a known few of them.
    rlimit stack{8u << 20, 8u << 20};
    getrlimit(RLIMIT_STACK, &stack);
    stack.rlim_cur = std::min<rlim_t>(8u << 20, stack.rlim_max);
    setrlimit(RLIMIT_STACK, &stack);
    std::vector<std::string> args = {"binder_test", "--server", "test.service"};
    args.insert(args.end(), limits.begin(), limits.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv("/proc/self/exe", argv.data());
    _exit(127);
  }
  return pid;
}

class BinderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _server = StartServer(root);
    service = waitForService("test.service", std::chrono::seconds(30));
    ASSERT_TRUE(service);
  }
  void TearDown() override {
    kill(_server, SIGKILL);
    waitpid(_server, nullptr, 0);
  }
  platform::device::testing::ScopedDeviceRoot root;
  sp<IBinder> service;
  pid_t _server = -1;
};

TEST_F(BinderTest, ArgumentsAndResultsCrossTheProcessBoundary) {
  Parcel data, reply;
  data.writeInt32(41);
  data.writeString("hello");
  data.writeByteVector({1, 2, 3, 0, 255});
  ASSERT_EQ(service->transact(kEcho, data, &reply), OK);
  int32_t number, pid;
  std::string text;
  std::vector<uint8_t> bytes;
  ASSERT_EQ(reply.readInt32(&number), OK);
  ASSERT_EQ(reply.readString(&text), OK);
  ASSERT_EQ(reply.readByteVector(&bytes), OK);
  ASSERT_EQ(reply.readInt32(&pid), OK);
  EXPECT_EQ(number, 42);
  EXPECT_EQ(text, "hello!");
  EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3, 0, 255}));
  EXPECT_NE(pid, getpid()) << "answered by another process";
  EXPECT_TRUE(service->isRemote());
  EXPECT_EQ(service->getInterfaceDescriptor(), "test.IService");
  Parcel none;
  EXPECT_EQ(service->transact(99, none, &reply), UNKNOWN_TRANSACTION);
}

TEST_F(BinderTest, ALocalObjectSentBecomesAProxyThatCallsBackAndReturnsAsItself) {
  sp<ClientCallback> callback = make<ClientCallback>();
  Parcel data, reply;
  data.writeStrongBinder(callback);
  ASSERT_EQ(service->transact(kCallBack, data, &reply), OK);
  int32_t status, answer;
  sp<IBinder> back;
  reply.readInt32(&status);
  reply.readInt32(&answer);
  reply.readStrongBinder(&back);
  EXPECT_EQ(status, OK);
  EXPECT_EQ(answer, 42);
  EXPECT_EQ(callback->received, "7:from server");
  EXPECT_EQ(back.get(), static_cast<IBinder*>(callback.get())) << "the owner gets its own object back";
}

TEST_F(BinderTest, DescriptorsArriveAsOwnedCopies) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  Parcel data, reply;
  ASSERT_EQ(data.writeFileDescriptor(fds[1]), OK);
  close(fds[1]);  // the parcel holds its own copy
  ASSERT_EQ(service->transact(kWriteToFd, data, &reply), OK);
  int32_t written;
  reply.readInt32(&written);
  EXPECT_EQ(written, 2);
  data = Parcel();  // drops the last copy here; the server's copy went with its parcel
  char buffer[8] = {};
  EXPECT_EQ(read(fds[0], buffer, sizeof(buffer)), 2);
  EXPECT_STREQ(buffer, "hi");
  EXPECT_EQ(read(fds[0], buffer, sizeof(buffer)), 0) << "no writer is left open anywhere";
  close(fds[0]);
}

TEST_F(BinderTest, LargeCallsAndRepliesTravelWholeUpToTheLimitAndLargerOnesFailAlone) {
  struct Case {
    const char* what;
    size_t reply_size;
    size_t call_size;
    bool with_fd;
    status_t status;
  };
  const size_t limit = kMaxTransactionSize;
  const Case cases[] = {
      {"small both ways", 16, 0, false, OK},
      {"a reply above what one socket record takes", 300'000, 0, false, OK},
      {"a reply of 900 KB", 900'000, 0, false, OK},
      {"a call of 900 KB with a descriptor", 16, 900'000, true, OK},
      {"a reply just under the limit", limit - 1024, 0, false, OK},
      {"a reply above the limit", limit + 1, 0, false, FAILED_TRANSACTION},
      {"a call above the limit", 16, limit + 1, false, FAILED_TRANSACTION},
      {"a call above the limit with a descriptor", 16, limit + 1, true, FAILED_TRANSACTION},
  };
  for (const Case& c : cases) {
    int fds[2] = {-1, -1};
    Parcel data, reply;
    data.writeInt32(static_cast<int32_t>(c.reply_size));
    data.writeByteVector(std::vector<uint8_t>(c.call_size, 0x5A));
    if (c.with_fd) {
      ASSERT_EQ(pipe(fds), 0);
      data.writeFileDescriptor(fds[1]);
      close(fds[1]);
    }
    ASSERT_EQ(service->transact(kLarge, data, &reply), c.status) << c.what;
    if (c.status == OK) {
      int32_t ballast = -1;
      std::vector<uint8_t> bytes;
      ASSERT_EQ(reply.readInt32(&ballast), OK) << c.what;
      ASSERT_EQ(reply.readByteVector(&bytes), OK) << c.what;
      EXPECT_EQ(static_cast<size_t>(ballast), c.call_size) << c.what;
      ASSERT_EQ(bytes.size(), c.reply_size) << c.what;
      size_t wrong = 0;
      for (size_t i = 0; i < bytes.size(); ++i) wrong += bytes[i] != Pattern(i);
      EXPECT_EQ(wrong, 0u) << c.what;
    }
    if (c.with_fd) {
      data = Parcel();  // the last writer here
      char buffer[4] = {};
      EXPECT_EQ(read(fds[0], buffer, sizeof(buffer)), c.status == OK ? 2 : 0) << c.what;
      close(fds[0]);
    }
    // The connection goes on.
    Parcel small, answer;
    small.writeInt32(1);
    small.writeString("after");
    small.writeByteVector({});
    EXPECT_EQ(service->transact(kEcho, small, &answer), OK) << c.what;
    EXPECT_TRUE(service->isAlive()) << c.what;
  }
}

TEST_F(BinderTest, OnewayCallsReturnAtOnce) {
  // The handler holds until the test releases it, which the test does only once
  // the call has returned: a one-way call that waited for its handler would hang.
  int started[2], release[2];
  ASSERT_EQ(pipe2(started, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(release, O_CLOEXEC), 0);
  Parcel data;
  ASSERT_EQ(data.writeFileDescriptor(started[1]), OK);
  ASSERT_EQ(data.writeFileDescriptor(release[0]), OK);
  auto sent = std::async(std::launch::async,
                         [&] { return service->transact(kBlockOneway, data, nullptr, FLAG_ONEWAY); });
  bool returned = sent.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  EXPECT_TRUE(returned) << "the one-way call waited for its handler";
  pollfd begun{started[0], POLLIN, 0};
  EXPECT_EQ(poll(&begun, 1, 30000), 1) << "the handler never ran";
  ASSERT_EQ(write(release[1], "r", 1), 1);
  EXPECT_EQ(sent.get(), OK);
  for (int fd : {started[0], started[1], release[0], release[1]}) close(fd);
}

TEST_F(BinderTest, TheDeathOfTheServerIsReportedAndLaterCallsFail) {
  sp<Died> died = make<Died>();
  int cookie = 0;
  ASSERT_EQ(service->linkToDeath(died, &cookie), OK);
  Parcel data, reply;
  EXPECT_EQ(service->transact(kExit, data, &reply), DEAD_OBJECT);
  ASSERT_TRUE(died->WaitFor(1));
  EXPECT_EQ(died->cookies[0], &cookie);
  EXPECT_FALSE(service->isAlive());
  EXPECT_EQ(service->transact(kEcho, data, &reply), DEAD_OBJECT);
}

TEST_F(BinderTest, ACallQueuedBehindAOnewayCallThatCarriedABinderIsServed) {
  // The one-way call runs 300 ms; the echo waits behind it. The server keeps no
  // reference to the binder, so the one-way call's parcel holds its last one.
  Parcel oneway;
  oneway.writeStrongBinder(make<ClientCallback>());
  ASSERT_EQ(service->transact(kOneway, oneway, nullptr, FLAG_ONEWAY), OK);
  auto echoed = std::async(std::launch::async, [this] {
    Parcel data, reply;
    data.writeInt32(1);
    data.writeString("behind");
    data.writeByteVector({});
    return service->transact(kEcho, data, &reply);
  });
  ASSERT_EQ(echoed.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the connection hangs";
  EXPECT_EQ(echoed.get(), OK);
}

TEST_F(BinderTest, OnewayCallsToOneObjectRunInTheOrderEachCallerSentThem) {
  // Two callers share the proxy (one connection); the server has five threads.
  constexpr int kCallers = 2;
  constexpr int kCalls = 300;
  std::vector<std::thread> callers;
  for (int caller = 0; caller < kCallers; ++caller) {
    callers.emplace_back([this, caller] {
      for (int i = 0; i < kCalls; ++i) {
        Parcel data;
        data.writeInt32(caller * 1000 + i);
        ASSERT_EQ(service->transact(kRecord, data, nullptr, FLAG_ONEWAY), OK);
      }
    });
  }
  for (std::thread& caller : callers) caller.join();
  // A two-way call sent after them runs after them.
  Parcel data, reply;
  ASSERT_EQ(service->transact(kRecords, data, &reply), OK);
  int32_t count = 0;
  ASSERT_EQ(reply.readInt32(&count), OK);
  ASSERT_EQ(count, kCallers * kCalls);
  std::vector<int> next(kCallers, 0);
  int out_of_order = 0;
  for (int32_t i = 0; i < count; ++i) {
    int32_t value = -1;
    ASSERT_EQ(reply.readInt32(&value), OK);
    int caller = value / 1000;
    ASSERT_TRUE(caller >= 0 && caller < kCallers) << value;
    if (value % 1000 != next[caller]) ++out_of_order;
    next[caller] = value % 1000 + 1;
  }
  EXPECT_EQ(out_of_order, 0);
}

// A callback that, while the server waits for it, calls the server again.
class CallsBackIn : public BBinder {
 public:
  explicit CallsBackIn(sp<IBinder> server) : _server(std::move(server)) {}

 protected:
  status_t onTransact(uint32_t, const Parcel&, Parcel* reply, uint32_t) override {
    Parcel data, echoed;
    data.writeInt32(99);
    data.writeString("nested");
    data.writeByteVector({});
    if (status_t status = _server->transact(kEcho, data, &echoed); status != OK) return status;
    int32_t number = 0;
    echoed.readInt32(&number);
    return reply->writeInt32(number);
  }

 private:
  sp<IBinder> _server;
};

TEST_F(BinderTest, ACallbackThatCallsTheServerWhileItWaitsCompletes) {
  // Twice at the same time, so the nested calls also meet a call already running.
  auto call = [this] {
    Parcel data, reply;
    data.writeStrongBinder(make<CallsBackIn>(service));
    EXPECT_EQ(service->transact(kCallBack, data, &reply), OK);
    int32_t status = -1, answer = 0;
    reply.readInt32(&status);
    reply.readInt32(&answer);
    EXPECT_EQ(status, OK);
    EXPECT_EQ(answer, 100) << "the server's echo of 99, through the callback";
  };
  std::thread other(call);
  call();
  other.join();
}

// The wire as the stand-in speaks it, for peers that speak it badly.
using testing::kWireBodyInFile;
using testing::kWireCall;
using testing::kWireHello;
using testing::kWireReply;
using testing::kWireWelcome;
using testing::SendRaw;
using testing::WireHeader;

// A memory file holding `bytes`, grown to `size` when that is larger.
int BodyFile(const std::vector<uint8_t>& bytes, size_t size = 0) {
  int file = memfd_create("body", MFD_CLOEXEC);
  if (file < 0) return -1;
  if (write(file, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      (size > bytes.size() && ftruncate(file, static_cast<off_t>(size)) != 0)) {
    close(file);
    return -1;
  }
  return file;
}

// A message: the header, then the body.
std::vector<uint8_t> Bytes(const WireHeader& header, const std::vector<uint8_t>& body = {}) {
  std::vector<uint8_t> bytes(sizeof(header) + body.size());
  std::memcpy(bytes.data(), &header, sizeof(header));
  if (!body.empty()) std::memcpy(bytes.data() + sizeof(header), body.data(), body.size());
  return bytes;
}

// The next message on `fd` (within two seconds), header first.
std::optional<std::pair<WireHeader, std::vector<uint8_t>>> NextRaw(int fd) {
  pollfd readable{fd, POLLIN, 0};
  if (poll(&readable, 1, 2000) <= 0) return std::nullopt;
  std::vector<uint8_t> bytes(65536);
  ssize_t n = recv(fd, bytes.data(), bytes.size(), 0);
  if (n < static_cast<ssize_t>(sizeof(WireHeader))) return std::nullopt;
  WireHeader header;
  std::memcpy(&header, bytes.data(), sizeof(header));
  return std::make_pair(header, std::vector<uint8_t>(bytes.begin() + sizeof(header), bytes.begin() + n));
}

std::vector<uint8_t> EchoArguments(int32_t number) {
  Parcel data;
  data.writeInt32(number);
  data.writeString("raw");
  data.writeByteVector({});
  return data.data();
}

TEST_F(BinderTest, BadCallsFromAPeerEndWithAnErrorAndTheConnectionGoesOn) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = servicePath("test.service");
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int calls = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  ASSERT_EQ(connect(calls, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  int replies[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, replies), 0);
  WireHeader hello{kWireHello, 0, 0, 0, 0, 0, 0, 1};
  ASSERT_TRUE(SendRaw(calls, &hello, sizeof(hello), replies[1]));
  close(replies[1]);

  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  struct Case {
    const char* what;
    WireHeader header;
    std::vector<uint8_t> body;
    int32_t status;
    int body_file = -1;  // sent with the header, which then travels alone
  };
  const uint32_t in_file = kWireCall | kWireBodyInFile;
  const std::vector<Case> cases = {
      {"objects beyond the end", {kWireCall, 1, 0, kEcho, 0, 0, 1000, 0}, {1, 2, 3}, BAD_VALUE},
      {"descriptors announced but not sent", {kWireCall, 2, 0, kEcho, 0, 0, 0, 2}, EchoArguments(1), BAD_VALUE},
      {"a sound call after them", {kWireCall, 3, 0, kEcho, 0, 0, 0, 0}, EchoArguments(41), OK},
      {"a number already used", {kWireCall, 3, 0, kEcho, 0, 0, 0, 0}, EchoArguments(1), BAD_VALUE},
      {"an object the peer does not own", {kWireCall, 4, 77, kEcho, 0, 0, 0, 0}, EchoArguments(1), DEAD_OBJECT},
      {"a body file above the limit", {in_file, 5, 0, kEcho, 0, 0, 0, 0}, {}, FAILED_TRANSACTION,
       BodyFile(EchoArguments(1), kMaxTransactionSize)},
      {"a body file that is a pipe", {in_file, 6, 0, kEcho, 0, 0, 0, 0}, {}, BAD_VALUE, pipe_fds[0]},
      {"a body file announced but not sent", {in_file, 7, 0, kEcho, 0, 0, 0, 0}, {}, BAD_VALUE},
      {"a body both inline and in a file", {in_file, 8, 0, kEcho, 0, 0, 0, 0}, EchoArguments(1), BAD_VALUE,
       BodyFile(EchoArguments(1))},
      {"a sound call in a body file", {in_file, 9, 0, kEcho, 0, 0, 0, 0}, {}, OK, BodyFile(EchoArguments(41))},
  };
  const uint8_t scrap[3] = {1, 2, 3};
  ASSERT_TRUE(SendRaw(calls, scrap, sizeof(scrap)));  // shorter than a header: nobody's, dropped
  ASSERT_TRUE(SendRaw(calls, scrap, 0));              // empty: dropped, and no end of the connection
  for (const Case& c : cases) {
    const std::vector<uint8_t> message = Bytes(c.header, c.body);
    ASSERT_TRUE(SendRaw(calls, message.data(), message.size(), c.body_file)) << c.what;
    if (c.body_file >= 0) close(c.body_file);
    auto reply = NextRaw(replies[0]);
    ASSERT_TRUE(reply.has_value()) << c.what;
    EXPECT_EQ(reply->first.kind, kWireReply) << c.what;
    EXPECT_EQ(reply->first.seq, c.header.seq) << c.what;
    EXPECT_EQ(reply->first.status, c.status) << c.what;
    if (c.status == OK) {
      Parcel answer;
      answer.mutableData() = reply->second;
      int32_t number = 0;
      answer.readInt32(&number);
      EXPECT_EQ(number, 42) << c.what;
    }
  }
  // Other callers were never held up.
  Parcel data, reply;
  data.writeInt32(1);
  data.writeString("x");
  data.writeByteVector({});
  EXPECT_EQ(service->transact(kEcho, data, &reply), OK);
  close(calls);
  close(replies[0]);
  close(pipe_fds[1]);
}

// A service in this process that answers each call as told, over the raw wire.
class RawService {
 public:
  explicit RawService(const std::string& name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = servicePath(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    _listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    unlink(path.c_str());
    bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    listen(_listener, 1);
  }
  ~RawService() {
    if (_thread.joinable()) _thread.join();
    close(_listener);
  }

  // A record to send back, with a descriptor when `fd` >= 0 (sent, then closed).
  struct Answer {
    std::vector<uint8_t> bytes;
    int fd = -1;
  };
  // Answers the calls in turn: each answer gets the call's header and returns the
  // record to send back (none: close both sockets instead).
  void Serve(std::vector<std::function<std::optional<Answer>(const WireHeader&)>> answers) {
    _thread = std::thread([this, answers] {
      int calls = accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
      char byte;
      iovec part{&byte, 1};
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
      msghdr hello{};
      hello.msg_iov = &part;
      hello.msg_iovlen = 1;
      hello.msg_control = control;
      hello.msg_controllen = sizeof(control);
      int replies = -1;
      if (recvmsg(calls, &hello, MSG_CMSG_CLOEXEC) > 0 && CMSG_FIRSTHDR(&hello) != nullptr) {
        std::memcpy(&replies, CMSG_DATA(CMSG_FIRSTHDR(&hello)), sizeof(int));
      }
      const WireHeader welcome{kWireWelcome, 0, 0, 0, 0, 0, 0, 0};
      SendRaw(calls, &welcome, sizeof(welcome));
      for (const auto& answer : answers) {
        auto call = NextRaw(calls);
        if (!call) break;
        std::optional<Answer> back = answer(call->first);
        if (!back) break;
        SendRaw(replies, back->bytes.data(), back->bytes.size(), back->fd);
        if (back->fd >= 0) close(back->fd);
      }
      close(calls);
      close(replies);
    });
  }

 private:
  int _listener = -1;
  std::thread _thread;
};

TEST(BadReplies, EndTheirCallWithAnErrorAndAPeerClosingMidCallEndsItAsDead) {
  platform::device::testing::ScopedDeviceRoot root;
  RawService raw("raw.peer");
  using Answer = RawService::Answer;
  Parcel parcel;
  parcel.writeInt32(7);
  const std::vector<uint8_t> seven = parcel.data();  // copied into the serving thread
  raw.Serve({
      [](const WireHeader& call) -> std::optional<Answer> {
        return Answer{Bytes({kWireReply, call.seq, 0, 0, 0, OK, 1000, 0})};
      },
      [](const WireHeader&) -> std::optional<Answer> { return Answer{{1, 2, 3}}; },  // too short to say whose
      [](const WireHeader&) -> std::optional<Answer> { return Answer{{}}; },  // empty: no end of the connection
      [seven](const WireHeader& call) -> std::optional<Answer> {
        return Answer{Bytes({kWireReply | kWireBodyInFile, call.seq, 0, 0, 0, OK, 0, 0}),
                      BodyFile(seven, kMaxTransactionSize)};
      },
      [seven](const WireHeader& call) -> std::optional<Answer> {
        return Answer{Bytes({kWireReply | kWireBodyInFile, call.seq, 0, 0, 0, OK, 0, 0}), BodyFile(seven)};
      },
      [](const WireHeader&) -> std::optional<Answer> { return std::nullopt; },  // closes instead
  });
  sp<IBinder> peer = getService("raw.peer");
  ASSERT_TRUE(peer);
  const status_t expected[] = {BAD_VALUE, BAD_VALUE, BAD_VALUE, FAILED_TRANSACTION, OK, DEAD_OBJECT};
  for (size_t i = 0; i < std::size(expected); ++i) {
    Parcel data, reply;
    EXPECT_EQ(peer->transact(kEcho, data, &reply), expected[i]) << "call " << i;
    if (expected[i] == OK) {
      int32_t value = 0;
      EXPECT_EQ(reply.readInt32(&value), OK);
      EXPECT_EQ(value, 7);
    }
  }
  EXPECT_FALSE(peer->isAlive());
}

TEST(Parcel, APositionPastTheEndReadsNothing) {
  Parcel parcel;
  parcel.writeInt32(7);
  for (size_t position : {size_t{4}, size_t{5}, size_t{1000}}) {
    parcel.setDataPosition(position);
    int32_t value = -1;
    EXPECT_EQ(parcel.dataAvail(), 0u) << position;
    EXPECT_EQ(parcel.readInt32(&value), NOT_ENOUGH_DATA) << position;
    EXPECT_EQ(value, -1) << position;
    int32_t count = -1;
    EXPECT_NE(parcel.readCount(&count, 1), OK) << position;
  }
  parcel.setDataPosition(0);
  int32_t value = 0;
  EXPECT_EQ(parcel.readInt32(&value), OK);
  EXPECT_EQ(value, 7);
}

TEST(BinderLookup, AMissingServiceIsNull) {
  platform::device::testing::ScopedDeviceRoot root;
  EXPECT_FALSE(getService("nobody.home"));
  EXPECT_EQ(lastLookupError(), "the service nobody.home is not running");
  EXPECT_FALSE(waitForService("nobody.home", std::chrono::milliseconds(50)));
  ServiceLookup missing = lookupService("nobody.home");
  EXPECT_EQ(missing.status, NAME_NOT_FOUND);
  EXPECT_EQ(missing.error, "the service nobody.home is not running");
  EXPECT_EQ(make<BBinder>()->linkToDeath(make<Died>(), nullptr), INVALID_OPERATION);
}

TEST(Parcel, ReadsAreCheckedAgainstTheBytesLeft) {
  Parcel parcel;
  parcel.writeInt32(1000000);  // a count far beyond the data
  parcel.writeInt32(5);
  parcel.setDataPosition(0);
  std::vector<uint8_t> bytes;
  EXPECT_EQ(parcel.readByteVector(&bytes), BAD_VALUE);
  parcel.setDataPosition(0);
  int32_t count;
  EXPECT_EQ(parcel.readCount(&count, 4), BAD_VALUE);
  parcel.setDataPosition(4);
  int64_t wide;
  EXPECT_EQ(parcel.readInt64(&wide), NOT_ENOUGH_DATA);
  Parcel negative;
  negative.writeInt32(-3);
  negative.setDataPosition(0);
  std::string text;
  EXPECT_EQ(negative.readString(&text), BAD_VALUE);
  Status status;
  Parcel statuses;
  statuses.writeStatus(Status::fromServiceSpecificError(5, "busy"));
  statuses.setDataPosition(0);
  ASSERT_EQ(statuses.readStatus(&status), OK);
  EXPECT_EQ(status.serviceSpecificErrorCode(), 5);
  EXPECT_EQ(status.getDescription(), "Status(-8, EX_SERVICE_SPECIFIC): '5: busy'");
  EXPECT_EQ(Status::fromStatusT(DEAD_OBJECT).getDescription(), "STATUS_DEAD_OBJECT");
}

// An echo call; OK only when the server answered it.
status_t Echo(const sp<IBinder>& binder) {
  if (!binder) return DEAD_OBJECT;
  Parcel data, reply;
  data.writeInt32(41);
  data.writeString("x");
  data.writeByteVector({});
  status_t status = binder->transact(kEcho, data, &reply);
  int32_t number = 0;
  if (status == OK && (reply.readInt32(&number) != OK || number != 42)) return BAD_VALUE;
  return status;
}

// A client process that connects `count` times to "test.service" and holds its
// connections until it is closed. With `call`, a call on each tells whether it
// is served; without, it makes none and the look-up alone tells. With `uid`, it
// runs as that user.
class Holder {
 public:
  Holder(const platform::device::testing::ScopedDeviceRoot& root, size_t count, bool call = true,
         std::optional<uid_t> uid = std::nullopt) {
    int out[2], in[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) return;
    _pid = fork();
    if (_pid == 0) {
      dup2(out[1], STDOUT_FILENO);
      dup2(in[0], STDIN_FILENO);
      if (uid && (setgid(*uid) != 0 || setuid(*uid) != 0)) _exit(126);
      setenv("DEVICE_ROOT", root.Path("/").c_str(), 1);
      execl("/proc/self/exe", "binder_test", "--hold", "test.service", std::to_string(count).c_str(),
            call ? "call" : "quiet", nullptr);
      _exit(127);
    }
    close(out[1]);
    close(in[0]);
    _out = out[0];
    _in = in[1];
    // It writes its counts once it has tried every connection, then why the
    // last one refused was refused.
    const std::string line = Line();
    error = Line();
    sscanf(line.c_str(), "%zu %zu", &served, &refused);
  }
  ~Holder() { Close(); }
  // Ends the process, and with it its connections.
  void Close() {
    if (_pid <= 0) return;
    kill(_pid, SIGKILL);
    waitpid(_pid, nullptr, 0);
    _pid = -1;
    close(_out);
    close(_in);
  }
  // How many of the connections it holds are still open (the service may
  // have closed some to make room for others).
  size_t Open() {
    size_t open = 0;
    if (_pid > 0 && write(_in, "?", 1) == 1) sscanf(Line().c_str(), "%zu", &open);
    return open;
  }
  size_t served = 0;
  size_t refused = 0;
  std::string error;

 private:
  std::string Line() {
    std::string line;
    char c;
    while (read(_out, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  pid_t _pid = -1;
  int _out = -1;
  int _in = -1;
};

// Holders of at most a peer's share each, `count` connections in all.
struct Holders {
  Holders(const platform::device::testing::ScopedDeviceRoot& root, size_t count,
          std::optional<uid_t> uid = std::nullopt) {
    for (size_t left = count; left > 0;) {
      const size_t some = std::min(left, kMaxConnectionsPerPeer);
      each.push_back(std::make_unique<Holder>(root, some, true, uid));
      served += each.back()->served;
      refused += each.back()->refused;
      left -= some;
    }
  }
  size_t Open() const {
    size_t open = 0;
    for (const auto& holder : each) open += holder->Open();
    return open;
  }
  std::vector<std::unique_ptr<Holder>> each;
  size_t served = 0;
  size_t refused = 0;
};

// Waits (up to a minute) until `open()` says `count`: the service closes a
// connection at once, its holder sees the end a moment later.
bool OpenBecomes(size_t count, const std::function<size_t()>& open) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  size_t now = open();
  while (now != count && std::chrono::steady_clock::now() < deadline) now = open();
  return now == count;
}

// Whether a new client gets answers before the deadline; the server frees a
// connection's place once it has seen its end, so new clients try until then.
bool ANewClientIsServed() {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (Echo(getService("test.service")) == OK) return true;
  }
  return false;
}

size_t PeakResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoul(line.substr(6));
  }
  return 0;
}

// One process that opens connection after connection and makes no call gets its
// share of them and is told so beyond it; every other client is served and keeps
// its calls.
TEST_F(BinderTest, OnePeerGetsItsShareOfTheConnectionsAndEveryOtherClientKeepsItsCalls) {
  ASSERT_EQ(Echo(service), OK);
  Holder greedy(root, kMaxConnectionsPerService, /*call=*/false);
  EXPECT_EQ(greedy.served, kMaxConnectionsPerPeer);
  EXPECT_EQ(greedy.refused, kMaxConnectionsPerService - kMaxConnectionsPerPeer);
  EXPECT_THAT(greedy.error, ::testing::HasSubstr("is at its connection limit for this process"));
  Holder other(root, 3);
  EXPECT_EQ(other.served, 3u) << other.error;
  EXPECT_EQ(Echo(service), OK);
  // A client that looks the service up for each call and lets go of it after is
  // served every time: a connection nothing uses ends.
  for (size_t i = 0; i < 3 * kMaxConnectionsPerPeer; ++i) EXPECT_EQ(Echo(getService("test.service")), OK) << i;

  // Processes of one user id (all of these) hold at most kMaxConnectionsPerUid
  // together: past it a newcomer still gets in, and the least recently used
  // connection of the process that holds the most is closed for it. This
  // process, with one, keeps its own.
  Holders rest(root, kMaxConnectionsPerUid);
  EXPECT_EQ(rest.refused, 0u);
  EXPECT_EQ(rest.served, kMaxConnectionsPerUid);
  EXPECT_TRUE(OpenBecomes(kMaxConnectionsPerUid - 1, [&] { return greedy.Open() + other.Open() + rest.Open(); }))
      << greedy.Open() << " + " << other.Open() << " + " << rest.Open();
  EXPECT_EQ(Echo(service), OK);
  greedy.Close();
  Holder next(root, kMaxConnectionsPerPeer);
  EXPECT_EQ(next.served, kMaxConnectionsPerPeer) << next.error;
  EXPECT_EQ(Echo(service), OK);
}

// Lets other users reach the services under `root` (as on a device, where any
// process may look a service up).
void OpenToEveryone(const platform::device::testing::ScopedDeviceRoot& root) {
  for (const char* folder : {"/", "/dev", "/dev/binderfs"}) chmod(root.Path(folder).c_str(), 0755);
  for (const auto& entry : std::filesystem::directory_iterator(root.Path("/dev/binderfs"))) {
    chmod(entry.path().c_str(), 0666);
  }
}

// With all of the service's connections taken (two user ids at their bound), a
// newcomer of a third still gets in: each time the least recently used
// connection of the largest holder is closed, busy or not, so that a process with
// a few connections, used least recently of all, keeps them. Needs users of its
// own, which only root can be.
TEST_F(BinderTest, AtTheLimitTheLeastRecentlyUsedConnectionOfTheLargestHolderMakesRoom) {
  if (geteuid() != 0) GTEST_SKIP() << "runs peers as other users, which needs root";
  OpenToEveryone(root);
  sp<IBinder> quiet = getService("test.service");
  ASSERT_EQ(Echo(quiet), OK);
  // Ours: `service`, `quiet`, then 14 more; theirs: 16.
  Holder oldest(root, kMaxConnectionsPerPeer);
  Holders ours(root, kMaxConnectionsPerUid - 2 - kMaxConnectionsPerPeer);
  Holders theirs(root, kMaxConnectionsPerUid, /*uid=*/60001);
  ASSERT_EQ(oldest.served + ours.served + theirs.served, kMaxConnectionsPerService - 2) << theirs.each[0]->error;
  EXPECT_EQ(Echo(service), OK);  // used now: of this process's, `quiet` is the least recently used

  Holder newcomer(root, 3, /*call=*/true, /*uid=*/60002);
  EXPECT_EQ(newcomer.served, 3u) << newcomer.error;
  // Three of the holders' connections made room: the first of `oldest` (its
  // user id and its process tie with the others, and it was used least
  // recently), then of whichever user id held more.
  EXPECT_TRUE(OpenBecomes(kMaxConnectionsPerService - 2 - 3,
                          [&] { return oldest.Open() + ours.Open() + theirs.Open(); }));
  EXPECT_EQ(oldest.Open(), kMaxConnectionsPerPeer - 1);
  EXPECT_EQ(newcomer.Open(), 3u);
  EXPECT_EQ(Echo(quiet), OK);
  EXPECT_EQ(Echo(service), OK);
}

// More client processes at once than the service has connections, each holding
// its connection a while: each is served in its turn (a look-up refused for room
// tries again, a connection closed for a newcomer is looked up again), none is
// turned away.
TEST_F(BinderTest, ABurstOfClientsBeyondTheConnectionsIsServedInTurn) {
  constexpr size_t kClients = 60;
  int reports[2];
  ASSERT_EQ(pipe2(reports, O_CLOEXEC), 0);
  std::vector<pid_t> clients;
  std::vector<int> releases;
  for (size_t i = 0; i < kClients; ++i) {
    int release[2];
    ASSERT_EQ(pipe2(release, O_CLOEXEC), 0);
    pid_t pid = fork();
    if (pid == 0) {
      dup2(release[0], STDIN_FILENO);
      dup2(reports[1], STDOUT_FILENO);
      setenv("DEVICE_ROOT", root.Path("/").c_str(), 1);
      execl("/proc/self/exe", "binder_test", "--client", "test.service", std::to_string(i).c_str(), nullptr);
      _exit(127);
    }
    close(release[0]);
    clients.push_back(pid);
    releases.push_back(release[1]);
  }
  close(reports[1]);
  // A client that is served reports it and holds on until released. While the
  // service is full, the client served longest is let go.
  std::deque<size_t> holding;
  size_t served = 0, reported = 0;
  std::string refusals;
  FILE* lines = fdopen(reports[0], "r");
  char line[512];
  while (reported < kClients && fgets(line, sizeof(line), lines) != nullptr) {
    ++reported;
    size_t index = 0;
    int ok = 0;
    int used = 0;
    sscanf(line, "%zu %d %n", &index, &ok, &used);
    if (ok != 1) {
      refusals += line + used;
      continue;
    }
    ++served;
    holding.push_back(index);
    if (holding.size() == kMaxConnectionsPerService - 1) {  // with `service`, full
      close(releases[holding.front()]);
      releases[holding.front()] = -1;
      holding.pop_front();
    }
  }
  fclose(lines);
  for (int release : releases) {
    if (release >= 0) close(release);
  }
  for (pid_t pid : clients) waitpid(pid, nullptr, 0);
  EXPECT_EQ(served, kClients) << refusals;
  // This process's one connection, the least recently used of all, may have
  // made room on the way; the service still serves.
  EXPECT_TRUE(ANewClientIsServed());
}

// A server short of descriptors or of address space for reader threads: the
// connections it cannot serve are refused, one by one, and it serves again once
// some have closed. Its peak resident memory stays small: it is the limit that
// cuts, not an allocation that grew.
TEST(ServerUnderLimits, RefusesWhatItCannotServeAndServesAgainOnceConnectionsClose) {
  struct Case {
    std::vector<std::string> limits;
    size_t hold;
  } cases[] = {
      // About ten connections' descriptors (two each): with an even room the
      // descriptors run out at a connection's accept, with an odd one when its
      // first message brings its reply socket.
      {{"--fd-room", "20"}, 24},
      {{"--fd-room", "21"}, 24},
      {{"--as-room-mib", "96"}, 40},  // a few reader threads' stacks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limits[0] + " " + c.limits[1]);
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer tree's undefined-behaviour checks look at an object's memory
    // through a pipe, which a process out of descriptors cannot make: they would
    // report every virtual call there as one on a bad object.
    if (c.limits[0] == "--fd-room") continue;
#endif
    platform::device::testing::ScopedDeviceRoot root;
    pid_t server = StartServer(root, c.limits);
    sp<IBinder> service = waitForService("test.service", std::chrono::seconds(30));
    ASSERT_TRUE(service);
    ASSERT_EQ(Echo(service), OK);
    {
      Holders holder(root, c.hold);
      EXPECT_GT(holder.refused, 0u);
      EXPECT_LT(holder.served, kMaxConnectionsPerService) << "refused before the connection bound";
      EXPECT_EQ(Echo(service), OK);
      EXPECT_EQ(Echo(service), OK);
    }
    EXPECT_TRUE(ANewClientIsServed());
    EXPECT_EQ(Echo(service), OK);
    EXPECT_LT(PeakResidentKiB(server), 64u * 1024);
    int status = 0;
    kill(server, SIGKILL);
    waitpid(server, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the server ended on its own";
  }
}

// A write to a descriptor a peer handed over, with SIGPIPE left as it is (it
// would end this process): every kind of peer gets its answer, none holds the
// writer past the deadline, and the peer's description keeps its flags.
TEST(WriteToPeerFd, AnswersForEveryPeerWithoutSigpipeAndWithinItsDeadline) {
  const std::string big(1 << 20, 'b');  // more than a pipe holds
  struct Case {
    const char* what;
    std::function<int(std::function<void()>*)> make;  // the descriptor; `after` runs once written
    status_t expected;
  } cases[] = {
      {"a pipe whose reader has gone",
       [](std::function<void()>*) {
         int ends[2];
         if (pipe2(ends, O_CLOEXEC) != 0) return -1;
         close(ends[0]);
         return ends[1];
       },
       DEAD_OBJECT},
      {"a full pipe nobody reads",
       [](std::function<void()>* after) {
         int ends[2];
         if (pipe2(ends, O_CLOEXEC) != 0) return -1;
         *after = [read_end = ends[0]] { close(read_end); };
         return ends[1];
       },
       TIMED_OUT},
      {"a socket whose peer has gone",
       [](std::function<void()>*) {
         int pair[2];
         if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
         close(pair[1]);
         return pair[0];
       },
       DEAD_OBJECT},
      {"a pipe read to its end by another thread",
       [&big](std::function<void()>* after) {
         int ends[2];
         if (pipe2(ends, O_CLOEXEC) != 0) return -1;
         auto got = std::make_shared<std::string>();
         auto reader = std::make_shared<std::thread>([read_end = ends[0], got] {
           char buffer[4096];
           ssize_t n;
           while ((n = read(read_end, buffer, sizeof(buffer))) > 0) got->append(buffer, static_cast<size_t>(n));
           close(read_end);
         });
         *after = [reader, got, &big] {
           reader->join();
           EXPECT_TRUE(*got == big) << got->size() << " bytes arrived";
         };
         return ends[1];
       },
       OK},
      {"a file", [](std::function<void()>*) { return memfd_create("dump", MFD_CLOEXEC); }, OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::function<void()> after;
    const int fd = c.make(&after);
    ASSERT_GE(fd, 0);
    const int flags = fcntl(fd, F_GETFL);
    EXPECT_EQ(WriteToPeerFd(fd, big.data(), big.size(), std::chrono::milliseconds(200)), c.expected);
    EXPECT_EQ(fcntl(fd, F_GETFL), flags);
    close(fd);  // the reader of the pipe that took everything sees its end
    if (after) after();
  }
}

// A descriptor not open for writing is refused, even where the writer could
// reach what is behind it another way: the read end of a pipe takes nothing.
TEST(WriteToPeerFd, RefusesADescriptorThatIsNotOpenForWriting) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  const std::string text = "dump";
  EXPECT_EQ(WriteToPeerFd(ends[0], text.data(), text.size(), std::chrono::milliseconds(200)), BAD_VALUE);
  ASSERT_EQ(fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
  char byte;
  EXPECT_EQ(read(ends[0], &byte, 1), -1) << "bytes went into the pipe";
  EXPECT_EQ(errno, EAGAIN);
  close(ends[0]);
  close(ends[1]);
}

TEST(ThreadPool, JoinReturnsAfterStop) {
  std::atomic<bool> returned{false};
  std::thread joiner([&] {
    joinThreadPool(Context::kHwBinder);
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(returned);
  stopThreadPool(Context::kHwBinder);
  joiner.join();
  EXPECT_TRUE(returned);
}

}  // namespace
}  // namespace platform::binder

namespace {

size_t OpenDescriptors() {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

rlim_t AddressSpaceBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) return std::stoul(line.substr(7)) * 1024;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace platform::binder;
  if (argc >= 3 && std::strcmp(argv[1], "--server") == 0) {
    if (addService(argv[2], make<TestService>()) != OK) return 1;
    setThreadPoolMaxThreadCount(4);
    startThreadPool();
    // Limits from here on: "--fd-room N", N descriptors beyond those open now;
    // "--as-room-mib N", N MiB of address space beyond that in use now.
    for (int i = 3; i + 1 < argc; i += 2) {
      const rlim_t room = std::strtoul(argv[i + 1], nullptr, 10);
      rlimit limit{};
      if (std::strcmp(argv[i], "--fd-room") == 0) {
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = OpenDescriptors() + room;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 1;
      } else if (std::strcmp(argv[i], "--as-room-mib") == 0) {
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = AddressSpaceBytes() + (room << 20);
        if (setrlimit(RLIMIT_AS, &limit) != 0) return 1;
      }
    }
    joinThreadPool();
    return 0;
  }
  if (argc == 5 && std::strcmp(argv[1], "--hold") == 0) {
    // Connects argv[3] times, with a call on each when argv[4] is "call"; prints
    // the counts served and refused, and then why the last refused one was.
    const bool call = std::strcmp(argv[4], "call") == 0;
    std::vector<sp<IBinder>> held;
    size_t served = 0, refused = 0;
    std::string error;
    for (unsigned long i = 0; i < std::strtoul(argv[3], nullptr, 10); ++i) {
      ServiceLookup found = lookupService(argv[2]);
      const status_t status = !found.binder ? found.status : call ? Echo(found.binder) : OK;
      if (status == OK) {
        ++served;
        held.push_back(found.binder);
      } else {
        ++refused;
        error = found.binder ? "a call: " + statusToString(status) : found.error;
      }
    }
    printf("%zu %zu\n%s\n", served, refused, error.c_str());
    fflush(stdout);
    // Each byte on standard input asks how many of them are still open.
    for (;;) {
      char byte;
      const ssize_t n = read(STDIN_FILENO, &byte, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n != 1) break;
      size_t open = 0;
      for (const sp<IBinder>& binder : held) open += binder->isAlive() ? 1 : 0;
      printf("%zu\n", open);
      fflush(stdout);
    }
    for (;;) pause();
  }
  if (argc == 4 && std::strcmp(argv[1], "--client") == 0) {
    // Looks the service up (trying again while it is refused), calls it, reports
    // "argv[3] 1" (or "argv[3] 0 why") in one line, and holds its connection until
    // its standard input ends. A connection the service closed to make room for
    // a newcomer before the call is looked up again, as any client does when a
    // service's object dies.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    ServiceLookup found;
    status_t status;
    do {
      found = waitForServiceLookup(argv[2], std::chrono::seconds(120));
      status = found.binder ? Echo(found.binder) : found.status;
    } while (status == DEAD_OBJECT && std::chrono::steady_clock::now() < deadline);
    const std::string line = std::string(argv[3]) + (status == OK ? " 1\n" : " 0 " + found.error + " " +
                                                                          statusToString(status) + "\n");
    if (write(STDOUT_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 1;
    char byte;
    ssize_t n;
    do {
      n = read(STDIN_FILENO, &byte, 1);
    } while (n < 0 && errno == EINTR);
    return 0;
  }
  ::testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}

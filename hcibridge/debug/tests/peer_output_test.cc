#include "hcibridge/debug/peer_output.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace corvane::hardware::bluetooth::V1_1::tolvbtlinux::debug {
namespace {

using namespace std::chrono_literals;

// What is in `fd` now, read without waiting; `fd` is closed.
std::string DrainAndClose(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::string got;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof(buffer))) > 0) got.append(buffer, static_cast<size_t>(n));
  close(fd);
  return got;
}

// A reader that never reads makes the output wait: it waits on a description of
// its own, so the peer's description (shared with the peer, which may write to
// it or read from it as well) stays blocking all along. At the deadline the
// output gives up once, keeps what the pipe took, and refuses the rest at once.
TEST(PeerOutput, WaitingForAReaderLeavesThePeersFlagsAloneAndGivesUpOnce) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  const int flags = fcntl(ends[1], F_GETFL);
  ASSERT_EQ(flags & O_NONBLOCK, 0);
  const std::string head = "head\n";
  const std::string big(1 << 20, 'b');  // more than the pipe holds
  std::vector<int> flags_while_waiting;
  {
    PeerOutput out(ends[1], std::chrono::steady_clock::now() + 200ms);
    out.OnFirstWait([&] { flags_while_waiting.push_back(fcntl(ends[1], F_GETFL)); });
    EXPECT_TRUE(out.Write(head));
    EXPECT_FALSE(out.Write(big));
    EXPECT_EQ(out.failure(), "the reader took no more before the deadline");
    const size_t written = out.written();
    EXPECT_FALSE(out.Write("tail"));
    EXPECT_EQ(out.written(), written);
    EXPECT_EQ(fcntl(ends[1], F_GETFL), flags);

    const std::string got = DrainAndClose(ends[0]);
    EXPECT_EQ(got.size(), written);
    EXPECT_GT(written, head.size());
    EXPECT_TRUE(got == (head + big).substr(0, written)) << got.size() << " bytes arrived";
  }
  EXPECT_EQ(flags_while_waiting, std::vector<int>{flags}) << "one wait, on the peer's flags as they were";
  EXPECT_EQ(fcntl(ends[1], F_GETFL), flags);
  close(ends[1]);
}

// Sections reach a reader that takes them whole and in order, through one
// output: a pipe read by another thread, and a regular file (a dump to disk).
TEST(PeerOutput, SectionsReachAReaderWholeAndInOrder) {
  const std::vector<std::string> sections = {std::string(100000, 'a'), "", std::string(300000, 'c'), "end\n"};
  std::string all;
  for (const std::string& section : sections) all += section;
  struct Case {
    const char* what;
    // The descriptor to write to; `received` answers what reached its far side
    // once the descriptor is closed.
    std::function<int(std::function<std::string()>* received)> make;
  } cases[] = {
      {"a pipe read by another thread",
       [](std::function<std::string()>* received) {
         int ends[2];
         if (pipe2(ends, O_CLOEXEC) != 0) return -1;
         auto got = std::make_shared<std::string>();
         auto reader = std::make_shared<std::thread>([read_end = ends[0], got] {
           char buffer[4096];
           ssize_t n;
           while ((n = read(read_end, buffer, sizeof(buffer))) > 0) got->append(buffer, static_cast<size_t>(n));
           close(read_end);
         });
         *received = [reader, got] {
           reader->join();
           return *got;
         };
         return ends[1];
       }},
      {"a regular file",
       [](std::function<std::string()>* received) {
         const int file = memfd_create("dump", MFD_CLOEXEC);
         const int probe = fcntl(file, F_DUPFD_CLOEXEC, 0);
         *received = [probe] {
           lseek(probe, 0, SEEK_SET);
           return DrainAndClose(probe);
         };
         return file;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::function<std::string()> received;
    const int fd = c.make(&received);
    ASSERT_GE(fd, 0);
    {
      PeerOutput out(fd, std::chrono::steady_clock::now() + 60s);
      for (const std::string& section : sections) EXPECT_TRUE(out.Write(section));
      EXPECT_FALSE(out.gave_up()) << out.failure();
      EXPECT_EQ(out.written(), all.size());
    }
    close(fd);
    const std::string got = received();
    EXPECT_TRUE(got == all) << got.size() << " of " << all.size() << " bytes arrived";
  }
}

}  // namespace
}  // namespace corvane::hardware::bluetooth::V1_1::tolvbtlinux::debug

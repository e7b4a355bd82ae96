// The simulator as a process: it ends on SIGTERM even while a host that stopped
// reading holds its writes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testing/systest/temp_dir.h"
#include "tools/hcibridge-sim/controller_sim.h"

namespace {

struct Sim {
  pid_t pid = -1;
  FILE* out = nullptr;
  // Whatever the test's outcome, no simulator outlives it.
  ~Sim() {
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (out != nullptr) fclose(out);
  }
};

void Start(const std::string& link, Sim& sim) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return;
  sim.pid = fork();
  if (sim.pid == 0) {
    dup2(pipe_fds[1], 1);
    close(pipe_fds[0]);
    execl(HCIBRIDGE_SIM_PATH, HCIBRIDGE_SIM_PATH, "--link", link.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_fds[1]);
  sim.out = fdopen(pipe_fds[0], "r");
}

// The process's exit status, as soon as it ends, or -1 when it has not ended
// within `timeout`: a bound that only tells a simulator that hangs from one that
// ends, generous enough for a busy machine.
int WaitForExit(pid_t pid, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < deadline);
  return -1;
}

TEST(SimulatorProcess, EndsOnSigtermWhileItsWritesWaitForAHostThatStoppedReading) {
  const systest::TempDir folder("hcibridge-sim-test");
  const std::string link = folder.file("tty");
  Sim sim;
  Start(link, sim);
  ASSERT_GT(sim.pid, 0);
  char line[256] = {};
  ASSERT_NE(fgets(line, sizeof(line), sim.out), nullptr);
  ASSERT_EQ(std::string(line).rfind("ready ", 0), 0u) << line;

  // ACL packets the simulator echoes; the host never reads the echoes, so the
  // simulator's writes fill the line and wait.
  int host = open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(host, 0);
  std::vector<uint8_t> acl = {0x02, 0x01, 0x20, 0xE8, 0x03};
  acl.resize(5 + 1000, 0x5A);
  int full = 0;  // writes the line refused: the simulator no longer reads
  for (int i = 0; i < 400 && full < 20; ++i) {
    if (write(host, acl.data(), acl.size()) < 0 && errno == EAGAIN) {
      ++full;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ASSERT_EQ(full, 20) << "the simulator's echoes never filled the line";

  kill(sim.pid, SIGTERM);
  int status = WaitForExit(sim.pid, std::chrono::seconds(60));
  if (status != -1) sim.pid = -1;
  EXPECT_NE(status, -1) << "still running 60 s after SIGTERM";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  close(host);
}

TEST(ControllerSim, FramesScoAndIsoDataAndAnswersTheCommandBehindThem) {
  hcibridge_tools::ControllerSim sim(hcibridge_tools::ControllerSim::Options{});
  ASSERT_TRUE(sim.Open());
  sim.Start();
  int host = open(sim.slave_path().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(host, 0);
  const std::vector<uint8_t> bytes = {
      0x03, 0x01, 0x00, 0x02, 0x11, 0x22,        // SCO, 2 bytes
      0x03, 0x01, 0x00, 0x00,                    // SCO, empty
      0x05, 0x01, 0x00, 0x02, 0x40, 0x11, 0x22,  // ISO, 2 bytes under the flag bits
      0x01, 0x03, 0x0C, 0x00,                    // reset
  };
  ASSERT_EQ(write(host, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  std::vector<uint8_t> answer;
  while (answer.size() < 7) {
    pollfd readable{host, POLLIN, 0};
    ASSERT_GT(poll(&readable, 1, 2000), 0) << "no answer to the reset";
    uint8_t buffer[64];
    ssize_t n = read(host, buffer, sizeof(buffer));
    ASSERT_GT(n, 0);
    answer.insert(answer.end(), buffer, buffer + n);
  }
  EXPECT_EQ(answer, (std::vector<uint8_t>{0x04, 0x0E, 0x04, 0x01, 0x03, 0x0C, 0x00}));
  EXPECT_TRUE(sim.Violations().empty());
  ASSERT_EQ(sim.Commands().size(), 1u);
  EXPECT_EQ(sim.Commands()[0].opcode, 0x0C03);
  close(host);
  sim.Stop();
}

}  // namespace

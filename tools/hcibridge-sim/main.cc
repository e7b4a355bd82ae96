// hcibridge-sim: runs the controller simulator as a process of its own.
//
//   hcibridge-sim --link PATH [--silent] [--error OPCODE=STATUS] [--delay MS] [--name TEXT]
//
// Creates a pseudo-terminal, links PATH to its slave side (the serial device the
// service opens, under its device root), prints "ready <slave>" and then one line
// per command it answers, until SIGTERM or SIGINT.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/hcibridge-sim/controller_sim.h"

namespace {

int Usage() {
  fprintf(stderr, "usage: hcibridge-sim --link PATH [--silent] [--error OPCODE=STATUS] [--delay MS] [--name TEXT]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  hcibridge_tools::ControllerSim::Options options;
  std::string link;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--link") {
      const char* v = value();
      if (v == nullptr) return Usage();
      link = v;
    } else if (arg == "--silent") {
      options.silent = true;
    } else if (arg == "--delay") {
      const char* v = value();
      if (v == nullptr) return Usage();
      options.answer_delay_ms = atoi(v);
    } else if (arg == "--name") {
      const char* v = value();
      if (v == nullptr) return Usage();
      options.local_name = v;
    } else if (arg == "--error") {
      const char* v = value();
      const char* eq = v == nullptr ? nullptr : strchr(v, '=');
      if (eq == nullptr) return Usage();
      options.error_status[static_cast<uint16_t>(strtoul(v, nullptr, 0))] = static_cast<uint8_t>(strtoul(eq + 1, nullptr, 0));
    } else {
      return Usage();
    }
  }
  if (link.empty()) return Usage();

  hcibridge_tools::ControllerSim sim(options);
  if (!sim.Open()) {
    perror("hcibridge-sim: openpty");
    return 1;
  }
  unlink(link.c_str());
  if (symlink(sim.slave_path().c_str(), link.c_str()) != 0) {
    perror("hcibridge-sim: symlink");
    return 1;
  }
  sim.SetCommandObserver([](const hcibridge_tools::ControllerSim::Command& c) {
    printf("command 0x%04X (%zu parameter bytes) at %u baud\n", c.opcode, c.params.size(), c.baud);
    fflush(stdout);
  });
  // The signals wait for this thread alone: blocked here before the reader thread
  // starts (it inherits the mask), so none lands in a thread busy writing.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  sim.Start();
  printf("ready %s\n", sim.slave_path().c_str());
  fflush(stdout);
  int signal_number = 0;
  while (sigwait(&stop_signals, &signal_number) != 0) {
  }
  sim.Stop();
  for (const std::string& v : sim.Violations()) printf("violation %s\n", v.c_str());
  unlink(link.c_str());
  return 0;
}

// controller_sim.h
//
// ControllerSim: a Bluetooth controller on the other side of a pseudo-terminal.
// It reads H4 packets the host writes, answers commands with Command Complete
// events as a controller would, checks the vendor bring-up order (reset first,
// baud-rate parameters, patch records only between the download command and the
// launch command, the restart at 115200 after the launch), and records every
// command with the line speed set at the moment it arrived.
//
// Example:
//   ControllerSim sim(ControllerSim::Options{});
//   sim.Open();                       // pty created, slave path in sim.slave_path()
//   sim.Start();                      // answers from now on
//   ... host opens sim.slave_path() and sends 01 03 0C 00 ...
//   sim.Commands()[0].opcode          // 0x0C03, answered 04 0E 04 01 03 0C 00
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace hcibridge_tools {

class ControllerSim {
 public:
  struct Options {
    bool silent = false;                       // answer nothing at all
    std::set<uint16_t> silent_opcodes;         // never answer these
    std::map<uint16_t, uint8_t> error_status;  // answer these with a failing status
    int answer_delay_ms = 0;                   // wait this long before each answer
    std::string local_name = "TOLV4390 B2 fw 18.5.420";
    bool echo_acl = true;                      // send ACL data back as received
    bool check_sequence = true;                // refuse commands out of the bring-up order
  };

  struct Command {
    uint16_t opcode;
    std::vector<uint8_t> params;
    unsigned baud;  // line speed of the pty when the command arrived
    bool operator==(const Command&) const = default;
  };

  explicit ControllerSim(Options options);
  ~ControllerSim();
  ControllerSim(const ControllerSim&) = delete;
  ControllerSim& operator=(const ControllerSim&) = delete;

  // Open()
  //
  // Creates the pseudo-terminal (raw, so nothing is echoed). False on failure.
  bool Open();
  const std::string& slave_path() const { return _slavePath; }

  // Start() / Stop()
  //
  // The reader thread that answers the host.
  void Start();
  void Stop();

  // Sends a packet with its H4 type byte (0x04 event, 0x02 ACL ...).
  void Send(uint8_t type, const std::vector<uint8_t>& packet);

  std::vector<Command> Commands() const;
  std::vector<std::vector<uint8_t>> AclReceived() const;
  // Forgets the commands and ACL data received so far (long runs keep memory flat).
  void ClearRecords();
  // Bring-up order and framing violations seen so far, as texts.
  std::vector<std::string> Violations() const;
  // Waits until `count` commands have arrived; false on timeout.
  bool WaitForCommands(size_t count, int timeout_ms) const;

  // Called with each command as it arrives (reader thread), before it is answered.
  void SetCommandObserver(std::function<void(const Command&)> observer);

  // The activity report answered to the query 0xFD59: entries, time and last entry
  // (ms) for idle, active, transmit and receive.
  struct Activity {
    int32_t entries;
    int32_t time_ms;
    int64_t last_ms;
  };
  void SetActivity(const std::array<Activity, 4>& activity);

  static unsigned BaudOf(unsigned speed_code);

 private:
  void readerLoop();
  void handleBytes(const uint8_t* data, size_t length);
  void handleCommand(uint16_t opcode, const std::vector<uint8_t>& params);
  void checkSequence(const Command& command, uint8_t* status);
  std::vector<uint8_t> answerParams(uint16_t opcode, const std::vector<uint8_t>& params);
  unsigned currentBaud() const;

  Options _options;
  int _master = -1;
  int _slave = -1;  // kept open so the master never sees a hang-up between host sessions
  std::string _slavePath;
  std::thread _reader;
  std::atomic_bool _running{false};
  int _stopPipe[2] = {-1, -1};

  mutable std::mutex _mutex;
  mutable std::condition_variable _changed;
  std::vector<Command> _commands;
  std::vector<std::vector<uint8_t>> _acl;
  std::vector<std::string> _violations;
  std::function<void(const Command&)> _observer;
  std::array<Activity, 4> _activity{};

  // H4 receive state.
  std::vector<uint8_t> _pending;
  // Bring-up order state.
  bool _seenReset = false;
  bool _downloading = false;
  bool _expectRestart = false;
  std::mutex _writeMutex;
};

}  // namespace hcibridge_tools

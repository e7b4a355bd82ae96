/*
 * Plays the controller end of a serial line over a pseudo-terminal: one reader thread collects
 * bytes from the master side, cuts them into H4 packets, and answers commands or echoes ACL data
 * through Send. Open must succeed before Start, because the thread polls the master and the stop
 * pipe that Open creates. _mutex guards the records, observer and activity shared with callers,
 * while _writeMutex keeps packets from interleaving on the line. Only the reader thread touches
 * _pending.
 */
#include "tools/hcibridge-sim/controller_sim.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace hcibridge_tools {
namespace {

std::string Hex(uint16_t value) {
  char text[8];
  snprintf(text, sizeof(text), "0x%04X", value);
  return text;
}

// Least significant byte first: 1000 (0x3E8) in 4 bytes becomes E8 03 00 00.
void PutLe(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

ControllerSim::ControllerSim(Options options) : _options(std::move(options)) {
  _activity = {Activity{3, 1000, 5000}, Activity{2, 250, 6000}, Activity{5, 40, 7000}, Activity{7, 60, 0}};
}

ControllerSim::~ControllerSim() {
  // The reader must be joined before the descriptors it polls are closed.
  Stop();
  if (_slave >= 0) close(_slave);
  if (_master >= 0) close(_master);
}

// Termios speed codes are not rates in themselves. An unlisted code gives 0, which checkSequence
// reports as a wrong speed after a launch.
unsigned ControllerSim::BaudOf(unsigned speed_code) {
  switch (speed_code) {
    case B9600: return 9600;
    case B115200: return 115200;
    case B230400: return 230400;
    case B921600: return 921600;
    case B3000000: return 3000000;
    case B4000000: return 4000000;
    default: return 0;
  }
}

bool ControllerSim::Open() {
  if (openpty(&_master, &_slave, nullptr, nullptr, nullptr) != 0) return false;
  fcntl(_master, F_SETFD, FD_CLOEXEC);
  // Writes wait in poll, where Stop() can end them (a host that stopped reading
  // would otherwise hold a write, and Stop(), forever).
  fcntl(_master, F_SETFL, fcntl(_master, F_GETFL) | O_NONBLOCK);
  fcntl(_slave, F_SETFD, FD_CLOEXEC);
  termios raw;
  tcgetattr(_slave, &raw);
  // Packets are binary: a cooked line would hold bytes back until a newline and could translate or
  // swallow control values.
  cfmakeraw(&raw);
  cfsetspeed(&raw, B115200);
  tcsetattr(_slave, TCSANOW, &raw);
  char name[128];
  if (ttyname_r(_slave, name, sizeof(name)) != 0) return false;
  _slavePath = name;
  return pipe2(_stopPipe, O_CLOEXEC) == 0;
}

void ControllerSim::Start() {
  // A second call changes nothing; assigning over a running std::thread would terminate the
  // process.
  if (_running.exchange(true)) return;
  _reader = std::thread([this] { readerLoop(); });
}

void ControllerSim::Stop() {
  if (!_running.exchange(false)) return;
  // Nobody reads this byte, so the pipe stays readable and wakes both the reader's poll and a Send
  // waiting for room.
  if (write(_stopPipe[1], "x", 1) < 0) {
  }
  if (_reader.joinable()) _reader.join();
  close(_stopPipe[0]);
  close(_stopPipe[1]);
  _stopPipe[0] = _stopPipe[1] = -1;
}

void ControllerSim::SetCommandObserver(std::function<void(const Command&)> observer) {
  std::lock_guard<std::mutex> lock(_mutex);
  _observer = std::move(observer);
}

void ControllerSim::SetActivity(const std::array<Activity, 4>& activity) {
  std::lock_guard<std::mutex> lock(_mutex);
  _activity = activity;
}

unsigned ControllerSim::currentBaud() const {
  termios settings;
  // On Linux the master reports the settings of the slave side, so this sees the speed the host
  // has set.
  if (tcgetattr(_master, &settings) != 0) return 0;
  return BaudOf(cfgetospeed(&settings));
}

void ControllerSim::Send(uint8_t type, const std::vector<uint8_t>& packet) {
  std::vector<uint8_t> bytes;
  bytes.reserve(packet.size() + 1);
  bytes.push_back(type);
  bytes.insert(bytes.end(), packet.begin(), packet.end());
  // Held for the whole packet, since a partial write resumes at `at` and another packet must not
  // slip in between.
  std::lock_guard<std::mutex> lock(_writeMutex);
  size_t at = 0;
  while (at < bytes.size()) {
    ssize_t n = write(_master, bytes.data() + at, bytes.size() - at);
    if (n > 0) {
      at += static_cast<size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      pollfd fds[2] = {{_master, POLLOUT, 0}, {_stopPipe[0], POLLIN, 0}};
      if (poll(fds, 2, -1) > 0 && fds[1].revents != 0) return;  // stopping: the rest is dropped
    } else if (n < 0 && errno != EINTR) {
      return;
    }
  }
}

void ControllerSim::readerLoop() {
  uint8_t buffer[4096];
  while (_running) {
    pollfd fds[2] = {{_master, POLLIN, 0}, {_stopPipe[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) break;
    ssize_t n = read(_master, buffer, sizeof(buffer));
    if (n > 0) {
      handleBytes(buffer, static_cast<size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      continue;
    } else {
      // Keeps a persistent read failure or end of file from turning the loop into a busy spin.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
}

// A read can end in the middle of a packet, so bytes gather in _pending, and an incomplete packet
// stays there until the next call. One call may also handle several packets.
void ControllerSim::handleBytes(const uint8_t* data, size_t length) {
  _pending.insert(_pending.end(), data, data + length);
  for (;;) {
    if (_pending.empty()) return;
    uint8_t type = _pending[0];
    if (type == 0x01) {
      if (_pending.size() < 4) return;
      size_t total = 4 + _pending[3];
      if (_pending.size() < total) return;
      uint16_t opcode = static_cast<uint16_t>(_pending[1] | (_pending[2] << 8));
      std::vector<uint8_t> params(_pending.begin() + 4, _pending.begin() + static_cast<long>(total));
      _pending.erase(_pending.begin(), _pending.begin() + static_cast<long>(total));
      handleCommand(opcode, params);
    } else if (type == 0x02) {
      if (_pending.size() < 5) return;
      // Type, two handle bytes, then a little-endian length: E8 03 is 1000, so the packet takes
      // 1005 bytes.
      size_t total = 5 + static_cast<size_t>(_pending[3] | (_pending[4] << 8));
      if (_pending.size() < total) return;
      std::vector<uint8_t> packet(_pending.begin() + 1, _pending.begin() + static_cast<long>(total));
      _pending.erase(_pending.begin(), _pending.begin() + static_cast<long>(total));
      {
        std::lock_guard<std::mutex> lock(_mutex);
        _acl.push_back(packet);
        _changed.notify_all();
      }
      // Sent after _mutex is released, because Send can wait on the host and would otherwise block
      // callers such as Commands.
      if (_options.echo_acl && !_options.silent) Send(0x02, packet);
    } else if (type == 0x03 || type == 0x05) {
      // SCO (length byte) and ISO (14-bit length) data: framed, then dropped, as by a
      // controller with no such link open.
      const size_t header = type == 0x03 ? 4 : 5;
      if (_pending.size() < header) return;
      // The mask drops the flag bits above the ISO length: 02 40 gives 2, a total of 7 bytes.
      size_t total = type == 0x03 ? 4 + _pending[3] : 5 + static_cast<size_t>(_pending[3] | ((_pending[4] & 0x3F) << 8));
      if (_pending.size() < total) return;
      _pending.erase(_pending.begin(), _pending.begin() + static_cast<long>(total));
    } else {
      std::lock_guard<std::mutex> lock(_mutex);
      _violations.push_back("unexpected H4 packet type " + std::to_string(type));
      // With an unknown type there is no length to skip by, so everything buffered is discarded.
      _pending.clear();
      return;
    }
  }
}

// Runs with _mutex held by handleCommand. It leaves *status alone when the order is right, and one
// command can add several violations.
void ControllerSim::checkSequence(const Command& command, uint8_t* status) {
  auto violation = [&](std::string text) {
    _violations.push_back(Hex(command.opcode) + ": " + std::move(text));
    *status = 0x0C;  // command disallowed
  };
  // Only the first command after a launch is held to 115200; later ones may use another speed.
  if (_expectRestart) {
    _expectRestart = false;
    if (command.baud != 115200) violation("sent at " + std::to_string(command.baud) + " after launch, expected 115200");
  }
  if (!_seenReset && command.opcode != 0x0C03) violation("before the first reset");
  switch (command.opcode) {
    case 0x0C03:
      _seenReset = true;
      break;
    case 0xFC18: {
      const auto& p = command.params;
      // The rate follows two zero bytes, low byte first: C0 C6 2D 00 is 3000000.
      uint32_t rate = p.size() == 6 ? static_cast<uint32_t>(p[2] | (p[3] << 8) | (p[4] << 16) | (p[5] << 24)) : 0;
      if (p.size() != 6 || p[0] != 0 || p[1] != 0 || (rate != 115200 && rate != 3000000 && rate != 4000000)) {
        violation("bad baud-rate parameters");
        *status = 0x12;
      }
      break;
    }
    case 0xFC2E:
      _downloading = true;
      break;
    case 0xFC4E:
      if (!_downloading) violation("launch without download");
      _downloading = false;
      _expectRestart = true;
      break;
    default:
      // The top six bits of an opcode are its group, and 0x3F is the vendor group: 0xFC4C >> 10 is
      // 0x3F, 0x0C03 >> 10 is 3.
      if ((command.opcode >> 10) == 0x3F && _downloading && command.opcode != 0xFC4C) {
        violation("vendor command inside the patch download");
      }
      if (command.opcode == 0xFC4C && !_downloading) violation("patch record outside the download");
      break;
  }
}

std::vector<uint8_t> ControllerSim::answerParams(uint16_t opcode, const std::vector<uint8_t>& params) {
  std::vector<uint8_t> out;
  switch (opcode) {
    case 0x0C14: {  // Read Local Name: 248 bytes, zero padded
      // Cutting at 247 leaves at least one zero byte as terminator.
      std::string name = _options.local_name.substr(0, 247);
      out.assign(name.begin(), name.end());
      out.resize(248, 0);
      break;
    }
    case 0x1001:  // Read Local Version Information
      out = {0x0B, 0x34, 0x12, 0x0B, 0x0F, 0x00, 0x90, 0x43};
      break;
    case 0x1009:  // Read BD_ADDR
      // Low byte first, so this address reads 00:11:22:33:44:55.
      out = {0x55, 0x44, 0x33, 0x22, 0x11, 0x00};
      break;
    case 0xFD59: {  // activity report: sub-code, then four records of 24 bytes
      out.push_back(params.empty() ? 0 : params[0]);
      for (const Activity& a : _activity) {
        PutLe(out, static_cast<uint32_t>(a.entries), 4);
        PutLe(out, static_cast<uint32_t>(a.time_ms), 4);
        PutLe(out, static_cast<uint64_t>(a.last_ms), 8);
        PutLe(out, 0, 8);
      }
      break;
    }
    default:
      break;
  }
  return out;
}

void ControllerSim::handleCommand(uint16_t opcode, const std::vector<uint8_t>& params) {
  // The speed is taken before the answer goes out, as the host may change it afterwards.
  Command command{opcode, params, currentBaud()};
  uint8_t status = 0;
  std::function<void(const Command&)> observer;
  std::vector<uint8_t> answer;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    if (_options.check_sequence) checkSequence(command, &status);
    _commands.push_back(command);
    _changed.notify_all();
    // Copied so that it runs without _mutex; an observer calling Commands would otherwise
    // deadlock.
    observer = _observer;
    auto error = _options.error_status.find(opcode);
    // A configured status replaces whatever checkSequence decided, though its violations stay
    // recorded.
    if (error != _options.error_status.end()) status = error->second;
    answer = answerParams(opcode, params);
  }
  if (observer) observer(command);
  // Silent commands have already been checked, recorded and observed.
  if (_options.silent || _options.silent_opcodes.count(opcode) != 0) return;
  if (_options.answer_delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(_options.answer_delay_ms));
  // A failed command returns its status without data.
  if (status != 0) answer.clear();
  std::vector<uint8_t> event(6 + answer.size());
  event[0] = 0x0E;
  // Counts the bytes after this one: a reset's 6-byte event carries 4, and the 248-byte name gives
  // 252.
  event[1] = static_cast<uint8_t>(event.size() - 2);
  event[2] = 0x01;  // one command credit
  event[3] = static_cast<uint8_t>(opcode);
  event[4] = static_cast<uint8_t>(opcode >> 8);
  event[5] = status;
  std::copy(answer.begin(), answer.end(), event.begin() + 6);
  Send(0x04, event);
}

std::vector<ControllerSim::Command> ControllerSim::Commands() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _commands;
}

std::vector<std::vector<uint8_t>> ControllerSim::AclReceived() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _acl;
}

// Violations and the bring-up state survive, while WaitForCommands counts from zero again.
void ControllerSim::ClearRecords() {
  std::lock_guard<std::mutex> lock(_mutex);
  _commands.clear();
  _acl.clear();
}

std::vector<std::string> ControllerSim::Violations() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _violations;
}

bool ControllerSim::WaitForCommands(size_t count, int timeout_ms) const {
  std::unique_lock<std::mutex> lock(_mutex);
  // Counts all stored commands, so it returns at once if enough have arrived. ACL data also
  // signals _changed, hence the predicate.
  return _changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return _commands.size() >= count; });
}

}  // namespace hcibridge_tools

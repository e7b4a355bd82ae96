// hcibridge-stack: plays the Bluetooth stack against a running hcibridge.
//
//   hcibridge-stack [--v1.0] [--keep-open] [--timeout-ms N] COMMAND...
//
// Connects to the HCI service "default", initializes it with its callbacks, sends
// each COMMAND (hex bytes of an HCI command without the packet-type byte, for
// example 030c00 or "03 0c 00"), prints the events it gets, and closes the service
// unless --keep-open (then it waits until killed). Exits 1 when initialization
// fails or a command gets no Command Complete or Command Status.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "corvane/hardware/bluetooth/IBluetoothHci.h"

namespace {

using namespace corvane::hardware::bluetooth;
using platform::hidl::hidl_vec;
using platform::hidl::Return;
using platform::hidl::sp;
using platform::hidl::Void;

// The separator is empty only while the text is, so no space leads or trails: bytes 03, 0C, 00
// give "03 0c 00". The four-byte buffer fits a space, two digits and the terminator exactly.
std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string text;
  char byte[4];
  for (uint8_t b : bytes) {
    snprintf(byte, sizeof(byte), "%s%02x", text.empty() ? "" : " ", b);
    text += byte;
  }
  return text;
}

// Separators are dropped before the digits are paired, so "03:0c:00" and "030c00" give the same
// three bytes. An empty text, an odd digit count or any other character returns false with nothing
// appended to `out`.
bool ParseHex(const std::string& text, std::vector<uint8_t>* out) {
  std::string digits;
  for (char c : text) {
    if (c == ' ' || c == ':') continue;
    // The cast matters because isxdigit is undefined for negative values other than EOF, which a
    // plain char may hold.
    if (!isxdigit(static_cast<unsigned char>(c))) return false;
    digits += c;
  }
  if (digits.empty() || digits.size() % 2 != 0) return false;
  for (size_t i = 0; i < digits.size(); i += 2) out->push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  return true;
}

// The callbacks run while main() blocks in one of the Wait methods. `_mutex` guards `_status` and
// `_events`, and is also held while a callback prints, so an event line and its description stay
// together.
class Stack : public V1_1::IBluetoothHciCallbacks {
 public:
  Return<void> initializationComplete(V1_0::Status status) override {
    std::lock_guard<std::mutex> lock(_mutex);
    printf("initializationComplete: status %d\n", static_cast<int>(status));
    fflush(stdout);
    _status = static_cast<int>(status);
    _changed.notify_all();
    return Void();
  }
  Return<void> hciEventReceived(const hidl_vec<uint8_t>& event) override {
    std::lock_guard<std::mutex> lock(_mutex);
    printf("< event %s\n", Hex(event).c_str());
    Describe(event);
    fflush(stdout);
    _events.push_back(event);
    _changed.notify_all();
    return Void();
  }
  Return<void> aclDataReceived(const hidl_vec<uint8_t>& data) override { return Print("acl", data); }
  Return<void> scoDataReceived(const hidl_vec<uint8_t>& data) override { return Print("sco", data); }
  Return<void> isoDataReceived(const hidl_vec<uint8_t>& data) override { return Print("iso", data); }

  int WaitForStatus(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(_mutex);
    // A status reported before this call satisfies the predicate at once. On timeout the result is
    // still -1, which main() treats as a failure like any nonzero status.
    _changed.wait_for(lock, timeout, [&] { return _status >= 0; });
    return _status;
  }

  // Waits for the Command Complete or Command Status of `opcode`.
  bool WaitForAnswer(uint16_t opcode, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(_mutex);
    // The search covers the stored events, so an answer that arrives between sending the command
    // and this call is still found.
    return _changed.wait_for(lock, timeout, [&] {
      for (const auto& e : _events) {
        // Command Complete carries the opcode in bytes 3 and 4, low byte first: 0e 04 01 03 0c 00
        // answers 0x0C03. Command Status has its status byte earlier, which moves the opcode to
        // bytes 4 and 5.
        if (e.size() >= 5 && e[0] == 0x0E && (e[3] | (e[4] << 8)) == opcode) return true;
        if (e.size() >= 6 && e[0] == 0x0F && (e[4] | (e[5] << 8)) == opcode) return true;
      }
      return false;
    });
  }

 private:
  static void Describe(const std::vector<uint8_t>& e) {
    if (e.size() < 6 || e[0] != 0x0E) return;
    uint16_t opcode = static_cast<uint16_t>(e[3] | (e[4] << 8));
    printf("  Command Complete 0x%04X status 0x%02X", opcode, e[5]);
    // 0x1001 is Read Local Version Information. Its fields run up to byte 13, hence the minimum of
    // 14 bytes, and they are printed only for status 0.
    if (opcode == 0x1001 && e.size() >= 14 && e[5] == 0) {
      printf(": HCI version %u, revision 0x%04X, LMP version %u, manufacturer %u, LMP subversion 0x%04X", e[6],
             e[7] | (e[8] << 8), e[9], e[10] | (e[11] << 8), e[12] | (e[13] << 8));
    }
    printf("\n");
  }
  Return<void> Print(const char* kind, const hidl_vec<uint8_t>& data) {
    std::lock_guard<std::mutex> lock(_mutex);
    printf("< %s %s\n", kind, Hex(data).c_str());
    fflush(stdout);
    return Void();
  }

  std::mutex _mutex;
  std::condition_variable _changed;
  // -1 means that no status has been reported yet.
  int _status = -1;
  std::vector<std::vector<uint8_t>> _events;
};

int Usage() {
  fprintf(stderr, "usage: hcibridge-stack [--v1.0] [--keep-open] [--timeout-ms N] COMMAND...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool v10 = false, keep_open = false;
  int timeout_ms = 3000;
  std::vector<std::vector<uint8_t>> commands;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--v1.0") {
      v10 = true;
    } else if (arg == "--keep-open") {
      keep_open = true;
    } else if (arg == "--timeout-ms" && i + 1 < argc) {
      timeout_ms = atoi(argv[++i]);
    } else {
      std::vector<uint8_t> command;
      // Unknown options end up here too and fail on their dash. Three bytes are the opcode and the
      // parameter length, so the send loop can read the first two unchecked.
      if (!ParseHex(arg, &command) || command.size() < 3) return Usage();
      commands.push_back(command);
    }
  }

  sp<V1_1::IBluetoothHci> hci;
  // The service may still be starting; the pauses between tries add up to about five seconds.
  for (int i = 0; i < 100 && !hci; ++i) {
    hci = V1_1::IBluetoothHci::getService();
    if (!hci) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!hci) {
    fprintf(stderr, "hcibridge-stack: no HCI service \"default\"\n");
    return 1;
  }
  sp<Stack> stack = platform::hidl::make<Stack>();
  Return<void> started = v10 ? hci->initialize(stack) : hci->initialize_1_1(stack);
  if (!started.isOk() || stack->WaitForStatus(std::chrono::milliseconds(timeout_ms)) != 0) {
    fprintf(stderr, "hcibridge-stack: initialization failed\n");
    return 1;
  }
  int failures = 0;
  for (const auto& command : commands) {
    printf("> command %s\n", Hex(command).c_str());
    fflush(stdout);
    hci->sendHciCommand(command);
    // The opcode is sent low byte first: 03 0c 00 gives 0x0C03.
    uint16_t opcode = static_cast<uint16_t>(command[0] | (command[1] << 8));
    if (!stack->WaitForAnswer(opcode, std::chrono::milliseconds(timeout_ms))) {
      printf("  no answer to 0x%04X\n", opcode);
      // An unanswered command does not stop the later ones; it only makes the exit code 1.
      ++failures;
    }
  }
  if (keep_open) {
    // pause() returns after a handled signal, hence the loop.
    for (;;) pause();
  }
  if (!hci->close().isOk()) ++failures;
  printf("closed\n");
  return failures == 0 ? 0 : 1;
}

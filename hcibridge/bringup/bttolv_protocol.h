// hcibridge/bringup/bttolv_protocol.h
//
// BtTolvProtocol: the link between the service and the controller chip. It powers
// the controller through rfkill, opens the transport (the HCI user-channel socket,
// else the serial line), runs the vendor bring-up over the flow control (reset,
// 4 Mbit/s, firmware patch, reset, 4 Mbit/s, local name, low-power mode) and takes
// it all down again. One process-wide instance.
//
// Example:
//   BtTolvProtocol* bringup = BtTolvProtocol::GetInstacne();
//   int fd = bringup->Prepare();             // power on, transport open
//   HciFlowControl flow(fd, ...);
//   bringup->Initialize(&flow);              // vendor sequence; faults are fatal
//   ...
//   bringup->Shutdown();                     // transport closed, power off
#pragma once

#include <signal.h>

#include <cstdint>
#include <future>
#include <string>
#include <vector>

#include "hcibridge/hci/hci_flow_control.h"

namespace corvane::hardware::bluetooth {

enum class UserialType : int {
  HciUartSocket = 0,   // HCI user-channel socket; the kernel runs the vendor protocol
  SerialUartPort = 1,  // serial line driven by this service
  None = 2,            // no transport open
};

// BttolvEventWatcher
//
// Waits for the Command Complete of one bring-up command (its opcode): the first
// event it sees answers the future with the event's status byte, 0xFF for an event
// too short to hold one. Every event it sees is kept as the last command complete
// and consumed. Receive thread only, apart from future().
class BttolvEventWatcher : public hci::HciEventWatcher {
 public:
  explicit BttolvEventWatcher(uint16_t opcode);

  bool OnEventReceive(const std::vector<uint8_t>& event) override;

  std::future<uint8_t> future() { return _result.get_future(); }

 private:
  std::promise<uint8_t> _result;
  bool _answered = false;
};

class BtTolvProtocol {
 public:
  static BtTolvProtocol* GetInstacne();

  int Prepare();
  bool Initialize(hci::HciFlowControl* flow);
  void Shutdown();

  bool power_control(bool on);
  int userial_open();
  void userial_close();
  bool bttolv_reset();
  bool baudrate_change(unsigned speed_code, bool local_only);
  bool firmware_download();
  bool read_local_name(std::string& out);

  // The Command Complete events accepted by the bring-up's command waiter are
  // kept here; read_local_name reads the last one.
  std::vector<uint8_t> last_command_complete();

  // Low-power mode.
  void lpm_setup();
  void lpm_teardown();
  bool LpmWakeUp();
  static void LpmWakeUpTimeout(sigval value);

  hci::HciFlowControl* flow_control = nullptr;
  int userial_fd = -1;
  UserialType userial_type = UserialType::None;
  std::string local_name;
  int lpm_fd = -1;

  ~BtTolvProtocol();

 private:
  BtTolvProtocol() = default;
  void lpmWakeUpTimeout();
  // lpm_teardown() with the low-power lock held; the timer thread is left to the caller.
  void lpm_teardown_locked();
};

}  // namespace corvane::hardware::bluetooth

// v9a_coordinator/communication_manager.h
//
// Stand-in of the 3A network link's communication manager: the process-wide link
// to a PC tuning tool, kept in memory. Messages are identified by a 64-bit tag
// (plus an offset); for each the manager keeps a header (data type, updated flag,
// send flag) and the last bytes that arrived from the tool. Nothing goes over a
// network: sends are recorded, and tests play the tool with DeliverFromTool().
//
// Example:
//   auto* m = v9a_coordinator::CommunicationManager::GetSharedInstance();
//   m->SetConnectedForTesting(true);
//   m->SendRecv(file, line, fn, 16, "[kestcam.TuningUsecase]", tag, &usecase, frame, 0, true);
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace camera_v9a_gui {
enum V9aNetworkDataType : uint32_t { kProtobufMessage = 9 };
}  // namespace camera_v9a_gui

namespace v9a_coordinator {

class CommunicationManager {
 public:
  struct TagHeader {
    uint32_t data_type = 0;
    uint64_t word0 = 0;
    uint64_t word1 = 0;
    bool updated = false;
    bool send = false;
  };

  // One SendRawData call, as recorded.
  struct SentMessage {
    std::string file;
    int line = 0;
    std::string function;
    uint32_t class_value = 0;
    std::string name;
    uint64_t tag = 0;
    uint32_t data_type = 0;
    std::string bytes;
    int32_t frame_number = 0;
    uint64_t offset = 0;
    bool flag = false;
  };

  // The shared instance; it lives until the process ends.
  static CommunicationManager* GetSharedInstance();

  bool CheckConnectSuccess() const { return connected_second_.load(); }

  // Sends one payload to the tool (recorded here).
  void SendRawData(const std::string& file, int line, const std::string& function,
                   uint32_t class_value, const std::string& name, uint64_t tag, uint32_t data_type,
                   const void* data, size_t size, int32_t frame_number, uint64_t offset, bool flag);

  // One exchange of one message with the tool; true when the message was replaced
  // by what the tool sent. Never waits for the tool.
  template <typename Message>
  bool SendRecv(const std::string& file, int line, const std::string& function,
                uint32_t class_value, const std::string& name, uint64_t tag, Message* message,
                int32_t frame_number, uint64_t offset, bool flag);

  // A copy of the header of `key` (tag + offset), read under the manager's mutex.
  std::optional<TagHeader> FindTagHeader(uint64_t key) const;

  // Test hooks.
  void SetConnectedForTesting(bool connected);
  // The tool sends `bytes` for the key (tag + offset): stored, updated flag set.
  void DeliverFromTool(uint64_t key, const std::string& bytes);
  std::vector<SentMessage> SentForTesting() const;
  void ResetForTesting();

 private:
  static void LogUnparsedPayload(const std::string& name);

  mutable std::mutex mutex_;
  bool connected_first_ = false;               // read under mutex_
  std::atomic<bool> connected_second_{false};  // read without it
  std::map<uint64_t, TagHeader> tag_table_;
  std::map<uint64_t, std::string> received_;
  std::vector<SentMessage> sent_;
};

template <typename Message>
bool CommunicationManager::SendRecv(const std::string& file, int line, const std::string& function,
                                    uint32_t class_value, const std::string& name, uint64_t tag,
                                    Message* message, int32_t frame_number, uint64_t offset,
                                    bool flag) {
  bool first;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    first = connected_first_;
  }
  if (!first && !connected_second_.load()) return false;
  if (!CheckConnectSuccess()) return false;
  const uint64_t key = tag + offset;
  bool send;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = tag_table_.find(key);
    if (it == tag_table_.end()) {
      TagHeader header;
      header.data_type = camera_v9a_gui::kProtobufMessage;
      header.send = true;
      it = tag_table_.emplace(key, header).first;
    }
    send = it->second.send;
  }
  if (send) {
    const std::string bytes = message->SerializeAsString();
    SendRawData(file, line, function, class_value, name, tag, camera_v9a_gui::kProtobufMessage,
                bytes.data(), bytes.size(), frame_number, offset, flag);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = tag_table_.find(key);
  if (it == tag_table_.end() || !it->second.updated) return false;
  it->second.updated = false;
  auto data = received_.find(key);
  if (data != received_.end()) {
    // Parsed aside, so that bytes that do not parse leave the message whole.
    std::unique_ptr<Message> parsed(message->New());
    if (parsed->ParseFromString(data->second)) {
      message->Clear();
      message->CopyFrom(*parsed);
    } else {
      LogUnparsedPayload(name);
    }
  }
  return true;
}

// Stand-in of the 3A library's process-wide thread-pool manager.
class ThreadPoolManager {
 public:
  static ThreadPoolManager* Instance();
  void Configure() { configure_count_.fetch_add(1); }
  int ConfigureCountForTesting() const { return configure_count_.load(); }

 private:
  std::atomic<int> configure_count_{0};
};

}  // namespace v9a_coordinator

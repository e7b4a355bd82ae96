/*
 * Keeps the traffic with the tuning tool in memory: outgoing payloads are appended to a list,
 * while incoming ones are stored by key beside a tag header. One mutex guards the list, the
 * headers and the received bytes, so a header and its payload change together. Lookups hand out
 * copies, which stay valid after the lock is released.
 */
#include "v9a_coordinator/communication_manager.h"

#include "cadmo/log.h"

namespace v9a_coordinator {

void CommunicationManager::LogUnparsedPayload(const std::string& name) {
  cadmo::LogLine(cadmo::LogSeverity::kError, "v9a_coordinator/communication_manager", 0,
                 "Payload from the tuning tool does not parse; message kept. Name: " + name);
}

std::optional<CommunicationManager::TagHeader> CommunicationManager::FindTagHeader(uint64_t key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = tag_table_.find(key);
  if (it == tag_table_.end()) return std::nullopt;
  return it->second;
}

CommunicationManager* CommunicationManager::GetSharedInstance() {
  // Created once, on the first call, and never deleted here, so the pointer stays usable during
  // static destruction at exit.
  static CommunicationManager* instance = new CommunicationManager();
  return instance;
}

void CommunicationManager::SendRawData(const std::string& file, int line,
                                       const std::string& function, uint32_t class_value,
                                       const std::string& name, uint64_t tag, uint32_t data_type,
                                       const void* data, size_t size, int32_t frame_number,
                                       uint64_t offset, bool flag) {
  // Copies exactly size bytes, embedded zeros included, before taking the lock; the caller may
  // reuse its buffer afterwards.
  SentMessage m{file, line, function, class_value, name, tag, data_type,
                std::string(static_cast<const char*>(data), size), frame_number, offset, flag};
  std::lock_guard<std::mutex> lock(mutex_);
  sent_.push_back(std::move(m));
}

void CommunicationManager::SetConnectedForTesting(bool connected) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    connected_first_ = connected;
  }
  connected_second_ = connected;
}

void CommunicationManager::DeliverFromTool(uint64_t key, const std::string& bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Creates the header on a key's first delivery; a later delivery reuses it and replaces the
  // stored bytes.
  TagHeader& header = tag_table_[key];
  header.data_type = camera_v9a_gui::kProtobufMessage;
  header.updated = true;
  received_[key] = bytes;
}

std::vector<CommunicationManager::SentMessage> CommunicationManager::SentForTesting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sent_;
}

void CommunicationManager::ResetForTesting() {
  std::lock_guard<std::mutex> lock(mutex_);
  connected_first_ = false;
  connected_second_ = false;
  tag_table_.clear();
  received_.clear();
  sent_.clear();
}

ThreadPoolManager* ThreadPoolManager::Instance() {
  static ThreadPoolManager* instance = new ThreadPoolManager();
  return instance;
}

}  // namespace v9a_coordinator

// Writes the seed inputs of the binder message fuzz target into the folder named
// by its argument: the provider's calls as a client sends them, framed as the
// target reads its input.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/binder/binder.h"
#include "platform/binder/parcel.h"

namespace {

using namespace platform::binder;

struct Header {
  uint32_t kind, seq, handle, code, flags;
  int32_t status;
  uint32_t objects, fds;
};

// One input record: control byte, length, then header, flattened objects and data.
void AppendRecord(std::vector<uint8_t>& input, uint8_t control, Header header, const Parcel& data,
                  const std::vector<uint8_t>& objects = {}) {
  header.objects = static_cast<uint32_t>(objects.size() / 5);
  std::vector<uint8_t> record(sizeof(header));
  std::memcpy(record.data(), &header, sizeof(header));
  record.insert(record.end(), objects.begin(), objects.end());
  record.insert(record.end(), data.data().begin(), data.data().end());
  input.push_back(control);
  input.push_back(static_cast<uint8_t>(record.size()));
  input.push_back(static_cast<uint8_t>(record.size() >> 8));
  input.insert(input.end(), record.begin(), record.end());
}

Parcel Register(const std::string& entity) {
  Parcel data;
  data.writeString(entity);
  data.writeStrongBinder(make<BBinder>());  // index 0 of the objects
  return data;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path folder(argv[1]);
  std::filesystem::create_directories(folder);
  const std::vector<uint8_t> sender_object = {0, 5, 0, 0, 0};  // "mine, id 5"
  const std::vector<uint8_t> receiver_object = {1, 0, 0, 0, 0};  // "yours, id 0"
  auto write = [&](const std::string& name, const std::vector<uint8_t>& input) {
    std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(input.data()),
                                                         static_cast<std::streamsize>(input.size()));
  };
  std::vector<uint8_t> input;
  AppendRecord(input, 0, {1, 0, 0, 1, 0, 0, 0, 0}, Register("wlan"), sender_object);
  Parcel unregister;
  unregister.writeStrongBinder(make<BBinder>());
  AppendRecord(input, 0, {1, 0, 0, 2, 0, 0, 0, 0}, unregister, sender_object);
  write("register_unregister", input);

  input.clear();
  AppendRecord(input, 1, {1, 0, 0, 1, FLAG_ONEWAY, 0, 0, 0}, Register("bluetooth"), receiver_object);
  AppendRecord(input, 4, {1, 0, 0, INTERFACE_TRANSACTION, 0, 0, 0, 0}, Parcel());
  write("oneway_in_file_reused", input);

  input.clear();
  Parcel with_fd;
  with_fd.writeInt32(0);
  AppendRecord(input, 2, {1, 0, 0, 1, 0, 0, 0, 1}, with_fd);
  AppendRecord(input, 0, {2, 0, 0, 0, 0, 0, 0, 0}, Parcel());  // a reply nobody asked for
  AppendRecord(input, 0, {1, 0, 9, 1, 0, 0, 0, 0}, Parcel());  // an object that does not exist
  input.insert(input.end(), {0, 0, 0});                          // an empty record
  write("descriptor_reply_unknown_empty", input);
  return 0;
}

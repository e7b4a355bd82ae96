// Test helpers: protoc over the protocol tree (fixtures in text form encoded
// with --encode, bytes shown with --decode_raw) and messages made by full name.
#pragma once

#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace protocol_test {

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void writeFile(const std::filesystem::path& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

// Runs protoc over the protocol tree and the test's raw wire shapes.
class Protoc {
 public:
  Protoc()
      : dir_(std::filesystem::temp_directory_path() / ("dockui_protocol_wire_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir_);
  }
  ~Protoc() { std::filesystem::remove_all(dir_); }

  std::string encode(const std::string& type, const std::string& text) {
    writeFile(dir_ / "in.txt", text);
    run("--encode=" + type + " " + imports() + " < " + (dir_ / "in.txt").string() + " > " +
        (dir_ / "out.bin").string());
    return readFile(dir_ / "out.bin");
  }

  std::string decodeRaw(const std::string& bytes) {
    writeFile(dir_ / "raw.bin", bytes);
    run("--decode_raw < " + (dir_ / "raw.bin").string() + " > " + (dir_ / "raw.txt").string());
    return readFile(dir_ / "raw.txt");
  }

 private:
  static std::string imports() {
    const std::string root = PROTOCOL_ROOT;
    std::string args;
    for (const std::string& dir : {root, root + "/tests/testdata", root + "/../images/proto",
                                   root + "/../visualelements/proto", root + "/../elements/proto",
                                   std::string(PROTOBUF_INCLUDE)}) {
      args.append(" -I").append(dir);
    }
    for (const char* file : {"orrindale/api.proto", "orrindale/api/params.proto", "orrindale/api/client_op/ui.proto",
                             "orrindale/api/client_op/ui/vertical/communication.proto",
                             "orrindale/api/client_op.proto", "orrindale/api/client_op/screen_navigation.proto",
                             "orrindale/api/core_types/productivity.proto", "orrindale/quillan/sdweb/proto.proto",
                             "orrindale/api/events.proto", "vorel/host.proto", "knowledge_context.proto",
                             "speech/kelth.proto", "speech/quell.proto", "raw_wire.proto"}) {
      args.append(" ").append(file);
    }
    return args;
  }

  void run(const std::string& args) {
    std::string command = PROTOC;
    command.append(" ").append(args).append(" 2> ").append((dir_ / "err.txt").string());
    ASSERT_EQ(std::system(command.c_str()), 0) << command << "\n" << readFile(dir_ / "err.txt");
  }

  std::filesystem::path dir_;
};

// A new, empty message of the generated type with this full name; null when
// the pool has no such type.
inline std::unique_ptr<google::protobuf::Message> newMessage(const std::string& type) {
  const auto* descriptor = google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(type);
  if (descriptor == nullptr) return nullptr;
  return std::unique_ptr<google::protobuf::Message>(
      google::protobuf::MessageFactory::generated_factory()->GetPrototype(descriptor)->New());
}

// One wire fixture: text of `encodeAs`, encoded with protoc, parsed as
// `parseAs`, checked, written again and compared with the original on the wire
// (or with `rewrittenRaw`, when the message writes it back otherwise).
struct WireRow {
  const char* name;
  const char* encodeAs;
  const char* text;
  const char* parseAs;
  std::function<void(const google::protobuf::Message&, const std::string& raw)> check;
  const char* rewrittenRaw = nullptr;
};

template <class Rows>
void expectRowsRoundTrip(const Rows& rows) {
  Protoc protoc;
  for (const WireRow& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string bytes = protoc.encode(row.encodeAs, row.text);
    auto message = newMessage(row.parseAs);
    ASSERT_NE(message, nullptr);
    ASSERT_TRUE(message->ParseFromString(bytes));
    const std::string raw = protoc.decodeRaw(bytes);
    row.check(*message, raw);
    EXPECT_EQ(protoc.decodeRaw(message->SerializeAsString()), row.rewrittenRaw ? row.rewrittenRaw : raw);
  }
}

}  // namespace protocol_test

// dockui/elements/pirrel/pirrel_ffi.h
//
// The one road from the elements UI to the transform engine: pirrelProcess()
// hands a serialized transform and one input message to "PirrelProcess" of
// exprcore.so and answers with the engine's status code and bytes.
//
// - The library is opened by its bare file name (the loader's search path
//   applies) on the first call whose arguments are accepted, and never closed.
//   A missing library or symbol is raised from that call as the loader's
//   ArgumentError; the next call tries again.
// - Both arguments are copied into zero-filled native memory that is released
//   before the call returns; the engine's answer is copied out during its
//   callback.
// - A refused argument (a null message, or bytes longer than the engine's
//   32-bit lengths hold) gives code 9 and empty content without touching the
//   library or allocating anything.
// - An engine that returns without calling back gives code 13 and empty content.
// For the UI thread only; not reentrant.
//
// Example:
//   PirrelResult r = pirrelProcess(transformBytes, model);   // model: a message
//   if (r.errorCode == 0) element.ParseFromString(r.contentString());
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace google::protobuf {
class MessageLite;
}

namespace dockui::elements {

// The status code of a refused argument (failed precondition).
inline constexpr int kPirrelRefusedCode = 9;
// The status code when the engine never called back (internal).
inline constexpr int kPirrelNoAnswerCode = 13;
// The longest argument the engine's signed 32-bit lengths can carry.
inline constexpr size_t kPirrelMaxArgumentLength = static_cast<size_t>(std::numeric_limits<int32_t>::max());

class PirrelResult {
 public:
  PirrelResult() = default;
  PirrelResult(int errorCode, std::vector<uint8_t> content) : errorCode(errorCode), content(std::move(content)) {}

  std::string contentString() const { return std::string(content.begin(), content.end()); }
  // "{errorCode: <code>, content: [<b0>, <b1>, ...]}"
  std::string toString() const;
  size_t hash() const;
  friend bool operator==(const PirrelResult&, const PirrelResult&) = default;

  int errorCode = 0;
  std::vector<uint8_t> content;
};

std::ostream& operator<<(std::ostream& out, const PirrelResult& result);

// One argument of pirrelProcess: bytes passed unchanged, or a message that is
// serialized first. A null message is refused.
class PirrelArgument {
 public:
  PirrelArgument(std::span<const uint8_t> bytes) : kind_(Kind::kBytes), bytes_(bytes) {}
  PirrelArgument(const std::vector<uint8_t>& bytes) : PirrelArgument(std::span<const uint8_t>(bytes)) {}
  PirrelArgument(std::string_view bytes)
      : kind_(Kind::kBytes), bytes_(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) {}
  PirrelArgument(const std::string& bytes) : PirrelArgument(std::string_view(bytes)) {}
  // A literal's bytes, embedded zeros included, without the final zero.
  template <size_t N>
  PirrelArgument(const char (&bytes)[N]) : PirrelArgument(std::string_view(bytes, N - 1)) {}
  PirrelArgument(const google::protobuf::MessageLite& message) : kind_(Kind::kMessage), message_(&message) {}
  PirrelArgument(const google::protobuf::MessageLite* message)
      : kind_(message == nullptr ? Kind::kOther : Kind::kMessage), message_(message) {}

  enum class Kind { kBytes, kMessage, kOther };
  Kind kind() const { return kind_; }
  std::span<const uint8_t> bytes() const { return bytes_; }
  const google::protobuf::MessageLite* message() const { return message_; }

 private:
  Kind kind_;
  std::span<const uint8_t> bytes_;
  const google::protobuf::MessageLite* message_ = nullptr;
};

PirrelResult pirrelProcess(const PirrelArgument& transform, const PirrelArgument& input);

namespace internal {
// Whether this process has opened the engine library (for tests).
bool pirrelLibraryOpened();
// Replaces the engine entry point for tests (null restores the library's).
using PirrelProcessSignature = void(const uint8_t*, int32_t, const uint8_t*, int32_t,
                                    void (*)(int32_t, const uint8_t*, int32_t));
void setPirrelProcessForTesting(PirrelProcessSignature* function);
}  // namespace internal

}  // namespace dockui::elements

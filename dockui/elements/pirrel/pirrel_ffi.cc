#include "dockui/elements/pirrel/pirrel_ffi.h"

#include <google/protobuf/message_lite.h>

#include <cstring>
#include <memory>
#include <optional>

#include "platform/toolkit/ffi/ffi.h"

namespace dockui::elements {

namespace {

constexpr const char* kLibraryName = "exprcore.so";
constexpr const char* kSymbol = "PirrelProcess";

using CallbackSignature = void(int32_t, const uint8_t*, int32_t);

// _exprcore and _pirrelProcess: opened and looked up on the first accepted call.
toolkit::ffi::LazyFunction<internal::PirrelProcessSignature>& Entry() {
  static toolkit::ffi::LazyFunction<internal::PirrelProcessSignature> entry(kLibraryName, kSymbol);
  return entry;
}
internal::PirrelProcessSignature* gTestEntry = nullptr;

// The single result slot, written by the callback during a call.
std::optional<PirrelResult> gResultSlot;

void ProcessorCallback(int32_t errorCode, const uint8_t* bytes, int32_t length) {
  std::vector<uint8_t> copy;
  if (bytes != nullptr && length > 0) copy.assign(bytes, bytes + length);
  gResultSlot = PirrelResult(errorCode, std::move(copy));
}

// _processorCallbackPointer: made on first use, kept for the process.
CallbackSignature* CallbackPointer() {
  static toolkit::ffi::NativeCallable<CallbackSignature> callable(ProcessorCallback);
  return callable.nativeFunction();
}

struct FreeNative {
  void operator()(uint8_t* pointer) const { toolkit::ffi::Free(pointer); }
};

// A native buffer pair: zero-filled heap memory and its length.
struct NativeBuffer {
  std::unique_ptr<uint8_t, FreeNative> data;
  int32_t length = 0;
};

// The argument's length, or none when it is refused.
std::optional<size_t> ArgumentLength(const PirrelArgument& argument) {
  switch (argument.kind()) {
    case PirrelArgument::Kind::kBytes:
      return argument.bytes().size();
    case PirrelArgument::Kind::kMessage:
      return argument.message()->ByteSizeLong();
    case PirrelArgument::Kind::kOther:
      break;
  }
  return std::nullopt;
}

// _copyToNative and _serializeToNative.
NativeBuffer ToNative(const PirrelArgument& argument, size_t length) {
  NativeBuffer buffer;
  buffer.data.reset(toolkit::ffi::Calloc<uint8_t>(length));
  buffer.length = static_cast<int32_t>(length);
  if (argument.kind() == PirrelArgument::Kind::kBytes) {
    if (length > 0) std::memcpy(buffer.data.get(), argument.bytes().data(), length);
  } else {
    // The writer takes exactly the size measured above.
    argument.message()->SerializeWithCachedSizesToArray(buffer.data.get());
  }
  return buffer;
}

}  // namespace

std::string PirrelResult::toString() const {
  std::string out = "{errorCode: " + std::to_string(errorCode) + ", content: [";
  for (size_t i = 0; i < content.size(); ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(content[i]);
  }
  return out + "]}";
}

size_t PirrelResult::hash() const {
  const size_t bytes = std::hash<std::string_view>()(
      std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
  return std::hash<int>()(errorCode) * 31 + bytes;
}

std::ostream& operator<<(std::ostream& out, const PirrelResult& result) { return out << result.toString(); }

PirrelResult pirrelProcess(const PirrelArgument& transform, const PirrelArgument& input) {
  // 1. Classify both arguments before anything is allocated or opened.
  const std::optional<size_t> transformLength = ArgumentLength(transform);
  const std::optional<size_t> inputLength = ArgumentLength(input);
  if (!transformLength || !inputLength || *transformLength > kPirrelMaxArgumentLength ||
      *inputLength > kPirrelMaxArgumentLength) {
    return PirrelResult(kPirrelRefusedCode, {});
  }
  // 2, 3. Native copies, released when this call returns (6).
  NativeBuffer nativeTransform = ToNative(transform, *transformLength);
  NativeBuffer nativeInput = ToNative(input, *inputLength);
  // 4. The entry point and the callback pointer.
  internal::PirrelProcessSignature* entry = gTestEntry != nullptr ? gTestEntry : Entry().get();
  CallbackSignature* callback = CallbackPointer();
  // 5. The call; the slot is cleared so that a missing answer is seen.
  gResultSlot.reset();
  entry(nativeTransform.data.get(), nativeTransform.length, nativeInput.data.get(), nativeInput.length, callback);
  nativeTransform.data.reset();
  nativeInput.data.reset();
  // 7.
  if (!gResultSlot) return PirrelResult(kPirrelNoAnswerCode, {});
  PirrelResult result = std::move(*gResultSlot);
  gResultSlot.reset();
  return result;
}

namespace internal {

bool pirrelLibraryOpened() { return Entry().isBound(); }

void setPirrelProcessForTesting(PirrelProcessSignature* function) { gTestEntry = function; }

}  // namespace internal

}  // namespace dockui::elements

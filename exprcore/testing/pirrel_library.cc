/*
 * Calls the engine through its C entry point and turns the callback's arguments into a returned
 * value. The callback has no parameter for caller data, so CallRaw publishes the address of its
 * local result in a thread-local pointer, and Callback writes through it. This works only while
 * the callback runs on the calling thread and before the entry point returns.
 */
#include "exprcore/testing/pirrel_library.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

namespace vistreo::pirrel::testing {
namespace {

thread_local PirrelCallResult* current_result = nullptr;

void Callback(int32_t code, const uint8_t* bytes, int32_t length) {
  PirrelCallResult* r = current_result;
  ++r->calls;
  r->code = code;
  // Kept apart from `bytes`, where a null pointer and an empty buffer both end up as an empty
  // string.
  r->null_bytes = bytes == nullptr;
  r->bytes = bytes == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(bytes),
                                                            static_cast<size_t>(length));
}

}  // namespace

void* PirrelLibrary::Handle() {
  // The static is initialized once, so a failed open is remembered and not retried. RTLD_LOCAL
  // keeps the library's symbols from resolving references in libraries loaded later.
  static void* handle = dlopen(EXPRCORE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  return handle;
}

PirrelProcessFn PirrelLibrary::Function() {
  void* handle = Handle();
  if (handle == nullptr) {
    ADD_FAILURE() << "dlopen " << EXPRCORE_LIBRARY << ": " << dlerror();
    return nullptr;
  }
  auto fn = reinterpret_cast<PirrelProcessFn>(dlsym(handle, "PirrelProcess"));
  if (fn == nullptr) ADD_FAILURE() << "no PirrelProcess in " << EXPRCORE_LIBRARY;
  return fn;
}

PirrelCallResult PirrelLibrary::CallRaw(const uint8_t* transform, int32_t transform_length,
                                        const uint8_t* input, int32_t input_length) {
  PirrelCallResult result;
  PirrelProcessFn fn = Function();
  // The untouched result has calls 0 and code -1.
  if (fn == nullptr) return result;
  current_result = &result;
  fn(transform, transform_length, input, input_length, &Callback);
  current_result = nullptr;
  return result;
}

PirrelCallResult PirrelLibrary::Call(const std::string& transform, const std::string& input) {
  // Private copies, as the UI makes them, so that the engine sees buffers of
  // exactly the given lengths.
  std::string t = transform;
  std::string i = input;
  return CallRaw(reinterpret_cast<const uint8_t*>(t.data()), static_cast<int32_t>(t.size()),
                 reinterpret_cast<const uint8_t*>(i.data()), static_cast<int32_t>(i.size()));
}

}  // namespace vistreo::pirrel::testing

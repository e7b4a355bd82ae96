/*
 * Checks the foreign-function layer against a small C library and the C runtime. Native callbacks
 * are passed into C and called back from it, covering byte buffers, wide and narrow integers and
 * thrown exceptions. The remaining cases cover lazy binding, loader failures and zero-filled
 * allocation.
 */
#include "platform/toolkit/ffi/ffi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/toolkit/runtime/isolate.h"

namespace toolkit::ffi {
namespace {

using ResultCallback = void(int32_t, const uint8_t*, int32_t);
using Reverse = void(const uint8_t*, int32_t, ResultCallback*);
using Sum = int64_t(int64_t (*)(int64_t, int64_t), int64_t, int64_t);

// FFI_SAMPLE names the library to load; without it the bare name is left to the loader's search
// path.
std::string SamplePath() {
  const char* path = std::getenv("FFI_SAMPLE");
  return path != nullptr ? path : "ffi_sample.so";
}

TEST(FfiTest, OpensALibraryAndCallsItThroughANativeCallback) {
  DynamicLibrary library = DynamicLibrary::Open(SamplePath());
  EXPECT_TRUE(library.providesSymbol("SampleReverse"));
  EXPECT_FALSE(library.providesSymbol("NoSuchSymbol"));
  auto* reverse = library.lookupFunction<Reverse>("SampleReverse");

  int32_t code = -1;
  std::vector<uint8_t> copy;
  NativeCallable<ResultCallback> callback([&](int32_t c, const uint8_t* bytes, int32_t length) {
    code = c;
    copy.assign(bytes, bytes + length);  // the bytes are valid only during the call
  });
  uint8_t* input = Calloc<uint8_t>(3);
  std::memcpy(input, "abc", 3);
  reverse(input, 3, callback.nativeFunction());
  Free(input);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(std::string(copy.begin(), copy.end()), "cba");

  // 1000 exceeds the sample's 256-byte buffer, so it reports code 3 before reading the input,
  // which is why null can be passed.
  reverse(nullptr, 1000, callback.nativeFunction());
  EXPECT_EQ(code, 3);
  EXPECT_EQ(std::string(copy.begin(), copy.end()), "too long");
}

TEST(FfiTest, CallbacksReturnValuesAndKeepErrorsOutOfNativeCode) {
  Isolate isolate(std::make_shared<VirtualClock>());
  std::vector<std::string> errors;
  isolate.setUncaughtErrorHandler([&](const AsyncError& e) { errors.push_back(e.text()); });
  auto* sum = DynamicLibrary::Open(SamplePath()).lookupFunction<Sum>("SampleSum");
  NativeCallable<int64_t(int64_t, int64_t)> add([](int64_t a, int64_t b) { return a + b; });
  // 1 << 40 does not fit in 32 bits, so a truncated argument or result would show.
  EXPECT_EQ(sum(add.nativeFunction(), int64_t{1} << 40, 2), (int64_t{1} << 40) + 2);
  NativeCallable<int64_t(int64_t, int64_t)> failing([](int64_t, int64_t) -> int64_t {
    throw StateError("inside callback");
  });
  // The trampoline catches the exception, hands it to the isolate's handler and stores int64_t{}
  // as the result, so C sees 0.
  EXPECT_EQ(sum(failing.nativeFunction(), 1, 2), 0);
  EXPECT_EQ(errors, std::vector<std::string>{"StateError: inside callback"});

  // An int8_t result is stored widened to 64 bits with its sign, so -5 has to come back as -5 and
  // not as 251.
  NativeCallable<int8_t(int8_t)> negate([](int8_t v) { return static_cast<int8_t>(-v); });
  EXPECT_EQ(negate.nativeFunction()(5), -5);
}

TEST(FfiTest, LazyFunctionsBindOnFirstUseAndLoaderFailuresAreArgumentErrors) {
  LazyFunction<double(double)> cosine("libm.so.6", "cos");
  EXPECT_FALSE(cosine.isBound());
  EXPECT_DOUBLE_EQ(cosine.get()(0.0), 1.0);
  EXPECT_TRUE(cosine.isBound());

  // Constructing the binding does not touch the loader, so the bad name shows up only in get().
  LazyFunction<void()> missing("no_such_library_here.so", "PirrelProcess");
  try {
    missing.get();
    ADD_FAILURE() << "opened";
  } catch (const ArgumentError& e) {
    EXPECT_NE(e.message().find("Failed to load dynamic library 'no_such_library_here.so'"), std::string::npos);
  }
  EXPECT_THROW(DynamicLibrary::Open(SamplePath()).lookup("NoSuchSymbol"), ArgumentError);
  EXPECT_NE(DynamicLibrary::Process().lookup("malloc"), nullptr);
}

TEST(FfiTest, CallocZeroFills) {
  auto* words = Calloc<uint64_t>(16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(words[i], 0u);
  Free(words);
  // SIZE_MAX / 2 is greater than SIZE_MAX / 4, so the overflow test throws before calloc is
  // reached.
  EXPECT_THROW(CallocBytes(SIZE_MAX / 2, 4), OutOfMemoryError);
}

}  // namespace
}  // namespace toolkit::ffi

// platform/toolkit/ffi/ffi.h
//
// The foreign-function facility: open a shared library by file name (libraries
// are never closed), look C symbols up, bind a symbol lazily on first use, turn
// a C++ function object into a native C function pointer, and allocate
// zero-filled native memory.
//
// Failures of the platform loader are raised as ArgumentErrors carrying the
// loader's text; allocation failures as OutOfMemoryError.
//
// Example:
//   using Cos = double(double);
//   toolkit::ffi::LazyFunction<Cos> cosine("libm.so.6", "cos");
//   cosine.get()(0.0);   // 1.0; the library is opened here, once
//
//   toolkit::ffi::NativeCallable<void(int32_t)> callback([](int32_t code) { ... });
//   someCFunction(callback.nativeFunction());
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>

#include "platform/toolkit/runtime/errors.h"

namespace toolkit::ffi {

class DynamicLibrary {
 public:
  // Opens the library `fileName` (a bare name uses the loader's search path).
  static DynamicLibrary Open(const std::string& fileName);
  // The symbols already loaded into the process.
  static DynamicLibrary Process();

  // The address of `symbol`; an ArgumentError when it is missing.
  void* lookup(const std::string& symbol) const;
  bool providesSymbol(const std::string& symbol) const;
  template <class F>
  F* lookupFunction(const std::string& symbol) const {
    return reinterpret_cast<F*>(lookup(symbol));
  }
  const std::string& fileName() const { return fileName_; }

 private:
  DynamicLibrary(void* handle, std::string fileName) : handle_(handle), fileName_(std::move(fileName)) {}
  void* handle_;
  std::string fileName_;
};

// LazyFunction
//
// A function of a library that is opened and looked up on the first get(); a
// failure there is raised from that get() and retried by the next.
template <class F>
class LazyFunction {
 public:
  LazyFunction(std::string fileName, std::string symbol)
      : fileName_(std::move(fileName)), symbol_(std::move(symbol)) {}
  F* get() {
    if (function_ == nullptr) function_ = DynamicLibrary::Open(fileName_).lookupFunction<F>(symbol_);
    return function_;
  }
  bool isBound() const { return function_ != nullptr; }

 private:
  std::string fileName_;
  std::string symbol_;
  F* function_ = nullptr;
};

namespace internal {

enum class NativeType { kVoid, kInt8, kUint8, kInt16, kUint16, kInt32, kUint32, kInt64, kUint64,
                        kFloat, kDouble, kPointer };

template <class T>
constexpr NativeType NativeTypeOf() {
  if constexpr (std::is_void_v<T>) return NativeType::kVoid;
  else if constexpr (std::is_pointer_v<T>) return NativeType::kPointer;
  else if constexpr (std::is_same_v<T, float>) return NativeType::kFloat;
  else if constexpr (std::is_same_v<T, double>) return NativeType::kDouble;
  else if constexpr (std::is_integral_v<T> && sizeof(T) == 1) return std::is_signed_v<T> ? NativeType::kInt8 : NativeType::kUint8;
  else if constexpr (std::is_integral_v<T> && sizeof(T) == 2) return std::is_signed_v<T> ? NativeType::kInt16 : NativeType::kUint16;
  else if constexpr (std::is_integral_v<T> && sizeof(T) == 4) return std::is_signed_v<T> ? NativeType::kInt32 : NativeType::kUint32;
  else if constexpr (std::is_integral_v<T> && sizeof(T) == 8) return std::is_signed_v<T> ? NativeType::kInt64 : NativeType::kUint64;
  else static_assert(sizeof(T) == 0, "unsupported native type");
}

// One libffi closure: `invoke` is called with the argument addresses and the
// return slot whenever the native pointer is called.
class Closure {
 public:
  using Invoke = void (*)(void* self, void** args, void* result);
  Closure(NativeType result, const NativeType* args, size_t count, Invoke invoke, void* self);
  ~Closure();
  Closure(const Closure&) = delete;
  Closure& operator=(const Closure&) = delete;
  void* code() const { return code_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  void* code_ = nullptr;
};

// Errors must not unwind through C frames: they go to the current zone.
void ReportCallbackError();

}  // namespace internal

// NativeCallable<R(Args...)>
//
// Owns a native function pointer that calls `function` (on the calling thread).
// Arguments and results are integers, floats, doubles or pointers. An exception
// thrown by `function` does not cross into C: it goes to the current zone's error
// hook (or is printed without an isolate) and the call returns zero. The pointer
// is valid until the NativeCallable is destroyed.
template <class Signature>
class NativeCallable;

template <class R, class... Args>
class NativeCallable<R(Args...)> {
 public:
  using Pointer = R (*)(Args...);

  explicit NativeCallable(std::function<R(Args...)> function)
      : function_(std::make_unique<std::function<R(Args...)>>(std::move(function))) {
    static constexpr internal::NativeType kArgs[] = {internal::NativeTypeOf<Args>()..., internal::NativeType::kVoid};
    closure_ = std::make_unique<internal::Closure>(internal::NativeTypeOf<R>(), kArgs, sizeof...(Args),
                                                   &Trampoline, function_.get());
  }

  Pointer nativeFunction() const { return reinterpret_cast<Pointer>(closure_->code()); }

 private:
  static void Trampoline(void* self, void** args, void* result) {
    auto& function = *static_cast<std::function<R(Args...)>*>(self);
    try {
      Call(function, args, result, std::index_sequence_for<Args...>());
    } catch (...) {
      internal::ReportCallbackError();
      if constexpr (!std::is_void_v<R>) Store(result, R{});
    }
  }
  template <size_t... I>
  static void Call(std::function<R(Args...)>& function, void** args, void* result, std::index_sequence<I...>) {
    if constexpr (std::is_void_v<R>) {
      function(*static_cast<Args*>(args[I])...);
    } else {
      Store(result, function(*static_cast<Args*>(args[I])...));
    }
  }
  // Integral results narrower than a register are returned widened.
  template <class V>
  static void Store(void* result, V value) {
    if constexpr (std::is_integral_v<V> && sizeof(V) < sizeof(uint64_t)) {
      using Wide = std::conditional_t<std::is_signed_v<V>, int64_t, uint64_t>;
      *static_cast<Wide*>(result) = static_cast<Wide>(value);
    } else {
      *static_cast<V*>(result) = value;
    }
  }

  std::unique_ptr<std::function<R(Args...)>> function_;
  std::unique_ptr<internal::Closure> closure_;
};

// Calloc()
//
// `count` zero-filled objects of T from the process heap; OutOfMemoryError when
// the heap cannot give them. Release with Free().
void* CallocBytes(size_t count, size_t size);
template <class T>
T* Calloc(size_t count = 1) {
  return static_cast<T*>(CallocBytes(count, sizeof(T)));
}
void Free(void* pointer);

}  // namespace toolkit::ffi

/*
 * Wraps the platform loader and libffi. Libraries are opened and searched through dlopen and
 * dlsym, with failures thrown together with the loader's text. A closure turns a signature into a
 * libffi description, allocates a native entry point for it and forwards calls on that pointer to
 * an invoke function. Errors caught in such calls go to the current zone, or are printed when
 * there is no isolate.
 */
#include "platform/toolkit/ffi/ffi.h"

#include <dlfcn.h>
#include <ffi.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/toolkit/runtime/console.h"
#include "platform/toolkit/runtime/isolate.h"

namespace toolkit::ffi {

DynamicLibrary DynamicLibrary::Open(const std::string& fileName) {
  // RTLD_NOW resolves functions at opening, so an unresolved one fails here and not at a later
  // call. RTLD_LOCAL keeps the library's symbols out of lookups made through Process().
  void* handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    throw ArgumentError("Failed to load dynamic library '" + fileName + "': " + (why ? why : "unknown error"));
  }
  return DynamicLibrary(handle, fileName);
}

DynamicLibrary DynamicLibrary::Process() { return DynamicLibrary(RTLD_DEFAULT, "<process>"); }

void* DynamicLibrary::lookup(const std::string& symbol) const {
  // Clears any older loader error, so the text read below belongs to this lookup. A symbol whose
  // address is null leaves no error text.
  dlerror();
  void* address = dlsym(handle_, symbol.c_str());
  if (address == nullptr) {
    const char* why = dlerror();
    throw ArgumentError("Failed to lookup symbol '" + symbol + "' in '" + fileName_ + "': " +
                        (why ? why : "null symbol"));
  }
  return address;
}

bool DynamicLibrary::providesSymbol(const std::string& symbol) const {
  dlerror();
  return dlsym(handle_, symbol.c_str()) != nullptr;
}

void* CallocBytes(size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size) {
    throw OutOfMemoryError("Could not allocate " + std::to_string(count) + " x " + std::to_string(size) +
                           " bytes");
  }
  // Zero becomes one because calloc may return null for an empty request, and null has to mean
  // failure alone.
  void* memory = std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
  if (memory == nullptr) {
    throw OutOfMemoryError("Could not allocate " + std::to_string(count) + " x " + std::to_string(size) +
                           " bytes");
  }
  return memory;
}

void Free(void* pointer) { std::free(pointer); }

namespace internal {

namespace {

ffi_type* FfiType(NativeType type) {
  switch (type) {
    case NativeType::kVoid: return &ffi_type_void;
    case NativeType::kInt8: return &ffi_type_sint8;
    case NativeType::kUint8: return &ffi_type_uint8;
    case NativeType::kInt16: return &ffi_type_sint16;
    case NativeType::kUint16: return &ffi_type_uint16;
    case NativeType::kInt32: return &ffi_type_sint32;
    case NativeType::kUint32: return &ffi_type_uint32;
    case NativeType::kInt64: return &ffi_type_sint64;
    case NativeType::kUint64: return &ffi_type_uint64;
    case NativeType::kFloat: return &ffi_type_float;
    case NativeType::kDouble: return &ffi_type_double;
    case NativeType::kPointer: return &ffi_type_pointer;
  }
  return &ffi_type_void;
}

}  // namespace

// libffi keeps pointers to the cif, to the args array and to this object, so they need fixed
// addresses for the closure's lifetime.
struct Closure::Impl {
  ffi_cif cif;
  std::vector<ffi_type*> args;
  ffi_closure* closure = nullptr;
  Invoke invoke;
  void* self;

  static void Entry(ffi_cif*, void* result, void** args, void* data) {
    auto* impl = static_cast<Impl*>(data);
    impl->invoke(impl->self, args, result);
  }
};

Closure::Closure(NativeType result, const NativeType* args, size_t count, Invoke invoke, void* self)
    : impl_(std::make_unique<Impl>()) {
  impl_->invoke = invoke;
  impl_->self = self;
  for (size_t i = 0; i < count; ++i) impl_->args.push_back(FfiType(args[i]));
  if (ffi_prep_cif(&impl_->cif, FFI_DEFAULT_ABI, static_cast<unsigned>(count), FfiType(result),
                   impl_->args.data()) != FFI_OK) {
    throw ArgumentError("Unsupported native callback signature");
  }
  // The writable closure and the callable address in code_ can differ: C code gets code_, while
  // ffi_closure_free takes the closure.
  impl_->closure = static_cast<ffi_closure*>(ffi_closure_alloc(sizeof(ffi_closure), &code_));
  if (impl_->closure == nullptr) throw OutOfMemoryError("Could not allocate a native callback");
  if (ffi_prep_closure_loc(impl_->closure, &impl_->cif, &Impl::Entry, impl_.get(), code_) != FFI_OK) {
    // The destructor does not run when the constructor throws, so the closure is released here.
    ffi_closure_free(impl_->closure);
    throw ArgumentError("Could not prepare a native callback");
  }
}

Closure::~Closure() {
  if (impl_ && impl_->closure != nullptr) ffi_closure_free(impl_->closure);
}

void ReportCallbackError() {
  AsyncError error = AsyncError::Current();
  if (Isolate::CurrentOrNull() != nullptr) {
    Zone::Current().handleUncaughtError(error);
  } else {
    Print("Uncaught error in a native callback: " + error.text());
  }
}

}  // namespace internal
}  // namespace toolkit::ffi

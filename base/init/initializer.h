// base/init/initializer.h
//
// Module initializers: named functions meant to run once after the library is
// loaded, grouped by a type name. Declaring one (a static Initializer object)
// registers it in the library's registry during static initialisation. Two
// different initializers with the same type and name, or one initializer
// constructed twice, end the process with a failed check; registering into a
// type whose initializers have already run logs an error and still registers.
// These libraries register initializers but never run them.
//
// Example:
//   void SetUpTables() { ... }
//   static base::Initializer tables_initializer("module", "zone_tables", &SetUpTables);
#pragma once

#include <atomic>
#include <cstdint>

namespace base {

class Initializer {
 public:
  using Function = void (*)();

  // Registers this object under (type, name). `type` and `name` must have
  // static storage duration.
  Initializer(const char* type, const char* name, Function function);
  Initializer(const Initializer&) = delete;
  Initializer& operator=(const Initializer&) = delete;

  const char* type() const { return type_; }
  const char* name() const { return name_; }
  Function function() const { return function_; }
  bool done() const { return done_.load(std::memory_order_acquire); }

 private:
  const char* type_;
  const char* name_;
  Function function_;
  std::atomic<bool> done_;
};

// The image-information initializer that every library declares (type
// "module", name "util_os_core_image_info_initializer"), and its function.
const Initializer& ImageInfoInitializer();
void RunImageInfoInitializer();

// One loaded image of the process, as the symbolization link names it. A list
// ends with an entry whose name is nullptr.
struct ImageInfo {
  const char* name;
  uintptr_t start;
  uintptr_t size;
  uintptr_t extra;  // printed as "@<hex>" when not zero
};

// WriteSymbolizationLink()
//
// Writes, piece by piece through `sink`, a link to the symbolization service
// for a failure stack: the service address and "/r/?trace=", the addresses in
// lower-case hexadecimal separated by "," (every address after the first, when
// not zero, reduced by 1: it is a return address), "&map=", each published
// image that holds one of the addresses as "<name>:<start>-<end>" (plus
// "@<extra>"), separated by ",", then " \n". Installed as the logging library's
// fatal stack-trace hook by the image-information initializer.
void WriteSymbolizationLink(void* const* pcs, int depth, void (*sink)(const char*, void*),
                            void* arg);

namespace init_internal {
// Marks a type as run, as a runner of initializers would; for tests.
void MarkTypeRunForTesting(const char* type);
// Whether (type, name) is registered; for tests.
bool IsRegisteredForTesting(const char* type, const char* name);
// Publishes an image list (terminated by a nullptr name) for the link writer.
void PublishImagesForTesting(const ImageInfo* images);
}  // namespace init_internal

}  // namespace base

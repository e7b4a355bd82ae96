#include "base/init/initializer.h"

#include <map>
#include <string>

#include "absl/synchronization/mutex.h"
#include "base/log/log.h"

namespace base {
namespace {

struct InitializerRecord {
  const Initializer* initializer_obj = nullptr;
  bool initializer_obj_constructed = false;
};

struct TypeRecord {
  std::map<std::string, InitializerRecord> initializers;
  bool has_run = false;
};

using TypeMap = std::map<std::string, TypeRecord>;

// Only the mutex is destroyed at exit; the records outlive every static object.
absl::Mutex& RegistryMutex() {
  static absl::Mutex mutex(absl::kConstInit);
  return mutex;
}

TypeMap* types = nullptr;  // guarded by RegistryMutex()

TypeMap& Types() {  // guarded by RegistryMutex()
  if (types == nullptr) types = new TypeMap;
  return *types;
}

// The records live as long as the image that holds them. When a shared library
// that links this runtime is unloaded, they go with it, after every static
// destructor of that library has run.
// Unloading runs on one thread, and the mutex may already be destroyed.
__attribute__((destructor)) void ReleaseTypes() {
  delete types;
  types = nullptr;
}

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

Initializer::Initializer(const char* type, const char* name, Function function)
    : type_(OrEmpty(type)), name_(OrEmpty(name)), function_(function), done_(false) {
  const Initializer* init = this;
  absl::MutexLock lock(&RegistryMutex());
  TypeRecord& type_record = Types()[type_];
  if (type_record.has_run) {
    LOG(ERROR) << "Registering initializer '" << name_ << "' too late: some initializers of type '"
               << type_ << "' have executed";
  }
  InitializerRecord* idata = &type_record.initializers[name_];
  if (idata->initializer_obj != nullptr) {
    CHECK(idata->initializer_obj == init)
        << "There is more than one initializer with name '" << name_ << "'";
  } else {
    idata->initializer_obj = init;
  }
  CHECK(!idata->initializer_obj_constructed)
      << ": Multiple occurrences of initializer '" << name_ << "'";
  idata->initializer_obj_constructed = true;
}

namespace init_internal {

void MarkTypeRunForTesting(const char* type) {
  absl::MutexLock lock(&RegistryMutex());
  Types()[OrEmpty(type)].has_run = true;
}

bool IsRegisteredForTesting(const char* type, const char* name) {
  absl::MutexLock lock(&RegistryMutex());
  auto type_it = Types().find(OrEmpty(type));
  if (type_it == Types().end()) return false;
  auto it = type_it->second.initializers.find(OrEmpty(name));
  return it != type_it->second.initializers.end() && it->second.initializer_obj != nullptr;
}

}  // namespace init_internal
}  // namespace base

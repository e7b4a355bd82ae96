// Points the time library's zone-source factory at this library's factory when
// the executable or shared library that carries this object is loaded. Linked as
// an object (target base_tz_factory) so that it is always part of the library
// that asks for it.
//
// The pointer is assigned rather than defined: the time library is a shared
// library with its own definition of the pointer, which a definition in a
// shared library of ours (its symbols hidden) would never replace, so only
// executables would get the embedded fallback. An assignment at load reaches the
// one pointer that the time library reads, from an executable and from a shared
// library alike.
#include "absl/time/internal/cctz/include/cctz/zone_info_source.h"
#include "base/tz/zone_info.h"

namespace base::tz {
namespace {

namespace extension = absl::time_internal::cctz_extension;

class FactoryInstaller {
 public:
  FactoryInstaller() : previous_(extension::zone_info_source_factory) {
    extension::zone_info_source_factory = &ZoneSourceFactory;
  }
  // When the library is unloaded its factory goes with it: the pointer gets back
  // what it held before, unless someone has replaced ours since.
  ~FactoryInstaller() {
    if (extension::zone_info_source_factory == &ZoneSourceFactory) {
      extension::zone_info_source_factory = previous_;
    }
  }

 private:
  extension::ZoneInfoSourceFactory previous_;
};

const FactoryInstaller installer;

}  // namespace
}  // namespace base::tz

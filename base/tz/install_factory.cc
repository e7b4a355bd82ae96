// Sets the time library's zone-source factory pointer to this library's
// factory at load time. Linked as an object (target base_tz_factory) so the
// definition is always part of the library that asks for it.
#include "absl/time/internal/cctz/include/cctz/zone_info_source.h"
#include "base/zone_info.h"

namespace absl {
ABSL_NAMESPACE_BEGIN
namespace time_internal {
namespace cctz_extension {

ZoneInfoSourceFactory zone_info_source_factory = &base::tz::ZoneSourceFactory;

}  // namespace cctz_extension
}  // namespace time_internal
ABSL_NAMESPACE_END
}  // namespace absl

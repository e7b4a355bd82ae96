// Error-space payloads may come from code outside this library: decoding and
// every edit of a status that carries one must hold for any bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/status/status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  absl::Status status = absl::DataLossError("fuzzed");
  status.SetPayload(base::ErrorSpacePayloadUrl(),
                    absl::Cord(std::string(reinterpret_cast<const char*>(data), size)));
  base::SpaceAndCode where = base::GetSpaceAndCode(status);
  absl::Status annotated = base::Annotate(status, where.name);
  base::SetCanonicalCode(&annotated, absl::StatusCode::kOk);
  if (annotated.ok() || base::ExportedCode(annotated) == 0) __builtin_trap();  // never success
  (void)base::FormatStatus(annotated);
  return 0;
}

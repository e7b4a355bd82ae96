// A fuzz target that aborts on one marker input, so the fuzz runner's crash
// report can be checked. The input is compared by hash, so the fuzzer cannot
// find the marker from the comparison and a run without it stays clean.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

uint64_t Fnv1a(const uint8_t* data, size_t size) {
  uint64_t hash = 14695981039346656037ull;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
  return hash;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char kMarker[] = "PLANTED-CRASH";
  static const uint64_t kMarkerHash = Fnv1a(reinterpret_cast<const uint8_t*>(kMarker), sizeof(kMarker) - 1);
  if (Fnv1a(data, size) == kMarkerHash) std::abort();
  return 0;
}

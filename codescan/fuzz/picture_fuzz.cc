// Recognition on pictures of up to a camera frame's size grown from small
// inputs (a tile repeated over the picture, fuzz_input.h): work that grows
// faster than the picture shows as a timeout, memory as an out-of-memory
// report (the target's libFuzzer limits in codescan/CMakeLists.txt).
#include <cstddef>
#include <cstdint>

#include "codescan/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  linnwader::fuzz::GrownImage({data, size});
  return 0;
}

// Random module grids into the QR decoder: the first byte picks the version
// (and so the dimension), the rest fill the grid bit by bit, repeated as needed.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codescan/qrcode/decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int32_t dimension = 17 + 4 * (1 + data[0] % 40);
  std::vector<uint8_t> bits(static_cast<size_t>(dimension) * dimension);
  const size_t payload = (size - 1) * 8;
  for (size_t i = 0; i < bits.size(); ++i) {
    const size_t bit = i % payload;
    bits[i] = (data[1 + bit / 8] >> (7 - bit % 8)) & 1;
  }
  linnwader::Candidate candidate;
  linnwader::qrcode::Decoder::Decode(bits, dimension, nullptr, &candidate);
  return 0;
}

// The Aztec reader on three kinds of input, picked by the first byte:
//  0: random module grids into AztecDecoder::Decode, with parameters from the
//     input: compact or full, layers 0 to 33 (some out of range), any
//     data-codeword count, and now and then a grid of the wrong size;
//  1: random images into an Aztec-only recognition;
//  2: random module grids around a drawn bullseye, as an image, so that the
//     ray sweeps and the mode message see a plausible symbol.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codescan/aztec/aztec_reader.h"
#include "codescan/fuzz/fuzz_input.h"

namespace {

using linnwader::fuzz::Input;

void Grid(Input in) {
  linnwader::AztecParameters p;
  p.bullseyeRings = in.Byte() % 2 ? 5 : 7;
  p.layers = in.Byte() % 34;
  p.dataCodewords = (in.Byte() << 8 | in.Byte()) % 2048;
  const bool wrongSize = in.Byte() % 16 == 0;
  const int32_t dimension = p.layers <= 32 ? p.Dimension() : 15;
  std::vector<uint8_t> grid(static_cast<size_t>(dimension) * dimension - (wrongSize ? 1 : 0));
  for (size_t i = 0; i < grid.size(); ++i) grid[i] = in.Bit(i);
  linnwader::Candidate candidate;
  linnwader::AztecDecoder::Decode(p, grid, nullptr, &candidate);
  std::vector<uint8_t> bits;
  linnwader::AztecDecoder::ExtractData(p, grid, &bits);
}

void Drawn(Input in) {
  const bool compact = in.Byte() % 2;
  const int32_t layers = 1 + in.Byte() % (compact ? 4 : 8);
  linnwader::AztecParameters p;
  p.bullseyeRings = compact ? 5 : 7;
  p.layers = layers;
  const int32_t dimension = p.Dimension(), centre = dimension / 2;
  const int32_t scale = 2 + in.Byte() % 3;
  std::vector<uint8_t> grid(static_cast<size_t>(dimension) * dimension);
  for (size_t i = 0; i < grid.size(); ++i) grid[i] = in.Bit(i);
  // The bullseye: dark rings at even Chebyshev distances from the centre.
  const int32_t rings = compact ? 4 : 6;
  for (int32_t y = centre - rings; y <= centre + rings; ++y) {
    for (int32_t x = centre - rings; x <= centre + rings; ++x) {
      const int32_t d = std::max(std::abs(x - centre), std::abs(y - centre));
      grid[static_cast<size_t>(y) * dimension + x] = d % 2 == 0;
    }
  }
  linnwader::fuzz::ModuleImage(grid, dimension, dimension, scale, linnwader::kFormatAztec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  Input in{data + 1, size - 1};
  switch (data[0] % 3) {
    case 0: Grid(in); break;
    case 1: linnwader::fuzz::RandomImage(in, linnwader::kFormatAztec); break;
    default: Drawn(in); break;
  }
  return 0;
}

// The Data Matrix reader on three kinds of input, picked by the first byte:
//  0: random module grids of one of the 48 sizes into DataMatrixReader::Decode;
//  1: random images into a Data Matrix-only recognition;
//  2: random module grids inside a solid L and timing edges, drawn as an
//     image, so that detection and sampling see a plausible symbol.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codescan/datamatrix/datamatrix_reader.h"
#include "codescan/fuzz/fuzz_input.h"

namespace {

using linnwader::fuzz::Input;

void Grid(Input in, bool drawn) {
  const linnwader::datamatrix::DataMatrixVersion& v =
      linnwader::datamatrix::kVersions[in.Byte() % linnwader::datamatrix::kVersionCount];
  const int32_t columns = v.symbolColumns, rows = v.symbolRows;
  std::vector<uint8_t> grid(static_cast<size_t>(columns) * rows);
  for (size_t i = 0; i < grid.size(); ++i) grid[i] = in.Bit(i);
  if (!drawn) {
    linnwader::Candidate candidate;
    linnwader::DataMatrixReader::Decode(grid, columns, rows, nullptr, &candidate);
    return;
  }
  // The solid L on the left and bottom, the timing edges on the top and right.
  for (int32_t r = 0; r < rows; ++r) {
    grid[static_cast<size_t>(r) * columns] = 1;
    grid[static_cast<size_t>(r) * columns + columns - 1] = (r % 2) != 0 || r == rows - 1;
  }
  for (int32_t c = 0; c < columns; ++c) {
    grid[static_cast<size_t>(rows - 1) * columns + c] = 1;
    grid[c] = (c % 2) == 0;
  }
  linnwader::fuzz::ModuleImage(grid, columns, rows, 2 + in.Byte() % 4,
                               linnwader::kFormatDataMatrix);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  Input in{data + 1, size - 1};
  switch (data[0] % 3) {
    case 0: Grid(in, false); break;
    case 1: linnwader::fuzz::RandomImage(in, linnwader::kFormatDataMatrix); break;
    default: Grid(in, true); break;
  }
  return 0;
}

// Writes the value-format table's cases as seeds of the value parser fuzz
// target: one file per case, a byte choosing its symbology, then its text.
//
//   value_seeds <value_formats.txt> <output folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codescan/common/barcode.h"
#include "codescan/testing/value_table.h"

namespace {

// The fuzz target's symbology order (value_parser_fuzz.cc).
int FormatByte(int32_t format) {
  const int32_t formats[] = {linnwader::kFormatQrCode,  linnwader::kFormatPdf417,
                             linnwader::kFormatEan13,   linnwader::kFormatCode128,
                             linnwader::kFormatCodabar, linnwader::kFormatUpcA,
                             linnwader::kFormatAztec,   linnwader::kFormatDataMatrix};
  for (int i = 0; i < 8; ++i) {
    if (formats[i] == format) return i;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: value_seeds <table> <folder>\n");
    return 2;
  }
  std::vector<linnwader::testing::ValueCase> cases;
  std::string error;
  if (!linnwader::testing::ReadValueTable(argv[1], &cases, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::filesystem::create_directories(argv[2]);
  for (size_t i = 0; i < cases.size(); ++i) {
    std::ofstream out(std::filesystem::path(argv[2]) / ("case-" + std::to_string(i)),
                      std::ios::binary);
    out.put(static_cast<char>(FormatByte(cases[i].format)));
    out << cases[i].raw;
    if (!out) {
      std::fprintf(stderr, "cannot write seed %zu\n", i);
      return 1;
    }
  }
  return 0;
}

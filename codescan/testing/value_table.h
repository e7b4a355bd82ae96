// codescan/testing/value_table.h
//
// The value-format cases of codescan/driver/tests/testdata/value_formats.txt
// (format described at the top of that file), shared by the parser test and
// the fuzz seeds.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace linnwader::testing {

struct ValueCase {
  std::string name;
  int line = 0;  // where the case starts in the file
  std::string raw;
  int32_t format = 256;
  // Expected (field path, value) pairs, in file order.
  std::vector<std::pair<std::string, std::string>> fields;
};

// "\n", "\r", "\t", "\\" and "\xHH" turned into their bytes; any other
// backslash is kept.
std::string Unescape(const std::string& text);
// The cases of the file; false with `error` set when it cannot be read or a
// line is malformed.
bool ReadValueTable(const std::string& path, std::vector<ValueCase>* cases, std::string* error);

}  // namespace linnwader::testing

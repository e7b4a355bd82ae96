/*
 * Reads test cases from a line-based table. A "case" line opens a case and the lines after it fill
 * that case until the next one; "raw" and "format" set their own members, other keys become
 * expected fields. Values are unescaped after the split at the first space, so they may contain
 * spaces themselves.
 */
#include "codescan/testing/value_table.h"

#include <fstream>

namespace linnwader::testing {
namespace {

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out.push_back(text[i]);
      continue;
    }
    const char c = text[++i];
    if (c == 'n') {
      out.push_back('\n');
    } else if (c == 'r') {
      out.push_back('\r');
    } else if (c == 't') {
      out.push_back('\t');
    } else if (c == 'x' && i + 2 < text.size() && Hex(text[i + 1]) >= 0 && Hex(text[i + 2]) >= 0) {
      // "\x41" gives 4 * 16 + 1 = 65, the letter A. Without two hex digits the last branch keeps
      // the backslash and the x.
      out.push_back(static_cast<char>(Hex(text[i + 1]) * 16 + Hex(text[i + 2])));
      i += 2;
    } else if (c == '\\') {
      out.push_back('\\');
    } else {
      // Any other backslash stays, so texts with their own escapes read as written.
      out.push_back('\\');
      out.push_back(c);
    }
  }
  return out;
}

bool ReadValueTable(const std::string& path, std::vector<ValueCase>* cases, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot open " + path;
    return false;
  }
  std::string line;
  // Blank and comment lines count too, so numbers match the file.
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    const size_t space = line.find(' ');
    const std::string key = line.substr(0, space);
    const std::string value = space == std::string::npos ? "" : Unescape(line.substr(space + 1));
    if (key == "case") {
      cases->push_back(ValueCase{value, number, "", 256, {}});
      continue;
    }
    // Cases read before a malformed line remain in the output.
    if (cases->empty() || space == std::string::npos) {
      *error = path + ":" + std::to_string(number) + ": expected \"case <name>\" or \"<key> <value>\"";
      return false;
    }
    ValueCase& c = cases->back();
    if (key == "raw") {
      c.raw = value;
    } else if (key == "format") {
      c.format = std::stoi(value);
    } else {
      c.fields.emplace_back(key, value);
    }
  }
  return true;
}

}  // namespace linnwader::testing

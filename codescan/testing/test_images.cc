/*
 * Builds shell command lines for zint, qrencode and ImageMagick, runs them through one function,
 * and parses what they print into pixels, modules or bars. A non-zero exit is recorded as a test
 * failure without stopping the caller, so the parsers still receive whatever output there was.
 * File names and symbol texts are quoted, while arguments and operations enter the command as they
 * stand and can hold several words.
 */
#include "codescan/testing/test_images.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "testing/systest/tool.h"

namespace linnwader::testing {

std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // A single-quoted shell string cannot hold a single quote, so it is closed, an escaped quote
      // is added and it is reopened.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string Convert() {
  // /usr/local/bin may hold a viewer's stand-in; the real tool is Debian's.
  return access("/usr/bin/convert", X_OK) == 0 ? "/usr/bin/convert" : "convert";
}

std::string Run(const std::string& command) {
  const systest::ToolResult r = systest::RunShell(command);
  if (!r.ok()) ADD_FAILURE() << "command failed (exit " << r.exitCode << "): " << command << "\n" << r.err;
  return r.out;
}

GrayImage ParsePgm(const std::string& bytes) {
  GrayImage image;
  std::istringstream in(bytes);
  std::string magic;
  int maxValue = 0;
  in >> magic >> image.width >> image.height >> maxValue;
  // Exactly one whitespace byte ends the header. Skipping more could swallow pixels whose values
  // happen to be whitespace.
  in.get();
  if (magic != "P5" || maxValue != 255 || image.width <= 0 || image.height <= 0) {
    ADD_FAILURE() << "not an 8-bit PGM";
    return GrayImage();
  }
  const size_t size = static_cast<size_t>(image.width) * image.height;
  const size_t offset = static_cast<size_t>(in.tellg());
  if (bytes.size() < offset + size) {
    ADD_FAILURE() << "short PGM";
    return GrayImage();
  }
  image.pixels.assign(bytes.begin() + offset, bytes.begin() + offset + size);
  return image;
}

GrayImage LoadGray(const std::string& file, const std::string& operations) {
  return ParsePgm(Run(Convert() + " " + Quote(file) + " " + operations +
                      " -colorspace Gray -depth 8 pgm:-"));
}

std::vector<uint8_t> LoadRgba(const std::string& file, int32_t* width, int32_t* height) {
  const std::string size = Run("identify -format '%w %h' " + Quote(file));
  std::istringstream in(size);
  in >> *width >> *height;
  const std::string bytes = Run(Convert() + " " + Quote(file) + " -depth 8 rgba:-");
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

ModuleMatrix ZintDumpRows(const std::string& arguments) {
  const std::string text = Run("zint --dump " + arguments);
  ModuleMatrix m;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream hex(line);
    std::string group;
    std::vector<uint8_t> row;
    while (hex >> group) {
      for (char c : group) {
        const int v = std::stoi(std::string(1, c), nullptr, 16);
        // One hex digit is four modules, high bit first: A gives 1, 0, 1, 0.
        for (int b = 3; b >= 0; --b) row.push_back((v >> b) & 1);
      }
    }
    if (row.empty()) continue;
    // The first non-empty row fixes the width. Later rows are cut or filled with 0 to match, so
    // bits always holds rows times columns entries.
    if (m.rows == 0) m.columns = static_cast<int32_t>(row.size());
    row.resize(m.columns);
    m.bits.insert(m.bits.end(), row.begin(), row.end());
    ++m.rows;
  }
  return m;
}

ModuleMatrix ZintDump(const std::string& arguments) {
  ModuleMatrix m = ZintDumpRows(arguments);
  // The dump pads each row to whole hex digits; a QR symbol is square.
  if (m.rows > 0 && m.columns > m.rows) {
    // With 21 rows of 24 columns, each row keeps its first 21 modules and loses the 3 of padding.
    std::vector<uint8_t> square;
    for (int32_t r = 0; r < m.rows; ++r) {
      square.insert(square.end(), m.bits.begin() + r * m.columns,
                    m.bits.begin() + r * m.columns + m.rows);
    }
    m.bits = std::move(square);
    m.columns = m.rows;
  }
  return m;
}

std::vector<uint8_t> ZintBars(const std::string& arguments) {
  std::istringstream lines(Run("zint --dump " + arguments));
  std::string line;
  std::vector<uint8_t> bars;
  // Stops after the first line that yields digits, since one row describes all the bars of a
  // linear symbol.
  while (bars.empty() && std::getline(lines, line)) {
    std::istringstream hex(line);
    std::string group;
    while (hex >> group) {
      for (char c : group) {
        const int v = std::stoi(std::string(1, c), nullptr, 16);
        for (int b = 3; b >= 0; --b) bars.push_back((v >> b) & 1);
      }
    }
  }
  // The dump pads the row to whole hex digits.
  while (!bars.empty() && bars.back() == 0) bars.pop_back();
  return bars;
}

void ZintPng(const std::string& arguments, const std::string& file) {
  Run("zint " + arguments + " -o " + Quote(file) + " >/dev/null");
}

void QrencodePng(const std::string& arguments, const std::string& text, const std::string& file) {
  Run("qrencode " + arguments + " -o " + Quote(file) + " " + Quote(text));
}

}  // namespace linnwader::testing

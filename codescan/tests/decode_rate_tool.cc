// Reads a manifest of "<pgm file>\t<expected text>" lines and prints how many
// files decode (QR only) to exactly their text, as "<decoded> <total>".
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "codescan/driver/linnwader.h"

namespace {

bool DecodesTo(const std::string& file, const std::string& text) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream header(bytes);
  std::string magic;
  int width = 0, height = 0, maxValue = 0;
  header >> magic >> width >> height >> maxValue;
  header.get();
  const size_t offset = static_cast<size_t>(header.tellg());
  if (magic != "P5" || maxValue != 255 || width <= 0 || height <= 0 ||
      bytes.size() < offset + static_cast<size_t>(width) * height) {
    std::cerr << file << ": not an 8-bit PGM\n";
    return false;
  }
  linnwader::RecognitionOptions options;
  options.barcodeFormats = linnwader::kFormatQrCode;
  std::vector<linnwader::Barcode> results;
  linnwader::Linnwader::Recognize(
      {reinterpret_cast<const uint8_t*>(bytes.data() + offset), width, height, width}, options,
      &results);
  for (const linnwader::Barcode& b : results) {
    if (b.rawValue == text) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: codescan_decode_rate <manifest>\n";
    return 2;
  }
  std::ifstream manifest(argv[1]);
  std::string line;
  int total = 0, decoded = 0;
  while (std::getline(manifest, line)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    ++total;
    if (DecodesTo(line.substr(0, tab), line.substr(tab + 1))) ++decoded;
  }
  std::cout << decoded << " " << total << "\n";
  return 0;
}

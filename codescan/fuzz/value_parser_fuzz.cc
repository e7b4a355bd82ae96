// Decoded texts into the value parsers: the first byte picks the symbology
// (the dispatcher's fallback decides by it), the rest is the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "codescan/common/barcode.h"
#include "codescan/common/java_fields.h"
#include "codescan/driver/value_parser.h"

namespace {

constexpr int32_t kFormats[] = {
    linnwader::kFormatQrCode,  linnwader::kFormatPdf417, linnwader::kFormatEan13,
    linnwader::kFormatCode128, linnwader::kFormatCodabar, linnwader::kFormatUpcA,
    linnwader::kFormatAztec,   linnwader::kFormatDataMatrix};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  linnwader::Barcode barcode;
  barcode.format = kFormats[data[0] % (sizeof(kFormats) / sizeof(kFormats[0]))];
  barcode.rawValue.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  linnwader::ValueParser::Parse(&barcode);
  // Every value ends with a format, one of those without a sub-record or one
  // that a sub-record's row names, and parsing never changes the text.
  bool known = barcode.valueFormat == linnwader::kValueIsbn ||
               barcode.valueFormat == linnwader::kValueProduct ||
               barcode.valueFormat == linnwader::kValueText;
  linnwader::ForEachJavaField<linnwader::Barcode>([&](const auto& row) {
    known |= row.valueFormat != 0 && row.valueFormat == barcode.valueFormat;
  });
  if (!known || barcode.rawValue.size() != size - 1) __builtin_trap();
  return 0;
}

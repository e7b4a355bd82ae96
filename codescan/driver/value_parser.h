// codescan/driver/value_parser.h
//
// linnwader::ValueParser::Parse classifies a result's text into a value format
// and fills its display value and at most one sub-record (full build only).
// The parsers it tries in turn, and the small text tools they share, are
// declared below so that they can be tested one by one.
//
// All text handling is byte-wise on UTF-8: only ASCII letters change case.
// Every parser returns true when it has taken the value; a value it does not
// take leaves the record's reported fields (valueFormat, displayValue and the
// sub-record that valueFormat selects) untouched.
//
// Example:
//   Barcode b;
//   b.format = kFormatQrCode;
//   b.rawValue = "WIFI:S:home;T:WPA;P:secret;;";
//   ValueParser::Parse(&b);   // b.valueFormat == kValueWifi, b.wifi.ssid == "home"
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codescan/common/barcode.h"

namespace linnwader {

class ValueParser {
 public:
  // Tries, in order: driver licence, vCard, vCalendar, e-mail, URL, Wi-Fi,
  // the scheme forms (GEO, TEL, SMSTO/MMSTO, MECARD, BIZCARD, MEMORY), then
  // decides by symbology (ISBN, Code 128 and Codabar text, product, boarding
  // pass, text). Never fails.
  static void Parse(Barcode* barcode);
};

// Shared text tools ------------------------------------------------------------

// Splits "scheme:rest": false (outputs cleared) for a text shorter than 5
// bytes, without a colon, or beginning or ending with one. The scheme is
// upper-cased (ASCII).
bool SplitScheme(std::string_view text, std::string* scheme, std::string* rest);
// The values of every "key:value" field of a ";"-separated list whose key is
// exactly `key`, with backslash escapes removed ("\;" is a semicolon).
void GetMecardFields(std::string_view text, std::string_view key, std::vector<std::string>* values);
// The first such value, or the empty text.
std::string GetMecardField(std::string_view text, std::string_view key);
std::string AsciiUpper(std::string_view text);
std::string AsciiLower(std::string_view text);

// E-mail, URL, Wi-Fi ----------------------------------------------------------

bool ParseEmail(Barcode* barcode);
bool ParseUrl(Barcode* barcode);
bool ParseWifi(Barcode* barcode);
// Repairs common slips in a link ("http:/host", "http//host", a doubled
// "http://").
std::string NormalizeUrl(std::string_view text);
bool IsUrl(std::string_view text);
// A MEBKM bookmark's fields (the text after the scheme).
bool ParseMebkm(std::string_view fields, Barcode* barcode);

// Driver licences and boarding passes ------------------------------------------

bool ParseDriverLicense(Barcode* barcode);
bool ParseBoardingPass(Barcode* barcode);

// FieldReader
//
// A cursor over fixed-width fields. Once a read runs past the end the reader
// stays failed: every later Take gives nothing, ReadField the empty text and
// ReadInt -1.
class FieldReader {
 public:
  explicit FieldReader(std::string_view text) : text_(text) {}

  std::string_view Take(size_t n);
  // n bytes with trailing white space removed.
  std::string ReadField(size_t n);
  // n bytes as an integer in `base` (leading white space and a sign, trailing
  // white space allowed); -1, and the reader fails, when they are not one.
  int32_t ReadInt(size_t n, int base);
  bool failed() const { return failed_; }

 private:
  std::string_view text_;
  size_t position_ = 0;
  bool failed_ = false;
};

// Contacts and calendar events --------------------------------------------------

// One property line of a vCard or vCalendar text.
struct ContentLine {
  std::string name;
  std::string value;
  std::vector<std::string> parameterNames;
  std::vector<std::string> parameterValues;
};

void ParseContentLines(std::string_view text, std::vector<ContentLine>* lines);
bool ParseCalendarDateTime(std::string_view text, CalendarDateTime* out);
bool ParseVcard(Barcode* barcode);
bool ParseVcalendar(Barcode* barcode);
// The text after the "MECARD:" / "BIZCARD:" scheme.
bool ParseMecard(std::string_view text, Barcode* barcode);
bool ParseBizcard(std::string_view text, Barcode* barcode);
// Reads the whole raw value.
bool ParseMemory(Barcode* barcode);

}  // namespace linnwader

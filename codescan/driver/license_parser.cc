// Identification card data (the AAMVA card design: header, subfile
// designators, three-letter element lines) and bar-coded boarding passes.
//
// Every offset, length and count read from the text is checked against the
// text before it is used; a value that does not fit is declined. The data is
// personal: it is parsed, never logged.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "codescan/common/strings.h"
#include "codescan/driver/value_parser.h"

namespace linnwader {
namespace {

// The element identifiers that make a subfile a licence, in the order their
// values are applied (so "DCS" and "DAC" win over the parts of "DAA").
constexpr std::string_view kAamvaElementIds[] = {"DAA", "DAC", "DCT", "DAD", "DCS",
                                                 "DBC", "DAG", "DAI", "DAJ", "DAK",
                                                 "DAQ", "DBD", "DBA", "DBB", "DCG"};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsLicenceType(std::string_view type) { return type == "DL" || type == "ID"; }

// The integer of a fixed-width field, or -1.
int32_t FieldInt(std::string_view field) {
  int32_t value = -1;
  return ParseInt(std::string(field), 10, &value) ? value : -1;
}

// Reads the element lines of one subfile into `license`; false when none of
// them is a known element.
bool ReadElements(std::string_view subfile, DriverLicense* license) {
  std::map<std::string, std::string, std::less<>> elements;
  for (const std::string& line : Split(subfile, '\n')) {
    if (line.size() <= 3) continue;
    std::string value = line.substr(3);
    TrimChars(&value, kAsciiWhitespace);
    elements[line.substr(0, 3)] = std::move(value);
  }
  bool known = false;
  for (std::string_view id : kAamvaElementIds) known |= elements.find(id) != elements.end();
  if (!known) return false;
  const auto value = [&elements](std::string_view id) -> std::string {
    auto it = elements.find(id);
    return it != elements.end() ? it->second : std::string();
  };
  const auto set = [](std::string* field, const std::string& v) {
    if (!v.empty()) *field = v;
  };
  if (std::string full = value("DAA"); !full.empty()) {
    const std::vector<std::string> parts = Split(full, ',');
    std::string* fields[] = {&license->lastName, &license->firstName, &license->middleName};
    for (size_t i = 0; i < parts.size() && i < 3; ++i) *fields[i] = parts[i];
  }
  set(&license->firstName, value("DAC"));
  if (value("DAC").empty()) set(&license->firstName, value("DCT"));
  set(&license->middleName, value("DAD"));
  set(&license->lastName, value("DCS"));
  set(&license->gender, value("DBC"));
  set(&license->addressStreet, value("DAG"));
  set(&license->addressCity, value("DAI"));
  set(&license->addressState, value("DAJ"));
  set(&license->addressZip, value("DAK"));
  set(&license->licenseNumber, value("DAQ"));
  set(&license->issueDate, value("DBD"));
  set(&license->expiryDate, value("DBA"));
  set(&license->birthDate, value("DBB"));
  set(&license->issuingCountry, value("DCG"));
  return true;
}

// The subfile a "DL" or "ID" designator at `at` points to, read into
// `license`.
bool ReadSubfile(std::string_view text, size_t at, DriverLicense* license) {
  const std::string_view type = text.substr(at, 2);
  const int32_t offsetField = FieldInt(text.substr(at + 2, 4));
  int64_t length = FieldInt(text.substr(at + 6, 4));
  if (offsetField < 0 || static_cast<size_t>(offsetField) < at ||
      static_cast<size_t>(offsetField) > text.size() || length < 0) {
    return false;
  }
  size_t offset = static_cast<size_t>(offsetField);
  // Some issuers count the offset from one: accept a type that starts a byte early.
  if (text.substr(offset, 2) != type && offset >= 1 && text.substr(offset - 1, 2) == type) --offset;
  if (static_cast<int64_t>(offset) + length > static_cast<int64_t>(text.size())) return false;
  if (length > 0) {
    // A subfile whose length stops short of its carriage return ends with it.
    const size_t last = offset + static_cast<size_t>(length) - 1;
    const size_t cr = text.substr(last, 4).find('\r');
    if (cr != std::string_view::npos) length += static_cast<int64_t>(cr);
  }
  license->documentType = std::string(type);
  std::string_view subfile = text.substr(offset, static_cast<size_t>(length));
  if (subfile.size() <= 2) return false;
  if (IsLicenceType(subfile.substr(0, 2))) subfile.remove_prefix(2);
  if (subfile.ends_with('\r')) subfile.remove_suffix(1);
  return ReadElements(subfile, license);
}

}  // namespace

std::string_view FieldReader::Take(size_t n) {
  if (failed_ || text_.size() - position_ < n) {
    failed_ = true;
    return {};
  }
  const std::string_view field = text_.substr(position_, n);
  position_ += n;
  return field;
}

std::string FieldReader::ReadField(size_t n) {
  std::string field(Take(n));
  const size_t end = field.find_last_not_of(kAsciiWhitespace);
  field.erase(end == std::string::npos ? 0 : end + 1);
  return field;
}

int32_t FieldReader::ReadInt(size_t n, int base) {
  const std::string_view field = Take(n);
  int32_t value = -1;
  if (failed_ || !ParseInt(std::string(field), base, &value)) {
    failed_ = true;
    return -1;
  }
  return value;
}

bool ParseDriverLicense(Barcode* barcode) {
  std::string_view text = barcode->rawValue;
  text.remove_prefix(std::min(text.size(), text.find_first_not_of(kAsciiWhitespace)));
  size_t mark = text.find("ANSI ");
  if (mark == std::string_view::npos) mark = text.find("AAMVA");
  if (text.find('@') == std::string_view::npos || mark == std::string_view::npos ||
      text.size() <= 30) {
    return false;
  }
  // File type (5), issuer number (6) and version (2) follow the mark.
  const size_t p = mark + 13;
  if (p >= text.size()) return false;
  const auto digit = [text](size_t i) { return i < text.size() && IsDigit(text[i]); };
  size_t start = p;
  int32_t count = 1;
  if (digit(p) && digit(p + 1)) {
    if (digit(p + 2) && digit(p + 3)) {
      count = FieldInt(text.substr(p + 2, 2));
      if (count <= 0) return false;
      start = p + 4;
    } else {
      start = p + 2;
    }
  }
  if (text.size() < start + 10 * static_cast<size_t>(count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    const size_t at = start + 10 * static_cast<size_t>(i);
    if (!IsLicenceType(text.substr(at, 2))) continue;
    // The first licence subfile decides.
    DriverLicense license;
    if (!ReadSubfile(text, at, &license)) return false;
    barcode->valueFormat = kValueDriverLicense;
    barcode->displayValue = license.documentType + " " + license.lastName + " " + license.firstName;
    barcode->driverLicense = std::move(license);
    return true;
  }
  return false;
}

bool ParseBoardingPass(Barcode* barcode) {
  FieldReader r(barcode->rawValue);
  if (r.Take(1) != "M") return false;
  const int32_t legs = r.ReadInt(1, 10);
  if (legs < 1 || legs > 4) return false;
  BoardingPass pass;
  pass.passengerName = r.ReadField(20);
  r.Take(1);  // electronic ticket indicator
  for (int32_t leg = 0; leg < legs; ++leg) {
    FlightSegment segment;
    segment.pnrCode = r.ReadField(7);
    segment.origin = r.ReadField(3);
    segment.destination = r.ReadField(3);
    segment.carrier = r.ReadField(3);
    segment.flightNumber = r.ReadField(5);
    segment.dateOfFlightJulian = r.ReadField(3);
    segment.compartmentCode = r.ReadField(1);
    segment.seatNumber = r.ReadField(4);
    r.Take(6);  // check-in sequence number, passenger status
    const int32_t size = r.ReadInt(2, 16);
    if (size < 0) return false;
    if (size > 0) {
      const std::string_view conditional = r.Take(static_cast<size_t>(size));
      if (r.failed()) return false;
      FieldReader s(conditional);
      // The first leg's conditional data may open with the unique part.
      if (leg == 0) {
        if (conditional.front() != '>') {
          pass.flightSegment.push_back(std::move(segment));
          continue;
        }
        s.Take(2);  // ">" and the version
        const int32_t unique = s.ReadInt(2, 16);
        if (unique < 0) return false;
        s.Take(static_cast<size_t>(unique));
      }
      const int32_t repeated = s.ReadInt(2, 16);
      if (repeated < 0) return false;
      if (repeated > 0) {
        const std::string_view part = s.Take(static_cast<size_t>(repeated));
        if (s.failed()) return false;
        if (part.size() > 13) segment.selecteeIndicator = std::string(part.substr(13, 1));
      }
    }
    pass.flightSegment.push_back(std::move(segment));
  }
  if (r.failed()) return false;
  barcode->valueFormat = kValueBoardingPass;
  barcode->displayValue = pass.passengerName;
  barcode->boardingPass = std::move(pass);
  return true;
}

}  // namespace linnwader

// Contact cards (vCard, MECARD, BIZCARD, MEMORY) and calendar entries
// (vCalendar / vEvent).
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "codescan/common/strings.h"
#include "codescan/driver/value_parser.h"

namespace linnwader {
namespace {

// Gives an empty view when the text is empty or all whitespace. The result points into the
// caller's text, so it is valid only as long as that text is.
std::string_view TrimLeadingWhitespace(std::string_view text) {
  const size_t start = text.find_first_not_of(kAsciiWhitespace);
  return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

std::string Trimmed(std::string text, std::string_view set) {
  TrimChars(&text, set);
  return text;
}

// The type of a TEL or ADR line from its bare and TYPE parameters; the last
// one that names a known type wins.
int32_t LineType(const ContentLine& line, bool phone) {
  // Stays 0 when no parameter names a known type. The comparisons are exact, so a lower-case
  // "home" also leaves 0.
  int32_t type = 0;
  for (size_t i = 0; i < line.parameterNames.size(); ++i) {
    const std::string& name = line.parameterNames[i];
    // An empty name marks a bare parameter, as in "TEL;HOME:...", which counts the same as
    // "TEL;TYPE=HOME:...". Names and values are parallel lists, so one index serves both.
    if (!name.empty() && name != "TYPE") continue;
    const std::string& value = line.parameterValues[i];
    if (value == "HOME") {
      type = 2;
    } else if (value == "WORK") {
      type = 1;
    } else if (phone && value == "FAX") {
      type = 3;
    } else if (phone && value == "CELL") {
      type = 4;
    }
  }
  return type;
}

void SetContact(Barcode* barcode, ContactInfo contact) {
  barcode->valueFormat = kValueContactInfo;
  // The display value must be copied before the next line moves the contact away.
  barcode->displayValue = contact.name.formattedName;
  barcode->contactInfo = std::move(contact);
}

// True for empty text, so a caller that needs digits to be present must check the length itself,
// as ReadDigits does.
bool AllDigits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A group of decimal digits; false when any byte is not one.
bool ReadDigits(std::string_view text, size_t start, size_t length, int32_t* out) {
  // substr shortens a group that runs past the end, which the size comparison then catches. A
  // start beyond the end would throw, so callers check the total length first.
  const std::string_view digits = text.substr(start, length);
  if (digits.size() != length || !AllDigits(digits)) return false;
  int32_t value = 0;
  // Has no overflow check: the groups read here are at most four digits long, far below the limit
  // of int32_t.
  for (char c : digits) value = value * 10 + (c - '0');
  *out = value;
  return true;
}

}  // namespace

void ParseContentLines(std::string_view text, std::vector<ContentLine>* lines) {
  // Unfold: a line feed followed by a space or tab continues the line.
  std::string unfolded;
  unfolded.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Dropping carriage returns before the fold test lets "\r\n " fold just like "\n ".
    if (c == '\r') continue;
    if (c == '\n' && i + 1 < text.size() && (text[i + 1] == ' ' || text[i + 1] == '\t')) {
      // Skips the blank as well as the line feed, so "NOTE:ab\n cd" becomes "NOTE:abcd". Folding
      // has to be undone before the split below, which would otherwise cut the value in two.
      ++i;
      continue;
    }
    unfolded.push_back(c);
  }
  for (const std::string& line : Split(unfolded, '\n')) {
    const size_t colon = line.find(':');
    // A line without a colon, with nothing before it or with nothing after it carries no property
    // and is skipped.
    if (colon == std::string::npos || colon == 0 || colon + 1 == line.size()) continue;
    ContentLine content;
    // Only the first colon separates, so "URL:a:b" keeps "a:b" as its value. A value made only of
    // blanks is kept as an empty string.
    content.value = Trimmed(line.substr(colon + 1), " \t");
    std::vector<std::string> pieces = Split(std::string_view(line).substr(0, colon), ';');
    content.name = std::move(pieces.front());
    for (size_t i = 1; i < pieces.size(); ++i) {
      const std::string& piece = pieces[i];
      if (piece.empty()) continue;
      const size_t eq = piece.find('=');
      if (eq == std::string::npos) {
        // The empty name keeps both lists the same length and tells LineType that the value stood
        // alone.
        content.parameterNames.emplace_back();
        content.parameterValues.push_back(piece);
      } else {
        // The value ends at a second equals sign: "TYPE=HOME=x" yields "HOME".
        const size_t next = piece.find('=', eq + 1);
        content.parameterNames.push_back(piece.substr(0, eq));
        content.parameterValues.push_back(
            piece.substr(eq + 1, next == std::string::npos ? std::string::npos : next - eq - 1));
      }
    }
    lines->push_back(std::move(content));
  }
}

bool ParseCalendarDateTime(std::string_view text, CalendarDateTime* out) {
  const size_t n = text.size();
  // The three accepted layouts are eight date digits, the same followed by "T" and six time digits
  // (15), and that with a closing "Z" (16). Checking the length first keeps every fixed offset
  // below inside the text.
  if (n != 8 && n != 15 && n != 16) return false;
  if (n == 16 && text[15] != 'Z') return false;
  // The groups go straight into `out`, so when a later one fails, those already read stay set
  // while isUtc and rawValue are not touched.
  if (!ReadDigits(text, 0, 4, &out->year) || !ReadDigits(text, 4, 2, &out->month) ||
      !ReadDigits(text, 6, 2, &out->day)) {
    return false;
  }
  if (n > 8) {
    if (text[8] != 'T' || !ReadDigits(text, 9, 2, &out->hours) ||
        !ReadDigits(text, 11, 2, &out->minutes) || !ReadDigits(text, 13, 2, &out->seconds)) {
      return false;
    }
  }
  out->isUtc = n == 16;
  out->rawValue = std::string(text);
  return true;
}

bool ParseVcard(Barcode* barcode) {
  if (!TrimLeadingWhitespace(barcode->rawValue).starts_with("BEGIN:VCARD")) return false;
  std::vector<ContentLine> lines;
  ParseContentLines(barcode->rawValue, &lines);
  ContactInfo contact;
  PersonName& name = contact.name;
  for (ContentLine& line : lines) {
    if (line.name == "FN") {
      name.formattedName = line.value;
    } else if (line.name == "N") {
      std::vector<std::string> parts = Split(line.value, ';');
      // Guarantees five entries for the loop below when the line has fewer parts; parts beyond the
      // fifth are ignored. "Doe;Ann" gives last name "Doe" and first name "Ann".
      parts.resize(std::max<size_t>(parts.size(), 5));
      std::string* fields[] = {&name.last, &name.first, &name.middle, &name.prefix, &name.suffix};
      for (size_t i = 0; i < 5; ++i) {
        // An empty part does not erase what an earlier N line supplied.
        if (!parts[i].empty()) *fields[i] = parts[i];
      }
    } else if (line.name == "TEL") {
      contact.phones.push_back(Phone{LineType(line, true), line.value});
    } else if (line.name == "EMAIL") {
      contact.emails.push_back(Email{0, line.value, "", ""});
    } else if (line.name == "ADR") {
      std::string address = line.value;
      // The address components are flattened into one line: ";;1 Main St;Town" becomes "1 Main St
      // Town". A line of separators alone ends up empty and adds no address.
      ReplaceChar(&address, ';', ' ');
      TrimChars(&address, " ");
      if (!address.empty()) contact.addresses.push_back(Address{LineType(line, false), {address}});
    } else if (line.name == "ORG") {
      contact.organization = line.value;
    } else if (line.name == "TITLE") {
      contact.title = line.value;
    } else if (line.name == "URL") {
      contact.urls.push_back(line.value);
    } else if (line.name == "NOTE") {
      contact.note = line.value;
    }
  }
  // Without an FN value the display name is built from the N parts in reading order. Empty parts
  // are left out so that no doubled spaces appear.
  if (name.formattedName.empty()) {
    std::vector<std::string> parts;
    for (const std::string* part : {&name.prefix, &name.first, &name.middle, &name.last, &name.suffix}) {
      if (!part->empty()) parts.push_back(*part);
    }
    name.formattedName = Join(parts, " ");
  }
  SetContact(barcode, std::move(contact));
  return true;
}

bool ParseVcalendar(Barcode* barcode) {
  const std::string_view text = TrimLeadingWhitespace(barcode->rawValue);
  if (!text.starts_with("BEGIN:VCALENDAR") && !text.starts_with("BEGIN:VEVENT")) return false;
  std::vector<ContentLine> lines;
  ParseContentLines(barcode->rawValue, &lines);
  CalendarEvent event;
  for (ContentLine& line : lines) {
    if (line.name == "SUMMARY") {
      event.summary = line.value;
    } else if (line.name == "DESCRIPTION") {
      event.description = line.value;
    } else if (line.name == "LOCATION") {
      event.location = line.value;
    } else if (line.name == "ORGANIZER") {
      event.organizer = line.value;
    } else if (line.name == "STATUS") {
      event.status = line.value;
    } else if (line.name == "DTSTART" || line.name == "DTEND") {
      // The last line of each kind decides, also when it does not parse.
      CalendarDateTime& time = line.name == "DTSTART" ? event.start : event.end;
      // Clears what an earlier line of the same kind left; otherwise a date-only line would keep
      // the hours of the one before it.
      time = CalendarDateTime{};
      ParseCalendarDateTime(line.value, &time);
    }
  }
  barcode->valueFormat = kValueCalendarEvent;
  barcode->displayValue = event.summary;
  barcode->calendarEvent = std::move(event);
  return true;
}

bool ParseMecard(std::string_view text, Barcode* barcode) {
  const std::string n = GetMecardField(text, "N");
  // N is the one required field. Returning here leaves the barcode unchanged, so another parser
  // can still be tried.
  if (n.empty()) return false;
  ContactInfo contact;
  PersonName& name = contact.name;
  if (n.find(',') != std::string::npos) {
    // With a comma the last name comes first: "Doe,Ann" is stored as last "Doe", first "Ann" and
    // shown as "Ann Doe".
    const std::vector<std::string> parts = Split(n, ',');
    name.last = parts[0];
    name.first = parts[1];
    name.formattedName = parts[1] + " " + parts[0];
  } else {
    name.formattedName = n;
    // Without a comma the first word is the first name and the second the last name; further words
    // survive only in formattedName.
    const std::vector<std::string> parts = Split(n, ' ');
    name.first = parts[0];
    if (parts.size() > 1) name.last = parts[1];
  }
  name.pronunciation = GetMecardField(text, "SOUND");
  std::vector<std::string> values;
  GetMecardFields(text, "TEL", &values);
  for (std::string& v : values) contact.phones.push_back(Phone{0, std::move(v)});
  // The loop above moved the strings out but left their slots in the vector, so it is emptied
  // before the next field is collected.
  values.clear();
  GetMecardFields(text, "EMAIL", &values);
  for (std::string& v : values) contact.emails.push_back(Email{0, std::move(v), "", ""});
  values.clear();
  GetMecardFields(text, "ADR", &values);
  for (const std::string& v : values) contact.addresses.push_back(Address{0, Split(v, '\n')});
  contact.organization = GetMecardField(text, "ORG");
  std::string url = GetMecardField(text, "URL");
  if (!url.empty()) contact.urls.push_back(std::move(url));
  contact.note = GetMecardField(text, "NOTE");
  SetContact(barcode, std::move(contact));
  return true;
}

// Never declines, even when every field is missing, so the caller must already know that the text
// is a BIZCARD.
bool ParseBizcard(std::string_view text, Barcode* barcode) {
  ContactInfo contact;
  PersonName& name = contact.name;
  const std::string n = GetMecardField(text, "N");
  const std::string x = GetMecardField(text, "X");
  name.first = n;
  name.last = x;
  // Trimming removes the joining space when one half is missing: an empty N with X "Doe" gives
  // "Doe".
  if (!n.empty() || !x.empty()) name.formattedName = Trimmed(n + " " + x, kAsciiWhitespace);
  contact.title = GetMecardField(text, "T");
  contact.organization = GetMecardField(text, "C");
  if (std::string e = GetMecardField(text, "E"); !e.empty()) {
    contact.emails.push_back(Email{0, std::move(e), "", ""});
  }
  if (std::string a = GetMecardField(text, "A"); !a.empty()) {
    contact.addresses.push_back(Address{0, {std::move(a)}});
  }
  if (std::string u = GetMecardField(text, "U"); !u.empty()) contact.urls.push_back(std::move(u));
  // The numbers are the ones LineType uses: 1 for work, 4 for cell, 3 for fax. Phones are stored
  // in this order, whatever their order in the text.
  for (const auto& [key, type] : {std::pair{"B", 1}, std::pair{"M", 4}, std::pair{"F", 3}}) {
    if (std::string number = GetMecardField(text, key); !number.empty()) {
      contact.phones.push_back(Phone{type, std::move(number)});
    }
  }
  SetContact(barcode, std::move(contact));
  return true;
}

bool ParseMemory(Barcode* barcode) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const std::string& line : Split(barcode->rawValue, '\n')) {
    std::vector<std::string> parts = Split(line, ':');
    // Exactly one colon is required, so a line such as "TEL:1:2" is skipped whole.
    if (parts.size() != 2) continue;
    const size_t end = parts[1].find_last_not_of(kAsciiWhitespace);
    if (end == std::string::npos) continue;
    parts[1].erase(end + 1);
    pairs.emplace_back(std::move(parts[0]), std::move(parts[1]));
  }
  // Matches by prefix and keeps text order, so "TEL1" and "TEL2" are both found under "TEL". It
  // returns copies, which callers may move from without disturbing `pairs`.
  const auto values = [&pairs](std::string_view prefix) {
    std::vector<std::string> out;
    for (const auto& [key, value] : pairs) {
      if (std::string_view(key).starts_with(prefix)) out.push_back(value);
    }
    return out;
  };
  const std::vector<std::string> memory = values("MEMORY");
  const std::vector<std::string> name = values("NAME1");
  // No header is tested; the format is recognised by exactly one MEMORY key and one NAME1 key.
  // Nothing has been written to the barcode at this point.
  if (memory.size() != 1 || name.size() != 1) return false;
  ContactInfo contact;
  contact.organization = memory[0];
  contact.name.formattedName = name[0];
  if (std::vector<std::string> v = values("NAME2"); !v.empty()) contact.name.pronunciation = v[0];
  for (std::string& v : values("TEL")) contact.phones.push_back(Phone{0, std::move(v)});
  for (std::string& v : values("MAIL")) contact.emails.push_back(Email{0, std::move(v), "", ""});
  // Only the first address is kept, while every TEL and MAIL value is.
  if (std::vector<std::string> v = values("ADD"); !v.empty()) {
    contact.addresses.push_back(Address{0, {v[0]}});
  }
  SetContact(barcode, std::move(contact));
  return true;
}

}  // namespace linnwader

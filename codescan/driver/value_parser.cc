// The dispatcher, the shared text tools and the simple message formats
// (e-mail, URL and bookmark, Wi-Fi, phone, SMS, geographic point).
#include "codescan/driver/value_parser.h"

#include <algorithm>
#include <map>

#include "codescan/common/strings.h"

namespace linnwader {
namespace {

// Turns the raw text of a barcode into a typed value and a display text. ValueParser::Parse tries
// the structured parsers in a fixed order, and the first to return true ends the search; if none
// does, ParseByFormat decides by the barcode's symbology. The parsers here write to the barcode
// only once their form has matched, so a refusal leaves it untouched for the next one. Most of
// them rest on SplitScheme, which cuts off the part before the first colon, and on GetMecardField,
// which picks a value out of "KEY:value;" lists. The raw value is read but not changed.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool IsAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The bare "local@domain.tld" form, checked byte by byte.
bool IsBareAddress(std::string_view text) {
  const size_t at = text.find('@', 1);
  if (at == std::string_view::npos) return false;
  for (size_t i = 0; i < at; ++i) {
    const char c = text[i];
    if (!IsAsciiAlnum(c) && c != '%' && c != '+' && c != '-' && c != '.' && c != '_') return false;
  }
  for (size_t i = at + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (!IsAsciiAlnum(c) && c != '-' && c != '.') return false;
  }
  const size_t dot = text.rfind('.');
  // The last dot has to lie after the "@", so "a.b@host" is refused. The ending takes two to four
  // bytes: "info" passes, "museum" does not.
  if (dot == std::string_view::npos || dot < at) return false;
  const size_t tld = text.size() - dot - 1;
  return tld >= 2 && tld <= 4;
}

void SetEmail(Barcode* barcode, std::string address, std::string subject, std::string body) {
  barcode->valueFormat = kValueEmail;
  // Copied before the address is moved away below.
  barcode->displayValue = address;
  barcode->email = Email{};
  barcode->email.address = std::move(address);
  barcode->email.subject = std::move(subject);
  barcode->email.body = std::move(body);
}

bool ParseMailto(std::string_view rest, Barcode* barcode) {
  const size_t q = rest.find('?');
  // An empty address, as in "mailto:?subject=x", is no e-mail.
  if (q == 0) return false;
  std::map<std::string, std::string> query;
  if (q != std::string_view::npos) {
    for (const std::string& piece : Split(rest.substr(q + 1), '&')) {
      const size_t eq = piece.find('=');
      if (eq == std::string::npos || eq == 0) continue;
      // Names are upper-cased, so "Subject=Hi" is found as SUBJECT, and a repeated name keeps its
      // last value. Only the value is percent-decoded.
      query[AsciiUpper(std::string_view(piece).substr(0, eq))] =
          PercentDecode(std::string_view(piece).substr(eq + 1));
    }
  }
  // Without a "?" q is npos and the whole rest is the address; operator[] yields an empty string
  // for an absent subject or body.
  SetEmail(barcode, std::string(rest.substr(0, q)), query["SUBJECT"], query["BODY"]);
  return true;
}

// A decimal number as the GEO form writes it: digits, sign, point and
// exponent only (no hexadecimal, infinity or NaN spellings), and at least one
// digit: a blank coordinate is no number, where ParseDouble reads blanks as 0.
bool ParseDecimal(const std::string& text, double* out) {
  if (text.find_first_not_of(" \t\n\v\f\r0123456789+-.eE") != std::string::npos) return false;
  if (text.find_first_of("0123456789") == std::string::npos) return false;
  return ParseDouble(text, out);
}

bool ParseGeo(const std::string& rest, Barcode* barcode) {
  // Anything from "?" on is cut off and parts after the second are ignored: "48.2,16.3,150?z=5"
  // gives 48.2 and 16.3.
  const std::vector<std::string> parts = Split(std::string_view(rest).substr(0, rest.find('?')), ',');
  double lat = 0, lng = 0;
  if (parts.size() < 2 || !ParseDecimal(parts[0], &lat) || !ParseDecimal(parts[1], &lng)) {
    return false;
  }
  barcode->valueFormat = kValueGeo;
  barcode->displayValue = barcode->rawValue;
  barcode->geoPoint = GeoPoint{lat, lng};
  return true;
}

void SetSms(std::string rest, Barcode* barcode) {
  barcode->valueFormat = kValueSms;
  barcode->sms = Sms{};
  const size_t c = rest.find(':');
  if (c == std::string::npos) {
    barcode->sms.phoneNumber = rest;
  } else if (c + 1 == rest.size()) {
    rest.erase(c);
    barcode->sms.phoneNumber = rest;
  } else {
    // Only the first colon separates, so the message may hold more of them: "123:a:b" gives number
    // "123", message "a:b" and the display text "123", line break, "a:b".
    barcode->sms.phoneNumber = rest.substr(0, c);
    barcode->sms.message = rest.substr(c + 1);
    rest[c] = '\n';
  }
  barcode->displayValue = std::move(rest);
}

// The scheme forms of the dispatcher; false hands the value to the fallback.
bool ParseSchemeForm(Barcode* barcode) {
  std::string scheme, rest;
  if (!SplitScheme(barcode->rawValue, &scheme, &rest)) return false;
  // A scheme that matches but whose content does not parse also returns false, and the value then
  // goes to ParseByFormat.
  if (scheme == "GEO") return ParseGeo(rest, barcode);
  if (scheme == "TEL") {
    barcode->valueFormat = kValuePhone;
    barcode->phone = Phone{0, rest};
    barcode->displayValue = rest;
    return true;
  }
  if (scheme == "SMSTO" || scheme == "MMSTO") {
    SetSms(std::move(rest), barcode);
    return true;
  }
  if (scheme == "MECARD") return ParseMecard(rest, barcode);
  if (scheme == "BIZCARD") return ParseBizcard(rest, barcode);
  if (scheme == "MEMORY") return ParseMemory(barcode);
  return false;
}

void SetText(Barcode* barcode, std::string display) {
  barcode->valueFormat = kValueText;
  barcode->displayValue = std::move(display);
}

// The first switch deals with special cases and returns; a break there means the ordinary handling
// in the second. Code 128, and Codabar of two bytes or more, thus never reach the boarding pass
// check.
void ParseByFormat(Barcode* barcode) {
  const std::string& raw = barcode->rawValue;
  switch (barcode->format) {
    case kFormatEan13:
      if (StartsWith(raw, "978") || StartsWith(raw, "979")) {
        barcode->valueFormat = kValueIsbn;
        barcode->displayValue = raw;
        return;
      }
      break;
    case kFormatCode128: {
      // Prefix and group separators (0x1D) disappear from the display text only; rawValue keeps
      // them.
      std::string shown = StartsWith(raw, "]C1") ? raw.substr(3) : raw;
      std::erase(shown, '\x1d');
      SetText(barcode, std::move(shown));
      return;
    }
    case kFormatCodabar:
      // The first and last characters are dropped, so "A1234B" shows as "1234". The size test also
      // keeps size() - 2 from wrapping around.
      if (raw.size() >= 2) {
        SetText(barcode, raw.substr(1, raw.size() - 2));
        return;
      }
      break;
    default:
      break;
  }
  switch (barcode->format) {
    case kFormatEan13:
    case kFormatEan8:
    case kFormatUpcA:
    case kFormatUpcE:
      barcode->valueFormat = kValueProduct;
      barcode->displayValue = raw;
      return;
    default:
      if (!ParseBoardingPass(barcode)) SetText(barcode, raw);
  }
}

// Splits at `separator` where it stands outside double quotes.
std::vector<std::string> SplitOutsideQuotes(std::string_view text, char separator) {
  // The quotes stay in the parts for Unquote to remove, and a backslash does not escape them. The
  // text a,"b,c" gives two parts, and an empty text gives one empty part.
  std::vector<std::string> parts;
  std::string current;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    if (c == separator && !quoted) {
      parts.push_back(std::move(current));
      // A moved-from string has unspecified content, so it is cleared before it collects the next
      // part.
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  parts.push_back(std::move(current));
  return parts;
}

std::string Unquote(std::string text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

// The "{"ssid":"...","secret":"...","security":"..."}" form.
bool ParseWifiObject(Barcode* barcode, WiFi* wifi) {
  const std::string& raw = barcode->rawValue;
  if (raw.size() < 8 || raw.front() != '{' || raw.back() != '}') return false;
  std::map<std::string, std::string> items;
  for (const std::string& item :
       SplitOutsideQuotes(std::string_view(raw).substr(1, raw.size() - 2), ',')) {
    std::vector<std::string> pair = SplitOutsideQuotes(item, ':');
    // A quoted colon does not split, so "ssid":"a:b" is still a pair; items with no colon or with
    // several bare ones are skipped.
    if (pair.size() != 2) continue;
    items[AsciiUpper(Unquote(std::move(pair[0])))] = Unquote(std::move(pair[1]));
  }
  wifi->ssid = items["SSID"];
  if (wifi->ssid.empty()) return false;
  // The reference outlives the insertion that items["SECURITY"] may cause below, because std::map
  // does not move its elements.
  const std::string& secret = items["SECRET"];
  if (secret.empty()) {
    wifi->encryptionType = kWifiEncryptionOpen;
    return true;
  }
  wifi->password = secret;
  const std::string security = AsciiUpper(items["SECURITY"]);
  wifi->encryptionType = security == "WEP"        ? kWifiEncryptionWep
                         : security == "WPA/WPA2" ? kWifiEncryptionWpa
                                                  : kWifiEncryptionUnknown;
  return true;
}

}  // namespace

// Bytes outside a to z pass unchanged, so UTF-8 text stays intact and the length is the same.
std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool SplitScheme(std::string_view text, std::string* scheme, std::string* rest) {
  // Both outputs are emptied before `text` is read, so `text` must not view either of them. On
  // failure both stay empty.
  scheme->clear();
  rest->clear();
  const size_t colon = text.find(':');
  // "tel:5" is just long enough; "a:b" and a text ending in a colon are refused, so a successful
  // split never has an empty rest.
  if (text.size() < 5 || colon == std::string_view::npos || colon == 0 || text.back() == ':') {
    return false;
  }
  *scheme = AsciiUpper(text.substr(0, colon));
  *rest = std::string(text.substr(colon + 1));
  return true;
}

void GetMecardFields(std::string_view text, std::string_view key, std::vector<std::string>* values) {
  size_t start = 0;
  while (start < text.size()) {
    // The part runs to the next ";" that no backslash escapes.
    size_t end = start;
    while (end < text.size() && text[end] != ';') end += text[end] == '\\' ? 2 : 1;
    // A backslash as the last byte makes the scan step one past the end, hence the clamp.
    end = std::min(end, text.size());
    const std::string_view part = text.substr(start, end - start);
    start = end + 1;
    const size_t colon = part.find(':');
    if (colon == std::string_view::npos || part.substr(0, colon) != key) continue;
    std::string value;
    for (size_t i = colon + 1; i < part.size(); ++i) {
      // The backslash goes and the byte after it is taken literally. In "S:ab\;c;P:x" the part for
      // S ends at index 7 and its value is "ab;c". A backslash with nothing after it is dropped.
      if (part[i] == '\\') {
        if (++i == part.size()) break;
      }
      value.push_back(part[i]);
    }
    values->push_back(std::move(value));
  }
}

// Returns the first match. An absent key and an empty value both come back as an empty string,
// which callers treat alike.
std::string GetMecardField(std::string_view text, std::string_view key) {
  std::vector<std::string> values;
  GetMecardFields(text, key, &values);
  return values.empty() ? std::string() : std::move(values.front());
}

bool ParseEmail(Barcode* barcode) {
  std::string scheme, rest;
  if (SplitScheme(barcode->rawValue, &scheme, &rest)) {
    if (scheme == "MAILTO" && ParseMailto(rest, barcode)) return true;
    if (scheme == "MATMSG") {
      std::string to = GetMecardField(rest, "TO");
      if (!to.empty()) {
        SetEmail(barcode, std::move(to), GetMecardField(rest, "SUB"), GetMecardField(rest, "BODY"));
        return true;
      }
    }
    if (scheme == "SMTP") {
      std::vector<std::string> parts = Split(rest, ':');
      if (!parts.front().empty()) {
        parts.resize(std::max<size_t>(parts.size(), 3));
        SetEmail(barcode, parts[0], parts[1], parts[2]);
        return true;
      }
    }
  }
  // Scheme forms that failed above also arrive here, but a colon is not allowed in a bare address,
  // so they are refused.
  if (!IsBareAddress(barcode->rawValue)) return false;
  SetEmail(barcode, barcode->rawValue, "", "");
  return true;
}

std::string NormalizeUrl(std::string_view text) {
  const size_t first = text.find_first_not_of(kAsciiWhitespace);
  if (first == std::string_view::npos) return std::string();
  text = text.substr(first, text.find_last_not_of(kAsciiWhitespace) - first + 1);
  // The repairs read at most the first 11 bytes and edit only those, so the
  // link is kept as a short edited head followed by the rest of `text`, from
  // `tail` on, untouched until the end: each repair costs the same however
  // long the link is ("http://" over and over is a repair per 7 bytes).
  constexpr size_t kRead = 11;  // "http://http"
  std::string head;
  size_t tail = 0;
  while (true) {
    // The head holds the link's first kRead bytes, or all of a shorter one.
    if (head.size() < kRead && tail < text.size()) {
      const size_t take = std::min(kRead - head.size(), text.size() - tail);
      head.append(text.substr(tail, take));
      tail += take;
    }
    const std::string lower = AsciiLower(head);
    if (StartsWith(lower, "http://http")) {
      head.erase(0, 7);
    } else if (StartsWith(lower, "http//")) {
      head.insert(4, ":");
    } else if (lower.size() > 6 && StartsWith(lower, "http:/") && lower[6] != '/') {
      head.insert(6, "/");
    } else if (lower.size() >= 6 && StartsWith(lower, "http:") && lower[5] != '/') {
      head.insert(5, "//");
    } else {
      head.append(text.substr(tail));
      return head;
    }
  }
}

bool IsUrl(std::string_view text) {
  const std::string url = AsciiLower(NormalizeUrl(text));
  if (url.find('\n') != std::string::npos) return false;
  return (StartsWith(url, "http://") && url.size() > 7) ||
         (StartsWith(url, "https://") && url.size() > 8) ||
         (StartsWith(url, "www.") && url.size() > 5);
}

bool ParseMebkm(std::string_view fields, Barcode* barcode) {
  std::string url = NormalizeUrl(GetMecardField(fields, "URL"));
  if (url.empty()) return false;
  barcode->valueFormat = kValueUrl;
  // Copied here because the next statement moves the link into the bookmark.
  barcode->displayValue = url;
  barcode->url = UrlBookmark{GetMecardField(fields, "TITLE"), std::move(url)};
  return true;
}

bool ParseUrl(Barcode* barcode) {
  const std::string& raw = barcode->rawValue;
  std::string scheme, rest;
  if (SplitScheme(raw, &scheme, &rest)) {
    // An explicit URL or URI scheme is taken at its word: the rest is repaired but not tested by
    // IsUrl.
    if (scheme == "URL" || scheme == "URI") {
      std::string url = NormalizeUrl(rest);
      barcode->valueFormat = kValueUrl;
      barcode->displayValue = url;
      barcode->url = UrlBookmark{"", std::move(url)};
      return true;
    }
    if (scheme == "MEBKM" && ParseMebkm(rest, barcode)) return true;
  }
  if (StartsWith(AsciiLower(raw), "market://")) {
    barcode->valueFormat = kValueUrl;
    barcode->displayValue = raw;
    barcode->url = UrlBookmark{"", raw};
    return true;
  }
  // A title line followed by a bookmark line.
  std::string text = raw;
  // Without this, lines ending in CR LF would keep a CR at their end.
  std::erase(text, '\r');
  const std::vector<std::string> lines = Split(text, '\n');
  // Starts at the second line, since a bookmark at the very beginning was tried above.
  for (size_t i = 1; i < lines.size(); ++i) {
    // The scratch record lets only the link and its display text be carried over on a match.
    Barcode line;
    if (SplitScheme(lines[i], &scheme, &rest) && scheme == "MEBKM" && ParseMebkm(rest, &line)) {
      barcode->valueFormat = kValueUrl;
      barcode->displayValue = std::move(line.displayValue);
      barcode->url = std::move(line.url);
      return true;
    }
  }
  if (IsUrl(raw)) {
    std::string url = NormalizeUrl(raw);
    barcode->valueFormat = kValueUrl;
    barcode->displayValue = url;
    barcode->url = UrlBookmark{"", std::move(url)};
    return true;
  }
  // "title http://link": the link after the last white space.
  const size_t space = raw.find_last_of(kAsciiWhitespace);
  if (space == std::string::npos) return false;
  const std::string_view link = std::string_view(raw).substr(space + 1);
  std::string title = raw.substr(0, space + 1);
  if (!IsUrl(link) || title.find('\n') != std::string::npos) return false;
  std::string url = NormalizeUrl(link);
  barcode->valueFormat = kValueUrl;
  barcode->displayValue = url;
  barcode->url = UrlBookmark{std::move(title), std::move(url)};
  return true;
}

bool ParseWifi(Barcode* barcode) {
  std::string scheme, rest;
  if (!SplitScheme(barcode->rawValue, &scheme, &rest)) return false;
  WiFi wifi;
  if (scheme == "WIFI") {
    wifi.ssid = GetMecardField(rest, "S");
    if (wifi.ssid.empty()) return false;
    const std::string type = AsciiUpper(GetMecardField(rest, "T"));
    // Any other type, a missing one included, counts as open.
    wifi.encryptionType = type == "WPA" || type == "WPA2" ? kWifiEncryptionWpa
                          : type == "WEP"                 ? kWifiEncryptionWep
                                                          : kWifiEncryptionOpen;
    wifi.password = GetMecardField(rest, "P");
    const std::string hidden = GetMecardField(rest, "H");
    // Without an H field isHidden keeps its default.
    if (!hidden.empty()) wifi.isHidden = AsciiLower(hidden) == "true";
  } else if (scheme == "WIRELESS") {
    // The name follows the scheme directly, so the raw value itself is read as a field list whose
    // first key is WIRELESS. That key has to be in capitals, though the scheme test is not
    // case-sensitive.
    wifi.ssid = GetMecardField(barcode->rawValue, "WIRELESS");
    if (wifi.ssid.empty()) return false;
    wifi.password = GetMecardField(barcode->rawValue, "PASSWORD");
    wifi.encryptionType = wifi.password.empty() ? kWifiEncryptionOpen : kWifiEncryptionUnknown;
  } else if (!ParseWifiObject(barcode, &wifi)) {
    return false;
  }
  barcode->valueFormat = kValueWifi;
  // Built before the record is moved below; a network "Cafe" with password "abc" shows as "Cafe
  // abc".
  barcode->displayValue = wifi.password.empty() ? wifi.ssid : wifi.ssid + " " + wifi.password;
  barcode->wifi = std::move(wifi);
  return true;
}

void ValueParser::Parse(Barcode* barcode) {
  if (ParseDriverLicense(barcode) || ParseVcard(barcode) || ParseVcalendar(barcode) ||
      ParseEmail(barcode) || ParseUrl(barcode) || ParseWifi(barcode) || ParseSchemeForm(barcode)) {
    return;
  }
  ParseByFormat(barcode);
}

}  // namespace linnwader

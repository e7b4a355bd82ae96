// The value parsers: every case of testdata/value_formats.txt through
// ValueParser::Parse, and the shared text tools on their own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "codescan/driver/value_parser.h"
#include "codescan/testing/value_table.h"
#include "testing/systest/child.h"

namespace linnwader {
namespace {

// One reported field: its text, or a double compared by value.
struct Field {
  std::string text;
  bool isDouble = false;
  double number = 0;
};

using Fields = std::map<std::string, Field>;

class Flattener {
 public:
  explicit Flattener(Fields* out) : out_(out) {}

  void Add(const std::string& path, const std::string& value) { (*out_)[path] = Field{value}; }
  void Add(const std::string& path, int32_t value) { Add(path, std::to_string(value)); }
  void Add(const std::string& path, bool value) { Add(path, std::string(value ? "true" : "false")); }
  void Add(const std::string& path, double value) { (*out_)[path] = Field{"", true, value}; }

  template <typename T, typename F>
  void AddList(const std::string& path, const std::vector<T>& items, F each) {
    Add(path + ".length", static_cast<int32_t>(items.size()));
    for (size_t i = 0; i < items.size(); ++i) each(path + "[" + std::to_string(i) + "]", items[i]);
  }

  void AddStrings(const std::string& path, const std::vector<std::string>& items) {
    AddList(path, items, [this](const std::string& p, const std::string& s) { Add(p, s); });
  }

  void AddPhone(const std::string& p, const Phone& phone) {
    Add(p + ".type", phone.type);
    Add(p + ".number", phone.number);
  }

  void AddEmail(const std::string& p, const Email& email) {
    Add(p + ".type", email.type);
    Add(p + ".address", email.address);
    Add(p + ".subject", email.subject);
    Add(p + ".body", email.body);
  }

  void AddDateTime(const std::string& p, const CalendarDateTime& t) {
    Add(p + ".year", t.year);
    Add(p + ".month", t.month);
    Add(p + ".day", t.day);
    Add(p + ".hours", t.hours);
    Add(p + ".minutes", t.minutes);
    Add(p + ".seconds", t.seconds);
    Add(p + ".isUtc", t.isUtc);
    Add(p + ".rawValue", t.rawValue);
  }

 private:
  Fields* out_;
};

// The fields the Java conversion reports: the base fields and the one
// sub-record that the value format selects, under their Java names.
Fields Flatten(const Barcode& b) {
  Fields fields;
  Flattener f(&fields);
  f.Add("format", b.format);
  f.Add("valueFormat", b.valueFormat);
  f.Add("rawValue", b.rawValue);
  f.Add("displayValue", b.displayValue);
  switch (b.valueFormat) {
    case kValueContactInfo: {
      const ContactInfo& c = b.contactInfo;
      const std::pair<const char*, const std::string*> name[] = {
          {"formattedName", &c.name.formattedName}, {"pronunciation", &c.name.pronunciation},
          {"prefix", &c.name.prefix},               {"first", &c.name.first},
          {"middle", &c.name.middle},               {"last", &c.name.last},
          {"suffix", &c.name.suffix}};
      for (const auto& [key, value] : name) f.Add(std::string("contactInfo.name.") + key, *value);
      f.Add("contactInfo.organization", c.organization);
      f.Add("contactInfo.title", c.title);
      f.Add("contactInfo.note", c.note);
      f.AddList("contactInfo.phones", c.phones,
                [&f](const std::string& p, const Phone& v) { f.AddPhone(p, v); });
      f.AddList("contactInfo.emails", c.emails,
                [&f](const std::string& p, const Email& v) { f.AddEmail(p, v); });
      f.AddList("contactInfo.addresses", c.addresses, [&f](const std::string& p, const Address& a) {
        f.Add(p + ".type", a.type);
        f.AddStrings(p + ".addressLines", a.addressLines);
      });
      f.AddStrings("contactInfo.urls", c.urls);
      break;
    }
    case kValueEmail:
      f.AddEmail("email", b.email);
      break;
    case kValuePhone:
      f.AddPhone("phone", b.phone);
      break;
    case kValueSms:
      f.Add("sms.message", b.sms.message);
      f.Add("sms.phoneNumber", b.sms.phoneNumber);
      break;
    case kValueUrl:
      f.Add("url.title", b.url.title);
      f.Add("url.url", b.url.url);
      break;
    case kValueWifi:
      f.Add("wifi.ssid", b.wifi.ssid);
      f.Add("wifi.password", b.wifi.password);
      f.Add("wifi.encryptionType", b.wifi.encryptionType);
      f.Add("wifi.isHidden", b.wifi.isHidden);
      break;
    case kValueGeo:
      f.Add("geoPoint.lat", b.geoPoint.lat);
      f.Add("geoPoint.lng", b.geoPoint.lng);
      break;
    case kValueCalendarEvent: {
      const CalendarEvent& e = b.calendarEvent;
      f.Add("calendarEvent.summary", e.summary);
      f.Add("calendarEvent.description", e.description);
      f.Add("calendarEvent.location", e.location);
      f.Add("calendarEvent.organizer", e.organizer);
      f.Add("calendarEvent.status", e.status);
      f.AddDateTime("calendarEvent.start", e.start);
      f.AddDateTime("calendarEvent.end", e.end);
      break;
    }
    case kValueDriverLicense:
      for (const auto& [key, value] : DriverLicenseFields(b.driverLicense)) {
        f.Add(std::string("driverLicense.") + key, *value);
      }
      break;
    case kValueBoardingPass:
      f.Add("boardingPass.passengerName", b.boardingPass.passengerName);
      f.AddList("boardingPass.flightSegment", b.boardingPass.flightSegment,
                [&f](const std::string& p, const FlightSegment& s) {
                  for (const auto& [key, value] : FlightSegmentFields(s)) f.Add(p + "." + key, *value);
                });
      break;
    default:
      break;
  }
  return fields;
}

std::vector<testing::ValueCase> Cases() {
  std::vector<testing::ValueCase> cases;
  std::string error;
  EXPECT_TRUE(testing::ReadValueTable(CODESCAN_TESTDATA_DIR "/value_formats.txt", &cases, &error))
      << error;
  return cases;
}

TEST(ValueParser, TableCases) {
  const std::vector<testing::ValueCase> cases = Cases();
  ASSERT_FALSE(cases.empty());
  for (const testing::ValueCase& c : cases) {
    SCOPED_TRACE("value_formats.txt:" + std::to_string(c.line) + " " + c.name);
    Barcode b;
    b.format = c.format;
    b.rawValue = c.raw;
    ValueParser::Parse(&b);
    EXPECT_EQ(b.rawValue, c.raw) << "the raw value is never changed";
    const Fields fields = Flatten(b);
    for (const auto& [path, expected] : c.fields) {
      auto it = fields.find(path);
      if (it == fields.end()) {
        ADD_FAILURE() << path << " is not reported (value format " << b.valueFormat << ")";
        continue;
      }
      if (it->second.isDouble) {
        EXPECT_EQ(it->second.number, std::strtod(expected.c_str(), nullptr)) << path;
      } else {
        EXPECT_EQ(it->second.text, expected) << path;
      }
    }
  }
}

TEST(ValueParser, SchemeSplit) {
  struct Row {
    const char* text;
    bool split;
    const char* scheme;
    const char* rest;
  } rows[] = {
      {"tel:5", true, "TEL", "5"},      {"TEL:", false, "", ""},
      {"a:b", false, "", ""},           {":abcd", false, "", ""},
      {"abcd:", false, "", ""},         {"abcde", false, "", ""},
      {"mEcArD:N:x", true, "MECARD", "N:x"},
      {"\xc3\xa9t\xc3\xa9:x", true, "\xc3\xa9T\xc3\xa9", "x"},  // only ASCII letters change
  };
  for (const Row& row : rows) {
    std::string scheme = "old", rest = "old";
    EXPECT_EQ(SplitScheme(row.text, &scheme, &rest), row.split) << row.text;
    EXPECT_EQ(scheme, row.scheme) << row.text;
    EXPECT_EQ(rest, row.rest) << row.text;
  }
}

// The link repairs applied the plain way: trim, then one rule at a time on
// the whole text, from the top, until none applies.
std::string RepairOneRuleAtATime(std::string url) {
  const size_t first = url.find_first_not_of(" \t\n\v\f\r");
  url = first == std::string::npos ? "" : url.substr(first, url.find_last_not_of(" \t\n\v\f\r") - first + 1);
  while (true) {
    const std::string lower = AsciiLower(url);
    if (lower.starts_with("http://http")) {
      url.erase(0, 7);
    } else if (lower.starts_with("http//")) {
      url.insert(4, ":");
    } else if (lower.size() > 6 && lower.starts_with("http:/") && lower[6] != '/') {
      url.insert(6, "/");
    } else if (lower.size() >= 6 && lower.starts_with("http:") && lower[5] != '/') {
      url.insert(5, "//");
    } else {
      return url;
    }
  }
}

TEST(ValueParser, LinkRepairs) {
  const std::pair<const char*, const char*> rows[] = {
      {"http:/host", "http://host"},
      {"http:host", "http://host"},
      {"http//host", "http://host"},
      {"  HTTP://HTTP://Host \t", "HTTP://Host"},
      {"http://http:/x", "http://x"},
      {"http:/http:/x", "http://x"},
      {"http://http//x", "http://x"},
      {"http://http:x", "http://x"},
      {"http://https://x", "https://x"},
      {"http://http", "http"},
      {"http:", "http:"},    // too short for "//"
      {"http:/", "http:/"},  // too short for the second "/"
      {" \n ", ""},
  };
  for (const auto& [text, repaired] : rows) EXPECT_EQ(NormalizeUrl(text), repaired) << text;
  // Every text of up to five of these pieces repairs as the rules applied one
  // at a time do: the repairs meet across the pieces' edges.
  const std::vector<std::string> pieces = {"http://", "HTTP:/", "http//", "http:", "Http", "/", "s", " "};
  std::vector<size_t> at;
  while (at.size() <= 5) {
    std::string text;
    for (size_t k : at) text += pieces[k];
    ASSERT_EQ(NormalizeUrl(text), RepairOneRuleAtATime(text)) << '"' << text << '"';
    size_t i = 0;
    while (i < at.size() && ++at[i] == pieces.size()) at[i++] = 0;
    if (i == at.size()) at.push_back(0);
  }
}

TEST(ValueParser, ALinkOfManyDoubledPrefixesIsRepairedInOnePass) {
  // Each repair copied the whole link: 448 KB of "http://" took 5 s, 4 MiB
  // some minutes. The deadline only tells one pass from that.
  const systest::ChildResult r = systest::RunInChild(
      [] {
        std::string raw;
        for (int i = 0; i < (4 << 20) / 7; ++i) raw += "http://";
        raw += "host.example/a";
        Barcode b;
        b.format = kFormatQrCode;
        b.rawValue = raw;
        ValueParser::Parse(&b);
        return b.valueFormat == kValueUrl && b.url.url == "http://host.example/a" ? 0 : 1;
      },
      {.deadline = std::chrono::seconds(60)});
  EXPECT_TRUE(r.ok()) << r.Describe();
}

TEST(ValueParser, MecardFields) {
  std::vector<std::string> values;
  GetMecardFields("TEL:1;;tel:2;TEL:a\\;b;TEL:c\\\\;TEL;:x;TEL:end\\", "TEL", &values);
  EXPECT_EQ(values, (std::vector<std::string>{"1", "a;b", "c\\", "end"}));
  EXPECT_EQ(GetMecardField("N:x;N:y", "N"), "x");
  EXPECT_EQ(GetMecardField("NN:x", "N"), "");
  EXPECT_EQ(GetMecardField("", "N"), "");
}

TEST(ValueParser, ContentLines) {
  std::vector<ContentLine> lines;
  ParseContentLines(
      "TEL;TYPE=WORK=x;;CELL: 12\r\n 34 \t\nNOCOLON\n:novalue\nEMPTY:\nX;=v:y\n", &lines);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].name, "TEL");
  EXPECT_EQ(lines[0].value, "1234");
  EXPECT_EQ(lines[0].parameterNames, (std::vector<std::string>{"TYPE", ""}));
  EXPECT_EQ(lines[0].parameterValues, (std::vector<std::string>{"WORK", "CELL"}));
  EXPECT_EQ(lines[1].name, "X");
  EXPECT_EQ(lines[1].parameterNames, (std::vector<std::string>{""}));
  EXPECT_EQ(lines[1].parameterValues, (std::vector<std::string>{"v"}));
}

TEST(ValueParser, FieldReaderStaysFailed) {
  FieldReader r("12 AB  x");
  EXPECT_EQ(r.ReadInt(3, 10), 12);
  EXPECT_EQ(r.ReadInt(2, 16), 0xAB);
  EXPECT_EQ(r.ReadField(2), "");  // white space only
  EXPECT_FALSE(r.failed());
  EXPECT_EQ(r.ReadField(2), "");  // one byte left
  EXPECT_TRUE(r.failed());
  EXPECT_EQ(r.Take(0), "");
  EXPECT_EQ(r.ReadInt(0, 10), -1);

  FieldReader bad("1x");
  EXPECT_EQ(bad.ReadInt(2, 10), -1);
  EXPECT_TRUE(bad.failed());
}

// Wi-Fi passwords and licence data never reach the log: the parsers write
// nothing to standard error.
TEST(ValueParser, LogsNothing) {
  ::testing::internal::CaptureStderr();
  for (const testing::ValueCase& c : Cases()) {
    Barcode b;
    b.format = c.format;
    b.rawValue = c.raw;
    ValueParser::Parse(&b);
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace linnwader

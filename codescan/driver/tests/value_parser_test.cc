// The value parsers: every case of testdata/value_formats.txt through
// ValueParser::Parse, and the shared text tools on their own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "codescan/common/java_fields.h"
#include "codescan/driver/value_parser.h"
#include "codescan/testing/value_table.h"
#include "testing/systest/child.h"

namespace linnwader {
namespace {

// One reported field: its text, or a double compared by value.
struct Reported {
  std::string text;
  bool isDouble = false;
  double number = 0;
};

using Fields = std::map<std::string, Reported>;

// The fields the Java conversion reports, by the same rows: the base fields
// and the one sub-record that the value format selects, under their Java
// names, nested ones joined by "." ("contactInfo.name.first"), array
// elements as [i] and an array's element count as "length".
class Flattener {
 public:
  explicit Flattener(Fields* out) : out_(out) {}

  template <typename Record>
  void AddRecord(const std::string& path, const Record& record) {
    ForEachConvertedField(record, [&](const auto& row, const auto& value) {
      Add(path.empty() ? row.name : path + "." + row.name, row, value);
    });
  }

 private:
  template <typename Row, typename Member>
  void Add(const std::string& path, const Row&, const Member& value) {
    if constexpr (Row::kForm == JavaForm::kTruncatedInt) {
      Text(path, std::to_string(JavaInt(value)));
    } else if constexpr (std::is_same_v<Member, int32_t>) {
      Text(path, std::to_string(value));
    } else if constexpr (std::is_same_v<Member, bool>) {
      Text(path, value ? "true" : "false");
    } else if constexpr (std::is_same_v<Member, double>) {
      (*out_)[path] = Reported{"", true, value};
    } else if constexpr (std::is_same_v<Member, std::string>) {
      Text(path, value);
    } else if constexpr (!std::is_void_v<JavaArrayElement<Member>>) {
      Text(path + ".length", std::to_string(value.size()));
      for (size_t i = 0; i < value.size(); ++i) {
        const std::string element = path + "[" + std::to_string(i) + "]";
        if constexpr (std::is_same_v<JavaArrayElement<Member>, std::string>) {
          Text(element, value[i]);
        } else {
          AddRecord(element, value[i]);
        }
      }
    } else {
      AddRecord(path, value);
    }
  }

  void Text(const std::string& path, std::string text) {
    (*out_)[path] = Reported{std::move(text)};
  }

  Fields* out_;
};

Fields Flatten(const Barcode& b) {
  Fields fields;
  Flattener(&fields).AddRecord("", b);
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
  const char* blanks = " \t\n\v\f\r";
  const size_t first = url.find_first_not_of(blanks);
  url = first == std::string::npos ? "" : url.substr(first, url.find_last_not_of(blanks) - first + 1);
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
  const std::vector<std::string> pieces = {"http://", "HTTP:/", "http//", "http:",
                                           "Http",    "/",      "s",      " "};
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

/*
 * Checks how URIs are parsed, printed, resolved, encoded and read as data content. The table tests
 * pair a text with its expected parts, resolved form or error position, and SCOPED_TRACE names the
 * row that fails. Data URIs are tested in two steps, since Parse() may refuse the text and data()
 * its content. The last test compares the library with simple readers written here, giving both
 * the same random texts and expecting the same results and the same error messages.
 */
#include "platform/toolkit/runtime/uri.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/toolkit/runtime/errors.h"

namespace toolkit {
namespace {

struct ParseCase {
  std::string text;
  std::string scheme;
  std::string host;
  std::optional<int> port;
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
  std::string printed;  // "" when it prints as `text`
};

TEST(UriTest, ParsesComponents) {
  const std::vector<ParseCase> cases = {
      {"http://example.test/a/b", "http", "example.test", std::nullopt, "/a/b", std::nullopt,
       std::nullopt, ""},
      {"HTTPS://Example.TEST:8443", "https", "example.test", 8443, "", std::nullopt, std::nullopt,
       "https://example.test:8443"},
      {"http://[::1]:8080/x", "http", "::1", 8080, "/x", std::nullopt, std::nullopt, ""},
      {"http://[2001:DB8::7]/", "http", "2001:db8::7", std::nullopt, "/", std::nullopt,
       std::nullopt, "http://[2001:db8::7]/"},
      {"http://h/p?a=1&b=2&a=3#frag", "http", "h", std::nullopt, "/p", "a=1&b=2&a=3", "frag", ""},
      {"http://h#", "http", "h", std::nullopt, "", std::nullopt, "", ""},
      {"http://h:/", "http", "h", std::nullopt, "/", std::nullopt, std::nullopt, "http://h/"},
      {"http://h/caf\xC3\xA9?q=\xC3\xBC", "http", "h", std::nullopt, "/caf%C3%A9", "q=%C3%BC",
       std::nullopt, "http://h/caf%C3%A9?q=%C3%BC"},
      {"mailto:someone@example.test", "mailto", "", std::nullopt, "someone@example.test",
       std::nullopt, std::nullopt, ""},
      {"file:///etc/hosts", "file", "", std::nullopt, "/etc/hosts", std::nullopt, std::nullopt, ""},
      {"../a/b?x", "", "", std::nullopt, "../a/b", "x", std::nullopt, ""},
      {"//other.test/p", "", "other.test", std::nullopt, "/p", std::nullopt, std::nullopt, ""},
      {"", "", "", std::nullopt, "", std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Uri uri = Uri::Parse(c.text);
    EXPECT_EQ(uri.scheme(), c.scheme);
    EXPECT_EQ(uri.host(), c.host);
    EXPECT_EQ(uri.explicitPort(), c.port);
    EXPECT_EQ(uri.path(), c.path);
    EXPECT_EQ(uri.hasQuery(), c.query.has_value());
    EXPECT_EQ(uri.query(), c.query.value_or(""));
    EXPECT_EQ(uri.hasFragment(), c.fragment.has_value());
    EXPECT_EQ(uri.fragment(), c.fragment.value_or(""));
    // Rows whose text is already in normal form leave `printed` empty. The row for the empty text
    // works too, as it prints as itself.
    EXPECT_EQ(uri.toString(), c.printed.empty() ? c.text : c.printed);
    // Printing may change the spelling but not the value, so the printed text must parse to an
    // equal URI.
    EXPECT_EQ(Uri::Parse(uri.toString()), uri);
  }
}

TEST(UriTest, RejectsMalformedTextsNamingThePosition) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"1http://h/", "position 0"},         // a scheme starts with a letter
      {"ht_tp://h/", "position 2"},         // bad scheme character
      {":foo", "position 0"},               // empty scheme
      {"http://h:65536/", "position 9"},    // port out of range
      {"http://h:8x/", "position 10"},      // port not a number
      {"http://h/a%2", "position 10"},      // truncated escape
      {"http://h/a%zz", "position 10"},     // bad escape
      {"http://h/a b", "position 10"},      // a space
      {"http://[::g]/", "position 8"},      // bad IPv6 literal
      {"http://[::1/", "position 7"},       // unterminated IPv6 literal
      {"http://h/\x01", "position 9"},      // control character
      {"http://h/{x}", "position 9"},
  };
  for (const auto& [text, where] : cases) {
    SCOPED_TRACE(text);
    try {
      Uri::Parse(text);
      // Reached when Parse() returned instead of throwing; without it such a row would pass
      // unnoticed.
      ADD_FAILURE() << "parsed";
    } catch (const FormatException& e) {
      EXPECT_NE(e.message().find(where), std::string::npos) << e.message();
    }
    // The same texts must give an empty optional here, with no exception escaping.
    EXPECT_FALSE(Uri::TryParse(text).has_value());
  }
}

TEST(UriTest, QueryParametersKeepOrderAndRepeats) {
  Uri uri = Uri::Parse("http://h/p?b=2&a=1&b=3&flag&&sp=a+b%20c&e=x%3Dy");
  // A name without "=" gets an empty value, and the empty piece between the two "&" is skipped.
  // Both "+" and "%20" turn into spaces. Escapes are decoded after the split, so "%3D" ends up as
  // "=" inside the value.
  Uri::QueryParameters expected = {
      {"b", "2"}, {"a", "1"}, {"b", "3"}, {"flag", ""}, {"sp", "a b c"}, {"e", "x=y"}};
  EXPECT_EQ(uri.queryParameters(), expected);
  EXPECT_THROW(Uri::Parse("http://h/?a=%4").queryParameters(), FormatException);
}

TEST(UriTest, CopyWithAnotherQueryKeepsTheRest) {
  Uri uri = Uri::Parse("https://user@h.test:444/a/b?old=1#frag");
  Uri copy = uri.withQueryParameters({{"k", "v w"}, {"k", "&="}, {"z", ""}});
  EXPECT_EQ(copy.scheme(), "https");
  EXPECT_EQ(copy.userInfo(), "user");
  EXPECT_EQ(copy.host(), "h.test");
  EXPECT_EQ(copy.explicitPort(), 444);
  EXPECT_EQ(copy.path(), "/a/b");
  EXPECT_EQ(copy.fragment(), "frag");
  // A space is written as "%20", not "+". The "&" and "=" inside a value are escaped, as they
  // would otherwise split it when read back, and an empty value keeps its "=".
  EXPECT_EQ(copy.query(), "k=v%20w&k=%26%3D&z=");
  Uri::QueryParameters expected = {{"k", "v w"}, {"k", "&="}, {"z", ""}};
  EXPECT_EQ(copy.queryParameters(), expected);
  // A null query removes the "?" too, and leaves the fragment in place.
  EXPECT_EQ(uri.withQuery(std::nullopt).toString(), "https://user@h.test:444/a/b#frag");
  // withQuery() takes text that is already a query: it escapes non-ASCII bytes but refuses a raw
  // space, unlike withQueryParameters() above, which escapes it.
  EXPECT_EQ(uri.withQuery("x=\xC3\xA9").query(), "x=%C3%A9");
  EXPECT_THROW(uri.withQuery("a b"), FormatException);
}

TEST(UriTest, ResolvesReferencesAgainstABase) {
  // The base and the examples of RFC 3986 section 5.4.
  Uri base = Uri::Parse("http://a/b/c/d;p?q");
  // A relative path replaces what follows the last "/" of the base path, so "g" lands in "/b/c/".
  // Going up stops at the root: "../../../g" has one ".." more than there are directories and
  // still gives "/g". An empty reference keeps the base's query, while "?y" replaces it and keeps
  // the path.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {"./g/.", "http://a/b/c/g/"},
      {"g/../h", "http://a/b/c/h"},
  };
  for (const auto& [reference, expected] : cases) {
    EXPECT_EQ(base.resolve(reference).toString(), expected) << reference;
  }
  EXPECT_EQ(Uri::Parse("http://h").resolve("x").toString(), "http://h/x");
  // A base without a scheme cannot resolve anything. This is a StateError, as the fault lies in
  // the base and not in the text being resolved.
  EXPECT_THROW(Uri::Parse("a/b").resolve("c"), StateError);
}

// Paths of a million segments, dot segments among them: each step of the
// removal costs what it takes off the path (an input erased from its front at
// every step took minutes for these).
TEST(UriTest, ResolvesPathsOfAMillionSegments) {
  const Uri base = Uri::Parse("http://a/b/c");
  std::string dots;
  for (int i = 0; i < 1000000; ++i) dots += "./";
  // Merged with the base directory this is "/b/", a million "./" and "g"; dropping the dots leaves
  // "/b/g".
  EXPECT_EQ(base.resolve(dots + "g").toString(), "http://a/b/g");
  std::string segments;
  for (int i = 0; i < 1000000; ++i) segments += "/s";
  std::string up;
  for (int i = 0; i < 999999; ++i) up += "../";
  // Of the 1000000 "s" segments, 999999 are taken back by the "../" steps, which leaves one "s"
  // before "g".
  EXPECT_EQ(base.resolve(segments + "/" + up + "g").toString(), "http://a/s/g");
  // An absolute path without dot segments must come through unchanged.
  EXPECT_EQ(base.resolve(segments).path(), segments);
}

TEST(UriTest, EncodesComponentsAndWholeUris) {
  // EncodeComponent() escapes delimiters such as "/", "?" and "&", so its result can stand inside
  // a single component. EncodeFull() below keeps them, as they hold the URI together, but turns a
  // bare "%" into "%25".
  EXPECT_EQ(Uri::EncodeComponent("a b/c?d=e&f#\xC3\xA9~_.-"), "a%20b%2Fc%3Fd%3De%26f%23%C3%A9~_.-");
  EXPECT_EQ(Uri::EncodeFull("http://h/a b?q=\xC3\xA9&r=100%#x"),
            "http://h/a%20b?q=%C3%A9&r=100%25#x");
  // By default "+" is an ordinary character; it becomes a space when the second argument is true.
  EXPECT_EQ(Uri::Decode("a%20b+c"), "a b+c");
  EXPECT_EQ(Uri::Decode("a%20b+c", true), "a b c");
  EXPECT_THROW(Uri::Decode("%G0"), FormatException);
}

TEST(UriTest, DataContent) {
  struct Case {
    std::string text;
    std::string mediaType;
    Uri::QueryParameters parameters;
    bool base64;
    std::string bytes;
  };
  // A missing media type reads as "text/plain" with no parameters added. A "?" after the comma
  // still belongs to the content, although Parse() sees a query there. The binary rows give their
  // length explicitly, because a literal starting with "\0" would otherwise make an empty string.
  const std::vector<Case> cases = {
      {"data:,A%20brief%20note", "text/plain", {}, false, "A brief note"},
      {"data:text/plain;charset=UTF-8,caf%C3%A9?x", "text/plain", {{"charset", "UTF-8"}}, false,
       "caf\xC3\xA9?x"},
      {"data:image/png;base64,iVBORw0KGgo=", "image/png", {}, true,
       std::string("\x89PNG\r\n\x1a\n", 8)},
      {"data:application/octet-stream;base64,AAEC", "application/octet-stream", {}, true,
       std::string("\0\1\2", 3)},
      {"data:;base64,YWI=", "text/plain", {}, true, "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Uri::Data data = Uri::Parse(c.text).data();
    EXPECT_EQ(data.mediaType, c.mediaType);
    EXPECT_EQ(data.parameters, c.parameters);
    EXPECT_EQ(data.base64, c.base64);
    EXPECT_EQ(std::string(data.bytes.begin(), data.bytes.end()), c.bytes);
  }
  // In order: no comma, a character outside the base64 alphabet, a lone base64 character that
  // cannot fill a byte, a scheme other than "data", and a media type without "/".
  for (const char* bad : {"data:text/plain", "data:;base64,YW!=", "data:;base64,Y", "http://h/,x",
                          "data:noslash,x"}) {
    EXPECT_THROW(Uri::Parse(bad).data(), FormatException) << bad;
  }
}

// A data URI can hold megabytes: whatever is wrong with one, its error names
// the scheme and the length and quotes none of its bytes.
TEST(UriTest, AnInvalidDataUrisErrorNamesItsSchemeAndLengthNotItsBytes) {
  // One MiB of a single letter, so that any quoted stretch of the URI shows up as "AAAA" in the
  // message.
  const std::string filler(1 << 20, 'A');
  struct Case {
    const char* what;
    std::string text;
    bool failsInParse;  // else in data()
  };
  // The filler is valid base64 and its length is a multiple of 4. Adding "!AAA" keeps it so, which
  // leaves the "!" as the one thing wrong in that row.
  const std::vector<Case> cases = {
      {"no ','", "data:" + filler, false},
      {"a media type without '/'", "data:" + filler + ",x", false},
      {"a parameter without '='", "data:text/plain;" + filler + ",x", false},
      {"a query in the content", "data:" + filler + "?" + filler, false},
      {"a stray base64 character", "data:;base64," + filler + "!AAA", false},
      {"an invalid character", "data:," + filler + " ", true},
      {"an invalid percent escape", "data:," + filler + "%zz", true},
      {"an upper-case scheme", "DATA:," + filler + "{", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared outside the try block so that the checks below can read it after the catch.
    std::string message;
    try {
      if (c.failsInParse) {
        (void)Uri::Parse(c.text);
      } else {
        (void)Uri::Parse(c.text).data();
      }
      ADD_FAILURE() << "no error";
    } catch (const FormatException& e) {
      message = e.message();
    }
    EXPECT_LT(message.size(), 200u) << message.substr(0, 200);
    EXPECT_EQ(message.find("AAAA"), std::string::npos) << message.substr(0, 200);
    // The base64 decoder names a position in the content, not the URI.
    if (std::string_view(c.what) != "a stray base64 character") {
      // The length counts the whole text, scheme included.
      EXPECT_NE(message.find("\"data\" URI of " + std::to_string(c.text.size()) + " bytes"), std::string::npos)
          << message;
    }
  }
  // Other URIs are quoted as before.
  try {
    (void)Uri::Parse("http://h/a b");
    ADD_FAILURE() << "no error";
  } catch (const FormatException& e) {
    EXPECT_EQ(e.message(), "Invalid character ' ' at position 10 in \"http://h/a b\"");
  }
}

// Parsing reads runs of plain characters at once and decodes base64 bodies
// in groups: on texts made of every kind of character (plain, delimiters,
// escapes good and bad, controls, non-ASCII), and on bodies of base64 with
// padding and stray characters, it gives what reading one character at a time
// gives, failures and their messages included.
TEST(UriTest, ParsingAndDecodingMatchReadingOneCharacterAtATime) {
  enum class Part { kPath, kQuery, kFragment };
  // The plain reading of one part: escapes kept, non-ASCII bytes encoded.
  auto component = [](std::string_view text, size_t begin, size_t end, Part part) {
    const std::string_view subDelims = "!$&'()*+,;=";
    // A data URI is named by its scheme and length, anything else quoted.
    const std::string where = text.starts_with("data:")
                                  ? "a \"data\" URI of " + std::to_string(text.size()) + " bytes"
                                  : "\"" + std::string(text) + "\"";
    std::string out;
    for (size_t i = begin; i < end; ++i) {
      const char c = text[i];
      // The character functions of <cctype> need a non-negative value, and a plain char may be
      // negative for bytes from 0x80 up.
      const auto byte = static_cast<unsigned char>(c);
      // "?" is plain in a query or fragment but not in a path. "#", "[" and "]" are plain in none
      // of the three, so they raise the error below.
      const bool plain = std::isalnum(byte) || std::string_view("-._~").find(c) != std::string_view::npos ||
                         subDelims.find(c) != std::string_view::npos || c == ':' || c == '@' || c == '/' ||
                         (part != Part::kPath && c == '?');
      if (c == '%') {
        // The escape must fit inside its own part, not just inside the text: in "%4#" the "#" ends
        // the part and the escape counts as cut short.
        if (i + 2 >= end || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
          throw FormatException("Invalid percent escape at position " + std::to_string(i) + " in " + where);
        }
        // The three characters are copied as they stand, so "%41" stays "%41" and does not become
        // "A".
        out.append(text.substr(i, 3));
        i += 2;
      } else if (byte >= 0x80) {
        const char* hex = "0123456789ABCDEF";
        // The two halves of the byte become upper-case hex digits: 0xC3 gives "%C3".
        out += '%';
        out += hex[byte >> 4];
        out += hex[byte & 0xF];
      } else if (byte < 0x80 && plain) {
        out += c;
      } else {
        // Control characters are shown as "?", so the message stays printable.
        throw FormatException(std::string("Invalid character '") + (byte < 0x20 || byte == 0x7F ? '?' : c) +
                              "' at position " + std::to_string(i) + " in " + where);
      }
    }
    return out;
  };
  // "data:" and the rest split at the first "?" and "#", each part read plainly.
  auto plainData = [&](const std::string& text) {
    // The length of "data:". Positions in errors still count from the start of the text, as
    // component() gets the whole text and a range.
    const size_t start = 5;
    // Whichever comes first decides: in "data:a#b?c" the "#" does, so there is no query and the
    // fragment is "b?c".
    size_t hierEnd = text.find_first_of("?#", start);
    if (hierEnd == std::string::npos) hierEnd = text.size();
    std::string out = "path " + component(text, start, hierEnd, Part::kPath);
    size_t pos = hierEnd;
    if (pos < text.size() && text[pos] == '?') {
      size_t queryEnd = text.find('#', pos);
      if (queryEnd == std::string::npos) queryEnd = text.size();
      // The label is added even for an empty query, to match hasQuery() in parsedData, which tells
      // "data:a?" from "data:a".
      out += " query " + component(text, pos + 1, queryEnd, Part::kQuery);
      pos = queryEnd;
    }
    if (pos < text.size()) out += " fragment " + component(text, pos + 1, text.size(), Part::kFragment);
    return out;
  };
  auto parsedData = [](const std::string& text) {
    const Uri uri = Uri::Parse(text);
    std::string out = "path " + uri.path();
    if (uri.hasQuery()) out += " query " + uri.query();
    if (uri.hasFragment()) out += " fragment " + uri.fragment();
    return out;
  };
  // Turns a FormatException into text, so that two failures compare equal when their messages do.
  // Other exceptions pass through and fail the test.
  auto outcome = [](const std::function<std::string()>& f) {
    try {
      return f();
    } catch (const FormatException& e) {
      return "error: " + e.message();
    }
  };
  // Pieces can join into something new: "%4" followed by "9" makes a valid escape, and followed by
  // "Z" a bad one.
  const std::vector<std::string> pieces = {"a", "Z", "9", "-", "~", "!", "'", "*", ";", "=", ":", "@", "/", "?",
                                           "#", "%41", "%4", "%zz", "%", " ", "\x01", "\x7F", "{", "\xC3\xA9",
                                           "\xFF", "abcdefghij", "base64,", "[", "]"};
  // The fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int n = 0; n < 3000; ++n) {
    std::string body;
    const int length = int(random() % 24);
    for (int k = 0; k < length; ++k) body += pieces[random() % pieces.size()];
    if (body.starts_with("//")) body.insert(0, "p");  // no authority: the split below has none
    const std::string text = "data:" + body;
    EXPECT_EQ(outcome([&] { return parsedData(text); }), outcome([&] { return plainData(text); })) << text;
    // Here the body is taken as one path without splitting, so a "?" or "#" in it is an error.
    // Positions count from the start of the body, and the error quotes the body because it does
    // not start with "data:".
    EXPECT_EQ(outcome([&] { return Uri().withPath(body).path(); }),
              outcome([&] { return component(body, 0, body.size(), Part::kPath); }))
        << body;
    // As a query the same body may contain "?", but "#" is still refused.
    EXPECT_EQ(outcome([&] { return Uri().withQuery(body).query(); }),
              outcome([&] { return component(body, 0, body.size(), Part::kQuery); }))
        << body;
  }

  // Base64 bodies: the plain decoding, one character at a time.
  auto plainBase64 = [](std::string_view text) {
    size_t end = text.size(), padding = 0;
    while (end > 0 && text[end - 1] == '=' && padding < 2) --end, ++padding;
    // Padding may be left out altogether, but where there is some it must bring the length to a
    // multiple of 4: "YWI=" and "YWI" pass, "YWI==" does not.
    if ((end + padding) % 4 != 0 && padding > 0) throw FormatException("Invalid base64 padding in data URI");
    // One character left over holds 6 bits, too few for a byte.
    if (end % 4 == 1) throw FormatException("Invalid base64 length in data URI");
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (size_t i = 0; i < end; ++i) {
      const size_t v = alphabet.find(text[i]);
      if (v == std::string::npos) {
        throw FormatException("Invalid base64 character at position " + std::to_string(i) + " of data URI content");
      }
      bits = (bits << 6) | uint32_t(v);
      // Four characters carry 24 bits, which make three bytes; each cast to char keeps the lowest
      // 8 bits of the shifted value.
      if (++count == 4) {
        out += char(bits >> 16);
        out += char(bits >> 8);
        out += char(bits);
        bits = 0;
        count = 0;
      }
    }
    // Two leftover characters hold 12 bits, of which the last 4 are dropped: "YQ" is 24 * 64 + 16
    // = 1552, and 1552 >> 4 = 97, the letter "a".
    if (count == 2) out += char(bits >> 4);
    // Three leftover characters hold 18 bits: the first byte is above bit 10, the second above bit
    // 2, and the last 2 bits are dropped.
    if (count == 3) out += char(bits >> 10), out += char(bits >> 2);
    return out;
  };
  // The first 16 characters are plain base64 and are picked seven times in eight. The other 8 hold
  // "+", "/", padding and strays; "=" stands there twice, which doubles its chance.
  const std::string chars = "ABCXYZabcxyz0189+/==!-_.";
  for (int n = 0; n < 3000; ++n) {
    std::string body;
    const int length = int(random() % 40);
    for (int k = 0; k < length; ++k) {
      // Mostly base64 characters, so that many bodies decode.
      body += random() % 8 ? chars[random() % 16] : chars[16 + random() % (chars.size() - 16)];
    }
    const std::string text = "data:application/octet-stream;base64," + body;
    // The body contains no "%", "?", "#" or space, so Parse() accepts it and a failure comes from
    // data(). The decoder counts positions from the start of the content, as plainBase64 does.
    EXPECT_EQ(outcome([&] {
                const std::vector<uint8_t> bytes = Uri::Parse(text).data().bytes;
                return std::string(bytes.begin(), bytes.end());
              }),
              outcome([&] { return plainBase64(body); }))
        << body;
  }
}

}  // namespace
}  // namespace toolkit

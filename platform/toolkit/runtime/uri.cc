/*
 * Splits URI text into its parts, resolves references, writes the parts back as text and unpacks
 * data URIs. Parse() finds the delimiters and passes user info, named hosts, path, query and
 * fragment through Component(), which checks them and percent-encodes non-ASCII bytes. The parts
 * stay encoded in the Uri; pathSegments(), queryParameters() and data() split them first and
 * decode afterwards, so an escaped delimiter never acts as a delimiter. The with...() methods and
 * resolveUri() leave the object as it is and return a new one. Malformed text is reported as a
 * FormatException.
 */
#include "platform/toolkit/runtime/uri.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/toolkit/runtime/errors.h"

namespace toolkit {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

constexpr bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Expects a character that IsHex() accepts; others give meaningless numbers. For example 'F' is
// lowered to 'f' and gives 5 + 10 = 15.
int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  return (std::tolower(static_cast<unsigned char>(c)) - 'a') + 10;
}
constexpr bool IsUnreserved(char c) {
  return IsAlpha(c) || IsDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
constexpr bool IsSubDelim(char c) {
  return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
}
bool IsGenDelim(char c) { return std::string_view(":/?#[]@").find(c) != std::string_view::npos; }

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A data URI can run to megabytes: an error names its scheme and length
// instead of quoting it.
std::string DataUriOfLength(size_t length) { return "a \"data\" URI of " + std::to_string(length) + " bytes"; }

[[noreturn]] void Fail(const std::string& what, size_t position, std::string_view text) {
  // Just the first five bytes are lowered, so the test costs the same however long the text is.
  const bool data = text.size() >= 5 && Lower(text.substr(0, 5)) == "data:";
  throw FormatException(what + " at position " + std::to_string(position) + " in " +
                        (data ? DataUriOfLength(text.size()) : "\"" + std::string(text) + "\""));
}

// The values serve as row numbers in AllowedTable, so a new part also needs the 5 there raised,
// both in the array and in the loop.
enum class Part { kUserInfo, kHost, kPath, kQuery, kFragment };

// '%' is allowed in no part, which makes Component() stop at each one and check the escape.
constexpr bool Allowed(Part part, char c) {
  if (IsUnreserved(c) || IsSubDelim(c)) return true;
  switch (part) {
    case Part::kUserInfo: return c == ':';
    case Part::kHost: return false;
    case Part::kPath: return c == ':' || c == '@' || c == '/';
    case Part::kQuery:
    case Part::kFragment: return c == ':' || c == '@' || c == '/' || c == '?';
  }
  return false;
}

// The characters each part takes as they are (the unreserved ones, the
// sub-delimiters and the part's own), as a table: a data URI's path can run to
// megabytes, and testing each of its characters against lists of delimiters
// took far longer than reading them.
struct AllowedTable {
  bool allowed[5][256] = {};  // non-ASCII bytes are never taken as they are
  constexpr AllowedTable() {
    for (int p = 0; p < 5; ++p) {
      for (int c = 0; c < 128; ++c) allowed[p][c] = Allowed(Part(p), char(c));
    }
  }
};
constexpr AllowedTable kAllowed;

// Checks one component of `text` (from `begin` to `end`) and returns it with
// non-ASCII bytes percent-encoded.
std::string Component(std::string_view text, size_t begin, size_t end, Part part) {
  std::string out;
  // Enough for pure ASCII input, whose length does not change; each non-ASCII byte grows from one
  // character to three.
  out.reserve(end - begin);
  const bool* asIs = kAllowed.allowed[int(part)];
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = begin; i < end; ++i) {
    // A run of characters taken as they are is copied at once.
    size_t run = i;
    while (run < end && asIs[bytes[run]]) ++run;
    if (run > i) {
      out.append(text.data() + i, run - i);
      i = run;
      if (i == end) break;
    }
    char c = text[i];
    auto byte = static_cast<unsigned char>(c);
    if (c == '%') {
      // The whole escape must lie inside this component: in "a%2?x" the path ends after "%2", so
      // the '?' is not taken as its second digit.
      if (i + 2 >= end) Fail("Invalid percent escape", i, text);
      if (!IsHex(text[i + 1]) || !IsHex(text[i + 2])) Fail("Invalid percent escape", i, text);
      // The escape is copied as written, neither decoded nor changed in case. The loop's own ++i
      // then steps over its third character.
      out.append(text.substr(i, 3));
      i += 2;
    } else if (byte >= 0x80) {
      // Works byte by byte, so "é" in UTF-8 (C3 A9) becomes "%C3%A9".
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      // Control characters appear as '?' in the message, so that it stays printable.
      Fail(std::string("Invalid character '") + (byte < 0x20 || byte == 0x7F ? '?' : c) + "'", i,
           text);
    }
  }
  return out;
}

// The position of the first character of `text` at or after `from` that is
// one of `set`, or npos: a fast search for each character of the set, each
// only up to the earliest found so far, where find_first_of searches the set
// at every character of the text.
size_t FindFirstOf(std::string_view text, std::string_view set, size_t from = 0) {
  size_t first = text.size();
  for (char c : set) {
    // Also covers empty text and a `from` at or past the end, so the length given to memchr cannot
    // wrap below zero.
    if (from >= first) break;
    if (const void* found = std::memchr(text.data() + from, c, first - from)) {
      first = size_t(static_cast<const char*>(found) - text.data());
    }
  }
  return first == text.size() ? std::string_view::npos : first;
}

// RFC 3986 section 5.2.4. The input is read through a view, so every step
// costs what it takes off, and every segment that ".." removes was appended
// once: linear in the path, however many segments it has (the input buffer of
// the RFC, erased from its front at each step, made a long path quadratic).
std::string RemoveDotSegments(std::string_view in) {
  static constexpr std::string_view kSlash = "/";
  std::string out;
  out.reserve(in.size());
  // Each round takes at least one character off the front, so the loop ends. "/a/b/../c" goes like
  // this: "/a" and "/b" are appended, "/../c" becomes "/c" while "/b" is erased from the output,
  // and "/c" is appended, giving "/a/c".
  while (!in.empty()) {
    if (in.starts_with("../")) {
      in.remove_prefix(3);
    } else if (in.starts_with("./")) {
      in.remove_prefix(2);
    } else if (in.starts_with("/./")) {
      // Takes off two of the three characters, because the second slash begins the next segment.
      in.remove_prefix(2);
    } else if (in == "/.") {
      in = kSlash;
    } else if (in.starts_with("/../") || in == "/..") {
      in = in == "/.." ? kSlash : in.substr(3);
      // Drops the last segment together with its slash. With no slash left the output is emptied,
      // so extra ".." segments cannot climb above the root.
      size_t slash = out.rfind('/');
      out.erase(slash == std::string::npos ? 0 : slash);
    } else if (in == "." || in == "..") {
      in = {};
    } else {
      // A leading slash belongs to the segment being moved, so the search for the next one starts
      // behind it.
      size_t next = in.find('/', in[0] == '/' ? 1 : 0);
      if (next == std::string_view::npos) next = in.size();
      out.append(in.substr(0, next));
      in.remove_prefix(next);
    }
  }
  return out;
}

void AppendEncoded(std::string& out, unsigned char byte) {
  out += '%';
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

// The value of each base64 character, 0xFF for the others.
struct Base64Table {
  // Valid values stay below 64 and so leave the two top bits clear; Base64Decode() relies on this
  // to test four characters at once.
  uint8_t value[256] = {};
  constexpr Base64Table() {
    for (int c = 0; c < 256; ++c) value[c] = 0xFF;
    for (int i = 0; i < 26; ++i) {
      value['A' + i] = uint8_t(i);
      value['a' + i] = uint8_t(26 + i);
    }
    for (int i = 0; i < 10; ++i) value['0' + i] = uint8_t(52 + i);
    value[int('+')] = 62;
    value[int('/')] = 63;
  }
};
constexpr Base64Table kBase64;

// Decodes the standard alphabet, with the padding optional: "TQ" and "TQ==" both give the single
// byte "M", while "TQ=" is refused because two characters and one '=' do not fill a group of four.
std::vector<uint8_t> Base64Decode(std::string_view text) {
  size_t end = text.size();
  size_t padding = 0;
  // At most two '=' count as padding; a third stays in the text and makes it fail below.
  while (end > 0 && text[end - 1] == '=' && padding < 2) {
    --end;
    ++padding;
  }
  if ((end + padding) % 4 != 0 && padding > 0) {
    throw FormatException("Invalid base64 padding in data URI");
  }
  // A single leftover character carries 6 bits, too few for a byte. Refusing it here means that
  // the tail below has 0, 2 or 3 characters.
  if (end % 4 == 1) throw FormatException("Invalid base64 length in data URI");
  auto invalid = [](size_t i) {
    return FormatException("Invalid base64 character at position " + std::to_string(i) + " of data URI content");
  };
  // Written in place: a picture's body is megabytes long.
  std::vector<uint8_t> out(end / 4 * 3 + (end % 4 == 0 ? 0 : end % 4 - 1));
  uint8_t* o = out.data();
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  size_t i = 0;
  for (; i + 4 <= end; i += 4) {
    const uint8_t a = kBase64.value[in[i]], b = kBase64.value[in[i + 1]], c = kBase64.value[in[i + 2]],
                  d = kBase64.value[in[i + 3]];
    // The four values are tested together to keep the loop fast; the slow search for the exact
    // position runs only after a failure.
    if ((a | b | c | d) & 0xC0) {  // one is no base64 character (values are below 64)
      // Needs no upper bound, since one of these four characters is known to be invalid.
      for (size_t k = i;; ++k) {
        if (kBase64.value[in[k]] == 0xFF) throw invalid(k);
      }
    }
    const uint32_t bits = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | d;
    *o++ = uint8_t(bits >> 16);
    *o++ = uint8_t(bits >> 8);
    *o++ = uint8_t(bits);
  }
  uint32_t bits = 0;
  const size_t rest = end - i;
  for (size_t k = i; k < end; ++k) {
    const uint8_t v = kBase64.value[in[k]];
    if (v == 0xFF) throw invalid(k);
    bits = (bits << 6) | v;
  }
  // Two characters hold 12 bits, of which the top 8 are the byte: "TQ" is 19 and 16, so 19 * 64 +
  // 16 = 1232, and 1232 >> 4 = 77, which is "M". Three characters hold 18 bits, which give two
  // bytes and leave 2 bits over.
  if (rest == 2) {
    *o++ = uint8_t(bits >> 4);
  } else if (rest == 3) {
    *o++ = uint8_t(bits >> 10);
    *o++ = uint8_t(bits >> 2);
  }
  return out;
}

}  // namespace

// Works from left to right, with `pos` at the start of what is still unread: scheme, authority,
// path, query, fragment. Every part but the path can be missing; the path may be empty. Error
// positions count from the start of the whole text.
Uri Uri::Parse(std::string_view text) {
  Uri uri;
  size_t pos = 0;
  // A scheme is present when a ':' comes before any '/', '?' or '#'.
  size_t delimiter = FindFirstOf(text, ":/?#");
  if (delimiter != std::string_view::npos && text[delimiter] == ':') {
    if (delimiter == 0) Fail("Empty scheme", 0, text);
    if (!IsAlpha(text[0])) Fail("Scheme must start with a letter", 0, text);
    for (size_t i = 1; i < delimiter; ++i) {
      char c = text[i];
      if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') {
        Fail("Invalid character in scheme", i, text);
      }
    }
    uri.scheme_ = Lower(text.substr(0, delimiter));
    pos = delimiter + 1;
  }
  // The authority and the path end at the first '?' or '#', so the slashes and '@' signs of a
  // query or fragment are not mistaken for theirs.
  size_t hierEnd = FindFirstOf(text, "?#", pos);
  if (hierEnd == std::string_view::npos) hierEnd = text.size();
  if (text.substr(pos, 2) == "//" && pos + 2 <= hierEnd) {
    uri.hasAuthority_ = true;
    size_t authBegin = pos + 2;
    size_t authEnd = text.find('/', authBegin);
    if (authEnd == std::string_view::npos || authEnd > hierEnd) authEnd = hierEnd;
    size_t hostBegin = authBegin;
    // The last '@' ends the user info. An earlier one then falls inside the user info, where
    // Component() refuses it, so "//a@b@c" is an error.
    size_t at = text.substr(authBegin, authEnd - authBegin).rfind('@');
    if (at != std::string_view::npos) {
      uri.userInfo_ = Component(text, authBegin, authBegin + at, Part::kUserInfo);
      hostBegin = authBegin + at + 1;
    }
    size_t hostEnd;
    // An address in brackets contains colons itself, so its end must be found by the ']' before a
    // port is looked for.
    if (hostBegin < authEnd && text[hostBegin] == '[') {
      size_t close = text.find(']', hostBegin);
      if (close == std::string_view::npos || close >= authEnd) {
        Fail("Unterminated IPv6 address", hostBegin, text);
      }
      std::string literal(text.substr(hostBegin + 1, close - hostBegin - 1));
      in6_addr address;
      // inet_pton serves as a check only; the host keeps the written form, lowered and without its
      // brackets, and authority() adds the brackets again.
      if (inet_pton(AF_INET6, literal.c_str(), &address) != 1) {
        Fail("Invalid IPv6 address", hostBegin + 1, text);
      }
      uri.host_ = Lower(literal);
      uri.ipv6_ = true;
      hostEnd = close + 1;
      if (hostEnd < authEnd && text[hostEnd] != ':') Fail("Invalid character after IPv6 address", hostEnd, text);
    } else {
      hostEnd = text.find(':', hostBegin);
      if (hostEnd == std::string_view::npos || hostEnd > authEnd) hostEnd = authEnd;
      uri.host_ = Lower(Component(text, hostBegin, hostEnd, Part::kHost));
    }
    if (hostEnd < authEnd) {  // ':' port
      size_t portBegin = hostEnd + 1;
      if (portBegin < authEnd) {
        int64_t port = 0;
        for (size_t i = portBegin; i < authEnd; ++i) {
          if (!IsDigit(text[i])) Fail("Invalid port", i, text);
          port = port * 10 + (text[i] - '0');
          // Tested after each digit, so `port` stays below 655360 and cannot overflow however many
          // digits follow.
          if (port > 65535) Fail("Port out of range", portBegin, text);
        }
        uri.port_ = static_cast<int>(port);
      }
    }
    pos = authEnd;
  }
  uri.path_ = Component(text, pos, hierEnd, Part::kPath);
  pos = hierEnd;
  // query_ is set even when nothing follows the '?', so "a?" and "a" remain different and
  // toString() gives back each as it was. hasFragment_ does the same for '#'.
  if (pos < text.size() && text[pos] == '?') {
    size_t queryEnd = text.find('#', pos);
    if (queryEnd == std::string_view::npos) queryEnd = text.size();
    uri.query_ = Component(text, pos + 1, queryEnd, Part::kQuery);
    pos = queryEnd;
  }
  if (pos < text.size() && text[pos] == '#') {
    uri.hasFragment_ = true;
    uri.fragment_ = Component(text, pos + 1, text.size(), Part::kFragment);
  }
  return uri;
}

std::optional<Uri> Uri::TryParse(std::string_view text) {
  try {
    // FormatException alone becomes nullopt; other exceptions, such as a failed allocation, still
    // reach the caller.
    return Parse(text);
  } catch (const FormatException&) {
    return std::nullopt;
  }
}

// A written port wins over the scheme's default; 0 means that neither is known.
int Uri::port() const {
  if (port_) return *port_;
  if (scheme_ == "http") return 80;
  if (scheme_ == "https") return 443;
  return 0;
}

std::string Uri::authority() const {
  std::string out;
  if (!userInfo_.empty()) out += userInfo_ + "@";
  out += ipv6_ ? "[" + host_ + "]" : host_;
  if (port_) out += ":" + std::to_string(*port_);
  return out;
}

std::vector<std::string> Uri::pathSegments() const {
  std::vector<std::string> segments;
  std::string_view rest(path_);
  // The leading slash starts no segment of its own, so "/" gives no segments, while "/a//b/" gives
  // "a", "", "b" and "".
  if (rest.starts_with('/')) rest.remove_prefix(1);
  if (rest.empty()) return segments;
  for (;;) {
    size_t slash = rest.find('/');
    // Decoded after the split, so "a%2Fb" stays one segment, "a/b".
    segments.push_back(Decode(rest.substr(0, slash)));
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return segments;
}

Uri::QueryParameters Uri::queryParameters() const {
  QueryParameters out;
  if (!query_) return out;
  std::string_view rest(*query_);
  while (!rest.empty()) {
    size_t amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    // Empty pairs are skipped and a name without '=' gets an empty value: "a=1&&b" gives ("a",
    // "1") and ("b", "").
    if (!pair.empty()) {
      // Only the first '=' separates, so "k=a=b" has the value "a=b".
      size_t eq = pair.find('=');
      out.emplace_back(Decode(pair.substr(0, eq), true),
                       eq == std::string_view::npos ? "" : Decode(pair.substr(eq + 1), true));
    }
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return out;
}

// Takes text that is already encoded, without the '?'. nullopt removes the query, while an empty
// string keeps an empty one, written as a bare "?". A '#' or a broken escape in it throws a
// FormatException.
Uri Uri::withQuery(std::optional<std::string> encodedQuery) const {
  Uri copy = *this;
  if (encodedQuery) {
    copy.query_ = Component(*encodedQuery, 0, encodedQuery->size(), Part::kQuery);
  } else {
    copy.query_.reset();
  }
  return copy;
}

// EncodeComponent() also escapes '&', '=' and '+', so queryParameters() reads the same names and
// values back. An empty list leaves an empty query, not an absent one.
Uri Uri::withQueryParameters(const QueryParameters& parameters) const {
  std::string query;
  for (const auto& [name, value] : parameters) {
    if (!query.empty()) query += '&';
    query += EncodeComponent(name) + "=" + EncodeComponent(value);
  }
  Uri copy = *this;
  copy.query_ = std::move(query);
  return copy;
}

Uri Uri::withoutFragment() const {
  Uri copy = *this;
  copy.hasFragment_ = false;
  copy.fragment_.clear();
  return copy;
}

Uri Uri::withPath(std::string_view encodedPath) const {
  Uri copy = *this;
  copy.path_ = Component(encodedPath, 0, encodedPath.size(), Part::kPath);
  return copy;
}

Uri Uri::resolve(std::string_view reference) const { return resolveUri(Parse(reference)); }

// The parts are taken from the reference down to the first one it has, and from this URI above
// that. The cases therefore have to be tested in order: scheme, authority, path, query.
Uri Uri::resolveUri(const Uri& ref) const {
  if (!hasScheme()) throw StateError("Cannot resolve against a URI without a scheme: " + toString());
  Uri target;
  auto copyAuthority = [&target](const Uri& from) {
    target.hasAuthority_ = from.hasAuthority_;
    target.userInfo_ = from.userInfo_;
    target.host_ = from.host_;
    target.ipv6_ = from.ipv6_;
    target.port_ = from.port_;
  };
  if (ref.hasScheme()) {
    target = ref;
    target.path_ = RemoveDotSegments(ref.path_);
    return target;
  }
  target.scheme_ = scheme_;
  if (ref.hasAuthority_) {
    copyAuthority(ref);
    target.path_ = RemoveDotSegments(ref.path_);
    target.query_ = ref.query_;
  } else {
    copyAuthority(*this);
    if (ref.path_.empty()) {
      target.path_ = path_;
      target.query_ = ref.query_ ? ref.query_ : query_;
    } else {
      if (ref.path_.starts_with('/')) {
        target.path_ = RemoveDotSegments(ref.path_);
      } else {
        std::string merged;
        if (hasAuthority_ && path_.empty()) {
          merged = "/" + ref.path_;
        } else {
          // The reference replaces what follows the last slash of the base: "/b/c/d" and "../g"
          // merge to "/b/c/../g", which becomes "/b/g".
          size_t slash = path_.rfind('/');
          merged = (slash == std::string::npos ? "" : path_.substr(0, slash + 1)) + ref.path_;
        }
        target.path_ = RemoveDotSegments(merged);
      }
      target.query_ = ref.query_;
    }
  }
  // The fragment comes from the reference even when it has none, so the base's own fragment is not
  // carried over.
  target.hasFragment_ = ref.hasFragment_;
  target.fragment_ = ref.fragment_;
  return target;
}

// Reads the path as "type;name=value;base64,body". The header is split at each ';' before
// decoding, and the body's bytes are returned decoded.
Uri::Data Uri::data() const {
  if (scheme_ != "data") throw FormatException("Not a data URI: " + toString());
  // A data URI can hold megabytes: the path is read in place unless a query
  // has to be joined to it.
  std::string joined;
  // '?' has no special meaning in data content, but Parse() splits the text there, so the two
  // halves are put together again.
  if (query_) joined = path_ + "?" + *query_;
  const std::string_view content = query_ ? std::string_view(joined) : std::string_view(path_);
  size_t comma = content.find(',');
  if (comma == std::string::npos) {
    throw FormatException("Data URI without ',': " + DataUriOfLength(toString().size()));
  }
  Data data;
  std::string_view header(content.data(), comma);
  std::vector<std::string> parts;
  for (;;) {
    size_t semi = header.find(';');
    parts.push_back(Decode(header.substr(0, semi)));
    if (semi == std::string_view::npos) break;
    header.remove_prefix(semi + 1);
  }
  // "base64" counts only as the last part and never as the first, which is the media type:
  // "data:base64,x" fails below for want of a '/'.
  if (parts.size() > 1 && Lower(parts.back()) == "base64") {
    data.base64 = true;
    parts.pop_back();
  }
  data.mediaType = parts[0].empty() ? "text/plain" : Lower(parts[0]);
  if (data.mediaType.find('/') == std::string::npos) {
    throw FormatException("Invalid media type in " + DataUriOfLength(toString().size()));
  }
  for (size_t i = 1; i < parts.size(); ++i) {
    size_t eq = parts[i].find('=');
    // Also refuses an empty part, so a stray ';' before the comma is an error.
    if (eq == std::string::npos || eq == 0) {
      throw FormatException("Invalid parameter " + std::to_string(i) + " in " + DataUriOfLength(toString().size()));
    }
    data.parameters.emplace_back(Lower(parts[i].substr(0, eq)), parts[i].substr(eq + 1));
  }
  const std::string_view encoded = content.substr(comma + 1);
  // Most bodies (all base64 ones made by encoders) have no escapes to decode.
  std::string decoded;
  // Decoded without turning '+' into a space, since '+' is a base64 character.
  if (encoded.find('%') != std::string_view::npos) decoded = Decode(encoded);
  // An escape decodes to at least one byte, so an empty `decoded` means that nothing needed
  // decoding and the body can be read in place.
  const std::string_view body = decoded.empty() ? encoded : std::string_view(decoded);
  if (data.base64) {
    data.bytes = Base64Decode(body);
  } else {
    data.bytes.assign(body.begin(), body.end());
  }
  return data;
}

// For a path "//b" without an authority it writes "/.//b"; resolving that text removes the "/."
// again.
std::string Uri::toString() const {
  std::string out;
  if (!scheme_.empty()) out += scheme_ + ":";
  if (hasAuthority_) {
    out += "//" + authority();
  } else if (path_.starts_with("//")) {
    // Keeps such a path from reading as an authority.
    out += "/.";
  }
  out += path_;
  if (query_) out += "?" + *query_;
  if (hasFragment_) out += "#" + fragment_;
  return out;
}

// Meant for a single name, value or segment: delimiters are escaped too, so "a/b c" becomes
// "a%2Fb%20c".
std::string Uri::EncodeComponent(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (IsUnreserved(c)) {
      out += c;
    } else {
      AppendEncoded(out, static_cast<unsigned char>(c));
    }
  }
  return out;
}

// Meant for a whole URI: delimiters stay as they are. '%' is not among them, so text that is
// already encoded gets encoded twice, "%20" becoming "%2520".
std::string Uri::EncodeFull(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (IsUnreserved(c) || IsSubDelim(c) || IsGenDelim(c)) {
      out += c;
    } else {
      AppendEncoded(out, static_cast<unsigned char>(c));
    }
  }
  return out;
}

// With plusIsSpace, '+' is read as a space, as in form queries; "%2B" still gives a plus, since an
// escape's result is not looked at again. Error positions count from the start of the piece passed
// in.
std::string Uri::Decode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size()) Fail("Invalid percent escape", i, text);
      if (!IsHex(text[i + 1]) || !IsHex(text[i + 2])) Fail("Invalid percent escape", i, text);
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace toolkit

// platform/toolkit/runtime/uri.h
//
// URIs as RFC 3986 defines them: absolute URIs and references, parsed into
// their components, printed back, resolved against a base, and the content of
// `data:` URIs. Components are kept in their encoded form (percent escapes as
// written); non-ASCII text in the input is percent-encoded as UTF-8 while
// parsing, so every parsed URI prints as plain ASCII and parses back equal.
//
// Example:
//   auto uri = toolkit::Uri::Parse("https://example.test:8443/a/b?x=1&x=2#top");
//   uri.host();               // "example.test"
//   uri.port();               // 8443
//   uri.queryParameters();    // {{"x", "1"}, {"x", "2"}}
//   uri.resolve("../c").toString();  // "https://example.test:8443/c"
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace toolkit {

class Uri {
 public:
  using QueryParameters = std::vector<std::pair<std::string, std::string>>;

  // The content of a `data:` URI.
  struct Data {
    std::string mediaType;       // lower-case, "text/plain" when none is given
    QueryParameters parameters;  // e.g. {"charset", "utf-8"}, in order
    bool base64 = false;
    std::vector<uint8_t> bytes;
  };

  // The empty reference ("").
  Uri() = default;

  // Parses an absolute URI or a reference. Fails with a FormatException whose
  // message names the problem and its position (0-based) in `text`, quoted (a
  // data URI, which can run to megabytes, by its scheme and length instead).
  static Uri Parse(std::string_view text);
  static std::optional<Uri> TryParse(std::string_view text);

  // Scheme in lower case ("" for a reference without one).
  const std::string& scheme() const { return scheme_; }
  bool hasScheme() const { return !scheme_.empty(); }
  bool isAbsolute() const { return hasScheme() && !hasFragment_; }
  bool hasAuthority() const { return hasAuthority_; }
  const std::string& userInfo() const { return userInfo_; }
  // The host as written (lower case), without the brackets of an IPv6 literal.
  const std::string& host() const { return host_; }
  bool isIpv6Host() const { return ipv6_; }
  // The explicit port, or none.
  std::optional<int> explicitPort() const { return port_; }
  // The explicit port, else 80 for http, 443 for https, else 0.
  int port() const;
  // "user@host:port" as printed (IPv6 hosts in brackets).
  std::string authority() const;
  const std::string& path() const { return path_; }
  bool hasQuery() const { return query_.has_value(); }
  // The encoded query without "?" ("" when there is none).
  std::string query() const { return query_.value_or(""); }
  bool hasFragment() const { return hasFragment_; }
  const std::string& fragment() const { return fragment_; }

  // The path's segments, percent-decoded.
  std::vector<std::string> pathSegments() const;
  // The query as form parameters in order, repeats kept, decoded ("+" is a
  // space). A malformed escape fails with a FormatException.
  QueryParameters queryParameters() const;

  // A copy with another query (encoded text, or none) or other parameters.
  Uri withQuery(std::optional<std::string> encodedQuery) const;
  Uri withQueryParameters(const QueryParameters& parameters) const;
  // A copy without the fragment.
  Uri withoutFragment() const;
  // A copy with another path (encoded text); scheme, authority, query and
  // fragment stay.
  Uri withPath(std::string_view encodedPath) const;

  // Resolves a reference against this URI, which must have a scheme (else a
  // StateError).
  Uri resolve(std::string_view reference) const;
  Uri resolveUri(const Uri& reference) const;

  // The content of a `data:` URI; a FormatException for other schemes or
  // malformed content (naming the URI's scheme and length, not its bytes).
  Data data() const;

  std::string toString() const;
  bool operator==(const Uri& other) const = default;

  // Percent-encodes everything but the unreserved characters (A-Z a-z 0-9 - . _ ~).
  static std::string EncodeComponent(std::string_view text);
  // Percent-encodes what may not appear anywhere in a URI, keeping reserved
  // characters; "%" is encoded too.
  static std::string EncodeFull(std::string_view text);
  // Decodes percent escapes (and "+" as space when `plusIsSpace`); a malformed
  // escape fails with a FormatException naming its position.
  static std::string Decode(std::string_view text, bool plusIsSpace = false);

 private:
  std::string scheme_;
  bool hasAuthority_ = false;
  std::string userInfo_;
  std::string host_;
  bool ipv6_ = false;
  std::optional<int> port_;
  std::string path_;
  std::optional<std::string> query_;
  bool hasFragment_ = false;
  std::string fragment_;
};

}  // namespace toolkit

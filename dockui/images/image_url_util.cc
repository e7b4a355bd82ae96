// Recognising image-serving URLs and rewriting their option strings.
#include "dockui/images/image_url_util.h"

#include <re2/re2.h>

#include <memory>
#include <vector>

#include "platform/properties/properties.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/runtime/uri.h"

namespace dockui::images {
namespace {

constexpr char kNotKastel[] = "The provided url is not a valid kastel url";

struct Patterns {
  std::vector<std::unique_ptr<RE2>> matchers;  // tried in order
};

// The frame every pattern shares: optional scheme, "//", a host, then "/".
std::string Frame(const std::string& hosts) { return "^(?:https?:)?//(?:" + hosts + ")/"; }

// RE2's own error logging is off because the failure travels in the ArgumentError, which carries
// RE2's message, the set's name and the framed pattern.
std::unique_ptr<RE2> Compile(const std::string& pattern, bool ignoreCase, const char* name) {
  RE2::Options options;
  options.set_case_sensitive(!ignoreCase);
  options.set_log_errors(false);
  auto re = std::make_unique<RE2>(pattern, options);
  if (!re->ok()) throw toolkit::ArgumentError("Invalid host pattern: " + re->error(), name, pattern);
  return re;
}

// The matchers of `settings`, in the order they are tried. With `lenient`, a
// set that does not compile is logged and left out instead of failing all.
std::shared_ptr<const Patterns> Build(const KastelHostSettings& settings, bool lenient) {
  // The two production sets become one alternation, so they share a single matcher. With
  // production "a" and productionWithImage "b" the text is "(?:a)|(?:b)/image". The inner groups
  // keep a "|" inside either set from reaching past it, and "/image" binds to the second set
  // alone. An expression that does not compile in one of them therefore drops both when lenient.
  auto patterns = std::make_shared<Patterns>();
  std::string production;
  if (!settings.production.empty()) production = "(?:" + settings.production + ")";
  if (!settings.productionWithImage.empty()) {
    if (!production.empty()) production += "|";
    production += "(?:" + settings.productionWithImage + ")/image";
  }
  const std::pair<const std::string*, std::pair<bool, const char*>> sets[] = {
      {&production, {true, "production"}},
      {&settings.lowPriority, {true, "lowPriority"}},
      {&settings.sandboxDev, {false, "sandboxDev"}},
      {&settings.corpDev, {false, "corpDev"}},
  };
  for (const auto& [hosts, how] : sets) {
    // An empty set must be skipped: framed, it would be an empty host and match text such as
    // "///abc".
    if (hosts->empty()) continue;
    try {
      patterns->matchers.push_back(Compile(Frame(*hosts), how.first, how.second));
    } catch (const toolkit::ArgumentError& e) {
      if (!lenient) throw;
      toolkit::Logger::Get("image_url_util").warning(std::string("The image-serving hosts of ") + how.second +
                                                     " recognise nothing: " + e.message());
    }
  }
  return patterns;
}

// The first call builds the matchers from the system properties, and later calls return the same
// slot. Returning a reference lets SetKastelHostSettings replace the pointer in place.
std::shared_ptr<const Patterns>& CurrentPatterns() {
  static std::shared_ptr<const Patterns> patterns = Build(KastelHostSettingsFromProperties(), /*lenient=*/true);
  return patterns;
}

// Empty segments are dropped, so "/a//b/" counts as two, "a" and "b". A trailing slash is lost
// here, which is why callers that care about it look at the path itself.
std::vector<std::string> Segments(const toolkit::Uri& uri) {
  std::vector<std::string> segments;
  for (auto& segment : uri.pathSegments()) {
    if (!segment.empty()) segments.push_back(std::move(segment));
  }
  return segments;
}

// The segments without a first "image" segment when there are at least two.
std::vector<std::string> CountedSegments(const toolkit::Uri& uri, bool* hadImage = nullptr) {
  // A lone "image" segment still counts, so "/image" has one segment and is read as content.
  auto segments = Segments(uri);
  bool image = segments.size() >= 2 && segments.front() == "image";
  if (image) segments.erase(segments.begin());
  if (hadImage != nullptr) *hadImage = image;
  return segments;
}

bool EndsWithSlash(const std::string& path) { return !path.empty() && path.back() == '/'; }

// The count excludes a leading "image": "/image/abc" has one and is a content URL, while "/a/b/c"
// has three and fits neither form. Zero, three, and seven or more are invalid even on a recognised
// host.
ImageUrlType UrlType(const toolkit::Uri& uri) {
  if (!isKastelUrl(uri.toString())) return ImageUrlType::kInvalidUrl;
  size_t count = CountedSegments(uri).size();
  if (count >= 4 && count <= 6) return ImageUrlType::kLegacyUrl;
  if (count == 1 || count == 2) return ImageUrlType::kContentUrl;
  return ImageUrlType::kInvalidUrl;
}

// The options run from just after the first "=" to the end of the path; a path without "=" yields
// an empty record with no flags.
ParsedImageUrlOptions ContentOptions(const toolkit::Uri& uri) {
  size_t equals = uri.path().find('=');
  if (equals == std::string::npos) return {};
  return parseImageUrlOptions(std::string_view(uri.path()).substr(equals + 1));
}

toolkit::Uri SetContentOptions(const toolkit::Uri& uri, const ImageUrlOptions& options) {
  ParsedImageUrlOptions parsed = ContentOptions(uri);
  parsed.mergeFrom(options);
  std::string text = parsed.format();
  // When there is no "=", find returns npos and substr keeps the whole path. The "=" is added back
  // only with text behind it, so an empty record leaves none dangling.
  std::string path = uri.path().substr(0, uri.path().find('='));
  if (!text.empty()) path += "=" + text;
  return uri.withPath(path);
}

// The fifth segment holds options if a sixth follows it or the path ends in "/". In
// "/a/b/c/d/f.jpg" the fifth is the file name, so it must not be parsed.
ParsedImageUrlOptions LegacyOptions(const toolkit::Uri& uri) {
  auto segments = CountedSegments(uri);
  if (segments.size() == 6 || (segments.size() == 5 && EndsWithSlash(uri.path()))) {
    return parseImageUrlOptions(segments[4]);
  }
  return {};
}

// Percent-encodes what a path segment may not hold.
std::string EncodeSegment(const std::string& segment) {
  // The loop variable is unsigned so that bytes from 0x80 up index kHex within 0 to 15. A space,
  // 0x20, becomes "%20", and a "/" inside a segment becomes "%2F" rather than splitting it in two.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (unsigned char c : segment) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                std::string_view("-._~!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos;
    if (keep) {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 0xf];
    }
  }
  return encoded;
}

toolkit::Uri SetLegacyOptions(const toolkit::Uri& uri, const ImageUrlOptions& options) {
  ParsedImageUrlOptions parsed = LegacyOptions(uri);
  parsed.mergeFrom(options);
  bool hadImage = false;
  auto segments = CountedSegments(uri, &hadImage);
  bool trailingSlash = EndsWithSlash(uri.path());
  // The file name moves to the sixth place to make room for the options.
  if (!trailingSlash && segments.size() == 5) segments.push_back(segments[4]);
  std::string text = parsed.format();
  // For "/a/b/c/d/f.jpg" and width 100, the file name has just been doubled, so index 4 takes
  // "w100" and the path becomes "/a/b/c/d/w100/f.jpg". With four segments there is no index 4 yet,
  // hence the append.
  if (segments.size() == 4) {
    segments.push_back(text);
  } else {
    segments[4] = text;
  }
  if (hadImage) segments.insert(segments.begin(), "image");
  // The loop below writes "/" before each segment, so an empty last one restores the trailing
  // slash.
  if (trailingSlash) segments.emplace_back();
  std::string path;
  for (const auto& segment : segments) path += "/" + EncodeSegment(segment);
  return uri.withPath(path);
}

}  // namespace

KastelHostSettings KastelHostSettingsFromProperties() {
  namespace properties = ::platform::properties;
  return {.production = properties::Get(kKastelProductionHostsProperty, kDefaultKastelProductionHosts),
          .productionWithImage = properties::Get(kKastelProductionWithImageHostsProperty, ""),
          .lowPriority = properties::Get(kKastelLowPriorityHostsProperty, ""),
          .sandboxDev = properties::Get(kKastelSandboxDevHostsProperty, ""),
          .corpDev = properties::Get(kKastelCorpDevHostsProperty, "")};
}

void SetKastelHostSettings(const KastelHostSettings& settings) {
  // Build runs before the assignment, so a throw from it leaves the current matchers untouched.
  CurrentPatterns() = Build(settings, /*lenient=*/false);
}

std::string ImageUrlTypeText(ImageUrlType type) {
  switch (type) {
    case ImageUrlType::kInvalidUrl: return "ImageUrlType.INVALID_URL";
    case ImageUrlType::kLegacyUrl: return "ImageUrlType.LEGACY_URL";
    case ImageUrlType::kContentUrl: return "ImageUrlType.CONTENT_URL";
  }
  return "ImageUrlType.INVALID_URL";
}

bool isKastelUrl(std::string_view url) {
  // The copied pointer keeps this set of matchers alive for the whole loop, even if the settings
  // are replaced meanwhile.
  auto patterns = CurrentPatterns();
  for (const auto& matcher : patterns->matchers) {
    // PartialMatch is enough because each pattern starts with "^": only the front of the URL is
    // tested, and whatever follows the slash after the host is ignored.
    if (RE2::PartialMatch(re2::StringPiece(url.data(), url.size()), *matcher)) return true;
  }
  return false;
}

ParsedImageUrlOptions getImageUrlOptions(std::string_view url) {
  toolkit::Uri uri = toolkit::Uri::Parse(url);
  switch (UrlType(uri)) {
    case ImageUrlType::kContentUrl: return ContentOptions(uri);
    case ImageUrlType::kLegacyUrl: return LegacyOptions(uri);
    case ImageUrlType::kInvalidUrl: break;
  }
  throw toolkit::FormatException(kNotKastel);
}

std::string mergeImageUrlOptions(std::string_view url, const ImageUrlOptions& options) {
  toolkit::Uri uri = toolkit::Uri::Parse(url);
  switch (UrlType(uri)) {
    case ImageUrlType::kContentUrl: return SetContentOptions(uri, options).toString();
    case ImageUrlType::kLegacyUrl: return SetLegacyOptions(uri, options).toString();
    case ImageUrlType::kInvalidUrl: break;
  }
  throw toolkit::FormatException(kNotKastel);
}

}  // namespace dockui::images

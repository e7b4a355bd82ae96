#include "dockui/client/web_view/error_message_localizations.h"

#include <cctype>

#include "dockui/framework/localization.h"
#include "platform/toolkit/intl/intl.h"

namespace ferrane::web_view {

namespace wv = ::orrindale::ferrane::services::web_view;

namespace {

void SkipBlanks(std::string_view text, size_t& at) {
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
}

// Reads "key {text}" pairs from `at` up to the end of `text` or an unmatched "}".
std::optional<std::map<std::string, std::string>> ReadCases(std::string_view text, size_t& at) {
  std::map<std::string, std::string> cases;
  for (;;) {
    SkipBlanks(text, at);
    if (at >= text.size() || text[at] == '}') break;
    size_t start = at;
    while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_')) ++at;
    if (at == start) return std::nullopt;
    std::string key(text.substr(start, at - start));
    SkipBlanks(text, at);
    if (at >= text.size() || text[at] != '{') return std::nullopt;
    size_t open = ++at;
    int depth = 1;
    while (at < text.size() && depth > 0) {
      if (text[at] == '{') ++depth;
      if (text[at] == '}') --depth;
      ++at;
    }
    if (depth != 0) return std::nullopt;
    cases[key] = std::string(text.substr(open, at - 1 - open));
  }
  if (cases.count("other") == 0) return std::nullopt;
  return cases;
}

}  // namespace

std::optional<std::map<std::string, std::string>> SelectCases(std::string_view text) {
  size_t at = 0;
  SkipBlanks(text, at);
  if (at < text.size() && text[at] == '{') {
    // "{<argument>, select, <cases>}"
    size_t comma = text.find(',', at);
    if (comma == std::string_view::npos) return std::nullopt;
    size_t keyword = comma + 1;
    SkipBlanks(text, keyword);
    if (text.substr(keyword, 6) != "select") return std::nullopt;
    at = keyword + 6;
    SkipBlanks(text, at);
    if (at >= text.size() || text[at] != ',') return std::nullopt;
    ++at;
    auto cases = ReadCases(text, at);
    if (!cases || at >= text.size() || text[at] != '}') return std::nullopt;
    ++at;
    SkipBlanks(text, at);
    if (at != text.size()) return std::nullopt;
    return cases;
  }
  auto cases = ReadCases(text, at);
  if (!cases || at != text.size()) return std::nullopt;
  return cases;
}

ErrorMessageLocalizations ErrorMessageLocalizations::of(toolkit::BuildContext& context) {
  return ErrorMessageLocalizations(I18n::localeOf(context));
}

const std::map<std::string, std::string>& ErrorMessageLocalizations::EnglishCases() {
  static const auto* cases = new std::map<std::string, std::string>{
      {"AUTHENTICATION", "Authentication failed"},
      {"BAD_URL", "Bad URL"},
      {"CONNECT", "Connection failed"},
      {"FAILED_SSL_HANDSHAKE", "Failed SSL handshake"},
      {"FILE", "Error processing file"},
      {"FILE_NOT_FOUND", "File not found"},
      {"HOST_LOOKUP", "Host lookup failed"},
      {"IO", "IO error"},
      {"PROXY_AUTHENTICATION", "Proxy authentication error"},
      {"REDIRECT_LOOP", "Redirect loop"},
      {"TIMEOUT", "Request timed out"},
      {"TOO_MANY_REQUESTS", "Too many requests"},
      {"UNKNOWN", "Unknown error"},
      {"UNSAFE_RESOURCE", "Unsafe resource"},
      {"UNSUPPORTED_AUTH_SCHEME", "Unsupported authentication scheme"},
      {"UNSUPPORTED_SCHEME", "Unsupported URL scheme"},
      {"WEB_CONTENT_PROCESS_TERMINATED", "Web content process terminated"},
      {"WEB_VIEW_INVALIDATED", "Web view has become invalid"},
      {"JAVASCRIPT_EXCEPTION_OCCURRED", "Javascript exception occurred"},
      {"JAVASCRIPT_RESULT_TYPE_IS_UNSUPPORTED", "Javascript result type is unsupported"},
      {"other", "Unspecified error"},
  };
  return *cases;
}

std::string ErrorMessageLocalizations::errorReason(wv::LoadingErrorReason reason) const {
  // A value this build does not know has no name: it takes the "other" case.
  const std::string& name = wv::LoadingErrorReason_Name(reason);
  std::optional<std::string> translation;
  if (!localeName_.empty()) {
    try {
      translation = toolkit::intl::MessageIn(localeName_, kErrorReasonMessage);
    } catch (const toolkit::Error&) {
      // Not a locale: no table of its own.
    }
  }
  if (translation) {
    if (auto cases = SelectCases(*translation)) return toolkit::intl::Select(name, *cases);
  }
  return toolkit::intl::Select(name, EnglishCases());
}

}  // namespace ferrane::web_view

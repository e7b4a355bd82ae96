// dockui/client/web_view/error_message_localizations.h
//
// ErrorMessageLocalizations: the short text that stands in place of a page
// that failed to load, by its LoadingErrorReason, in the user's language.
// errorReason() is the select message "ErrorMessageLocalizations_errorReason"
// over the reason's value name: the locale's message table is asked first (a
// translation is a select message in the tables' text form,
// "{reason, select, HOST_LOOKUP {...} other {...}}"), the English table
// otherwise; reasons without a case of their own give the "other" text.
//
// Example:
//   ErrorMessageLocalizations("en").errorReason(wv::HOST_LOOKUP);  // "Host lookup failed"
//   ErrorMessageLocalizations::of(context).errorReason(wv::LOADING_ERROR_REASON_UNSPECIFIED);
//   // "Unspecified error" without a translation
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "orrindale/ferrane/services/web_view/web_view.pb.h"
#include "platform/toolkit/widgets/framework.h"

namespace ferrane::web_view {

inline constexpr char kErrorReasonMessage[] = "ErrorMessageLocalizations_errorReason";

class ErrorMessageLocalizations {
 public:
  explicit ErrorMessageLocalizations(std::string localeName) : localeName_(std::move(localeName)) {}
  // For the locale in effect at `context`.
  static ErrorMessageLocalizations of(toolkit::BuildContext& context);

  const std::string& localeName() const { return localeName_; }
  std::string errorReason(::orrindale::ferrane::services::web_view::LoadingErrorReason reason) const;

  // The English cases, by value name, with "other".
  static const std::map<std::string, std::string>& EnglishCases();

 private:
  std::string localeName_;
};

// SelectCases()
//
// The cases of a select message in the tables' text form, whole
// ("{reason, select, A {a} other {b}}") or its cases alone ("A {a} other {b}");
// none when the text is not one or has no "other" case.
std::optional<std::map<std::string, std::string>> SelectCases(std::string_view text);

}  // namespace ferrane::web_view

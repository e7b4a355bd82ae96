// dockui/client/web_view/error_message_localizations.h
//
// ErrorMessageLocalizations: the short text that stands in place of a page
// that failed to load, by its LoadingErrorReason, in the user's language.
// errorReason() is the select message "ErrorMessageLocalizations_errorReason"
// over the reason's value name, looked up in the shell's message tables where
// every feature's texts live: the locale's table when it translates the
// message, the English default otherwise (also when a translation is no
// select with an "other" case); reasons without a case of their own give the
// "other" text.
//
// Example:
//   ErrorMessageLocalizations("en").errorReason(wv::HOST_LOOKUP);  // "Host lookup failed"
//   ErrorMessageLocalizations::of(context).errorReason(wv::LOADING_ERROR_REASON_UNSPECIFIED);
//   // "Unspecified error" without a translation
#pragma once

#include <string>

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

 private:
  std::string localeName_;
};

}  // namespace ferrane::web_view

#include "dockui/client/web_view/error_message_localizations.h"

#include <optional>

#include "dockui/framework/localization.h"
#include "dockui/shell/deployment/messages.h"
#include "platform/toolkit/runtime/errors.h"

namespace ferrane::web_view {

namespace wv = ::orrindale::ferrane::services::web_view;
namespace messages = ::dockui::shell::deployment::messages;

ErrorMessageLocalizations ErrorMessageLocalizations::of(toolkit::BuildContext& context) {
  return ErrorMessageLocalizations(I18n::localeOf(context));
}

std::string ErrorMessageLocalizations::errorReason(wv::LoadingErrorReason reason) const {
  // A value this build does not know has no name: it takes the "other" case.
  const std::string& name = wv::LoadingErrorReason_Name(reason);
  const std::optional<std::string> locale = localeName_.empty() ? std::nullopt : std::optional(localeName_);
  try {
    return messages::message(kErrorReasonMessage, {name}, locale);
  } catch (const toolkit::Error&) {
    // A translation that is no select with an "other" case: the English text.
    return messages::evaluateJsonTemplate(*messages::englishDefault(kErrorReasonMessage), {name}).value_or("");
  }
}

}  // namespace ferrane::web_view

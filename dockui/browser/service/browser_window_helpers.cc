/*
 * Decides which URLs the browser window may show, builds the feedback query for a closed window,
 * and gives the service its small checks on handles, helpers and unawaited work. Nothing here
 * keeps state between calls. The URL check takes the scheme as written, compares it in lower case
 * and throws when it is refused, so it has to run before a page is opened. Failures of work that
 * nobody waits for end in the log.
 */
#include <cctype>
#include <utility>

#include "dockui/browser/service/browser_window_service.h"
#include "dockui/framework/logging.h"
#include "dockui/framework/status.h"
#include "dockui/protocol/client_inputs.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::browser::service {

namespace {

using SourceEnum = ::logs::proto::visual_element::TidelanternBrowserWindowVisualElementMetadata;
namespace sdweb = ::orrindale::quillan::sdweb::proto;

const toolkit::Logger& Log() { return toolkit::Logger::Get(kBrowserWindowLogger); }

}  // namespace

std::string UrlScheme(const std::string& url) {
  const size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return "";
  // The cast matters for bytes above 127: where char is signed they are negative, and the <cctype>
  // functions are undefined for such values.
  if (!std::isalpha(static_cast<unsigned char>(url[0]))) return "";
  for (size_t i = 1; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(url[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return "";
  }
  return url.substr(0, colon);
}

::orrindale::api::ClientInput browserRequestFeedbackClientInput(Source source) {
  knowledge_answers::intent_query::Argument argument;
  argument.set_name("source");
  argument.mutable_value()->mutable_simplevalue()->set_intvalue(static_cast<int64_t>(source));
  // The protocol's intent input ("orrn_input.INTENT"), as every intent of the
  // display: the browser's are not sent under a spelling of their own.
  return protocol::ClientInputs::createIntentQuery(kBrowserRequestFeedbackIntent, {argument});
}

namespace internal {

void CheckUrlIsShowable(const std::string& url, Source source) {
  // rfind() from position 0 can match only at the very start, so a prefix found later in the URL
  // does not count. Both the source and the prefix must fit, and the prefix is compared
  // case-sensitively.
  if (source == SourceEnum::KNOWLEDGE_ANSWERS && url.rfind(kDeviceHtmlPagePrefix, 0) == 0) return;
  const std::string scheme = UrlScheme(url);
  std::string lower;
  for (char c : scheme) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  if (lower == "http" || lower == "https") return;
  Log().info("refused url: " + ferrane::redact(url));
  throw ferrane::StatusException::FromStatusCode(util::task::INVALID_ARGUMENT, kUnsupportedUrl + scheme);
}

std::string AppletActionText(const sdweb::BrowserWindowAppletData& data) {
  static const char kPrefix[] = "BrowserWindowAppletData_Action.";
  switch (data.action_case()) {
    case sdweb::BrowserWindowAppletData::kPrepareReadAloud:
      return std::string(kPrefix) + "prepareReadAloud";
    case sdweb::BrowserWindowAppletData::kReload:
      return std::string(kPrefix) + "reload";
    case sdweb::BrowserWindowAppletData::kSendToPhone:
      return std::string(kPrefix) + "sendToPhone";
    case sdweb::BrowserWindowAppletData::kZoom:
      return std::string(kPrefix) + "zoom";
    case sdweb::BrowserWindowAppletData::kPrepareAssistiveBrowsing:
      return std::string(kPrefix) + "prepareAssistiveBrowsing";
    case sdweb::BrowserWindowAppletData::kReadAloud:
      return std::string(kPrefix) + "readAloud";
    case sdweb::BrowserWindowAppletData::ACTION_NOT_SET:
      break;
  }
  return std::string(kPrefix) + "notSet";
}

void LogIfFailed(const toolkit::Future<void>& work, std::string what) {
  // The callback owns the text, since the work may finish long after the caller has returned.
  work.onComplete([what = std::move(what)](const toolkit::Future<void>& done) {
    if (done.hasError()) Log().warning(what + " failed: " + done.error().text());
  });
}

activity_proto::ActivityTag BrowserWindowTag() {
  activity_proto::ActivityTag tag;
  tag.set_browserwindowactivity(true);
  return tag;
}

bool NamesNoActivity(const activity_proto::ActivityServiceHandle& handle) {
  // Compares serialized bytes, so a handle with any content that would be sent counts as naming an
  // activity.
  return handle.SerializeAsString() == activity_proto::ActivityServiceHandle::default_instance().SerializeAsString();
}

ferrane::Ref<activity_proto::ActivityViewServiceHandle> ActivityViewHandleOf(
    const std::shared_ptr<activities::activity::ActivityViewProxy<bw::BrowserModel>>& view) {
  // The cast gives null for a null view as well as for a proxy of another kind; both end in the
  // empty handle.
  auto core = std::dynamic_pointer_cast<activities::activity::internal::ActivityViewProxyCore>(view);
  if (core == nullptr || core->activityViewHandle().isNull()) {
    return ferrane::Ref<activity_proto::ActivityViewServiceHandle>();
  }
  return core->activityViewHandle();
}

void DisposeUnused(const std::shared_ptr<send_to_phone::SendToPhoneHelper>& helper) {
  // A null helper, or one whose disposal has begun, is left alone, so several failure paths may
  // each hand over the same helper.
  if (helper != nullptr && !helper->isDisposalStarted()) LogIfFailed(helper->dispose(), "disposing a send-to-phone helper");
}

}  // namespace internal
}  // namespace dockui::browser::service

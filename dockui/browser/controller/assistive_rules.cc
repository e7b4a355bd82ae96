/*
 * Finds a chip's listen suggestion, unpacks the text range it reads and formats a reading time for
 * its label. The functions keep no state and work from their arguments alone.
 */
#include "dockui/browser/controller/assistive_rules.h"

#include "dockui/browser/controller/browser_controller_impl.h"
#include "orrindale/api/client_op/applet.pb.h"
#include "platform/toolkit/runtime/errors.h"

namespace dockui::browser {

bool IsListenAction(const sdweb::Suggestion& suggestion) { return suggestion.veid() == kListenActionVeId; }

int FirstListenSuggestion(const sdweb::NavigationChip& chip) {
  for (int i = 0; i < chip.suggestions_size(); ++i) {
    if (IsListenAction(chip.suggestions(i))) return i;
  }
  return -1;
}

sdweb::ReadAloudSnippet ListenSnippet(const sdweb::Suggestion& suggestion) {
  // An unset client operation reads as an empty message, so it ends in the same error as one
  // without arguments.
  const auto& args = suggestion.clientop().args();
  if (args.arg_size() == 0) {
    throw toolkit::ArgumentError("The listen suggestion's client operation has no arguments");
  }
  ::orrindale::api::client_op::applet::InvokeAppletArgs invocation;
  if (!invocation.ParseFromString(args.arg(0).value().protobufdata())) {
    throw toolkit::FormatException("The listen suggestion's applet invocation does not parse");
  }
  sdweb::BrowserWindowAppletData appletData;
  if (!appletData.ParseFromString(invocation.appletdatapayload().protobufdata())) {
    throw toolkit::FormatException("The listen suggestion's applet data does not parse");
  }
  // If no read-aloud data is set, this is the default message and the result is a snippet with
  // default bounds, not an error.
  const sdweb::ReadAloud& readAloud = appletData.readaloud();
  if (readAloud.has_snippet()) return readAloud.snippet();
  sdweb::ReadAloudSnippet snippet;
  snippet.set_start(readAloud.seektextstart());
  snippet.set_end(readAloud.seektextend());
  return snippet;
}

std::string ReadingTimeSuffix(toolkit::Duration duration) {
  // Counted in microseconds: 42,700,000 gives 42 seconds. Zero falls under the first case and
  // shows as one second.
  const int64_t micros = duration.count();
  if (micros <= 999999) return " (1s)";
  if (micros > 59999999) return " (" + std::to_string(micros / 60000000) + "m)";
  return " (" + std::to_string(micros / 1000000) + "s)";
}

}  // namespace dockui::browser

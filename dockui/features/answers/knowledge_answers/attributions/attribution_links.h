// dockui/features/answers/knowledge_answers/attributions/attribution_links.h
//
// attributionLinkToOpen(): the URL the browser window may open for a tapped
// attribution link. Links come from the server; only web pages are opened:
// http and https URLs with a host, and a text without a scheme read as http
// (the kit's parseUrl). Any other scheme, or text that is not a URL, gives none
// and a warning on the "knowledge_answers" logger with the link redacted.
//
// Example:
//   attributionLinkToOpen("example.org/a");        // "http://example.org/a"
//   attributionLinkToOpen("javascript:alert(1)");  // nullopt
#pragma once

#include <optional>
#include <string>

namespace dockui::features::answers::knowledge_answers {

std::optional<std::string> attributionLinkToOpen(const std::string& link);

}  // namespace dockui::features::answers::knowledge_answers

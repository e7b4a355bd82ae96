/*
 * Parses a link and returns the parsed URL's own text, not the input, if it passes the scheme and
 * host test; otherwise it logs and returns nothing.
 */
#include "dockui/features/answers/knowledge_answers/attributions/attribution_links.h"

#include "dockui/framework/logging.h"
#include "dockui/presenter/utils/utils.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::features::answers::knowledge_answers {

std::optional<std::string> attributionLinkToOpen(const std::string& link) {
  const std::optional<toolkit::Uri> uri = presenter::parseUrl(link);
  // The scheme alone is not enough, as "http:" names no host.
  if (uri && (uri->scheme() == "http" || uri->scheme() == "https") && !uri->host().empty()) return uri->toString();
  toolkit::Logger::Get("knowledge_answers").warning("Attribution link not opened: " + ferrane::redact(link));
  return std::nullopt;
}

}  // namespace dockui::features::answers::knowledge_answers

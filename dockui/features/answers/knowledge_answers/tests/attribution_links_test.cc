#include "dockui/features/answers/knowledge_answers/attributions/attribution_links.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/toolkit/runtime/logging.h"

namespace dockui::features::answers::knowledge_answers {
namespace {

TEST(AttributionLinksTest, OnlyWebPagesAreOpened) {
  struct Case {
    std::string link;
    std::optional<std::string> opened;
  };
  const Case cases[] = {
      {"https://images.example/photo?id=7", "https://images.example/photo?id=7"},
      {"http://images.example/", "http://images.example/"},
      {"images.example/photo", "http://images.example/photo"},
      {"javascript:alert(1)", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"intent://scan/#Intent;scheme=zxing;end", std::nullopt},
      {"data:text/html;base64,PGI+", std::nullopt},
      {"https:no-host", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    toolkit::ScopedLogCapture capture;
    EXPECT_EQ(attributionLinkToOpen(c.link), c.opened);
    // A dropped link is logged once, never in the clear.
    EXPECT_EQ(capture.records().size(), c.opened ? 0u : 1u);
    for (const auto& record : capture.records()) {
      // An empty string is found at position 0 of any text, so the search below would fail for the
      // empty link whatever was logged.
      if (!c.link.empty()) {
        EXPECT_EQ(record.message.find(c.link), std::string::npos);
      }
    }
  }
}

}  // namespace
}  // namespace dockui::features::answers::knowledge_answers

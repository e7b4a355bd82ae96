// dockui/visualelements/testing/tap_recorder.h
//
// RecordTaps(): the event handler double (FakeEventHandler) set to write each
// tap (an interaction) as a line "tap <element type id>", followed by what
// `detail` says of the element's browser-window metadata (its extension of the
// lite element, an empty message where the element carries none). Impressions
// and visibility updates are not recorded.
//
// Example:
//   std::vector<std::string> taps;
//   std::vector<std::unique_ptr<EventHandler>> handlers;
//   handlers.push_back(RecordTaps(&taps, [](const TapMetadata& metadata) {
//     return metadata.has_zoomlevel() ? " zoom " + std::to_string(metadata.zoomlevel()) : "";
//   }));
//   auto logging = std::make_shared<VELoggingService>(std::move(handlers));
//   ... tap an element under Make<VELoggingServiceProvider>(logging, ...) ...
//   taps == {"tap 122553 zoom 1.25"}
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dockui/visualelements/logging_service.h"
#include "dockui/visualelements/testing/fake_event_handler.h"
#include "dockui/visualelements/ve_types.h"
#include "logs.pb.h"
#include "logs/proto/visual_element.pb.h"

namespace dockui::visualelements::testing {

using TapMetadata = ::logs::proto::visual_element::TidelanternBrowserWindowVisualElementMetadata;

// Appends to `taps`, which outlives the handler.
inline std::unique_ptr<FakeEventHandler> RecordTaps(std::vector<std::string>* taps,
                                                    std::function<std::string(const TapMetadata&)> detail = nullptr) {
  return std::make_unique<FakeEventHandler>([taps, detail = std::move(detail)](const NodeRef& node, const Interaction&) {
    std::string tap = "tap " + std::to_string(node->veData().veType.id());
    if (detail) {
      const auto* element = node->veData().extensions.find(visualElementLiteProtoExtension());
      tap += detail(element != nullptr ? element->GetExtension(::logs::tidelanternBrowserWindowVeMetadata)
                                       : TapMetadata::default_instance());
    }
    taps->push_back(std::move(tap));
  });
}

}  // namespace dockui::visualelements::testing

// dockui/visualelements/testing/tap_recorder.h
//
// TapRecorder: a visual-element event handler that writes each tap (an
// interaction) as a line "tap <element type id>", followed by what `detail`
// says of the element's browser-window metadata (its extension of the lite
// element, an empty message where the element carries none). Impressions and
// visibility updates are not recorded.
//
// Example:
//   std::vector<std::string> taps;
//   std::vector<std::unique_ptr<EventHandler>> handlers;
//   handlers.push_back(std::make_unique<TapRecorder>(&taps, [](const auto& metadata) {
//     return metadata.has_zoomlevel() ? " zoom " + std::to_string(metadata.zoomlevel()) : "";
//   }));
//   auto logging = std::make_shared<VELoggingService>(std::move(handlers));
//   ... tap an element under Make<VELoggingServiceProvider>(logging, ...) ...
//   taps == {"tap 122553 zoom 1.25"}
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dockui/visualelements/logging_service.h"
#include "dockui/visualelements/ve_types.h"
#include "logs.pb.h"
#include "logs/proto/visual_element.pb.h"

namespace dockui::visualelements::testing {

class TapRecorder final : public EventHandler {
 public:
  using Metadata = ::logs::proto::visual_element::TidelanternBrowserWindowVisualElementMetadata;
  using Detail = std::function<std::string(const Metadata&)>;

  // Appends to `taps`, which outlives the handler.
  explicit TapRecorder(std::vector<std::string>* taps, Detail detail = nullptr)
      : taps_(taps), detail_(std::move(detail)) {}

  void onImpression(const NodeRef&) override {}
  std::optional<ClientEventIdMessage> onInteraction(const NodeRef& node, const Interaction&) override {
    std::string tap = "tap " + std::to_string(node->veData().veType.id());
    if (detail_) {
      const auto* element = node->veData().extensions.find(visualElementLiteProtoExtension());
      tap += detail_(element != nullptr ? element->GetExtension(::logs::tidelanternBrowserWindowVeMetadata)
                                        : Metadata::default_instance());
    }
    taps_->push_back(std::move(tap));
    return std::nullopt;
  }
  void onVisibilityUpdate(const NodeRef&) override {}

 private:
  std::vector<std::string>* taps_;
  Detail detail_;
};

}  // namespace dockui::visualelements::testing

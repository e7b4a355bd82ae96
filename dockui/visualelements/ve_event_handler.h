// dockui/visualelements/ve_event_handler.h
//
// The event handler that turns the visual-element tree's reports into log events:
// - EventIdSupplier: the process's event ids (one base id, a running counter).
// - ImpressionInfo, ImpressionBuilder, ImpressionEventBuilder: what the handler
//   remembers of a recorded node and how a pending event is assembled.
// - DissipatingNvlEventHandler (VEEventHandler): collects impressions for 800 ms
//   and sends one event per group of connected new elements, SHOW / HIDE grafts
//   for elements sent earlier, INSERT grafts for elements that appear under them,
//   and one event per interaction, flushing everything pending first.
// Sending is fire and forget; a failed send loses that event only. The handler
// holds its per-node records weakly: it never keeps a node alive.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "client_event_id.pb.h"
#include "dockui/visualelements/logging_service.h"
#include "dockui/visualelements/transport.h"
#include "logs.pb.h"
#include "platform/toolkit/runtime/isolate.h"

namespace dockui::visualelements {

class EventIdSupplier {
 public:
  EventIdSupplier();
  // The process's supplier, created at first use.
  static EventIdSupplier& defaultInstance();

  const EventIdMessage& base() const { return base_; }
  // base and the counter's value (0 first), then the counter goes up by one.
  ClientEventIdMessage next();

 private:
  EventIdMessage base_;
  int64_t counter_ = 0;
};

struct ImpressionInfo {
  ClientEventIdMessage eventId;
  int index = 0;
  std::weak_ptr<Node> node;
  std::optional<bool> loggedVisibility;
  bool first = false;
  // The node's element type id, kept for tree references once the node is gone.
  int veType = 0;
};

struct ImpressionBuilder {
  std::shared_ptr<ImpressionInfo> info;
  NodeRef node;
  std::vector<int> childIndexes;

  logs::VisualElementLiteProto build();
};

struct ImpressionEventBuilder {
  ClientEventIdMessage eventId;
  std::vector<ImpressionBuilder> impressions;
  std::shared_ptr<ImpressionInfo> parentInfo;
  NodeRef parentNode;
  bool ancestry = false;

  logs::ClientVisualElementsProto build();
};

// The element message of a node with its child indexes.
logs::VisualElementLiteProto createVeProto(const Node& node, const std::vector<int>& childIndexes);
// The element messages from the node's top element down to the node.
std::vector<logs::VisualElementLiteProto> buildAncestry(const Node& node);

class DissipatingNvlEventHandler : public EventHandler {
 public:
  using Send = std::function<toolkit::Future<void>(const logs::ClientVisualElementsProto& event,
                                                    const ExtensionDictionary& topExtensions)>;
  static constexpr toolkit::Duration kDissipationDelay = toolkit::Milliseconds(800);

  explicit DissipatingNvlEventHandler(Send send);
  template <typename AccountType>
  explicit DissipatingNvlEventHandler(Transport<AccountType> transport)
      : DissipatingNvlEventHandler(Send([transport = std::move(transport)](
                                            const logs::ClientVisualElementsProto& event,
                                            const ExtensionDictionary& extensions) {
          return transport.send(event, extensions);
        })) {}
  ~DissipatingNvlEventHandler() override;

  void onImpression(const NodeRef& node) override;
  std::optional<ClientEventIdMessage> onInteraction(const NodeRef& node, const Interaction& interaction) override;
  void onVisibilityUpdate(const NodeRef& node) override;

 private:
  struct Record {
    std::weak_ptr<Node> node;
    std::shared_ptr<ImpressionInfo> info;
  };
  std::shared_ptr<ImpressionInfo> infoOf(const NodeRef& node);
  void maybeTriggerSynchronization();
  void synchronize();
  void sendVisibilityGraft(logs::VisualElementGraft::GraftType type, const ImpressionInfo& info, const Node& node);
  void send(const logs::ClientVisualElementsProto& event, const Node& node);
  static std::string key(const ClientEventIdMessage& id) { return id.SerializeAsString(); }

  Send send_;
  EventIdSupplier& ids_;
  std::unordered_map<const Node*, Record> infos_;
  std::vector<std::string> pendingOrder_;
  std::map<std::string, ImpressionEventBuilder> pendingEvents_;
  std::vector<std::pair<std::shared_ptr<ImpressionInfo>, NodeRef>> pendingUpdates_;
  // The records of pendingUpdates_.
  std::unordered_set<const ImpressionInfo*> queuedUpdates_;
  bool scheduled_ = false;
  std::vector<toolkit::Timer> timers_;
};

// The handler the app shell puts into its logging service.
class VEEventHandler final : public DissipatingNvlEventHandler {
 public:
  using DissipatingNvlEventHandler::DissipatingNvlEventHandler;
};

}  // namespace dockui::visualelements

// dockui/visualelements/logging_service.h
//
// The visual-element tree behind the markers:
// - Node: one recorded impression of one element (shared; handlers must not keep
//   nodes alive on their own account).
// - EventHandler: what a handler of impressions, interactions and visibility
//   updates implements; ConsoleEventHandler writes them to a developer log.
// - VELoggingService: an ordered list of handlers (at most one of each class)
//   that creates nodes and hands every report to each handler in order.
// - NodeManager: the bookkeeping of one marker: its data, its visibility, its
//   parent and children, and its current node.
// Everything runs on the UI thread; times are wall-clock microseconds of the
// isolate's clock.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "client_event_id.pb.h"
#include "dockui/visualelements/ve_types.h"

namespace dockui::visualelements {

enum class Visibility { kUnknown, kVisible, kHidden };
enum class VisibilityState { kVisible, kHidden, kDisposed };

// The isolate clock's wall time, in microseconds since the Unix epoch.
int64_t wallNowMicros();

class Node {
 public:
  const VEData& veData() const { return veData_; }
  const std::shared_ptr<Node>& parent() const { return parent_; }
  // The top node of this node's tree; none for a node without a parent.
  const std::shared_ptr<Node>& root() const { return root_; }
  VisibilityState visibilityState() const { return state_; }
  int64_t lastChangeMicros() const { return lastChangeMicros_; }
  int64_t creationMicros() const { return creationMicros_; }
  bool dedupe() const { return dedupe_; }

 private:
  friend class VELoggingService;
  Node(VEData veData, std::shared_ptr<Node> parent, int64_t creationMicros);

  VEData veData_;
  std::shared_ptr<Node> parent_;
  std::shared_ptr<Node> root_;
  VisibilityState state_ = VisibilityState::kHidden;
  int64_t lastChangeMicros_ = 0;
  int64_t creationMicros_ = 0;
  bool dedupe_ = false;
};

using NodeRef = std::shared_ptr<Node>;

class EventHandler {
 public:
  virtual ~EventHandler() = default;
  virtual void onImpression(const NodeRef& node) = 0;
  // The event id the handler gave the interaction, or none.
  virtual std::optional<ClientEventIdMessage> onInteraction(const NodeRef& node, const Interaction& interaction) = 0;
  virtual void onVisibilityUpdate(const NodeRef& node) = 0;
};

// The answers of every handler to one interaction, by handler class.
using InteractionEventIds = std::map<std::type_index, std::optional<ClientEventIdMessage>>;

// ConsoleEventHandler: one line per report on the given log.
class ConsoleEventHandler final : public EventHandler {
 public:
  using LogFunction = std::function<void(const std::string& line)>;
  explicit ConsoleEventHandler(LogFunction log) : log_(std::move(log)) {}

  void onImpression(const NodeRef& node) override;
  std::optional<ClientEventIdMessage> onInteraction(const NodeRef& node, const Interaction& interaction) override;
  void onVisibilityUpdate(const NodeRef& node) override;

 private:
  LogFunction log_;
};

// VELoggingService
//
// Two handlers of one class are refused with an ArgumentError.
class VELoggingService {
 public:
  explicit VELoggingService(std::vector<std::unique_ptr<EventHandler>> handlers);

  const std::vector<std::unique_ptr<EventHandler>>& handlers() const { return handlers_; }

  NodeRef impress(const VEData& veData, int64_t creationMicros, const NodeRef& parent, bool visible);
  InteractionEventIds logInteraction(const NodeRef& node, const Interaction& interaction);
  void setVisibility(const NodeRef& node, bool visible);
  void dispose(const NodeRef& node);

 private:
  std::vector<std::unique_ptr<EventHandler>> handlers_;
};

// NodeManager
//
// Records its element when it is visible and its parent is recorded; records
// waiting children right after itself; forces the chain of ancestors before an
// interaction; detaches its subtree before a data change, re-parenting or disposal.
class NodeManager {
 public:
  using RefreshCallback = std::function<void()>;

  NodeManager(std::shared_ptr<VELoggingService> service, VEData veData, NodeManager* parent,
              RefreshCallback refresh);
  ~NodeManager();
  NodeManager(const NodeManager&) = delete;
  NodeManager& operator=(const NodeManager&) = delete;

  const std::shared_ptr<VELoggingService>& service() const { return service_; }
  const VEData& veData() const { return veData_; }
  Visibility visibility() const { return visibility_; }
  NodeManager* parent() const { return parent_; }
  const std::vector<NodeManager*>& children() const { return children_; }
  const NodeRef& node() const { return node_; }
  int64_t creationMicros() const { return creationMicros_; }

  void setVisibility(bool visible);
  std::optional<InteractionEventIds> logInteraction(logs::UserAction userAction,
                                                    std::optional<logs::CardinalDirection> cardinalDirection,
                                                    const std::vector<ExtensionEntry>& extensions);
  void updateDataAndResetVisibility(VEData veData);
  void updateParentManagerAndResetVisibility(NodeManager* parent);
  void dispose();

 private:
  bool mayImpress() const;
  void maybeImpressNode();
  void impressNode();
  void forceImpression();
  void detachNode();
  void leaveParent();

  std::shared_ptr<VELoggingService> service_;
  VEData veData_;
  Visibility visibility_ = Visibility::kUnknown;
  NodeManager* parent_;
  std::vector<NodeManager*> children_;
  NodeRef node_;
  int64_t creationMicros_;
  RefreshCallback refresh_;
  bool disposed_ = false;
};

}  // namespace dockui::visualelements

// dockui/features/answers/knowledge_answers/knowledge_agent.h
//
// KnowledgeAgent: the knowledge answers on the display. It registers the
// applet "knowledge_answers" and the operations "ui.SHOW_KNOWLEDGE_ENTITY" (6),
// "ui.SHOW_NATIVE_LIST_CARD" (7) and "ui.SHOW_PROPERTY_ANSWER" (6), and serves
// KnowledgeAnswersService "InvokeFeature" for the place answers. For each
// operation it updates the view on screen in place when the answer belongs to
// it (same entity token; a list sharing more than a fifth of its tokens), or
// asks the activity manager for an activity and pushes a new view with its
// controller. It keeps the models of the views it pushed.
//
// ListSelectionGate: whether the list takes a selection. A selection with a
// select action closes it while the voice service answers; a new list opens
// it, so does the disposal of the entity view that answer shows, a failed
// select query, or 20 seconds with neither a new list nor an entity view.
//
// Logs on "knowledge_agent".
//
// Example:
//   auto agent = std::make_shared<KnowledgeAgent>(std::move(services));
//   co_await agent->init(context);      // registers the four handlers
//   co_await agent->invoke(packedListArgs, context);
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "dockui/activities/activity/activity_proxy.h"
#include "dockui/features/answers/knowledge_answers/knowledge_controllers.h"
#include "dockui/framework/lifecycle.h"
#include "dockui/protocol/invoke_handler.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/applet_invoke_dispatcher.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/client_op_dispatcher.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/orrindale_execution_service.ferrane.h"
#include "platform/toolkit/runtime/isolate.h"

namespace dockui::features::answers::knowledge_answers {

namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;

inline constexpr char kKnowledgeAgentLogger[] = "knowledge_agent";
inline constexpr char kKnowledgeAnswersApplet[] = "knowledge_answers";
inline constexpr char kShowKnowledgeEntityOp[] = "ui.SHOW_KNOWLEDGE_ENTITY";
inline constexpr char kShowNativeListCardOp[] = "ui.SHOW_NATIVE_LIST_CARD";
inline constexpr char kShowPropertyAnswerOp[] = "ui.SHOW_PROPERTY_ANSWER";
inline constexpr char kUnknownEntityTag[] = "UNKNOWN";

class ListSelectionGate {
 public:
  // As long as the list view shows (the short transient time-out).
  static constexpr toolkit::Duration kReopenAfter = toolkit::Seconds(20);

  ListSelectionGate() = default;
  ~ListSelectionGate() { reopen_.cancel(); }
  ListSelectionGate(const ListSelectionGate&) = delete;
  ListSelectionGate& operator=(const ListSelectionGate&) = delete;

  bool isClosed() const { return closed_; }
  // Closes the gate until open() or kReopenAfter.
  void close();
  void open();
  // An entity view now shows the answer: the gate stays closed until open().
  void holdForEntityView();

 private:
  bool closed_ = false;
  toolkit::Timer reopen_;
};

class KnowledgeAgent final : public ferrane::AgentLifecycleMixin,
                             public ka::KnowledgeAnswersService,
                             public protocol::InvokeObject,
                             public std::enable_shared_from_this<KnowledgeAgent> {
 public:
  struct Services {
    std::shared_ptr<ferrane::Broker> broker;
    liborrindale::OrrindaleExecutionServiceClient execution;
    liborrindale::AppletInvokeDispatcherServiceClient applets;
    liborrindale::ClientOpDispatcherServiceClient clientOps;
    std::shared_ptr<activities::activity::ActivityManagerProxy> activityManager;
    std::optional<BrowserWindowClient> browserWindow;
    ShelfServices shelves;
    immersive_map::ImmersiveMapSettings mapSettings;
  };
  explicit KnowledgeAgent(Services services);

  // Registers the applet, then the three operations, each awaited.
  toolkit::Future<void> init(ferrane::CalleeContext& context) override;
  toolkit::Future<void> dispose(ferrane::CalleeContext& context) override;
  // invoke() without a context.
  toolkit::Future<ferrane::Ref<::orrindale::api::ClientOpResult>> invokeFeature(
      ferrane::CalleeContext& context, ferrane::Ref<::orrindale::api::Protobuf> request) override;

  // invoke()
  //
  // One packed ShowListCardArgs, ShowKnowledgeEntityArgs or ShowPropertyAnswerArgs;
  // answers the empty result, also for an argument without data. Fails with
  // "Unexpected protobufType for KnowledgeAnswers: <type>" for another type and
  // with a FormatException for data that does not parse.
  toolkit::Future<ferrane::Ref<::orrindale::api::ClientOpResult>> invoke(
      ::orrindale::api::Protobuf argument, liborrindale::ClientOpContext context) override;

  // A list item the user chose, with the context the list was created with.
  toolkit::Future<void> handleItemSelection(ka::KnowledgeListItem item, liborrindale::ClientOpContext context);
  // Opens a tapped attribution link (http and https only) in the browser window.
  void openAttributionsLink(const std::string& url);
  void enableListViewItemSelection() { selection_.open(); }

  const std::shared_ptr<activities::activity::ActivityProxy>& activity() const { return activity_; }
  const std::shared_ptr<KnowledgeListViewControllerImpl>& listController() const { return listController_; }
  const std::shared_ptr<KnowledgeEntityViewControllerImpl>& entityController() const { return entityController_; }
  const std::shared_ptr<PropertyAnswerViewControllerImpl>& propertyAnswerController() const {
    return propertyAnswerController_;
  }
  const std::shared_ptr<ModelNotifier<klist::KnowledgeList>>& listModel() const { return listModel_; }
  const std::shared_ptr<ModelNotifier<kentity::KnowledgeEntity>>& entityModel() const { return entityModel_; }
  const std::shared_ptr<ModelNotifier<ka::PropertyAnswer>>& propertyAnswerModel() const { return propertyAnswerModel_; }
  bool itemSelectionDisabled() const { return selection_.isClosed(); }

 private:
  using Context = liborrindale::ClientOpContext;
  using EntityArgs = ::orrindale::api::client_op::ui::ShowKnowledgeEntityArgs;
  using ListArgs = ::orrindale::api::client_op::ui::ShowListCardArgs;
  using PropertyArgs = ::orrindale::api::client_op::ui::ShowPropertyAnswerArgs;

  static toolkit::Future<void> Init(std::shared_ptr<KnowledgeAgent> self);
  static toolkit::Future<void> EntityFlow(std::shared_ptr<KnowledgeAgent> self, EntityArgs args, Context context);
  static toolkit::Future<void> ListFlow(std::shared_ptr<KnowledgeAgent> self, ListArgs args, Context context);
  static toolkit::Future<void> PropertyFlow(std::shared_ptr<KnowledgeAgent> self, PropertyArgs args, Context context);
  static toolkit::Future<bool> RequestActivity(std::shared_ptr<KnowledgeAgent> self, std::string entityToken);
  static toolkit::Future<void> PushEntityView(std::shared_ptr<KnowledgeAgent> self, EntityArgs args, Context context);
  static toolkit::Future<void> PushListView(std::shared_ptr<KnowledgeAgent> self, ListArgs args, Context context);
  static toolkit::Future<void> PushPropertyView(std::shared_ptr<KnowledgeAgent> self, PropertyArgs args,
                                                Context context, bool heroAnimationDelay);

  bool activityIsDiscarded() const;
  bool activityExists() const;
  bool inKnowledgeList(const std::string& token) const;
  bool isListRelated(const ListArgs& args) const;
  void updateEntityView(const EntityArgs& args, const Context& context);
  void updatePropertyView(const PropertyArgs& args, const Context& context);
  void removeDetailViews();
  void removeListView();
  ShelfServices shelves() const { return services_.shelves; }

  Services services_;
  std::shared_ptr<ferrane::DefaultLifecycleHost> host_ = std::make_shared<ferrane::DefaultLifecycleHost>();
  std::shared_ptr<activities::activity::ActivityProxy> activity_;
  std::shared_ptr<activities::activity::ActivityViewProxyCommon> entityView_;
  std::shared_ptr<activities::activity::ActivityViewProxyCommon> propertyAnswerView_;
  std::shared_ptr<KnowledgeListViewControllerImpl> listController_;
  std::shared_ptr<KnowledgeEntityViewControllerImpl> entityController_;
  std::shared_ptr<PropertyAnswerViewControllerImpl> propertyAnswerController_;
  std::shared_ptr<ModelNotifier<klist::KnowledgeList>> listModel_;
  std::shared_ptr<ModelNotifier<kentity::KnowledgeEntity>> entityModel_;
  std::shared_ptr<ModelNotifier<ka::PropertyAnswer>> propertyAnswerModel_;
  ListSelectionGate selection_;
};

namespace internal {
// The entity model after an update in place: `update` merged into `current`
// by the message merge rules, then properties and description attributions
// without repeats (the first stays); pictures keep every entry.
kentity::KnowledgeEntity MergedEntity(const kentity::KnowledgeEntity& current, const kentity::KnowledgeEntity& update);
}  // namespace internal

}  // namespace dockui::features::answers::knowledge_answers

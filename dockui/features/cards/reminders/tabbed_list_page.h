// dockui/features/cards/reminders/tabbed_list_page.h
//
// The reminders' tabbed list view and its pages:
// - TabbedListView: the toolkit view of a TabbedListModel; it shows the
//   TabbedListPage of every model with the view's controller client.
// - TabbedListPage (visual element 128221): on the pages' background, a pinned
//   ReminderSliverHeader above one ReminderTabView per tab, and, when the model
//   has a create button, the "Create" button (visual element 132040) at the
//   bottom right. The tab controller starts on the model's initial tab (clamped
//   to the tabs); later models keep the selected tab.
// - ReminderSliverHeader: the title (else "Reminders"), a one-pixel separator
//   and the ReminderTabs (visual element 132041): one tab per server tab,
//   labelled with the count of its reminders that are not hidden ("Today (2)",
//   or the bare label at zero).
// - ReminderTabView: the tab's reminders as a horizontal bouncing row of cards,
//   a hidden reminder's slot left empty; the empty-state picture and "No
//   reminders here" when the tab lists none. Letting go of the row at least
//   192.4 pixels past either end selects the neighbouring tab.
// Tabs are kept by position (a repeated label gives two tabs); an id that no
// reminder carries is skipped and logged once.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dockui/client/view_host.h"
#include "dockui/features/shared/overscroll_tab_switch.h"
#include "dockui/features/shared/server_tabs.h"
#include "dockui/features/cards/reminders/reminders_schema.h"
#include "platform/toolkit/scrolling/tabs.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::features::cards::reminders {

using ReminderTab = shared::ServerTab<SingleReminderData>;

inline constexpr int kTabbedListVisualElement = 128221;
inline constexpr int kTabBarVisualElement = 132041;
inline constexpr int kCreateButtonVisualElement = 132040;
inline constexpr char kTabbedListLogger[] = "Reminders_TabbedListPage";
inline constexpr char kEmptyRemindersPicture[] = "assets/empty_reminders.png";

// The model's tabs with their reminders, by position.
std::vector<ReminderTab> GroupReminders(const reminders_proto::TabbedListModel& model);
// A tab's text: the label with the count of its shown reminders, or the bare
// label when none shows.
std::string TabText(const ReminderTab& tab, const reminders_proto::TabbedListModel& model);

class TabbedListPage final : public toolkit::StatefulComponent {
 public:
  TabbedListPage(reminders_proto::TabbedListModel model,
                 std::shared_ptr<reminders_proto::TabbedListControllerClient> controller, toolkit::KeyRef key = nullptr)
      : StatefulComponent(std::move(key)), model_(std::move(model)), controller_(std::move(controller)) {}
  std::unique_ptr<toolkit::State> createState() const override;
  const reminders_proto::TabbedListModel& model() const { return model_; }
  const std::shared_ptr<reminders_proto::TabbedListControllerClient>& controller() const { return controller_; }

 private:
  reminders_proto::TabbedListModel model_;
  std::shared_ptr<reminders_proto::TabbedListControllerClient> controller_;
};

class ReminderSliverHeader final : public toolkit::StatelessComponent {
 public:
  ReminderSliverHeader(std::string title, toolkit::ComponentRef tabs)
      : StatelessComponent(nullptr), title_(std::move(title)), tabs_(std::move(tabs)) {}
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  std::string title_;
  toolkit::ComponentRef tabs_;
};

class ReminderTabs final : public toolkit::StatelessComponent {
 public:
  ReminderTabs(std::shared_ptr<toolkit::TabController> controller, std::vector<std::string> texts)
      : StatelessComponent(nullptr), controller_(std::move(controller)), texts_(std::move(texts)) {}
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  std::shared_ptr<toolkit::TabController> controller_;
  std::vector<std::string> texts_;
};

class ReminderTabView final : public toolkit::StatefulComponent {
 public:
  ReminderTabView(ReminderTab tab, int tabIndex, std::vector<std::string> hidden,
                  std::shared_ptr<toolkit::TabController> tabs,
                  std::shared_ptr<reminders_proto::TabbedListControllerClient> controller, toolkit::KeyRef key = nullptr)
      : StatefulComponent(std::move(key)),
        tab_(std::move(tab)),
        tabIndex_(tabIndex),
        hidden_(std::move(hidden)),
        tabs_(std::move(tabs)),
        controller_(std::move(controller)) {}
  std::unique_ptr<toolkit::State> createState() const override;
  const ReminderTab& tab() const { return tab_; }
  int tabIndex() const { return tabIndex_; }
  const std::vector<std::string>& hidden() const { return hidden_; }
  const std::shared_ptr<toolkit::TabController>& tabs() const { return tabs_; }
  const std::shared_ptr<reminders_proto::TabbedListControllerClient>& controller() const { return controller_; }

 private:
  ReminderTab tab_;
  int tabIndex_;
  std::vector<std::string> hidden_;
  std::shared_ptr<toolkit::TabController> tabs_;
  std::shared_ptr<reminders_proto::TabbedListControllerClient> controller_;
};

class TabbedListView final : public ferrane::client::SkeinView<reminders_proto::TabbedListModel,
                                                               reminders_proto::TabbedListControllerClient> {
 public:
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;
};

}  // namespace dockui::features::cards::reminders

/*
 * Draws the tabbed reminders list from a model that can change while it is shown. Each new model
 * value makes a new page component, and the page's state compares it with what it last grouped,
 * regrouping the reminders into tabs only when tabs or reminders differ. Hidden ids are applied
 * later, at build time, to the tab counts and the cards. One tab controller is shared by the tab
 * bar, the pages and the overscroll switch, and its length has to match the number of groups. Taps
 * on "Create" go out through the controller client.
 */
#include "dockui/features/cards/reminders/tabbed_list_page.h"

#include <algorithm>
#include <utility>

#include "dockui/features/cards/reminders/reminder_card.h"
#include "dockui/features/cards/reminders/reminders_layout.h"
#include "dockui/features/cards/reminders/reminders_theme.h"
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"
#include "dockui/presenter/widgets.buttons/tl_action_button.h"
#include "dockui/visualelements/visual_element.h"
#include "platform/toolkit/images/image_view.h"
#include "platform/toolkit/scrolling/scroll.h"
#include "platform/toolkit/scrolling/scroll_view.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/painting.h"

namespace dockui::features::cards::reminders {
namespace {

using toolkit::ComponentRef;
using toolkit::Make;
using ListModel = reminders_proto::TabbedListModel;

// The header's padding takes 40 + 16 = 56 of this, which leaves 64 for the title and tabs; change
// it together with that padding.
constexpr double kHeaderExtent = 120;

bool IsHidden(const std::vector<std::string>& hidden, const std::string& id) {
  return std::find(hidden.begin(), hidden.end(), id) != hidden.end();
}

// Returns copies, so item builders can hold the ids without depending on the model's lifetime.
std::vector<std::string> HiddenIds(const ListModel& model) {
  return {model.hiddenreminders().begin(), model.hiddenreminders().end()};
}

// What the tabs are worked out from: the tabs and the reminders, not the
// hidden ids.
std::string GroupingKey(const ListModel& model) {
  // Each entry is closed by one mark and the two lists are parted by another, so an entry A in
  // tabs gives a different key from the same A in reminders.
  std::string key;
  for (const auto& tab : model.tabs()) key += tab.SerializeAsString() + '\x1e';
  key += '\x1f';
  for (const auto& reminder : model.reminders()) key += reminder.SerializeAsString() + '\x1e';
  return key;
}

// Holds what must outlive a rebuild: the selected tab and the grouping.
class TabbedListPageState final : public toolkit::StateOf<TabbedListPage> {
 public:
  // Grouping comes first because the number of groups sets the controller's length. The model's
  // initial tab is read only here, so a later model cannot move the selection through it.
  void initState() override {
    const ListModel& model = component().model();
    regroup();
    const int count = static_cast<int>(grouped_.size());
    tabs_ = std::make_shared<toolkit::TabController>(count, shared::ClampTabIndex(model.initialtab(), count));
  }
  void didUpdateComponent(const toolkit::Component&) override {
    // The tabs are worked out once per list (an id without a reminder is
    // logged once, not at every frame).
    if (GroupingKey(component().model()) != groupedFrom_) regroup();
    // A new list keeps the selected tab; only a different number of tabs
    // needs a new controller, which keeps the index where it can.
    const int count = static_cast<int>(grouped_.size());
    // Tabs with new labels or reminders but the same count keep the controller, and with it the
    // selection.
    if (count == tabs_->length()) return;
    // The index is read before the old controller is disposed.
    const int index = shared::ClampTabIndex(tabs_->index(), count);
    // The replaced controller goes now: the tab bar and pages built next take
    // the new one, and a list that changes its tabs all day keeps one.
    tabs_->dispose();
    tabs_ = std::make_shared<toolkit::TabController>(count, index);
  }
  // Only the current controller is left to release; replaced ones were disposed of during the
  // update.
  void dispose() override { tabs_->dispose(); }

  ComponentRef build(toolkit::BuildContext& context) override {
    const presenter::TLTheme theme = presenter::TLTheme::of(context);
    const RemindersLocalizations texts = RemindersLocalizations::of(context);
    const ListModel& model = component().model();
    const auto controller = component().controller();
    const std::vector<ReminderTab>& grouped = grouped_;
    // Worked out at every build, so hiding a reminder shows at once although it causes no
    // regrouping.
    const std::vector<std::string> hidden = HiddenIds(model);

    std::vector<std::string> tabTexts;
    std::vector<ComponentRef> pages;
    // Texts and pages are filled in one pass, so position i means the same tab in the bar, the
    // pages and the controller.
    for (std::size_t i = 0; i < grouped.size(); ++i) {
      tabTexts.push_back(TabText(grouped[i], model));
      pages.push_back(Make<ReminderTabView>(grouped[i], static_cast<int>(i), hidden, tabs_, controller));
    }
    const std::string title = model.featuretitle().empty() ? texts.text("Reminders") : model.featuretitle();
    ComponentRef header = Make<ReminderSliverHeader>(title, Make<ReminderTabs>(tabs_, std::move(tabTexts)));
    std::vector<ComponentRef> layers = {
        Make<toolkit::NestedScrollView>(header, kHeaderExtent, Make<toolkit::TabBarView>(tabs_, std::move(pages)))};
    // Added last so that the button lies over the scrolling list; a model without a create button
    // gets none.
    if (model.has_createbutton()) layers.push_back(createButton(theme, texts, model, controller));
    ComponentRef page = toolkit::Container::Make(
        {.decoration = RemindersLayout::background(theme),
         .child = toolkit::Stack::Make({.fit = toolkit::StackFit::kExpand, .children = std::move(layers)})});
    return Make<presenter::RilkVisualElement>(visualelements::VisualElementType(kTabbedListVisualElement),
                                              presenter::RilkVisualElement::Args{.child = std::move(page)});
  }

 private:
  // Key and groups are set together. If the key were left behind, each later update would group,
  // and log unknown ids, again.
  void regroup() {
    groupedFrom_ = GroupingKey(component().model());
    grouped_ = GroupReminders(component().model());
  }

  static ComponentRef createButton(const presenter::TLTheme& theme, const RemindersLocalizations& texts, const ListModel& model,
                                   std::shared_ptr<reminders_proto::TabbedListControllerClient> controller) {
    // A copy of the element: the closures below capture values, not the model or the state, so
    // they stay usable when a later model replaces this one.
    const auto element = model.createbutton();
    const std::string label = texts.text("Create");
    const presenter::TLActionButtonStyle style = presenter::TLActionButtonStyle::protectedStyle(theme).copyWith(
        {.textColor = RemindersLayout::footerForegroundColor(theme)});
    ComponentRef button = Make<presenter::RilkVisualElement>(
        visualelements::VisualElementType(kCreateButtonVisualElement),
        presenter::RilkVisualElement::Args{
            .childBuilder = [=](const visualelements::VisualElementController& ve) -> ComponentRef {
              presenter::TLInkWell::OnTap tap = [controller, element]() -> toolkit::Future<void> {
                // Without a controller client the tap completes at once and sends nothing.
                if (controller == nullptr) return toolkit::MakeFuture();
                ferrane::Ref<::orrindale::api::core_types::InteractiveElement> request(element);
                // The continuation drops the reply, since a tap handler returns a future without a
                // value.
                return controller->onCreateButtonTap(request).then([](const auto&) {});
              };
              return presenter::TLActionButton::text(label, style,
                                                     {.onPressed = tap, .interactionListener = ve, .semanticsLabel = label});
            }});
    return toolkit::Positioned::Make({.right = 64, .bottom = 48, .child = std::move(button)});
  }

  std::shared_ptr<toolkit::TabController> tabs_;
  // Has as many entries as tabs_ has tabs once initState() or an update has finished.
  std::vector<ReminderTab> grouped_;
  std::string groupedFrom_;
};

class ReminderTabViewState final : public toolkit::StateOf<ReminderTabView> {
 public:
  ComponentRef build(toolkit::BuildContext& context) override {
    const ReminderTab& tab = component().tab();
    // This asks whether the tab has items at all; hidden ones still count here.
    if (tab.items.empty()) return emptyState(context);
    const std::vector<std::string> hidden = component().hidden();
    // The item builder can run after build() has returned, so it gets its own copies of the items
    // and the hidden ids.
    const std::vector<SingleReminderData> items = tab.items;
    const auto controller = component().controller();
    // Lets a row that is too short to scroll still be dragged past its edges, which yields the
    // scroll updates that the tab switch listens for.
    auto physics = std::make_shared<const toolkit::BouncingScrollPhysics>(
        std::make_shared<const toolkit::AlwaysScrollableScrollPhysics>());
    ComponentRef row = toolkit::ListView::Builder(
        {.scrollDirection = toolkit::Axis::kHorizontal,
         .physics = physics,
         .padding = toolkit::EdgeInsets{.left = 48, .top = 24, .right = 48, .bottom = 24},
         .itemCount = static_cast<int>(items.size()),
         .itemBuilder = [items, hidden, controller](toolkit::BuildContext&, int i) -> ComponentRef {
           const SingleReminderData& data = items[static_cast<std::size_t>(i)];
           // A hidden reminder becomes an empty box and is not removed, so index i still matches
           // items and itemCount stays right.
           if (IsHidden(hidden, data.reminder().id())) return Make<toolkit::SizedBox>(0.0, 0.0);
           // The card keeps its own size inside the row's full height.
           return Make<toolkit::Align>(toolkit::Alignment::TopLeft(), Make<ReminderCard>(data, controller));
         }});
    return Make<toolkit::NotificationListener<toolkit::ScrollUpdateNotification>>(
        [this](toolkit::ScrollUpdateNotification& update) {
          // The tab controller is fetched at each notification, not captured, because an update
          // may have replaced it since this row was built.
          return switch_.handle(update, component().tabs().get(), component().tabIndex());
        },
        std::move(row));
  }

 private:
  static ComponentRef emptyState(toolkit::BuildContext& context) {
    const presenter::TLTheme theme = presenter::TLTheme::of(context);
    // The column shrinks to its children, so picture and text are centred as one block.
    return Make<toolkit::Center>(toolkit::Column::Make(
        {.mainAxisSize = toolkit::MainAxisSize::kMin,
         .children = {toolkit::ImageView::Asset(kEmptyRemindersPicture, {.width = 240, .height = 240}),
                      Make<toolkit::SizedBox>(std::nullopt, 24.0),
                      toolkit::Text::Make(RemindersLocalizations::of(context).text("No reminders here"),
                                          RemindersLayout::emptyStateStyle(theme))}}));
  }

  // Lives in the state so that what it has gathered survives a rebuild in the middle of a drag.
  shared::OverscrollTabSwitch switch_;
};

}  // namespace

// Turns the model into plain lists for the shared grouping. ids runs parallel to items, ids[i]
// being the id of items[i], so both must be filled in the same order and neither filtered alone.
std::vector<ReminderTab> GroupReminders(const ListModel& model) {
  std::vector<shared::ServerTabListing> listings;
  for (const auto& tab : model.tabs()) {
    listings.push_back({tab.label(), {tab.reminderids().begin(), tab.reminderids().end()}});
  }
  std::vector<SingleReminderData> items(model.reminders().begin(), model.reminders().end());
  std::vector<std::string> ids;
  for (const auto& item : items) ids.push_back(item.reminder().id());
  return shared::ServerTabs(listings, items, ids, kTabbedListLogger);
}

// Counts only reminders that are not hidden: "Today" with three items, one of them hidden, gives
// "Today (2)". With none left to show the label stands alone, without "(0)".
std::string TabText(const ReminderTab& tab, const ListModel& model) {
  const std::vector<std::string> hidden = HiddenIds(model);
  const auto shown = std::count_if(tab.items.begin(), tab.items.end(),
                                   [&](const SingleReminderData& item) { return !IsHidden(hidden, item.reminder().id()); });
  if (shown == 0) return tab.label;
  return tab.label + " (" + std::to_string(shown) + ")";
}

std::unique_ptr<toolkit::State> TabbedListPage::createState() const { return std::make_unique<TabbedListPageState>(); }
std::unique_ptr<toolkit::State> ReminderTabView::createState() const {
  return std::make_unique<ReminderTabViewState>();
}

// The title and the separator take their own widths and the tabs get the rest of the row.
ComponentRef ReminderSliverHeader::build(toolkit::BuildContext& context) const {
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  return Make<toolkit::Padding>(
      toolkit::EdgeInsets{.left = 64, .top = 40, .right = 64, .bottom = 16},
      toolkit::Row::Make({.children = {toolkit::Text::Make(title_, RemindersLayout::titleStyle(theme)),
                                       Make<toolkit::SizedBox>(24.0, 0.0),
                                       toolkit::Container::Make({.color = RemindersLayout::headerSeparatorColor(theme),
                                                                 .width = 1.0,
                                                                 .height = 40.0}),
                                       Make<toolkit::SizedBox>(16.0, 0.0),
                                       Make<toolkit::Expanded>(tabs_)}}));
}

ComponentRef ReminderTabs::build(toolkit::BuildContext& context) const {
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  std::vector<ComponentRef> tabs;
  for (const std::string& text : texts_) tabs.push_back(toolkit::Text::Make(text, RemindersLayout::tabLabelStyle(theme)));
  auto controller = controller_;
  const toolkit::Color indicator = RemindersLayout::headerIndicatorColor(theme);
  return Make<presenter::RilkVisualElement>(
      visualelements::VisualElementType(kTabBarVisualElement),
      presenter::RilkVisualElement::Args{
          .childBuilder = [controller, tabs, indicator](const visualelements::VisualElementController& ve) -> ComponentRef {
            return toolkit::TabBar::Make({.controller = controller,
                                          .tabs = tabs,
                                          .indicatorColor = indicator,
                                          .indicatorRadius = 100,
                                          .onTap = [ve](int) { visualelements::logTap(ve); }});
          }});
}

// Listens to the model, so a new value rebuilds the page without a call from outside. The value is
// dereferenced unchecked, so the model must hold a message before the first build.
ComponentRef TabbedListView::build(toolkit::BuildContext&) {
  auto controllerClient = controller();
  return Make<toolkit::ValueListenableBuilder<ferrane::Ref<ListModel>>>(
      model(), [controllerClient](toolkit::BuildContext&, const ferrane::Ref<ListModel>& model,
                                  const ComponentRef&) -> ComponentRef {
        return Make<TabbedListPage>(*model, controllerClient);
      });
}

}  // namespace dockui::features::cards::reminders

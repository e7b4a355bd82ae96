/*
 * Builds the two full pages around the note lists: a single page with title, list and footer, and
 * a tabbed page that stacks a banner, footer and undo toast over its tabs. Each build derives what
 * is shown from the model in the arguments, and button taps go to the controller, whose later
 * model brings the next build. The single page lends its list a lasting key, through which refresh
 * reaches the list's state to animate a note out. The tabbed page sorts the notes into tabs in its
 * constructor, and its state owns the tab controller that the strip, the tab views and the lists
 * share.
 */
#include "dockui/features/notes/communal_notes/actionable_note_pages.h"

#include <google/protobuf/wrappers.pb.h>

#include "dockui/features/notes/communal_notes/actionable_styles.h"
#include "dockui/features/notes/communal_notes/empty_tabbed_list.h"
#include "dockui/features/notes/communal_notes/note_detail_page.h"
#include "dockui/features/notes/communal_notes/note_texts.h"
#include "dockui/features/notes/communal_notes/toast.h"
#include "dockui/presenter/widgets.buttons/button_icons.h"
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/presenter/widgets.buttons/tl_action_button.h"
#include "dockui/presenter/widgets.ripple/tl_ink_well.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/painting/text.h"
#include "platform/toolkit/pictures/picture_view.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/layout.h"
#include "platform/toolkit/widgets/painting.h"

namespace dockui::features::notes::communal_notes {
namespace {

using toolkit::ComponentRef;
using toolkit::Make;
using orrindale::api::core_types::productivity::CommunalNotesArgs;
using orrindale::api::core_types::productivity::Note;
namespace styles = actionable_styles;
namespace ve = visualelements;

ComponentRef Nothing() { return Make<toolkit::SizedBox>(0.0, 0.0); }

ComponentRef Gap(double width) { return Make<toolkit::SizedBox>(width, 0.0); }

template <class M>
ferrane::Ref<M> RefOf(M message) {
  return ferrane::Ref<M>(std::move(message));
}

// The protected button style with the sticky-note text colour.
presenter::TLActionButtonStyle ActionableStyle(const presenter::TLTheme& theme) {
  return presenter::TLActionButtonStyle::protectedStyle(theme).copyWith(
      {.textColor = styles::Button::actionableColor.extractFrom(theme)});
}

// The builder receives the element's controller, which the buttons here take as their interaction
// listener or pass to logTap. Content that has to log taps under this type must therefore be built
// inside the builder.
ComponentRef Marked(int type, ve::VisualElement::ChildBuilder builder) {
  return Make<presenter::RilkVisualElement>(ve::VisualElementType(type),
                                            presenter::RilkVisualElement::Args{.childBuilder = std::move(builder)});
}

// The toggle switches between the user's own notes and all of them, so it appears when the model
// shows PRIVATE or ALL. With another value, or with hidetoggle set, there is none.
bool ShowsToggle(const NoteListModel& model) {
  return (model.showonly() == CommunalNotesArgs::PRIVATE || model.showonly() == CommunalNotesArgs::ALL) &&
         !model.hidetoggle();
}

ComponentRef Toggle(const presenter::TLTheme& theme, const CommunalNotesLocalizations& texts, bool showAll,
                    NoteListControllerClientRef controller) {
  return ShowFamilyNotesToggle(texts.showFamilyLabel(), showAll, styles::Button::color.extractFrom(theme),
                               styles::Button::style().merge({.color = styles::Button::color.extractFrom(theme)}),
                               ActionableStyle(theme), std::move(controller));
}

// The values are captured by copy because the builder and the tap handler run after this function
// has returned. The single page asks for a semantics label and the tabbed page does not; the
// visible text is the same in both.
ComponentRef CreateButton(const presenter::TLTheme& theme, const CommunalNotesLocalizations& texts,
                          NoteListControllerClientRef controller, bool labelled) {
  const std::string label = texts.createNoteButtonLabel();
  const presenter::TLActionButtonStyle style = ActionableStyle(theme);
  return Marked(kCreateButtonVisualElement, [label, style, controller, labelled](const ve::VisualElementController& c) {
    return presenter::TLActionButton::text(
        label, style,
        {.onPressedWithInteractionId =
             [controller](const std::string& interactionId) {
               // The controller call takes a message, so the tap's interaction id travels in a
               // StringValue wrapper.
               google::protobuf::StringValue value;
               value.set_value(interactionId);
               return Sent(controller->onTapCreateNote(RefOf(std::move(value))));
             },
         .interactionListener = c,
         .semanticsLabel = labelled ? std::optional<std::string>(label) : std::nullopt});
  });
}

// A button whose tap is logged by the button and once more by its callback.
ComponentRef LoggedTwice(int type, ComponentRef content, presenter::TLActionButtonStyle style,
                         std::function<toolkit::Future<void>()> call, std::optional<std::string> label = std::nullopt) {
  // The button does its own logging through interactionListener, and logTap adds the second entry.
  // Dropping either one changes how many entries a tap leaves.
  return Marked(type, [content, style, call, label](const ve::VisualElementController& c) {
    return presenter::TLActionButton::Make(content, style,
                                           {.onPressed =
                                                [c, call] {
                                                  // Logged before the call, so the entry does not
                                                  // depend on how the call ends. The call's future
                                                  // goes back to the button.
                                                  ve::logTap(c);
                                                  return call();
                                                },
                                            .interactionListener = c,
                                            .semanticsLabel = label});
  });
}

ComponentRef IconAndText(ComponentRef icon, const std::string& text, const toolkit::TextStyle& style) {
  return toolkit::Row::Make({.mainAxisSize = toolkit::MainAxisSize::kMin,
                             .children = {std::move(icon), Gap(12), toolkit::Text::Make(text, style)}});
}

// Both pages pass through here, so they share the gradient background and are marked with the same
// page element.
ComponentRef PageOn(const presenter::TLTheme& theme, ComponentRef child) {
  return Make<presenter::RilkVisualElement>(
      ve::VisualElementType(kNoteListPageVisualElement),
      presenter::RilkVisualElement::Args{
          .child = toolkit::Container::Make(
              {.decoration = toolkit::BoxDecoration{.gradient = styles::Feature::gradient(theme)},
               .child = std::move(child)})});
}

}  // namespace

// Tries the sizes in table order and returns the first at which the text fits two lines. If the
// first size needs three lines and the second needs two, the second is returned and the rest are
// not measured. The table therefore has to run from large to small for the text to come out as
// large as possible.
double BannerTextSize(const std::string& text, double width) {
  for (double size : kBannerTextSizes) {
    // The limit of two lines matches maxLines in buildBanner. If one changes, the other must too,
    // or the measured size no longer fits what is drawn.
    toolkit::TextLayout layout(text, styles::DeprecationBanner::style().merge({.fontSize = size}),
                               toolkit::TextAlign::kStart, 2);
    // The layout has to run first, since whether the lines overflow is known only for a given
    // width.
    layout.layout(0, width);
    if (!layout.didExceedMaxLines()) return size;
  }
  // Text too long for every size gets the last one, and buildBanner then cuts it with an ellipsis.
  return kBannerTextSizes[std::size(kBannerTextSizes) - 1];
}

// ---------------------------------------------------------------- single page

std::unique_ptr<toolkit::State> ActionableNoteListPage::createState() const {
  return std::make_unique<ActionableNoteListPageState>();
}

// Made once, so the list keeps its state across rebuilds of the page and list() can find it.
void ActionableNoteListPageState::initState() {
  listKey_ = std::make_shared<const toolkit::GlobalKey>("actionable single note list");
}

bool ActionableNoteListPageState::_showAllNotes() const {
  return component().args().model->showonly() == CommunalNotesArgs::ALL;
}

// Null while no list is mounted, so callers must check. The cast holds because build gives this
// key to an ActionableNoteList and to nothing else.
ActionableNoteListState* ActionableNoteListPageState::list() const {
  return static_cast<ActionableNoteListState*>(listKey_->currentState());
}

// The index counts the notes the list holds at this moment, after earlier removals. Without a
// mounted list the call does nothing.
void ActionableNoteListPageState::refresh(int index) {
  if (ActionableNoteListState* state = list()) state->removeItems(index);
}

ComponentRef ActionableNoteListPageState::build(toolkit::BuildContext& context) {
  const ActionableNoteListPage::Args& args = component().args();
  const NoteListModel& model = *args.model;
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  const CommunalNotesLocalizations texts = CommunalNotesLocalizations::of(context);
  const std::string title = ActionableListTitle(model.viewstate(), model.showonly(), PageNoteCount(model), texts);
  // The same shared set goes to the list and to the Done button, so notes the list has taken out
  // are gone for Done as well.
  const std::shared_ptr<NoteResultset>& notes = notes_.of(args.model, args.notes);

  std::vector<ComponentRef> footer;
  // STATE_LIST offers the toggle and the create button, while any other state has just Done. In
  // STATE_LIST the footer may also stay empty, when the model asks for neither.
  if (model.viewstate() == NoteListModel::STATE_LIST) {
    if (ShowsToggle(model)) footer.push_back(Toggle(theme, texts, _showAllNotes(), args.controller));
    if (model.has_createfamilynotebutton()) {
      // The gap goes in only between two buttons: toggle and create make three children, create
      // alone makes one.
      if (!footer.empty()) footer.push_back(Gap(24));
      footer.push_back(CreateButton(theme, texts, args.controller, true));
    }
  } else {
    footer.push_back(DoneButton(texts.text("Done"), ActionableStyle(theme), args.controller, notes));
  }

  // The fixed key makes each build update the existing list, which then picks up the new set in
  // didUpdateComponent.
  ComponentRef list = Make<ActionableNoteList>(ActionableNoteList::Args{
      .viewState = model.viewstate(),
      .controller = args.controller,
      .showOnly = model.showonly(),
      .notes = notes,
      .listType = model.listtype(),
      .card = args.card,
      .key = listKey_});
  // The title and footer take the height they need and the expanded list gets the rest, so a long
  // list scrolls instead of pushing the footer off the page.
  return PageOn(
      theme,
      toolkit::Column::Make(
          {.crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
           .children = {Make<toolkit::Padding>(
                            toolkit::EdgeInsets{.left = kNoteListStartPadding, .top = 40, .bottom = 32},
                            toolkit::Text::Make(title, styles::List::headerStyle().merge(
                                                           {.color = styles::List::color.extractFrom(theme)}))),
                        Make<toolkit::Expanded>(list),
                        Make<toolkit::Padding>(
                            toolkit::EdgeInsets{.left = 32, .top = 16, .right = 40, .bottom = 32},
                            toolkit::Row::Make({.mainAxisAlignment = toolkit::MainAxisAlignment::kEnd,
                                                .children = std::move(footer)}))}}));
}

// ---------------------------------------------------------------- tabbed page

std::vector<NoteTab> NoteTabsOf(const NoteResultset& notes) {
  // Each listing pairs a tab's label with the ids of its notes. The notes themselves come from the
  // result list and are matched to the listings by id.
  std::vector<shared::ServerTabListing> listings;
  for (const auto& tab : notes.communaltab()) {
    listings.push_back({tab.label(), std::vector<std::string>(tab.noteid().begin(), tab.noteid().end())});
  }
  std::vector<NoteResult> results(notes.result().begin(), notes.result().end());
  std::vector<std::string> ids;
  ids.reserve(results.size());
  // Built in the order of results, so ids[i] is the id of results[i]. Filtering or sorting one
  // without the other would attach ids to the wrong notes.
  for (const NoteResult& result : results) ids.push_back(result.note().metadata().id());
  return shared::ServerTabs(listings, results, ids, kNoteListPageLogger);
}

// The order of initialisation matters: the base class reads the key before args is moved from, and
// tabs_ is computed from args_.notes, so args_ has to be declared ahead of tabs_. The tabs are
// worked out once per component, and a new set of notes arrives with a new component.
ActionableTabbedNoteListPage::ActionableTabbedNoteListPage(Args args)
    : toolkit::StatefulComponent(args.key), args_(std::move(args)), tabs_(NoteTabsOf(args_.notes)) {}

std::unique_ptr<toolkit::State> ActionableTabbedNoteListPage::createState() const {
  return std::make_unique<ActionableTabbedNoteListPageState>();
}

bool ActionableTabbedNoteListPageState::_showAllNotes() const {
  return component().args().model->showonly() == CommunalNotesArgs::ALL;
}

// Replaces the tab controller, or leaves tabs_ null when there are no tabs; buildHeader and build
// test for that. The old controller loses the listener before it is disposed, so it cannot call
// back into this state.
void ActionableTabbedNoteListPageState::makeTabController() {
  if (tabs_) {
    tabs_->removeListener(tabListener_);
    tabs_->dispose();
    tabs_.reset();
  }
  const int count = component().tabCount();
  if (count == 0) return;
  // The model's selected index is read when a controller is made. It goes through ClampTabIndex
  // with the new count, because an index chosen for more tabs may lie past the end.
  tabs_ = std::make_shared<toolkit::TabController>(
      count, shared::ClampTabIndex(component().args().model->selectedtabindex(), count));
  // The strip's label colours follow the selected tab.
  tabs_->addListener(tabListener_);
}

void ActionableTabbedNoteListPageState::initState() {
  // The listener is kept in a field because removeListener needs the same object that was added.
  // It must exist before makeTabController runs, which adds it. The mounted check avoids a
  // setState on a state that has left the tree.
  tabListener_ = toolkit::MakeListener([this] {
    if (mounted()) setState();
  });
  makeTabController();
}

void ActionableTabbedNoteListPageState::didUpdateComponent(const toolkit::Component& old) {
  toolkit::StateOf<ActionableTabbedNoteListPage>::didUpdateComponent(old);
  const auto& previous = static_cast<const ActionableTabbedNoteListPage&>(old);
  // The tab controller lives across models; only a new number of tabs makes a new one.
  if (previous.tabCount() != component().tabCount()) makeTabController();
}

// The state owns the controller, so it is released here, before the base class finishes.
void ActionableTabbedNoteListPageState::dispose() {
  if (tabs_) {
    tabs_->removeListener(tabListener_);
    tabs_->dispose();
  }
  toolkit::StateOf<ActionableTabbedNoteListPage>::dispose();
}

// The title and the thin divider are there in any case; the tab strip joins them when there is a
// tab controller. The row is rebuilt when a tab is selected, through the listener set in
// initState.
ComponentRef ActionableTabbedNoteListPageState::buildHeader(toolkit::BuildContext& context) {
  const ActionableTabbedNoteListPage& page = component();
  const NoteListModel& model = *page.args().model;
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  const CommunalNotesLocalizations texts = CommunalNotesLocalizations::of(context);
  const toolkit::Color muted = styles::List::color.extractFrom(theme);
  ComponentRef title = toolkit::Text::Make(texts.familyTitleLabel() + " " + texts.notesPluralLabel(),
                                           styles::TabBar::textStyle().merge({.color = muted}));

  std::vector<ComponentRef> children{Make<toolkit::Padding>(toolkit::EdgeInsets{.left = kNoteListStartPadding, .right = 16}, title),
                                     Make<toolkit::SizedBox>(1.0, 48.0, toolkit::Container::Make({.color = muted}))};
  if (tabs_) {
    std::vector<ComponentRef> labels;
    for (int i = 0; i < page.tabCount(); ++i) {
      const NoteTab& tab = page.tabs()[i];
      // Counts the notes still shown, not all that belong to the tab. With four notes and one
      // pending deletion the label ends in "(3)"; with none left it is the bare label. An undo
      // raises the number again with the next model.
      const int visible = int(std::count_if(tab.items.begin(), tab.items.end(), [&model](const NoteResult& r) {
        return IsNoteShownInTab(model, r.note().metadata().id());
      }));
      const std::string text = visible >= 1 ? tab.label + " (" + std::to_string(visible) + ")" : tab.label;
      const toolkit::Color color = i == tabs_->index() ? styles::TabBar::selectedColor.extractFrom(theme)
                                                       : styles::TabBar::unselectedColor.extractFrom(theme);
      labels.push_back(toolkit::Text::Make(text, styles::TabBar::textStyle().merge({.color = color})));
    }
    // The builder runs later, so it holds its own reference to the controller instead of reading
    // the field. There is one label for each tab, which keeps their number equal to the
    // controller's count.
    auto controller = tabs_;
    const toolkit::Color pill = styles::TabBar::selectedBgColor.extractFrom(theme);
    ComponentRef strip = Marked(kTabStripVisualElement, [controller, labels, pill](const ve::VisualElementController& c) {
      return toolkit::TabBar::Make({.controller = controller,
                                    .tabs = labels,
                                    .indicatorColor = pill,
                                    .indicatorRadius = 48,
                                    // Selecting a tab is not reported; the tap is only logged.
                                    .onTap = [c](int) { ve::logTap(c); }});
    });
    // The strip's left edge fades under the title.
    ComponentRef faded = Make<toolkit::ShaderMask>(
        [](const toolkit::Rect& bounds) {
          // The fade is 50 pixels wide, expressed as a share of the strip. At a width of 500 it is
          // 0.1, so the stops are 0, 0.02 and 0.1: clear for the first 10 pixels, opaque from 50
          // on. At 40 pixels the quotient 1.25 is capped at 1, as stops must not exceed 1. An
          // empty strip also gets 1, which avoids dividing by zero.
          const double fade = bounds.width() > 0 ? std::min(1.0, 50.0 / bounds.width()) : 1.0;
          return toolkit::Shader{toolkit::LinearGradient{.begin = toolkit::Alignment::CenterLeft(),
                                                         .end = toolkit::Alignment::CenterRight(),
                                                         .colors = {toolkit::Color(0x00FFFFFF), toolkit::Color(0x00FFFFFF),
                                                                    toolkit::Color(0xFFFFFFFF)},
                                                         .stops = {0.0, 0.2 * fade, fade}},
                                 bounds};
        },
        strip);
    children.push_back(Make<toolkit::Expanded>(Make<toolkit::Padding>(toolkit::EdgeInsets{.left = 8}, faded)));
  }
  // The header takes 40 + 48 + 36 = 124 pixels of height. build passes the scroll view a separate
  // kTabbedHeaderHeight, so a change to these numbers has to be checked against that constant.
  return Make<toolkit::Padding>(
      toolkit::EdgeInsets{.top = 40, .bottom = 36},
      Make<toolkit::SizedBox>(std::nullopt, 48.0,
                              toolkit::Row::Make({.crossAxisAlignment = toolkit::CrossAxisAlignment::kCenter,
                                                  .children = std::move(children)})));
}

// Makes one of two rows: selection count, Delete and Cancel in delete mode, otherwise toggle,
// create and the button that enters delete mode.
ComponentRef ActionableTabbedNoteListPageState::buildFooter(toolkit::BuildContext& context) {
  const ActionableTabbedNoteListPage::Args& args = component().args();
  const NoteListModel& model = *args.model;
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  const CommunalNotesLocalizations texts = CommunalNotesLocalizations::of(context);
  auto controller = args.controller;
  const presenter::TLActionButtonStyle style = ActionableStyle(theme);
  std::vector<ComponentRef> row;

  // Delete mode with no notes on the page falls through to the normal row, as there is nothing
  // left to select.
  if (model.viewstate() == NoteListModel::STATE_DELETE && PageNoteCount(model) > 0) {
    const toolkit::TextStyle deleteText = styles::Button::deleteTextStyle();
    if (model.notestodelete_size() > 0) {
      row.push_back(toolkit::Container::Make(
          {.padding = toolkit::EdgeInsets::Symmetric(28, 12),
           .decoration = toolkit::BoxDecoration{.color = styles::NotesSelected::bgColor.extractFrom(theme),
                                                .borderRadius = toolkit::BorderRadius::Circular(64)},
           .child = toolkit::Text::Make(texts.notesSelectedLabel(model.notestodelete_size()),
                                        deleteText.merge({.color = styles::NotesSelected::color.extractFrom(theme)}))}));
      // The spacer takes the free width, so the count sits at the start and the buttons at the
      // end. Without a selection both are absent and the row's end alignment places the buttons.
      row.push_back(Make<toolkit::Spacer>());
    }
    const toolkit::Color onFilled = styles::Button::multiDeleteTextColor.extractFrom(theme);
    const presenter::TLActionButtonStyle filled = presenter::TLActionButtonStyle::primary(theme).copyWith(
        {.backgroundColor = styles::Button::actionableColor.extractFrom(theme), .textColor = onFilled});
    // A copy of the selection as of this build, so the tap sends the notes that were ticked when
    // the button was drawn. A changed selection comes with a new model and a new button.
    const std::vector<Note> selected(model.notestodelete().begin(), model.notestodelete().end());
    ComponentRef deleteContent = IconAndText(
        toolkit::VecPicture::Asset(kDeleteNoteIcon, {.width = 30, .height = 30, .color = onFilled}),
        texts.text("Delete"), deleteText.merge({.color = onFilled}));
    row.push_back(Marked(kDeleteNotesButtonVisualElement, [deleteContent, filled, controller,
                                                           selected](const ve::VisualElementController& c) {
      return presenter::TLActionButton::Make(
          deleteContent, filled,
          {.onPressedWithInteractionId =
               [controller, selected](const std::string& interactionId) {
                 // One request carries all selected notes together with the id of the tap, unlike
                 // a swipe in the single list, which sends one note without an id.
                 notes_proto::BatchDeleteNotesRequest request;
                 for (const Note& note : selected) *request.add_notes() = note;
                 request.set_touchinteractionid(interactionId);
                 return Sent(controller->onTapDeleteNotes(RefOf(std::move(request))));
               },
           .interactionListener = c});
    }));
    row.push_back(Gap(24));
    // Cancel starts from the same primary style as Delete but with a fully transparent background,
    // so it shows as plain coloured text.
    const presenter::TLActionButtonStyle cancelStyle = presenter::TLActionButtonStyle::primary(theme).copyWith(
        {.backgroundColor = toolkit::Color(0x00000000), .textColor = styles::Button::actionableColor.extractFrom(theme)});
    row.push_back(LoggedTwice(kCancelDeleteButtonVisualElement,
                              toolkit::Text::Make(texts.text("Cancel"), deleteText), cancelStyle,
                              [controller] { return Sent(controller->onTapCancelDeleteMode()); }));
  } else {
    if (ShowsToggle(model)) {
      row.push_back(Toggle(theme, texts, _showAllNotes(), controller));
      // Each optional button brings its gap after it, because the delete button closes the row in
      // any case. The single page differs: its create button may be the first, so the gap goes in
      // front there.
      row.push_back(Gap(24));
    }
    if (model.has_createfamilynotebutton()) {
      row.push_back(CreateButton(theme, texts, controller, false));
      row.push_back(Gap(24));
    }
    const std::string label = texts.deleteNotesButtonLabel();
    row.push_back(LoggedTwice(kTabbedDeleteModeButtonVisualElement,
                              IconAndText(Make<presenter::VecButtonIcon>(kDeleteNoteIcon), label,
                                          presenter::TLActionButton::defaultLabelStyle()),
                              style, [controller] { return Sent(controller->onTapDeleteMode()); }, label));
  }
  return toolkit::Row::Make({.mainAxisAlignment = toolkit::MainAxisAlignment::kEnd, .children = std::move(row)});
}

// Returns null when the banner is switched off or has no text, and build then adds no layer for
// it.
ComponentRef ActionableTabbedNoteListPageState::buildBanner(toolkit::BuildContext& context) {
  const NoteListModel& model = *component().args().model;
  if (!model.displaydeprecationbanner() || model.bannermessage().empty()) return nullptr;
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  const CommunalNotesLocalizations texts = CommunalNotesLocalizations::of(context);
  auto controller = component().args().controller;
  const std::string message = model.bannermessage();
  const toolkit::Color textColor = styles::DeprecationBanner::textColor.extractFrom(theme);
  // The width is known only during layout, so the text size is chosen inside this builder and
  // again when the width changes.
  ComponentRef text = Make<toolkit::LayoutBuilder>(
      [message, textColor](toolkit::BuildContext&, const toolkit::BoxConstraints& constraints) -> ComponentRef {
        const double size = BannerTextSize(message, constraints.maxWidth);
        return toolkit::Text::Make({.text = message,
                                    .style = styles::DeprecationBanner::style().merge({.color = textColor, .fontSize = size}),
                                    .maxLines = 2,
                                    .overflow = toolkit::TextOverflow::kEllipsis});
      });
  ComponentRef ack = presenter::TLActionButton::text(
      texts.deprecationBannerAckButtonLabel(),
      presenter::TLActionButtonStyle::textOnlyNoExpand(theme).copyWith(
          {.textColor = styles::DeprecationBanner::ackTextColor.extractFrom(theme)}),
      {.onPressed = [controller] { return Sent(controller->onDeprecationBannerAck()); }});
  // The text gets what the gap and the button leave over. With 600 pixels inside the padding and a
  // button of 120, BannerTextSize measures against 600 - 16 - 120 = 464.
  return toolkit::Container::Make(
      {.padding = styles::DeprecationBanner::textPadding,
       .decoration =
           toolkit::BoxDecoration{.color = styles::DeprecationBanner::backgroundColor.extractFrom(theme),
                                  .borderRadius = styles::DeprecationBanner::borderRadius,
                                  .boxShadow = {toolkit::BoxShadow{
                                      .color = styles::DeprecationBanner::shadowColor.extractFrom(theme),
                                      .offset = styles::DeprecationBanner::shadowOffset,
                                      .blurRadius = 8}}},
       .child = toolkit::Row::Make({.children = {Make<toolkit::Expanded>(text), Gap(16), ack}})});
}

// Built whatever the number of pending notes, zero included; the count affects the text alone. The
// toast's key comes from the page's arguments.
ComponentRef ActionableTabbedNoteListPageState::buildToast(toolkit::BuildContext& context) {
  const ActionableTabbedNoteListPage::Args& args = component().args();
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  const CommunalNotesLocalizations texts = CommunalNotesLocalizations::of(context);
  auto controller = args.controller;
  ComponentRef count = Make<toolkit::Padding>(
      styles::Toast::textPadding,
      toolkit::Text::Make(texts.notesDeletedLabel(args.model->notespendingdelete_size()),
                          styles::Toast::style().merge({.color = styles::Toast::color.extractFrom(theme)})));
  ComponentRef undoText = Make<toolkit::Padding>(
      styles::Toast::textPadding,
      toolkit::Text::Make(texts.undoLabel(),
                          styles::Toast::undoStyle().merge({.color = styles::Toast::undoColor.extractFrom(theme)})));
  ComponentRef undo = Marked(kUndoVisualElement, [undoText, controller](const ve::VisualElementController& c) {
    return Make<presenter::TLInkWell>(undoText, "Undo",
                                      presenter::TLInkWell::Args{.onTap = [c, controller] {
                                        // The ink well is given no interaction listener, so the
                                        // tap is logged by hand, ahead of the undo call.
                                        ve::logTap(c);
                                        return Sent(controller->onUndoDeleteTap());
                                      }});
  });
  return Make<Toast>(toolkit::Row::Make({.children = {count, Make<toolkit::Spacer>(), undo}}), args.toastKey);
}

// Adds one view per tab, in tab order, so the views line up with the strip's labels and the
// controller's indices.
ComponentRef ActionableTabbedNoteListPageState::build(toolkit::BuildContext& context) {
  const ActionableTabbedNoteListPage& page = component();
  const ActionableTabbedNoteListPage::Args& args = page.args();
  const NoteListModel& model = *args.model;
  const presenter::TLTheme theme = presenter::TLTheme::of(context);

  std::vector<ComponentRef> views;
  for (int i = 0; i < page.tabCount(); ++i) {
    const NoteTab& tab = page.tabs()[i];
    const bool anyVisible = std::any_of(tab.items.begin(), tab.items.end(), [&model](const NoteResult& r) {
      return IsNoteShownInTab(model, r.note().metadata().id());
    });
    if (!anyVisible) {
      // A tab with no note left to show still needs a view at its index; leaving it out would
      // shift the tabs after it. An undo makes a note visible again, and the next build puts the
      // list back.
      views.push_back(Make<EmptyTabbedList>(tab.label));
      continue;
    }
    views.push_back(Make<TabbedNoteList>(TabbedNoteList::Args{.controller = args.controller,
                                                              .results = tab.items,
                                                              .tabIndex = i,
                                                              .model = args.model,
                                                              .tabController = tabs_,
                                                              .card = args.card}));
  }
  // Without tabs there is no controller for the tab view, so the body is an empty box and the
  // header shows just its title.
  ComponentRef body = tabs_ ? Make<toolkit::TabBarView>(tabs_, std::move(views)) : Nothing();
  ComponentRef tabArea = Make<toolkit::NestedScrollView>(buildHeader(context), kTabbedHeaderHeight, body);

  // The order of the layers is the order of drawing: tabs at the bottom, then the banner if there
  // is one, the footer, and last the toast, which can cover the footer.
  std::vector<ComponentRef> layers{tabArea};
  if (ComponentRef banner = buildBanner(context)) {
    layers.push_back(Make<toolkit::Positioned>(
        toolkit::Positioned::Args{.left = 64, .top = 24, .right = 64, .child = std::move(banner)}));
  }
  layers.push_back(Make<toolkit::Positioned>(toolkit::Positioned::Args{
      .left = 32, .right = 40, .bottom = 32, .child = buildFooter(context)}));
  layers.push_back(Make<toolkit::Positioned>(
      toolkit::Positioned::Args{.left = 0, .right = 0, .bottom = 0, .child = buildToast(context)}));
  // The expanding fit makes the tab area fill the page; the positioned layers keep to their own
  // offsets.
  return PageOn(theme, toolkit::Stack::Make({.fit = toolkit::StackFit::kExpand, .children = std::move(layers)}));
}

}  // namespace dockui::features::notes::communal_notes

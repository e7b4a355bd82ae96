// Building and laying out a sticky-note tabbed page of 100 notes on five
// tabs at 1280 × 800, once per iteration from an empty screen:
// - BM_PlainBoxes: the baseline, 100 boxes of the card's size in a
//   horizontally scrolling list;
// - BM_TabbedPage: the tabbed page with its header, tab strip, cards and
//   footer.
// The ratio of the two is what to watch.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dockui/features/notes/communal_notes/actionable_note_card.h"
#include "dockui/features/notes/communal_notes/actionable_note_lists.h"
#include "dockui/features/notes/communal_notes/actionable_note_pages.h"
#include "dockui/features/testing/page_bench.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/scrolling/scroll_view.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"

namespace {

namespace notes = dockui::features::notes::communal_notes;
using orrindale::api::core_types::productivity::CommunalNoteProperties;
using dockui::features::testing::RunThemedPages;
using toolkit::ComponentRef;
using toolkit::Make;

constexpr int kNotes = 100;
constexpr int kTabs = 5;

// Makes the tabbed page's data: one result per note with a distinct id, "n-0" to "n-99", then the
// tabs, which refer to the notes by those ids. An id in a tab must match a note's id exactly, so
// the two string constructions have to change together.
ferrane::Ref<notes::NoteListModel> Model() {
  notes::NoteListModel model;
  model.set_listtype(notes::NoteListModel::TABBED);
  model.set_viewstate(notes::NoteListModel::STATE_LIST);
  model.set_isactionableuienabled(true);
  auto* results = model.mutable_notes();
  for (int i = 0; i < kNotes; ++i) {
    auto* note = results->add_result()->mutable_note();
    note->mutable_metadata()->set_id("n-" + std::to_string(i));
    note->mutable_metadata()->mutable_privatemetadata()->mutable_communalprops()->set_visibility(
        CommunalNoteProperties::COMMUNAL);
    note->set_content("Note number " + std::to_string(i) + ": pick up the groceries on the way home");
  }
  for (int t = 0; t < kTabs; ++t) {
    auto* tab = results->add_communaltab();
    tab->set_label("Tab " + std::to_string(t));
    // Deals the notes out in turn, so each note lands in exactly one tab. Tab 0 gets n-0, n-5, up
    // to n-95, and tab 4 gets n-4, n-9, up to n-99: 20 notes a tab. A note count that is not a
    // multiple of the tab count gives the first tabs one note more.
    for (int i = t; i < kNotes; i += kTabs) tab->add_noteid("n-" + std::to_string(i));
  }
  return ferrane::Ref<notes::NoteListModel>(std::move(model));
}

// The boxes take their size from the card's own constants, so the baseline follows when the card
// is resized and the ratio stays comparable.
ComponentRef PlainBoxes() {
  std::vector<ComponentRef> boxes;
  for (int i = 0; i < kNotes; ++i) {
    boxes.push_back(toolkit::Container::Make({.color = toolkit::Color(0xFFFEF7E0),
                                              .width = notes::ActionableNoteCard::kWidth,
                                              .height = notes::ActionableNoteCard::kHeight}));
  }
  return toolkit::ListView::Children(std::move(boxes), {.scrollDirection = toolkit::Axis::kHorizontal});
}

ComponentRef TabbedPage(const ferrane::Ref<notes::NoteListModel>& model) {
  // The list of notes and the whole model are both passed, and both must come from the same model
  // so that the tabs' ids find their notes.
  return Make<notes::ActionableTabbedNoteListPage>(notes::ActionableTabbedNoteListPage::Args{
      .toastKey = std::make_shared<const toolkit::GlobalKey>("toast"),
      .notes = model->notes(),
      .controller = nullptr,
      .model = model,
      .card = notes::ActionableCardFor(nullptr, notes::NoteListModel::TABBED)});
}

void BM_PlainBoxes(benchmark::State& state) { RunThemedPages(state, PlainBoxes); }
void BM_TabbedPage(benchmark::State& state) {
  // Built once, outside the page builder, so that filling the model is not counted as building the
  // page. The builder borrows it by reference, so it has to outlive the run.
  const ferrane::Ref<notes::NoteListModel> model = Model();
  RunThemedPages(state, [&model] { return TabbedPage(model); });
}

BENCHMARK(BM_PlainBoxes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TabbedPage)->Unit(benchmark::kMillisecond);

}  // namespace

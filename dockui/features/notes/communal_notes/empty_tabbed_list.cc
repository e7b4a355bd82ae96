/*
 * Builds the placeholder of an empty tab from nested toolkit widgets, with colours taken from the
 * current theme. A fixed-size stack places the tilted note first and the label chip over it, and a
 * column sets the localized message underneath. The positions come from the constants below, which
 * depend on one another, so a change to one can shift the overlap between note and chip.
 */
#include "dockui/features/notes/communal_notes/empty_tabbed_list.h"

#include "dockui/features/notes/communal_notes/actionable_styles.h"
#include "dockui/features/notes/communal_notes/note_texts.h"
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::features::notes::communal_notes {
namespace {

namespace styles = actionable_styles;
using toolkit::ComponentRef;
using toolkit::Make;

constexpr double kNoteSide = 123;
constexpr double kStripHeight = 24;
constexpr double kTilt = 0.1308996938995747;  // 7.5 degrees clockwise
// The chip covers heights 100 to 140 of the drawing while the untilted note ends at 123, so the
// two overlap by 23.
constexpr double kChipTop = 100;
constexpr double kChipCentreRight = 75;  // of the drawing's vertical centre line
constexpr double kChipHeight = 40;
constexpr double kRing = 2;
// Room on either side of the chip's centre for its label.
constexpr double kChipRoom = 400;

// The strip has no width of its own and gets the note's 123 from the column's stretch alignment.
// It covers the top 24, leaving 99 of the body colour below. The shadow is offset to the left and
// downwards.
ComponentRef StickyNote(const presenter::TLTheme& theme) {
  auto strip = Make<toolkit::Container>(toolkit::Container::Args{
      .decoration = toolkit::BoxDecoration{.gradient = toolkit::LinearGradient{
                                               .colors = {styles::EmptyState::stickyNoteGraphicGradientStart.extractFrom(theme),
                                                          styles::EmptyState::stickyNoteGraphicGradientEnd.extractFrom(theme)}}},
      .height = kStripHeight});
  auto note = Make<toolkit::Container>(toolkit::Container::Args{
      .decoration =
          toolkit::BoxDecoration{.color = styles::EmptyState::stickyNoteGraphicBodyColor.extractFrom(theme),
                                 .boxShadow = {toolkit::BoxShadow{.color = styles::EmptyState::shadowColor.extractFrom(theme),
                                                                  .offset = {-3, 3},
                                                                  .blurRadius = 5}}},
      .width = kNoteSide,
      .height = kNoteSide,
      .child = toolkit::Column::Make({.crossAxisAlignment = toolkit::CrossAxisAlignment::kStretch, .children = {strip}})});
  // The drawing is pure decoration without text, so it is kept out of the semantics tree. The
  // label chip is added separately and stays in it.
  return Make<toolkit::ExcludeSemantics>(toolkit::Transform::Rotate(kTilt, std::move(note)));
}

ComponentRef LabelChip(const presenter::TLTheme& theme, const std::string& label) {
  toolkit::TextStyle style = styles::Display(20, 1.7);
  style.color = styles::EmptyState::titleTextColor.extractFrom(theme);
  // The height leaves space for the ring on both sides: 40 - 2 * 2 = 36, and the outer padding of
  // 2 above and below brings the chip back to 40. No width is set, so it is left to the label and
  // its padding.
  auto inner = Make<toolkit::Container>(toolkit::Container::Args{
      .padding = toolkit::EdgeInsets::Symmetric(16, 1),
      .decoration = toolkit::BoxDecoration{.color = styles::Background::color.extractFrom(theme),
                                           .borderRadius = styles::EmptyState::titleContainerRadius},
      .height = kChipHeight - 2 * kRing,
      .child = toolkit::Text::Make(label, style)});
  // The ring: the gradient shows around the inner box.
  return Make<toolkit::Container>(toolkit::Container::Args{
      .padding = toolkit::EdgeInsets::All(kRing),
      .decoration = toolkit::BoxDecoration{.borderRadius = styles::EmptyState::titleContainerRadius,
                                           .gradient = styles::Feature::gradient(theme)},
      .child = std::move(inner)});
}

}  // namespace

ComponentRef EmptyTabbedList::build(toolkit::BuildContext& context) const {
  const auto theme = presenter::TLTheme::of(context);
  const auto texts = CommunalNotesLocalizations::of(context);
  // 123 / 2 + 75 = 136.5, which lies 13.5 beyond the note's right edge at 123.
  const double chipCentre = kNoteSide / 2 + kChipCentreRight;
  // The box is 123 wide and 140 high, so the column centres on the note alone and the chip does
  // not pull it sideways. The chip reaches past the right edge, hence no clipping. Its slot runs
  // from 136.5 - 400 = -263.5 over a width of 800, which puts the middle at 136.5 again; aligning
  // to the top centre keeps the chip there whatever the label's length. The chip comes second in
  // the stack so that it is painted over the note.
  auto drawing = Make<toolkit::SizedBox>(
      kNoteSide, kChipTop + kChipHeight,
      Make<toolkit::Stack>(toolkit::Stack::Args{
          .clipBehavior = toolkit::Clip::kNone,
          .children = {Make<toolkit::Positioned>(toolkit::Positioned::Args{.left = 0, .top = 0, .child = StickyNote(theme)}),
                       Make<toolkit::Positioned>(toolkit::Positioned::Args{
                           .left = chipCentre - kChipRoom,
                           .top = kChipTop,
                           .width = 2 * kChipRoom,
                           .child = Make<toolkit::Align>(toolkit::Alignment::TopCenter(), LabelChip(theme, label_),
                                                         std::nullopt, 1.0)})}}));
  toolkit::TextStyle message = styles::Sans(28, 400, 1.2857142857142858);
  message.color = styles::EmptyState::textColor.extractFrom(theme);
  // The column takes only the height it needs, so the drawing, the gap of 25 and the message stay
  // together as one block under the top padding of 75.
  auto column = toolkit::Column::Make(
      {.mainAxisSize = toolkit::MainAxisSize::kMin,
       .children = {std::move(drawing), Make<toolkit::SizedBox>(std::nullopt, 25.0),
                    toolkit::Text::Make(texts.noFamilyNotesLabel(), message)}});
  // The visual element wraps the padding and alignment too, so it stands for the whole placeholder
  // and not just the drawing.
  return Make<presenter::RilkVisualElement>(
      visualelements::VisualElementType(kEmptyTabVisualElementType),
      presenter::RilkVisualElement::Args{
          .child = Make<toolkit::Padding>(toolkit::EdgeInsets::LTRB(0, 75, 0, 0),
                                          Make<toolkit::Align>(toolkit::Alignment::TopCenter(), std::move(column)))});
}

}  // namespace dockui::features::notes::communal_notes

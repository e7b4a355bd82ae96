/*
 * Draws one note of the plain list from the copy of the note that the widget holds. build()
 * settles once whether the note is personal, and the background, the text styles and the tag
 * follow from that. getTitle() gives both the visible title and the longer wording for screen
 * readers. The time in the title and the "NEW" tag both rest on lastUpdateTime().
 */
#include "dockui/features/notes/communal_notes/note_card.h"

#include "dockui/features/notes/communal_notes/note_styles.h"
#include "dockui/features/notes/communal_notes/note_texts.h"
#include "dockui/features/notes/communal_notes/util.h"
#include "dockui/presenter/utils/relative_date.h"
#include "dockui/presenter/widgets.card/tl_card.h"
#include "dockui/presenter/utils/utils.h"
#include "dockui/framework/localization.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::features::notes::communal_notes {
namespace {

using toolkit::ComponentRef;
using toolkit::Make;

}  // namespace

std::string NoteCard::getTitle(toolkit::BuildContext& context, bool expandedDate) const {
  const NoteTime updated = lastUpdateTime(note_);
  std::string time = expandedDate ? presenter::formatDateRelativeLong(context, updated)
                                  : presenter::formatDateRelativeShort(context, updated);
  // Without this fallback the title would end in a bare separator, or be blank for a family note
  // without an author. The replacement keeps the form asked for, short or long.
  if (time.empty()) {
    const std::string locale = ferrane::I18n::localeOf(context);
    time = expandedDate ? presenter::RelativeDateLocalizationsLong::withLocale(locale)->relativeTimeMinutesPast(1)
                        : presenter::RelativeDateLocalizationsShort::withLocale(locale)->relativeTimeMinutesPast(1);
  }
  // This comes before the author is looked at, so a personal note shows its label even when its
  // metadata names someone.
  if (isNotePrivate(note_)) return CommunalNotesLocalizations::of(context).personalNoteCardLabel() + " · " + time;
  // An unset protobuf string reads as empty, so missing properties and an empty name both lead to
  // the time alone.
  const std::string& author = note_.metadata().privatemetadata().communalprops().username();
  return author.empty() ? time : author + " · " + time;
}

bool NoteCard::_isNewNote() const {
  // The comparison is strict: a note updated 23 hours ago is new, one updated exactly 24 hours ago
  // is not. Both sides must be on the same clock, so lastUpdateTime() has to give local time like
  // currentLocalDateTime().
  return lastUpdateTime(note_) + std::chrono::hours(24) > currentLocalDateTime();
}

ComponentRef NoteCard::build(toolkit::BuildContext& context) const {
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  const bool personal = isNotePrivate(note_);
  const toolkit::Color background = personal ? Layout::getPrivateBackground(theme) : Layout::getBackground(theme);

  // The long title replaces the short one for the screen reader; without excludeSemantics both
  // could be read out.
  ComponentRef title = toolkit::Semantics::Make(
      {.label = getTitle(context, true), .excludeSemantics = true},
      toolkit::Text::Make({.text = getTitle(context),
                           .style = personal ? Layout::getPrivateNoteTitleStyle(theme) : Layout::getNoteTitleStyle(theme),
                           .maxLines = 1,
                           .overflow = toolkit::TextOverflow::kEllipsis}));
  ComponentRef tag;
  if (!personal && _isNewNote()) {
    tag = toolkit::Container::Make(
        {.alignment = toolkit::Alignment::CenterLeft(),
         .decoration = toolkit::BoxDecoration{.color = Layout::getNewTagBackground(theme),
                                              .borderRadius = Layout::newTagItemBorderRadius},
         .width = 61.0,
         .height = 28.0,
         .child = toolkit::Text::Make(CommunalNotesLocalizations::of(context).newNoteLabel(),
                                      Layout::getNewTagStyle(theme))});
  } else {
    // The row below takes the tag unconditionally, so an empty offstage box stands in for it and
    // leaves the full width to the title.
    tag = Make<toolkit::Offstage>(true, Make<toolkit::SizedBox>(0.0, 0.0));
  }
  ComponentRef content = toolkit::Text::Make(
      {.text = note_.content(),
       .style = personal ? Layout::getPrivateNoteTextStyle(theme) : Layout::getNoteDetailTitleStyle(theme),
       .maxLines = 5,
       .overflow = toolkit::TextOverflow::kEllipsis});

  // The gap lies outside the card, so one item takes 300 + 15 = 315 pixels of width. Inside, the
  // padding leaves 300 - 2 × 24 = 252 pixels for the title row, and 252 - 61 = 191 for the title
  // when the tag is shown.
  return Make<toolkit::Padding>(
      toolkit::EdgeInsets{.right = kGap},
      Make<presenter::TLThemedCard>(presenter::TLThemedCard::Args{
          .child = toolkit::Container::Make(
              {.padding = toolkit::EdgeInsets::All(24),
               .color = background,
               .width = kWidth,
               .height = kHeight,
               .child = toolkit::Column::Make(
                   {.crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
                    .children = {toolkit::Row::Make({.children = {Make<toolkit::Expanded>(title), tag}}),
                                 Make<toolkit::SizedBox>(std::nullopt, 16.0),
                                 Make<toolkit::Expanded>(content)}})}),
          .color = background,
          .borderSide = toolkit::BorderSide::None(),
          .borderRadius = 15,
          .clipChild = true}));
}

}  // namespace dockui::features::notes::communal_notes

// dockui/features/notes/communal_notes/note_styles.h
//
// Layout: the looks of family notes (a pale yellow sticky note with amber
// text) and personal notes (a white card with grey text), each member
// picking its light or dark value by the app theme. Text styles are the kit's
// sans family at weight 400 (the button text 500) with the size and line
// height in pixels given by each member.
//
// Example:
//   Layout::getNoteTitleStyle(presenter::TLTheme::of(context));  // amber, 20 / 24
#pragma once

#include "dockui/presenter/widgets.theme/theme.h"
#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/painting/effects.h"
#include "platform/toolkit/painting/text.h"

namespace dockui::features::notes::communal_notes {

class Layout final {
 public:
  using Theme = presenter::TLTheme;

  static toolkit::Color getBackground(const Theme& theme);
  static toolkit::Color getPrivateBackground(const Theme& theme);
  static toolkit::Gradient getBackgroundGradient(const Theme& theme);
  static toolkit::Color getNewTagBackground(const Theme& theme);
  static toolkit::Color getButtonColor(const Theme& theme);

  static toolkit::TextStyle getNoteListHeaderStyle(const Theme& theme);
  static toolkit::TextStyle getButtonTextStyle(const Theme& theme);
  static toolkit::TextStyle getNoteTitleStyle(const Theme& theme);
  static toolkit::TextStyle getPrivateNoteTitleStyle(const Theme& theme);
  static toolkit::TextStyle getNoteDetailTitleStyle(const Theme& theme);
  static toolkit::TextStyle getPrivateNoteDetailTitleStyle(const Theme& theme);
  static toolkit::TextStyle getPrivateNoteTextStyle(const Theme& theme);
  static toolkit::TextStyle getNoteDetailTextStyle(const Theme& theme);
  static toolkit::TextStyle getPrivateNoteDetailTextStyle(const Theme& theme);
  static toolkit::TextStyle getNewTagStyle(const Theme& theme);

  static constexpr toolkit::BorderRadius newTagItemBorderRadius = toolkit::BorderRadius::Circular(8);
};

}  // namespace dockui::features::notes::communal_notes

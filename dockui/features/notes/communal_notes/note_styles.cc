/*
 * Supplies the colours and text styles of the notes pages, each resolved to a light or dark value
 * for the theme passed in. Shared colour pairs feed the text styles through one helper, Sans(),
 * while the backgrounds of the notes carry pairs of their own. Nothing is stored, so a caller has
 * to ask again when the theme changes.
 */
#include "dockui/features/notes/communal_notes/note_styles.h"

#include "dockui/presenter/widgets.theme/fonts.h"

namespace dockui::features::notes::communal_notes {
namespace {

using presenter::ThemeResource;
using toolkit::Color;

// Shared by the family note texts and the new-tag background, so a change here recolours both.
constexpr ThemeResource<Color> kAmber{.light = Color(0xFFEA8600), .dark = Color(0xFFFDD663)};
constexpr ThemeResource<Color> kGrey{.light = Color(0xFF80868B), .dark = Color(0xFF9AA0A6)};
constexpr ThemeResource<Color> kDarkGrey{.light = Color(0xFF3C4043), .dark = Color(0xFFE8EAED)};
constexpr ThemeResource<Color> kBlue{.light = Color(0xFF1A73E8), .dark = Color(0xFF8AB4F8)};

// Takes the line height in pixels and stores it as a multiple of the font size: size 20 with line
// height 24 gives 1.2. `size` must not be zero.
toolkit::TextStyle Sans(Color color, double size, double lineHeight, int weight = 400) {
  return toolkit::TextStyle{.color = color,
                            .fontFamily = presenter::kVeltraSans,
                            .fontFamilyFallback = presenter::kitFontFallback(),
                            .fontSize = size,
                            .fontWeight = weight,
                            .height = lineHeight / size};
}

}  // namespace

Color Layout::getBackground(const Theme& theme) {
  return ThemeResource<Color>{.light = Color(0xFFFEF7E0), .dark = Color(0xFF444139)}.extractFrom(theme);
}

Color Layout::getPrivateBackground(const Theme& theme) {
  return ThemeResource<Color>{.light = Color(0xFFFFFFFF), .dark = Color(0xFF303134)}.extractFrom(theme);
}

toolkit::Gradient Layout::getBackgroundGradient(const Theme& theme) {
  // A gradient needs a list of colours, so the theme index is read directly here: 0 is light, and
  // any other index is dark.
  const bool dark = theme.themeIndex() != 0;
  return toolkit::RadialGradient{
      .center = toolkit::Alignment{-0.6, -0.6},
      .radius = 1.89,
      .colors = dark ? std::vector<Color>{Color(0xFF202124), Color(0xFF18191A)}
                     : std::vector<Color>{Color(0xFFFFFFFF), Color(0xFFF1F3F4)},
      .tileMode = toolkit::TileMode::kClamp};
}

Color Layout::getNewTagBackground(const Theme& theme) { return kAmber.extractFrom(theme); }
Color Layout::getButtonColor(const Theme& theme) { return kBlue.extractFrom(theme); }

toolkit::TextStyle Layout::getNoteListHeaderStyle(const Theme& theme) { return Sans(kGrey.extractFrom(theme), 36, 40); }
toolkit::TextStyle Layout::getButtonTextStyle(const Theme& theme) { return Sans(kBlue.extractFrom(theme), 32, 40, 500); }
// Each family style has a private twin of the same size and line height (20 / 24 here, 28 / 36 and
// 56 / 68 below), so the two kinds of note differ in colour and not in text metrics.
toolkit::TextStyle Layout::getNoteTitleStyle(const Theme& theme) { return Sans(kAmber.extractFrom(theme), 20, 24); }
toolkit::TextStyle Layout::getPrivateNoteTitleStyle(const Theme& theme) { return Sans(kGrey.extractFrom(theme), 20, 24); }
toolkit::TextStyle Layout::getNoteDetailTitleStyle(const Theme& theme) { return Sans(kAmber.extractFrom(theme), 28, 36); }
toolkit::TextStyle Layout::getPrivateNoteDetailTitleStyle(const Theme& theme) {
  return Sans(kGrey.extractFrom(theme), 28, 36);
}
// Body text uses kDarkGrey where private titles use kGrey; in the dark theme kDarkGrey is the
// lighter of the two, so the body stays the stronger text.
toolkit::TextStyle Layout::getPrivateNoteTextStyle(const Theme& theme) {
  return Sans(kDarkGrey.extractFrom(theme), 28, 36);
}
toolkit::TextStyle Layout::getNoteDetailTextStyle(const Theme& theme) { return Sans(kAmber.extractFrom(theme), 56, 68); }
toolkit::TextStyle Layout::getPrivateNoteDetailTextStyle(const Theme& theme) {
  return Sans(kDarkGrey.extractFrom(theme), 56, 68);
}
toolkit::TextStyle Layout::getNewTagStyle(const Theme& theme) {
  // White in the light theme and near-black in the dark one, the reverse of the private note text,
  // which contrasts with the amber of getNewTagBackground().
  return Sans(ThemeResource<Color>{.light = Color(0xFFFFFFFF), .dark = Color(0xFF202124)}.extractFrom(theme), 16, 20);
}

}  // namespace dockui::features::notes::communal_notes

// dockui/features/notes/communal_notes/actionable_styles.h
//
// The looks of the sticky-note pages: small classes named after what they
// style, each colour a light/dark pair picked by the app theme, each text
// style made once on first use. A note's variants (family, personal, overdue,
// new, selected) differ only in which of these fields a component picks.
//
// Example:
//   actionable_styles::Card::headingOverdueColor.extractFrom(theme);  // red of the theme
//   actionable_styles::Card::style().merge({.color = ...});
#pragma once

#include "dockui/presenter/widgets.theme/theme.h"
#include "platform/toolkit/painting/color.h"
#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/painting/text.h"

namespace dockui::features::notes::communal_notes::actionable_styles {

using ColorPair = presenter::ThemeResource<toolkit::Color>;

namespace palette {
// Values are ARGB with alpha in the top byte. The accents are deeper in the light theme and paler
// in the dark one, so that they stand out from the surface of either.
inline constexpr ColorPair kAmber{.light = toolkit::Color(0xFFEA8600), .dark = toolkit::Color(0xFFFDD663)};
inline constexpr ColorPair kBlue{.light = toolkit::Color(0xFF1A73E8), .dark = toolkit::Color(0xFF8AB4F8)};
inline constexpr ColorPair kRed{.light = toolkit::Color(0xFFEA4335), .dark = toolkit::Color(0xFFF28B82)};
inline constexpr ColorPair kGrey{.light = toolkit::Color(0xFF3C4043), .dark = toolkit::Color(0xFFE8EAED)};
// White only in the light theme; the dark value is a dark grey. It serves both as a surface and as
// text on kGrey or coloured fills, so changing it affects both uses.
inline constexpr ColorPair kCardWhite{.light = toolkit::Color(0xFFFFFFFF), .dark = toolkit::Color(0xFF303134)};
// Text for filled tags: white on the deep light-theme accents, near black on the pale dark-theme
// ones.
inline constexpr ColorPair kTagText{.light = toolkit::Color(0xFFFFFFFF), .dark = toolkit::Color(0xFF202124)};
inline constexpr ColorPair kMuted{.light = toolkit::Color(0xFF80868B), .dark = toolkit::Color(0xFF9AA0A6)};
// Alpha 0x26 is 38 of 255, about 15 percent, in both themes; only the tint under it changes.
inline constexpr ColorPair kShadow{.light = toolkit::Color(0x263C4043), .dark = toolkit::Color(0x26000000)};
// One value in both themes.
constexpr ColorPair Fixed(uint32_t argb) { return {.light = toolkit::Color(argb), .dark = toolkit::Color(argb)}; }
}  // namespace palette

// The two faces: the kit's sans face, and its display variant for time lines,
// footer buttons and labels.
toolkit::TextStyle Sans(double size, int weight, double lineHeight);
// Leaving out the weight leaves it unset in the style rather than choosing a regular one.
toolkit::TextStyle Display(double size, double lineHeight, std::optional<int> weight = std::nullopt);

// The fill behind a note: pale yellow for family notes, the plain card surface for personal ones
// and a reddish tint for overdue ones. The dark values are muted tints of the same hues, so the
// accent text of Card stays readable on them.
struct Background {
  static constexpr ColorPair color{.light = toolkit::Color(0xFFFEF7E0), .dark = toolkit::Color(0xFF444139)};
  static constexpr ColorPair privateColor = palette::kCardWhite;
  static constexpr ColorPair overdueColor{.light = toolkit::Color(0xFFFFEDEC), .dark = toolkit::Color(0xFF433A3C)};
};

// The amber, blue and red here match the headings in Card, so a note's buttons and its heading
// share one accent. Change both together.
struct Button {
  static constexpr ColorPair color = palette::kAmber;
  static constexpr ColorPair actionableColor = palette::kAmber;
  static constexpr ColorPair privateActionableColor = palette::kBlue;
  static constexpr ColorPair overdueActionableColor = palette::kRed;
  static constexpr ColorPair overdueColor = palette::kRed;
  // Inverts with the theme, white in light and dark grey in dark, so it needs a fill that inverts
  // the other way.
  static constexpr ColorPair multiDeleteTextColor = palette::kCardWhite;
  static const toolkit::TextStyle& style();            // sans 32, 500, 1.25
  static const toolkit::TextStyle& deleteTextStyle();  // the same without a colour of its own
};

// Three text roles by three variants. Family and overdue notes use one hue for heading, content
// and time; personal notes set only the heading in blue and keep the rest grey.
struct Card {
  static constexpr ColorPair headingColor = palette::kAmber;
  static constexpr ColorPair contentColor = palette::kAmber;
  static constexpr ColorPair updatedTimeColor = palette::kAmber;
  static constexpr ColorPair headingPrivateColor = palette::kBlue;
  static constexpr ColorPair contentPrivateColor = palette::kGrey;
  static constexpr ColorPair updatedTimePrivateColor = palette::kGrey;
  static constexpr ColorPair headingOverdueColor = palette::kRed;
  static constexpr ColorPair contentOverdueColor = palette::kRed;
  static constexpr ColorPair updatedTimeOverdueColor = palette::kRed;
  static const toolkit::TextStyle& style();             // sans 28, 300, 36 px
  static const toolkit::TextStyle& updatedTimeStyle();  // sans 20, 300, 1.4
};

// Each background has its own text field. All three text fields hold the same pair today, but a
// component should still pick the one that matches its background, so that one tag can change
// alone.
struct Tag {
  static constexpr ColorPair newBackground = palette::kAmber;
  static constexpr ColorPair newPrivateBackground = palette::kBlue;
  static constexpr ColorPair overdueBackground = palette::kRed;
  static constexpr ColorPair newTextColor = palette::kTagText;
  static constexpr ColorPair newPrivateTextColor = palette::kTagText;
  static constexpr ColorPair overdueTextColor = palette::kTagText;
  static constexpr toolkit::BorderRadius borderRadius = toolkit::BorderRadius::Circular(8);
  static const toolkit::TextStyle& style();  // sans 16, 500, 1.25
};

// Differs from ActionableTime for personal notes only: the icon is blue while the time is grey.
struct ClockIcon {
  static constexpr ColorPair color = palette::kAmber;
  static constexpr ColorPair privateColor = palette::kBlue;
  static constexpr ColorPair overdueColor = palette::kRed;
};

struct ActionableTime {
  static constexpr ColorPair color = palette::kAmber;
  static constexpr ColorPair privateColor = palette::kGrey;
  static constexpr ColorPair overdueColor = palette::kRed;
};

// contentStyle carries the base grey, which one of these colours has to replace; updatedTimeStyle
// has no colour, so without one it takes that of its surroundings.
struct Detail {
  static constexpr ColorPair color = palette::kAmber;
  static constexpr ColorPair privateColor = palette::kGrey;
  static constexpr ColorPair overdueColor = palette::kRed;
  static const toolkit::TextStyle& contentStyle();      // sans 56, 400, 68 px
  static const toolkit::TextStyle& updatedTimeStyle();  // display 24, 40 px, no colour
};

struct PhotoHeader {
  // Light in both themes, unlike kGrey, which turns dark in the light theme.
  static constexpr ColorPair color{.light = toolkit::Color(0xFFFFFFFF), .dark = toolkit::Color(0xFFE8EAED)};
  static const toolkit::TextStyle& style();  // sans 32, 400, 1.25
};

struct List {
  static constexpr ColorPair color = palette::kMuted;
  static const toolkit::TextStyle& headerStyle();  // sans 36, 400, 40 px
};

// The selected tab is marked twice, by blue text and by a tinted fill; there is no fill for
// unselected tabs.
struct TabBar {
  static constexpr ColorPair selectedColor = palette::kBlue;
  static constexpr ColorPair unselectedColor = palette::kGrey;
  static constexpr ColorPair selectedBgColor{.light = toolkit::Color(0xFFE8F0FE), .dark = toolkit::Color(0xFF393E48)};
  static const toolkit::TextStyle& textStyle();  // sans 24, 500, 32 px
};

// Inverse of the page: a dark pill with white text in the light theme, a pale pill with dark text
// in the dark one. The two fields have to change together to keep the contrast.
struct NotesSelected {
  static constexpr ColorPair bgColor = palette::kGrey;
  static constexpr ColorPair color = palette::kCardWhite;
};

struct EmptyState {
  static constexpr ColorPair textColor = palette::kMuted;
  static constexpr ColorPair titleTextColor = palette::kAmber;
  static constexpr ColorPair shadowColor = palette::kShadow;
  // The drawn note keeps its paper colours in both themes, while the texts and the shadow follow
  // the theme. The body is the light value of Background::color.
  static constexpr ColorPair stickyNoteGraphicBodyColor = palette::Fixed(0xFFFEF7E0);
  static constexpr ColorPair stickyNoteGraphicGradientStart = palette::Fixed(0xFFFFEDB4);
  static constexpr ColorPair stickyNoteGraphicGradientEnd = palette::Fixed(0xFFFFF5D3);
  static constexpr toolkit::BorderRadius titleContainerRadius = toolkit::BorderRadius::Circular(11);
};

// The pale radial gradient the list pages and personal notes' detail page lie on.
struct Feature {
  // A function rather than a ColorPair because a gradient is made of more than one colour; it has
  // to be asked for again when the theme changes.
  static toolkit::Gradient gradient(const presenter::TLTheme& theme);
};

// The undo toast of a batch deletion.
struct Toast {
  // The margin around the toast: nothing above, 36 pixels below, and sides that differ by two
  // pixels (43 left, 45 right).
  static constexpr toolkit::EdgeInsets padding = toolkit::EdgeInsets::LTRB(43, 0, 45, 36);
  static constexpr ColorPair backgroundColor = palette::kCardWhite;
  static constexpr toolkit::BorderRadius borderRadius = toolkit::BorderRadius::Circular(16);
  static constexpr ColorPair shadowColor = palette::kShadow;
  // Falls to the right and downwards; the banner uses 6 by 6 for a deeper shadow.
  static constexpr toolkit::Offset shadowOffset{4, 4};
  static constexpr toolkit::EdgeInsets textPadding = toolkit::EdgeInsets::All(24);
  static constexpr ColorPair color = palette::kGrey;
  static constexpr ColorPair undoColor = palette::kBlue;
  static const toolkit::TextStyle& style();      // sans 24, 400, 1.25
  static const toolkit::TextStyle& undoStyle();  // sans 24, 400, 32 px
};

// The banner of the tabbed page that announces the notes' retirement.
struct DeprecationBanner {
  // In the dark theme this is a lighter grey than the toast's 0xFF303134. It equals the light
  // value of textColor, but the two never meet, since both are picked by the same theme.
  static constexpr ColorPair backgroundColor{.light = toolkit::Color(0xFFFFFFFF), .dark = toolkit::Color(0xFF3C4043)};
  static constexpr toolkit::BorderRadius borderRadius = toolkit::BorderRadius::Circular(16);
  static constexpr ColorPair shadowColor = palette::kShadow;
  static constexpr toolkit::Offset shadowOffset{6, 6};
  static constexpr toolkit::EdgeInsets textPadding = toolkit::EdgeInsets::LTRB(32, 20, 32, 20);
  static constexpr ColorPair textColor = palette::kGrey;
  static constexpr ColorPair ackTextColor = palette::kBlue;
  // Its size of 24 is the first of the page's kBannerTextSizes; a longer message needs a copy with
  // a smaller size.
  static const toolkit::TextStyle& style();  // Toast::style
};

}  // namespace dockui::features::notes::communal_notes::actionable_styles

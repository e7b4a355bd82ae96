// kit_check <out_dir> <asset_dir>: one sheet of the UI kit's components for a
// person to look at, written to <out_dir>/kit.png: the five button presets in
// the light and the dark theme, a themed card, rating bars, attribute lines, a
// settings tile, the endorsement pill and a knowledge-list header. Pictures
// are read from <asset_dir>.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "dockui/presenter/widgets.attributes_text/attributes_text.h"
#include "dockui/presenter/feature_headers/feature_headers.h"
#include "dockui/presenter/widgets.ratingbar/ratingbar.h"
#include "dockui/presenter/widgets.settings/settings.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/presenter/widgets.buttons/tl_action_button.h"
#include "dockui/presenter/widgets.card/tl_card.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/localization/asset_bundle.h"
#include "platform/toolkit/widgets/basic.h"
#include "platform/toolkit/widgets/binding.h"

namespace {

namespace presenter = dockui::presenter;
using toolkit::Color;
using toolkit::ComponentRef;
using toolkit::Make;

// The box is square so that the same helper works in both directions: Gap(12) puts 12 between
// neighbours in a Row by its width and in a Column by its height.
ComponentRef Gap(double size) { return Make<toolkit::SizedBox>(size, size); }

// The five presets of one theme, enabled, on the theme's page colour.
ComponentRef Buttons(const presenter::TLTheme& theme, Color page) {
  using Style = presenter::TLActionButtonStyle;
  // Nothing taps the sheet; the handler is there so that each button gets a non-null onPressed.
  auto tap = [] { return toolkit::MakeFuture(); };
  auto button = [&](const std::string& label, Style style) {
    return presenter::TLActionButton::text(label, std::move(style), {.onPressed = tap});
  };
  // The theme is used twice: the style presets take it directly, and InheritedTheme hands it to
  // the widgets below. Both must be the same theme, or a strip would mix light and dark. The
  // Expand preset sits in a 200 by 80 box, which gives it a definite area to fill; the other four
  // are placed without one.
  return Make<presenter::InheritedTheme>(
      theme, toolkit::Container::Make(
                 {.padding = toolkit::EdgeInsets::All(16),
                  .color = page,
                  .child = toolkit::Row::Make(
                      {.mainAxisSize = toolkit::MainAxisSize::kMin,
                       .children = {button("Primary", Style::primary(theme)), Gap(12),
                                    button("Protected", Style::protectedStyle(theme)), Gap(12),
                                    button("Hairline", Style::hairline(theme)), Gap(12),
                                    Make<toolkit::SizedBox>(200.0, 80.0, button("Expand", Style::textOnlyExpand(theme))),
                                    Gap(12), button("No expand", Style::textOnlyNoExpand(theme))}})}));
}

// Builds the whole tree: two button strips, then a row with the card on the left and the settings
// tiles on the right. The light theme serves the first strip and that lower row, while the dark
// theme is used for the second strip alone.
ComponentRef Sheet() {
  const presenter::TLTheme light(presenter::lightThemeMode());
  const toolkit::TextStyle body{.color = Color(0xFF3C4043), .fontSize = 24};
  orrindale::api::core_types::Endorsement endorsement;
  endorsement.set_endorsementtext("Teacher approved");
  // The sample values exercise the less simple cases. Ratings of 4.26 and 2.5 are not whole
  // numbers, and "1,024" arrives as finished text. The attributes get 520 of width and at most two
  // lines, and the no-break spaces in the street entry keep its three words from being split at a
  // line end.
  auto card = Make<presenter::TLThemedCard>(presenter::TLThemedCard::Args{
      .child = toolkit::Container::Make(
          {.padding = toolkit::EdgeInsets::All(20),
           .child = toolkit::Column::Make(
               {.mainAxisSize = toolkit::MainAxisSize::kMin,
                .crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
                .children = {Make<presenter::knowledge_list::Header>("Tallest buildings", "In the world"), Gap(12),
                             Make<presenter::LabeledRatingBar>(presenter::LabeledRatingBar::Args{
                                 .rating = 4.26, .label = "1,024", .iconSize = 28, .textStyle = body}),
                             Gap(8), Make<presenter::RatingBar>(2.5),
                             Gap(12),
                             Make<toolkit::SizedBox>(
                                 520.0, 70.0,
                                 Make<presenter::AttributesText>(presenter::AttributesText::Args{
                                     .attributes = {"Café", "Open until 22:00", "12\u00A0Main\u00A0Street", "$$"},
                                     .textStyle = body,
                                     .maxLines = 2})),
                             Gap(12),
                             Make<presenter::EndorsementPill>(endorsement, Color(0xFFDADCE0), Color(0xFF3C4043),
                                                              nullptr)}})}),
      .margin = toolkit::EdgeInsets::All(4)});
  // The width is fixed at 560 and the height is left open, so the column is as tall as its two
  // tiles. The first tile has a tap handler and the second has nullptr, which puts both cases side
  // by side.
  auto tile = Make<toolkit::SizedBox>(
      560.0, std::nullopt,
      toolkit::Column::Make({.mainAxisSize = toolkit::MainAxisSize::kMin,
                             .children = {Make<presenter::ClickableSettingsTileV2>(
                                              "Report this page", [] { return toolkit::MakeFuture(); }),
                                          Make<presenter::ClickableSettingsTileV2>("Not available", nullptr)}}));
  return toolkit::Container::Make(
      {.color = Color(0xFFFFFFFF),
       .child = toolkit::Column::Make(
           {.crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
            .children = {Buttons(light, Color(0xFFF1F3F4)),
                         Buttons(presenter::TLTheme(presenter::darkThemeMode()), Color(0xFF202124)),
                         Make<presenter::InheritedTheme>(
                             light, Make<toolkit::Padding>(toolkit::EdgeInsets::All(16),
                                                           toolkit::Row::Make({.crossAxisAlignment =
                                                                                   toolkit::CrossAxisAlignment::kStart,
                                                                               .children = {card, Gap(24), tile}})))}})});
}

}  // namespace

// Exits with 2 for a wrong argument count, 1 when rendering or writing the picture throws, and 0
// once the file is written.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kit_check <out_dir> <asset_dir>\n");
    return 2;
  }
  const std::string path = std::string(argv[1]) + "/kit.png";
  // Set before the tree is built and pumped, so that the folder is known by the time a widget asks
  // for a picture.
  toolkit::RootAssetBundle::SetAssetFolder(argv[2]);
  // Declared before the binding, so it is destroyed after it. With the virtual clock, the time
  // that animations see comes from the pumps below and not from how fast the machine runs.
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  toolkit::Binding binding(toolkit::Window({1280, 800}, 1.0));
  // Declared after the binding so that the scope ends first and never outlives the object it
  // refers to.
  toolkit::Binding::InstanceScope instance(binding);
  binding.attachRoot(Sheet());
  binding.pump();
  // Let the pictures load and the buttons' enable fades finish.
  for (int frame = 0; frame < 60; ++frame) {
    // Pending work runs before the frame, so a picture that has just loaded can appear in that
    // same frame. Sixty rounds of 16 ms give 960 ms of virtual time; the count is fixed, so a fade
    // longer than that would be caught unfinished.
    isolate.runUntilIdle();
    binding.pump(toolkit::Milliseconds(16));
  }
  // Covers rendering as well as writing, so an exception from either ends in a message and exit
  // code 1.
  try {
    binding.renderImage(Color(0xFFFFFFFF)).writePng(path);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kit_check: %s\n", e.what());
    return 1;
  }
  std::printf("wrote %s\n", path.c_str());
  return 0;
}

/*
 * Draws the card for one set of arguments and sends taps outward. The view listens to its model
 * and makes a new widget from the arguments of each value; the widget lays out a heading row, a
 * subtitle and a list of chips built by index. A tap travels the other way, from the chip to the
 * callback the view made and on to the controller client. The heading is looked up with a marker
 * in place of the title and cut there, so that the title can be laid out as a text of its own.
 */
#include "dockui/features/cards/fallback/fallback_view.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "dockui/features/cards/shopping_list/layout.h"
#include "dockui/features/notes/communal_notes/note_styles.h"
#include "dockui/features/shared/card_look.h"
#include "dockui/framework/localization.h"
#include "dockui/framework/logging.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/presenter/widgets.ripple/tl_ink_well.h"
#include "dockui/shell/deployment/messages.h"
#include "platform/toolkit/scrolling/scroll_view.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::features::cards::fallback {

namespace {

namespace messages = ::dockui::shell::deployment::messages;
using ::orrindale::api::client_op::ui::ShowFallbackOptionArgs;
using ::orrindale::api::client_op::ui::SuggestedQueryCandidate;
using toolkit::ComponentRef;
using toolkit::EdgeInsets;
using toolkit::Make;
using NoteLayout = ::dockui::features::notes::communal_notes::Layout;

constexpr double kCardMargin = 44;
// Used for the chip's border and again for its ink well, so that both follow the same outline.
constexpr double kQueryCandidateBorderRadius = 38;
constexpr double kChipMaxTextWidth = 880;
constexpr presenter::ThemeResource<toolkit::Color> kChipBorder{.light = toolkit::Color(0xFFDADCE0),
                                                               .dark = toolkit::Color(0xFF5F6368)};
constexpr presenter::ThemeResource<toolkit::Color> kSplash{.light = toolkit::Color(0x33000000),
                                                           .dark = toolkit::Color(0x33FFFFFF)};

// A character of the private use area: no sentence of the message table holds
// it, so it marks the one place where the title goes.
constexpr char kTitleMarker[] = "\xEE\x80\x80";  // U+E000

// The most copies of kTitleMarker that follow one another in `text`, in one
// pass: two copies cannot overlap (the marker's first byte is none of its
// others), so every copy is found by searching on from the end of the last.
size_t LongestMarkerRun(std::string_view text) {
  const std::string_view unit = kTitleMarker;
  size_t longest = 0;
  size_t run = 0;
  size_t runEnd = std::string_view::npos;
  for (size_t at = text.find(unit); at != std::string_view::npos; at = text.find(unit, at + unit.size())) {
    // A copy that starts where the last one ended extends the run; a copy after a gap starts again
    // at 1. For marker, marker, x, marker the runs are 1, 2, 1 and the answer is 2. The first copy
    // counts as 1 because runEnd starts at npos, which equals no found position.
    run = at == runEnd ? run + 1 : 1;
    runEnd = at + unit.size();
    longest = std::max(longest, run);
  }
  return longest;
}

// An empty locale is passed on as no locale at all, which leaves the choice to the message lookup.
std::optional<std::string> LocaleArgument(const std::string& locale) {
  if (locale.empty()) return std::nullopt;
  return locale;
}

ComponentRef OneLine(std::string text, const toolkit::TextStyle& style) {
  return toolkit::Text::Make({.text = std::move(text),
                              .style = style,
                              .maxLines = 1,
                              .overflow = toolkit::TextOverflow::kEllipsis,
                              .softWrap = false});
}

}  // namespace

FallbackLocalizations FallbackLocalizations::of(toolkit::BuildContext& context) {
  return FallbackLocalizations(ferrane::I18n::localeOf(context));
}

std::string FallbackLocalizations::titleText(const std::string& title) const {
  return messages::message("fallbackTitleText", {title}, LocaleArgument(locale_));
}

HeardSentence FallbackLocalizations::heardSentence(const std::string& title) const {
  // A marker the title itself cannot contain, so the one split cannot land
  // inside the title: one copy more than the longest run of copies in it.
  std::string marker;
  // A title without the marker gives 1 copy; a title with two in a row gives 3.
  const size_t copies = LongestMarkerRun(title) + 1;
  // sizeof counts the terminating null, hence the minus 1: a copy is 3 bytes, so 3 copies reserve
  // 9.
  marker.reserve(copies * (sizeof(kTitleMarker) - 1));
  for (size_t i = 0; i < copies; ++i) marker += kTitleMarker;
  const std::string sentence = messages::message("fallbackTitleText", {marker}, LocaleArgument(locale_));
  const size_t at = sentence.find(marker);
  // With no marker in the result there is nowhere to cut, so the text is looked up a second time
  // with the real title.
  if (at == std::string::npos) return HeardSentence{.before = titleText(title), .after = {}, .hasTitle = false};
  // Positions are byte offsets. When the sentence ends with the title, the second substr starts
  // exactly at the end, which is allowed and gives an empty string.
  return HeardSentence{.before = sentence.substr(0, at), .after = sentence.substr(at + marker.size()), .hasTitle = true};
}

std::string FallbackLocalizations::subTitleText() const {
  return messages::message("fallbackSubTitleText", {}, LocaleArgument(locale_));
}

ComponentRef FallbackWidget::buildHeardRow(toolkit::BuildContext& context) const {
  const toolkit::TextStyle style = NoteLayout::getNoteListHeaderStyle(presenter::TLTheme::of(context));
  std::vector<ComponentRef> children;
  if (!args_.viewsubtitle().empty()) {
    children.push_back(Make<toolkit::Flexible>(OneLine(args_.viewsubtitle(), style)));
  } else {
    const HeardSentence sentence = FallbackLocalizations::of(context).heardSentence(args_.title());
    if (!sentence.hasTitle) {
      // Here the sentence is in one piece, so the whole of it has to be the part that shrinks.
      children.push_back(Make<toolkit::Flexible>(OneLine(sentence.before, style)));
    } else {
      // Only the title gives way, so the quotation marks stay in sight.
      if (!sentence.before.empty()) children.push_back(OneLine(sentence.before, style));
      children.push_back(Make<toolkit::Flexible>(OneLine(args_.title(), style)));
      // Empty parts are left out, so a sentence that starts or ends with the title adds no blank
      // text to the row.
      if (!sentence.after.empty()) children.push_back(OneLine(sentence.after, style));
    }
  }
  return toolkit::Row::Make({.crossAxisAlignment = toolkit::CrossAxisAlignment::kCenter, .children = std::move(children)});
}

ComponentRef FallbackWidget::buildChip(toolkit::BuildContext& context, int index) const {
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  // The index must lie between 0 and querycandidates_size() - 1; the itemCount given to the list
  // in build() sets that range.
  const SuggestedQueryCandidate& candidate = args_.querycandidates(index);
  toolkit::BoxDecoration border;
  border.border = toolkit::Border::All(kChipBorder.extractFrom(theme), 2);
  border.borderRadius = toolkit::BorderRadius::Circular(kQueryCandidateBorderRadius);
  // The width limit sits inside the padding and holds for the text alone: with 26 on each side, a
  // chip can grow to 880 + 52 = 932 before its border is counted.
  ComponentRef chip = toolkit::Container::Make(
      {.padding = EdgeInsets{.left = 26, .top = 10, .right = 26, .bottom = 10},
       .decoration = border,
       .child = Make<toolkit::ConstrainedBox>(
           toolkit::BoxConstraints{.maxWidth = kChipMaxTextWidth},
           toolkit::Text::Make({.text = candidate.displaytext(),
                                .style = shopping_list::Layout::queryCandidateTextStyle(theme),
                                .textAlign = toolkit::TextAlign::kLeft,
                                .maxLines = 2,
                                .overflow = toolkit::TextOverflow::kEllipsis}))});
  // The tap handler gets its own copies of the callback and the candidate, so a late tap does not
  // depend on this widget or its arguments.
  const OnTap onTap = onTap_;
  const SuggestedQueryCandidate tapped = candidate;
  presenter::TLInkWell::OnTap tap = [onTap, tapped]() -> toolkit::Future<void> {
    // Calling an empty std::function throws, so without a callback a tap is answered with a
    // finished future.
    if (!onTap) return toolkit::MakeFuture();
    return onTap(tapped);
  };
  ComponentRef well = Make<presenter::TLInkWell>(
      chip, "Fallback(" + ferrane::redact(candidate.displaytext()) + ")",
      presenter::TLInkWell::Args{.onTap = tap,
                                 .borderRadius = toolkit::BorderRadius::Circular(kQueryCandidateBorderRadius),
                                 .splashColor = kSplash.extractFrom(theme)});
  // The alignment lets a short chip keep its own width at the left edge instead of filling the
  // list's width.
  return Make<toolkit::Padding>(EdgeInsets{.top = 10, .bottom = 10},
                                Make<toolkit::Align>(toolkit::Alignment::CenterLeft(), well));
}

ComponentRef FallbackWidget::build(toolkit::BuildContext& context) const {
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  // The item builder calls back through this raw pointer whenever the list needs a chip, so the
  // widget has to live as long as the list made from it.
  const FallbackWidget* self = this;
  ComponentRef candidates = toolkit::ListView::Builder(
      {.itemCount = args_.querycandidates_size(),
       .itemBuilder = [self](toolkit::BuildContext& context, int index) { return self->buildChip(context, index); }});
  ComponentRef subtitle = Make<toolkit::Padding>(
      EdgeInsets{.top = 12, .bottom = 20},
      toolkit::Text::Make({.text = FallbackLocalizations::of(context).subTitleText(),
                           .style = NoteLayout::getPrivateNoteDetailTextStyle(theme),
                           .textAlign = toolkit::TextAlign::kLeft}));
  // The list is the expanded child: it gets the height that the heading and the subtitle leave
  // over, and with it the bounded height a scrolling list needs inside a column.
  return Make<toolkit::Padding>(
      EdgeInsets::All(kCardMargin),
      toolkit::Column::Make({.crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
                             .children = {buildHeardRow(context), subtitle,
                                          Make<toolkit::Expanded>(Make<presenter::TLScrollViewportDecorations>(candidates))}}));
}

ComponentRef FallbackView::build(toolkit::BuildContext&) {
  // Kept in a local and captured by value, so the callback does not capture the view itself.
  auto controllerClient = controller();
  using Model = ::orrindale::ferrane::tidelantern::features::fallback::proto::FallbackModel;
  FallbackWidget::OnTap onTap = [controllerClient](const SuggestedQueryCandidate& candidate) -> toolkit::Future<void> {
    // The content of the answer is dropped, but its completion is passed on, so the chip's tap
    // future lasts as long as the controller call.
    return controllerClient->executeInteractiveElement(ferrane::Ref<SuggestedQueryCandidate>(candidate))
        .then([](const auto&) {});
  };
  return Make<toolkit::ValueListenableBuilder<ferrane::Ref<Model>>>(
      model(), [onTap](toolkit::BuildContext& context, const ferrane::Ref<Model>& model, const ComponentRef&) -> ComponentRef {
        return toolkit::Container::Make(
            {.decoration = features::shared::CardLook::backgroundDecoration(presenter::TLTheme::of(context)),
             .child = Make<FallbackWidget>(model->args(), onTap)});
      });
}

}  // namespace dockui::features::cards::fallback

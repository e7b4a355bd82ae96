/*
 * Draws the dialog card. A new model value becomes a new card component, and the card's state
 * stacks banner, title and rows at positions that follow one completion animation. The card's
 * state and each row's state own a separate animation controller. Rows are keyed by position, so a
 * row's state outlives a turn and can compare the text it showed with the one that arrives. An
 * arrival reaches a state first through didUpdateComponent(), which stops or restarts the
 * controller, then through build(), which resolves the theme colours and, in a row, starts the
 * text change.
 */
#include "dockui/features/cards/dialog_progression/dialog_progression_view.h"

#include <google/protobuf/util/message_differencer.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "dockui/features/shared/card_look.h"
#include "dockui/images/image_loader.h"
#include "dockui/presenter/widgets.theme/fonts.h"
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/presenter/widgets.image/tl_image.h"
#include "platform/toolkit/animation/animation.h"
#include "platform/toolkit/animation/curves.h"
#include "platform/toolkit/animation/ticker.h"
#include "platform/toolkit/animation/transitions.h"
#include "platform/toolkit/images/image_view.h"
#include "platform/toolkit/pictures/picture_view.h"
#include "platform/toolkit/scrolling/scroll_view.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::features::cards::dialog_progression {

namespace {

namespace ve = ::dockui::visualelements;
using ::orrindale::api::client_op::DialogEntry;
using ::orrindale::api::client_op::ShowDialogProgressionArgs;
using features::shared::CardLook;
using toolkit::ComponentRef;
using toolkit::EdgeInsets;
using toolkit::Make;

// Icon colour of an entry that has no text content yet; an entry with text, even an empty one,
// uses the primary text colour.
constexpr presenter::ThemeResource<toolkit::Color> kFaintIcon{.light = toolkit::Color(0xFFDADCE0),
                                                              .dark = toolkit::Color(0xFF5F6368)};
constexpr presenter::ThemeResource<toolkit::Color> kBannerBackground{.light = toolkit::Color(0xFF9AA0A6),
                                                                     .dark = toolkit::Color(0xFF80868B)};
// The title ends up on top of the banner strip, so its final colour is chosen against
// kBannerBackground, not against the card's own background.
constexpr presenter::ThemeResource<toolkit::Color> kCompletedTitle{.light = toolkit::Color(0xFFFFFFFF),
                                                                   .dark = toolkit::Color(0xFF000000)};
constexpr double kSideInset = 44;
constexpr double kBannerHeight = 220;
// Each pair holds the offset at phase 0 and at phase 1, in px from the card's top. The completed
// title is one line of 32 * 1.25 = 40 px, so it covers 140 to 180 and lies inside the 220 px
// strip; the list then starts 36 px below the strip.
constexpr double kTitleTop = 116, kCompletedTitleTop = 140;
constexpr double kEntriesTop = 180, kCompletedEntriesTop = 256;
// How far a changing text moves out and in.
constexpr double kTextTravel = 40;

// `height` is a multiple of `size`, not pixels: size 40 with height 1.2 gives lines of 48 px.
toolkit::TextStyle Sans(toolkit::Color color, double size, double height) {
  return {.color = color,
          .fontFamily = presenter::kVeltraSans,
          .fontFamilyFallback = presenter::kitFontFallback(),
          .fontSize = size,
          .fontWeight = 400,
          .height = height};
}

// Made on first use and never freed, so no destructor runs for it at exit. The curve starts fast
// and slows towards its end, which lets an incoming text settle softly.
const toolkit::CurveRef& EaseOut() {
  static const auto* curve = new toolkit::CurveRef(std::make_shared<const toolkit::Cubic>(0.0, 0.0, 0.58, 1.0));
  return *curve;
}

// The completion phase (0..1) at a value of the card's animation.
double CompletionPhase(double t) {
  // The phase stays 0 for the first 2000 of 2550 ms (2000 / 2550 = 0.7843), then rises linearly.
  // At 2275 ms t is 0.892 and the phase 0.5, which puts the banner at 110 px, the title at 128 and
  // the list at 218. The clamp holds it at 0 before the start.
  return std::clamp((t - kCompletionPhaseStart) / (1.0 - kCompletionPhaseStart), 0.0, 1.0);
}

// A row's text and colour: the entry's text when it has one (even an empty
// one), else its placeholder in the secondary colour.
struct RowText {
  std::string text;
  toolkit::Color color;
  // Colour takes part in the comparison: a placeholder "Time" replaced by a real text "Time"
  // counts as a change and is animated.
  bool operator==(const RowText&) const = default;
};

RowText TextOf(const DialogEntry& entry, const presenter::TLTheme& theme) {
  if (entry.has_textcontent()) return {entry.textcontent(), CardLook::kPrimaryText.extractFrom(theme)};
  return {entry.placeholder(), CardLook::kSecondaryText.extractFrom(theme)};
}

// An icon value that contains "character-alarms" is used as the URL of a picture; any other value
// is a name for dialogIconAsset(). `color` tints the vector icons only, so a loaded picture keeps
// its own colours.
ComponentRef IconOf(const DialogEntry& entry, const DialogProgressionSizes& sizes, toolkit::Color color) {
  const double size = sizes.iconSize;
  if (entry.icon().find("character-alarms") != std::string::npos) {
    return images::ImageLoader::Make(
        {.image = toolkit::ImageView::Network(entry.icon(),
                                              {.width = size, .height = size, .fit = toolkit::BoxFit::kCover}),
         .errorBuilder = [size, color](toolkit::BuildContext&) -> ComponentRef {
           return toolkit::SvgPicture::Asset(kStartIcon, {.width = size, .height = size, .color = color});
         },
         .maxFadeDuration = toolkit::Duration::zero()});
  }
  return toolkit::SvgPicture::Asset(dialogIconAsset(entry.icon()), {.width = size, .height = size, .color = color});
}

class DialogEntryRowState final : public toolkit::SingleTickerProviderState<DialogEntryRow> {
 public:
  void initState() override {
    toolkit::SingleTickerProviderState<DialogEntryRow>::initState();
    // Starts at the end value 1.0, where the text stands still at full opacity; starting at 0
    // would leave the first text at the beginning of a change.
    controller_ = toolkit::AnimationController::Make({.value = 1.0, .duration = kTextChangeDuration, .vsync = this});
  }
  void dispose() override {
    // The controller takes its ticks from the base class through `vsync`, so it is disposed before
    // the base.
    controller_->dispose();
    toolkit::SingleTickerProviderState<DialogEntryRow>::dispose();
  }
  void didUpdateComponent(const toolkit::Component& old) override {
    toolkit::SingleTickerProviderState<DialogEntryRow>::didUpdateComponent(old);
    // A changed entry first ends a running animation; the icon follows the
    // new entry at once in build(). A turn that sends the row's entry again
    // leaves its animation running.
    if (!google::protobuf::util::MessageDifferencer::Equals(static_cast<const DialogEntryRow&>(old).entry(),
                                                           component().entry())) {
      // Jumping to 1.0 finishes the running change. If C arrives while A turns into B, B is shown
      // in full and followText() then animates from B to C. If only the icon changed, the text
      // simply stands complete.
      controller_->stop();
      controller_->setValue(1.0);
    }
    // Only a flag is set here, because the comparison needs the theme's colours, which build()
    // resolves.
    pending_ = true;
  }

  ComponentRef build(toolkit::BuildContext& context) override {
    const presenter::TLTheme theme = presenter::TLTheme::of(context);
    const DialogEntryRow& row = component();
    // Must run before previous_ and shown_ are copied below, since it may change both and restart
    // the controller.
    followText(TextOf(row.entry(), theme));
    const DialogProgressionSizes sizes = row.sizes();
    const toolkit::Color iconColor =
        row.entry().has_textcontent() ? CardLook::kPrimaryText.extractFrom(theme) : kFaintIcon.extractFrom(theme);
    // The icon box is as high as one text line and the row aligns its children at the top, so the
    // icon is centred on the first line even when the text wraps. Screen readers skip the icon.
    ComponentRef icon = Make<toolkit::ExcludeSemantics>(Make<toolkit::Padding>(
        EdgeInsets{.right = 32},
        Make<toolkit::SizedBox>(sizes.iconSize, sizes.iconBoxHeight,
                                Make<toolkit::Center>(IconOf(row.entry(), sizes, iconColor)))));
    auto controller = controller_;
    // Copied by value, as is the controller pointer, so the builder does not depend on this state
    // object when a tick runs it.
    const RowText previous = previous_, shown = shown_;
    ComponentRef text = Make<toolkit::AnimatedBuilder>(
        controller_, [controller, previous, shown, sizes](toolkit::BuildContext&, const ComponentRef&) -> ComponentRef {
          const double t = controller->value();
          double opacity = 1, offset = 0;
          // Out during the first 150 of 500 ms: at t = 0.15 the opacity is 0.5 and the text is 20
          // px above its place.
          if (t < 0.3) {
            opacity = 1 - t / 0.3;
            offset = -kTextTravel * t / 0.3;
          } else if (t < 0.6) {
            opacity = 0;
            offset = kTextTravel;
          } else if (t < 1.0) {
            const double in = EaseOut()->transform((t - 0.6) / 0.4);
            opacity = in;
            offset = kTextTravel * (1 - in);
          }
          const RowText& current = t < 0.5 ? previous : shown;
          // The clip sits outside the translation, so it stays in place while the text moves and
          // cuts off what would otherwise paint over neighbouring rows.
          return Make<toolkit::ClipRect>(toolkit::Transform::Translate(
              {0, offset},
              Make<toolkit::Opacity>(opacity, toolkit::Text::Make({.text = current.text,
                                                                   .style = Sans(current.color, sizes.fontSize,
                                                                                 sizes.lineHeight),
                                                                   .maxLines = sizes.maxLines,
                                                                   .overflow = toolkit::TextOverflow::kEllipsis}))));
        });
    return Make<toolkit::Padding>(
        EdgeInsets{.bottom = sizes.spaceBelow},
        toolkit::Row::Make({.crossAxisAlignment = toolkit::CrossAxisAlignment::kStart,
                            .children = {icon, Make<toolkit::Expanded>(text)}}));
  }

 private:
  // Moves the shown text to `next`: at once for the first text, animated for
  // a changed one, not at all for an equal one.
  void followText(const RowText& next) {
    // With both texts equal and the controller resting at 1.0, the first build shows the text
    // without a change.
    if (!hasText_) {
      shown_ = previous_ = next;
      hasText_ = true;
      pending_ = false;
      return;
    }
    // At most one comparison for each arrived component; further builds leave the running change
    // alone.
    if (!pending_) return;
    pending_ = false;
    // Returning here without touching the controller is what lets a change continue when the same
    // entry is sent again.
    if (next == shown_) return;
    previous_ = shown_;
    shown_ = next;
    // Starts from 0 whatever the current value. The returned future is detached, as nothing waits
    // for the end.
    controller_->forward(0.0).detach();
  }

  std::shared_ptr<toolkit::AnimationController> controller_;
  // The text that moves out and the one that moves in. They are equal until the first change.
  RowText previous_{}, shown_{};
  bool hasText_ = false;
  // A new entry (or theme) arrived and has not been compared yet.
  bool pending_ = false;
};

class DialogProgressionCardState final : public toolkit::SingleTickerProviderState<DialogProgressionCard> {
 public:
  void initState() override {
    toolkit::SingleTickerProviderState<DialogProgressionCard>::initState();
    controller_ = toolkit::AnimationController::Make({.duration = kCompletionDuration, .vsync = this});
    // Needs the controller made above; a card that is first built in the COMPLETE state starts its
    // completion here.
    restart();
  }
  void dispose() override {
    controller_->dispose();
    toolkit::SingleTickerProviderState<DialogProgressionCard>::dispose();
  }
  void didUpdateComponent(const toolkit::Component& old) override {
    toolkit::SingleTickerProviderState<DialogProgressionCard>::didUpdateComponent(old);
    restart();
  }

  ComponentRef build(toolkit::BuildContext& context) override {
    const presenter::TLTheme theme = presenter::TLTheme::of(context);
    const ShowDialogProgressionArgs& args = component().args();
    // The count sets the size for the whole list: going from two entries to three shrinks the
    // existing rows too.
    const DialogProgressionSizes sizes = DialogProgressionSizes::forEntryCount(args.dialogentry_size());
    const bool complete = args.state() == ShowDialogProgressionArgs::COMPLETE;
    // An empty box stands in for the picture, so no image is requested unless the dialog is
    // complete and has a URL. The strip's grey shows in its place, also while the picture loads.
    ComponentRef banner = Make<toolkit::SizedBox>(std::nullopt, 0.0);
    if (complete && !args.bannerurl().empty()) {
      banner = Make<presenter::TLImage>(presenter::TLImage::Args{
          .image = toolkit::ImageView::Network(args.bannerurl(), {.fit = toolkit::BoxFit::kFitWidth}, {},
                                               {.excludeFromSemantics = true}),
          .fadeInDuration = toolkit::Duration::zero(),
          .placeholder = Make<toolkit::SizedBox>(std::nullopt, 0.0)});
    }
    // The item builder can run after this build, so it owns a copy of the entries and does not
    // refer to the component's arguments.
    const std::vector<DialogEntry> entries(args.dialogentry().begin(), args.dialogentry().end());
    ComponentRef list = toolkit::ListView::Builder(
        {.itemCount = static_cast<int>(entries.size()),
         .itemBuilder = [entries, sizes](toolkit::BuildContext&, int index) -> ComponentRef {
           const DialogEntry entry =
               index < static_cast<int>(entries.size()) ? entries[index] : DialogEntry::default_instance();
           // The key is the position, not the content. When entry 1 changes from "Friday" to
           // "Monday", the row keeps its state and animates; a row added at the end gets a new
           // state and shows its text at once.
           return Make<DialogEntryRow>(entry, sizes, toolkit::MakeValueKey("entry " + std::to_string(index)));
         }});
    list = Make<presenter::TLScrollViewportDecorations>(list);
    const toolkit::Color titleFrom = CardLook::kSecondaryText.extractFrom(theme);
    const toolkit::Color titleTo = kCompletedTitle.extractFrom(theme);
    const std::string title = args.dialogtitle();
    const toolkit::Color bannerColor = kBannerBackground.extractFrom(theme);
    auto controller = controller_;
    // Banner and list are built once, outside the builder, and reused on each tick; only the
    // strip's height, the offsets and the title colour are computed again.
    ComponentRef layers = Make<toolkit::AnimatedBuilder>(
        controller_, [controller, banner, bannerColor, title, titleFrom, titleTo, list](toolkit::BuildContext&, const ComponentRef&) -> ComponentRef {
          const double phase = CompletionPhase(controller->value());
          // The colour is done after a quarter of the phase: at phase 0.125 it is halfway, from
          // 0.25 on it stays at the final colour.
          const double titlePhase = std::clamp(phase / 0.25, 0.0, 1.0);
          return toolkit::Stack::Make(
              {.alignment = toolkit::Alignment::TopLeft(),
               .fit = toolkit::StackFit::kExpand,
               .children = {
                   toolkit::Positioned::Make(
                       {.left = 0,
                        .top = 0,
                        .right = 0,
                        .height = kBannerHeight * phase,
                        .child = toolkit::Container::Make({.color = bannerColor, .clipBehavior = toolkit::Clip::kHardEdge,
                                                           .child = Make<toolkit::ExcludeSemantics>(banner)})}),
                   toolkit::Positioned::Make(
                       {.left = kSideInset,
                        .top = kTitleTop + (kCompletedTitleTop - kTitleTop) * phase,
                        .right = kSideInset,
                        .child = toolkit::Text::Make({.text = title,
                                                      .style = Sans(toolkit::Color::Lerp(titleFrom, titleTo, titlePhase),
                                                                    32, 1.25),
                                                      .maxLines = 1,
                                                      .overflow = toolkit::TextOverflow::kEllipsis,
                                                      .softWrap = false})}),
                   toolkit::Positioned::Make(
                       {.left = kSideInset,
                        .top = kEntriesTop + (kCompletedEntriesTop - kEntriesTop) * phase,
                        .right = kSideInset,
                        .bottom = 0,
                        .child = list}),
               }});
        });
    return toolkit::Container::Make(
        {.decoration = CardLook::backgroundDecoration(theme),
         .clipBehavior = toolkit::Clip::kHardEdge,
         // The rows stay separate nodes for a screen reader, even under a
         // node that would merge them (a portal's, a card's).
         .child = Make<presenter::RilkVisualElement>(
             ve::VisualElementType(kDialogProgressionVisualElement),
             presenter::RilkVisualElement::Args{
                 .child = toolkit::Semantics::Make({.container = true, .explicitChildNodes = true}, layers)}),
         .key = toolkit::MakeValueKey(std::string(kDialogProgressionViewKey))});
  }

 private:
  // Each arrival in the COMPLETE state replays the completion; any other
  // state collapses the banner at once.
  void restart() {
    if (component().args().state() == ShowDialogProgressionArgs::COMPLETE) {
      // Starts from 0 even after a finished run, so a COMPLETE turn sent again closes the banner
      // and waits out the 2000 ms before it grows again.
      controller_->forward(0.0).detach();
    } else {
      // Back at 0 the phase is 0 as well, which puts the title and the list at their upper
      // offsets.
      controller_->reset();
    }
  }

  std::shared_ptr<toolkit::AnimationController> controller_;
};

}  // namespace

// A count of 0 gets the large sizes as well. Keep iconBoxHeight equal to fontSize * lineHeight (56
// * 1.2142857 = 68 and 40 * 1.2 = 48), or the icon no longer lines up with the first line of text.
DialogProgressionSizes DialogProgressionSizes::forEntryCount(int count) {
  if (count <= 2) {
    return {.fontSize = 56, .lineHeight = 1.2142857142857142, .maxLines = 4, .iconSize = 56, .iconBoxHeight = 68,
            .spaceBelow = 40};
  }
  return {.fontSize = 40, .lineHeight = 1.2, .maxLines = 2, .iconSize = 40, .iconBoxHeight = 48, .spaceBelow = 36};
}

std::string dialogIconAsset(const std::string& iconName) {
  // Built on the first call and never freed. Several names can share an asset; a name listed twice
  // would resolve to its first entry.
  static const auto* table = new std::vector<std::pair<std::vector<std::string>, std::string>>{
      {{"CalendarTitle"}, "assets/ic_calendar.svg"},
      {{"CalendarCalendar"}, "assets/ic_calendar_today.svg"},
      {{"ReminderTitle"}, "assets/ic_reminder.svg"},
      {{"BrisoldeTitle"}, "assets/ic_brisolde.svg"},
      {{"CalendarLocation", "ReminderLocation"}, "assets/ic_location.svg"},
      {{"AlarmDate", "AlarmTime", "CalendarDate", "CalendarTime", "ReminderDate", "ReminderTime", "BrisoldeTime",
        "TimerDuration"},
       "assets/ic_time.svg"},
      {{"AlarmFieldChange", "CalendarFieldChange", "ReminderFieldChange", "AlarmRecurrence", "ReminderRecurrence",
        "BrisoldeRecurrence"},
       "assets/ic_repeat.svg"},
      {{"AlarmMedia"}, "assets/ic_song.svg"},
      {{"AlarmLabel"}, "assets/ic_alarm.svg"},
      {{"TimerTitle"}, "assets/ic_timer.svg"},
      {{"JubbetLabel"}, "assets/ic_kudos.svg"},
      {{"CalendarAttendees", "ReminderRecipient"}, "assets/ic_person.svg"},
      {{"BrisoldeDevice"}, "assets/ic_device.svg"},
  };
  for (const auto& [names, asset] : *table) {
    // The whole name must match, including case: "TimerTitle" finds the timer icon, "timerTitle"
    // falls through to the start icon.
    if (std::find(names.begin(), names.end(), iconName) != names.end()) return asset;
  }
  return kStartIcon;
}

std::unique_ptr<toolkit::State> DialogEntryRow::createState() const { return std::make_unique<DialogEntryRowState>(); }

std::unique_ptr<toolkit::State> DialogProgressionCard::createState() const {
  return std::make_unique<DialogProgressionCardState>();
}

ComponentRef DialogProgressionView::build(toolkit::BuildContext&) {
  using Model = ::orrindale::ferrane::client::applets::image_search::proto::DialogProgressionViewModel;
  // Rebuilds for each new model value. The card has no key and keeps its place in the tree, so its
  // state is kept and receives the new arguments in didUpdateComponent(), where the completion is
  // restarted or reset.
  return Make<toolkit::ValueListenableBuilder<ferrane::Ref<Model>>>(
      model(), [](toolkit::BuildContext&, const ferrane::Ref<Model>& model, const ComponentRef&) -> ComponentRef {
        return Make<DialogProgressionCard>(model->args());
      });
}

}  // namespace dockui::features::cards::dialog_progression

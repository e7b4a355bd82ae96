/*
 * Draws the shopping list and turns touches on its rows into controller calls. The view listens to
 * the model and builds a new list component for each value, so an edit made by the controller
 * comes back as a rebuild. The list lays out a title, the items and an empty end piece with
 * dividers between them. A row does not change its own checked state: a tap or swipe is logged and
 * passed to the controller. The one piece of local state is the animation that fades a newly
 * created item from bold to normal.
 */
#include "dockui/features/cards/shopping_list/shopping_list_view.h"

#include <utility>
#include <vector>

#include "dockui/features/cards/shopping_list/layout.h"
#include "dockui/framework/localization.h"
#include "dockui/framework/logging.h"
#include "dockui/presenter/widgets.buttons/button_icons.h"
#include "dockui/presenter/widgets.visual_element/rilk_visual_element.h"
#include "dockui/presenter/utils/single_touch_widget_tree.h"
#include "dockui/presenter/widgets.theme/theme.h"
#include "dockui/presenter/widgets.card/tl_card.h"
#include "dockui/presenter/widgets.image/tl_image.h"
#include "dockui/presenter/widgets.ripple/tl_ink_well.h"
#include "dockui/shell/deployment/messages.h"
#include "orrindale/api/core_types/image.pb.h"
#include "platform/toolkit/animation/curves.h"
#include "platform/toolkit/animation/transitions.h"
#include "platform/toolkit/animation/tween.h"
#include "platform/toolkit/images/image_view.h"
#include "platform/toolkit/scrolling/dismissible.h"
#include "platform/toolkit/scrolling/scroll_view.h"
#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::features::cards::shopping_list {

namespace {

namespace ve = ::dockui::visualelements;
namespace messages = ::dockui::shell::deployment::messages;
using ::orrindale::api::core_types::productivity::Attachment;
using ::orrindale::api::core_types::productivity::List;
using ::orrindale::api::core_types::productivity::Metadata;
using ::orrindale::api::core_types::productivity::Note;
using toolkit::ComponentRef;
using toolkit::EdgeInsets;
using toolkit::Make;

// An empty locale is passed on as no locale at all, not as a locale named by an empty string.
std::optional<std::string> LocaleArgument(const std::string& locale) {
  if (locale.empty()) return std::nullopt;
  return locale;
}

// A gap after an element: on its right side in either text direction.
ComponentRef After(double gap, ComponentRef child) {
  return Make<toolkit::Padding>(EdgeInsets{.right = gap}, std::move(child));
}

ComponentRef Divider(const presenter::TLTheme& theme) {
  return Make<toolkit::Padding>(
      EdgeInsets{.left = Layout::dividerIndent, .right = Layout::dividerIndent},
      toolkit::Container::Make({.color = Layout::dividerColor.extractFrom(theme), .height = Layout::dividerHeight}));
}

// Plays one animation from the moment the state is created: the text stays bold for the hold time,
// then eases to the normal style. Rebuilding the component does not restart it, since the
// controller is started in initState() and not in build().
class NewItemTextState final : public toolkit::TickerProviderState<NewItemText> {
 public:
  void initState() override {
    toolkit::TickerProviderState<NewItemText>::initState();
    controller_ = toolkit::AnimationController::Make({.duration = Layout::newItemTotalDuration, .vsync = this});
    controller_->forward().detach();
  }
  void dispose() override {
    // The controller goes before the base class is disposed, because it uses this state as its
    // vsync.
    controller_->dispose();
    toolkit::TickerProviderState<NewItemText>::dispose();
  }
  ComponentRef build(toolkit::BuildContext&) override {
    const NewItemText& text = component();
    // The sequence weights are shares of the whole run: 3 s of 3.25 s is about 0.923 for the bold
    // part, leaving about 0.077, or 250 ms, for the change. Deriving both from the layout
    // durations keeps their sum at 1.
    const double hold = std::chrono::duration<double>(Layout::newItemHoldDuration).count();
    const double total = std::chrono::duration<double>(Layout::newItemTotalDuration).count();
    auto style = std::make_shared<const toolkit::TweenSequence<toolkit::TextStyle>>(
        std::vector<toolkit::TweenSequenceItem<toolkit::TextStyle>>{
            {std::make_shared<const toolkit::ConstantTween<toolkit::TextStyle>>(text.bold()), hold / total},
            {toolkit::Chain(toolkit::MakeTween(text.bold(), text.normal()),
                            std::make_shared<const toolkit::CurveTween>(
                                std::make_shared<const toolkit::Cubic>(0.12, 1.0, 0.4, 1.0))),
             (total - hold) / total}});
    auto controller = controller_;
    const std::string content = text.text();
    // Frames rebuild the text alone. The closure holds the controller, the style sequence and a
    // copy of the text, so it needs neither the component nor this state.
    return Make<toolkit::AnimatedBuilder>(
        controller_, [controller, style, content](toolkit::BuildContext&, const ComponentRef&) -> ComponentRef {
          return toolkit::Text::Make({.text = content,
                                      .style = style->transform(controller->value()),
                                      .maxLines = 1,
                                      .overflow = toolkit::TextOverflow::kEllipsis});
        });
  }

 private:
  std::shared_ptr<toolkit::AnimationController> controller_;
};

}  // namespace

ShoppingListLocalizations ShoppingListLocalizations::of(toolkit::BuildContext& context) {
  return ShoppingListLocalizations(ferrane::I18n::localeOf(context));
}

std::string ShoppingListLocalizations::title() const {
  return messages::messageOr("Shopping List", "Shopping List", {}, LocaleArgument(locale_));
}

std::string ShoppingListLocalizations::deleted(const std::string& item) const {
  // The template joins argument 0 and a fixed ending, so "Milk" gives "Milk deleted".
  return messages::messageOr("delete", messages::Template::parse(R"([0, " deleted"])"), {item}, LocaleArgument(locale_));
}

// Returns the first non-empty source URL among the image attachments. Attachments of another type,
// with unreadable data or without a URL are passed over, and an empty string means the item has no
// picture to show.
std::string itemImageUrl(const Note& item) {
  for (const Attachment& attachment : item.attachmentlist()) {
    if (attachment.type() != Attachment::IMAGE) continue;
    ::orrindale::api::core_types::Image image;
    if (!image.ParseFromString(attachment.protobuf().protobufdata())) continue;
    if (!image.sourceurl().empty()) return image.sourceurl();
  }
  return {};
}

std::unique_ptr<toolkit::State> NewItemText::createState() const { return std::make_unique<NewItemTextState>(); }

ComponentRef ShoppingList::buildTitle(toolkit::BuildContext& context) const {
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  std::vector<ComponentRef> children;
  const auto& logos = list_.metadata().providerinfo().logo();
  // Just the first logo is drawn. Without one, the 16-pixel gap is left out too, and the title
  // starts at the row's left padding.
  if (!logos.empty()) {
    toolkit::ImageViewArgs args{.semanticLabel = logos[0].label()};
    children.push_back(After(16, Make<toolkit::SizedBox>(
                                     32.0, 32.0,
                                     toolkit::ImageView::Network(logos[0].url(),
                                                                 {.width = 32, .height = 32, .fit = toolkit::BoxFit::kContain},
                                                                 {}, args))));
  }
  // The localized title stands in when the name field is not set at all; a name that is set is
  // used as it is.
  const std::string title = list_.has_name() ? list_.name() : ShoppingListLocalizations::of(context).title();
  // Takes the width the logo leaves free, which gives a long name a limit at which to be cut with
  // an ellipsis.
  children.push_back(Make<toolkit::Expanded>(Make<toolkit::MergeSemantics>(toolkit::Text::Make(
      {.text = title, .style = Layout::headerTextStyle(theme), .overflow = toolkit::TextOverflow::kEllipsis}))));
  return Make<toolkit::Padding>(EdgeInsets{.left = 44, .top = 44, .right = 44, .bottom = 20},
                                toolkit::Row::Make({.children = std::move(children)}));
}

// Builds the row for a zero-based index into the item list, which must be in range. The content is
// put together first, then wrapped in the touch, semantics and swipe layers inside the
// childBuilder, since logging needs the element controller that is passed in there.
ComponentRef ShoppingList::buildItem(toolkit::BuildContext& context, int index) const {
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  const Note& item = list_.itemlist(index);
  const bool checked = item.state() == Note::CHECKED;

  std::vector<ComponentRef> children;
  // The box just displays the state; taps are taken by the ink well around the whole row.
  children.push_back(After(32, Make<toolkit::SizedBox>(
                                   40.0, 40.0,
                                   Make<toolkit::Center>(Make<presenter::TLCheckbox>(
                                       checked, checked ? Layout::checkedCheckboxColor.extractFrom(theme)
                                                        : Layout::uncheckedCheckboxColor.extractFrom(theme))))));
  const std::string image = itemImageUrl(item);
  if (!image.empty()) {
    children.push_back(After(32, Make<toolkit::SizedBox>(
                                     100.0, 100.0,
                                     Make<presenter::TLCard>(presenter::TLImage::autoSizeImage(image, toolkit::BoxFit::kCover),
                                                             true))));
  }
  // An item marked as just created starts bold and settles into the normal item style, while
  // others are drawn in that style from the start.
  ComponentRef text = item.metadata().operation() == Metadata::OPERATION_CREATED
                          ? Make<NewItemText>(item.content(), Layout::newItemTextStyle(theme), Layout::itemTextStyle(theme))
                          : toolkit::Text::Make({.text = item.content(),
                                                 .style = Layout::itemTextStyle(theme),
                                                 .maxLines = 1,
                                                 .overflow = toolkit::TextOverflow::kEllipsis});
  children.push_back(Make<toolkit::Expanded>(After(Layout::itemTextPadding, text)));
  // The minimum includes the padding: a 40-pixel checkbox plus 24 above and below makes 88, which
  // is raised to 100, while a row with a 100-pixel picture comes to 148.
  ComponentRef content = Make<toolkit::ConstrainedBox>(
      toolkit::BoxConstraints{.minHeight = 100},
      Make<toolkit::Padding>(EdgeInsets{.left = 44, .top = 24, .right = 44, .bottom = 24},
                             toolkit::Row::Make({.children = std::move(children)})));

  // Recipe ingredients can be ticked but not swiped away.
  const bool swipeable = list_.displaystyle() != List::DISPLAY_RECIPE_INGREDIENTS;
  auto controller = controller_;
  // The message and the text direction are worked out now, while the build context is at hand, for
  // use when a swipe happens later.
  const std::string deleted = ShoppingListLocalizations::of(context).deleted(item.content());
  const toolkit::TextDirection direction = toolkit::Directionality::Of(context);
  // This label goes to the ink well and carries the item's text in redacted form; the semantics
  // label below uses the full text.
  const std::string label = "ShoppingCheckbox(" + ferrane::redact(item.content()) + ")";
  // The callbacks run after this method has returned, so they capture this Ref instead of the
  // reference into the list.
  const ferrane::Ref<Note> shown(item);
  return Make<presenter::RilkVisualElement>(
      ve::VisualElementType(kShoppingListItemVisualElement),
      presenter::RilkVisualElement::Args{
          .childBuilder = [content, controller, shown, swipeable, deleted, direction, label,
                           checked](const ve::VisualElementController& element) -> ComponentRef {
            // Shared by touch and the semantics action, so both log the tap and send the same
            // item. The ink well gets the returned future, while the semantics action detaches it.
            auto toggle = [element, controller, shown] {
              ve::logTap(element);
              return controller->updateCheckedState(shown).then([](const auto&) {});
            };
            // The row is presented as one node with the item's text and checked state. As
            // excludeSemantics leaves out what lies below, the tap action has to be given here
            // again.
            ComponentRef row = toolkit::Semantics::Make(
                {.label = shown->content(),
                 .checked = checked,
                 .onTap = [toggle] { toggle().detach(); },
                 .container = true,
                 .excludeSemantics = true},
                Make<presenter::TLInkWell>(content, label, presenter::TLInkWell::Args{.onTap = toggle}));
            if (!swipeable) return row;
            return toolkit::Dismissible::Make(
                {.child = row,
                 .direction = toolkit::DismissDirection::kStartToEnd,
                 .onDismissed =
                     [element, controller, shown, deleted, direction](toolkit::DismissDirection) {
                       // The swipe is logged and announced without waiting for the deletion, so
                       // the announcement does not depend on the query succeeding.
                       ve::logSwipe(element);
                       toolkit::SemanticsService::announce(deleted, direction).detach();
                       controller->deleteItem(shown).detach();
                     },
                 .key = toolkit::MakeValueKey("dismissible " + shown->metadata().id())});
          },
          .elementIndex = index,
          .key = toolkit::MakeValueKey("item " + item.metadata().id())});
}

// Adds two entries to the items: the title at index 0 and an empty box at the end. With three
// items there are five entries, where 1 to 3 show items 0 to 2 and 4 is the box.
ComponentRef ShoppingList::build(toolkit::BuildContext& context) const {
  const presenter::TLTheme theme = presenter::TLTheme::of(context);
  const int items = list_.itemlist_size();
  const ShoppingList* self = this;
  ComponentRef list = toolkit::ListView::Separated(
      {.itemCount = items + 2,
       .itemBuilder = [self, items](toolkit::BuildContext& context, int index) -> ComponentRef {
         if (index == 0) return self->buildTitle(context);
         if (index <= items) return self->buildItem(context, index - 1);
         // Separators stand between entries, so this box of no height gives the last item a
         // divider below it. An empty list still shows the title and one divider.
         return Make<toolkit::SizedBox>(std::nullopt, 0.0);
       },
       .separatorBuilder = [theme](toolkit::BuildContext&, int) -> ComponentRef { return Divider(theme); }});
  toolkit::BoxDecoration background;
  background.gradient = Layout::background(theme);
  return Make<presenter::RilkVisualElement>(
      ve::VisualElementType(kShoppingListVisualElement),
      presenter::RilkVisualElement::Args{
          .veKey = toolkit::MakeValueKey(std::string(kShoppingListKey)),
          .child = Make<presenter::SingleTouchWidgetTree>(
              toolkit::Container::Make({.decoration = background, .child = Make<presenter::TLScrollViewportDecorations>(list)}))});
}

// The builder captures the controller client and takes the list from the model value it is handed,
// so each change of the model gives a fresh ShoppingList with the same controller.
ComponentRef ShoppingListView::build(toolkit::BuildContext&) {
  auto controllerClient = controller();
  using Model = ::orrindale::ferrane::client::applets::shopping_list::ShoppingListModel;
  return Make<toolkit::ValueListenableBuilder<ferrane::Ref<Model>>>(
      model(), [controllerClient](toolkit::BuildContext&, const ferrane::Ref<Model>& model,
                                  const ComponentRef&) -> ComponentRef {
        return Make<ShoppingList>(model->args().list().list(), controllerClient);
      });
}

}  // namespace dockui::features::cards::shopping_list

// dockui/features/cards/shopping_list/shopping_list_view.h
//
// The shopping list screen:
// - ShoppingListView: the toolkit view of a ShoppingListModel, rebuilt from
//   every model;
// - ShoppingList: the screen of one list on the card background, inside the
//   visual element 66014 (key "shopping_list"), one finger at a time: a
//   scrolling list of the title row, one row per item and an empty last
//   entry, with a divider between every two. The title row shows the first
//   logo of the list's provider (32 × 32) and the list's name, else the
//   localized "Shopping List". An item row (visual element 66015 with the
//   item's position) shows a checkbox, the item's image in a 100 × 100 rounded
//   card when it has one, and its text; a tap ticks or unticks it through the
//   controller; a swipe from the start edge deletes it, except in a recipe's
//   ingredients. A just-created item is bold for 3 s, then eases back to the
//   normal weight over 250 ms.
// - ShoppingListLocalizations: the texts in the locale of the screen.
// - itemImageUrl(): the first non-empty source URL among an item's IMAGE
//   attachments, else empty.
#pragma once

#include <memory>
#include <string>

#include "dockui/client/view_host.h"
#include "orrindale/api/core_types/productivity.pb.h"
#include "orrindale/ferrane/client/applets/shopping_list/shopping_list_model.pb.h"
#include "orrindale/ferrane/client/applets/shopping_list/shopping_list_view_controller.ferrane.h"
#include "platform/toolkit/animation/ticker.h"
#include "platform/toolkit/animation/animation.h"
#include "platform/toolkit/painting/text.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::features::cards::shopping_list {

inline constexpr int kShoppingListVisualElement = 66014;
inline constexpr int kShoppingListItemVisualElement = 66015;
inline constexpr char kShoppingListKey[] = "shopping_list";

using ShoppingListControllerClient = ::orrindale::ferrane::client::applets::shopping_list::ShoppingListViewControllerClient;

class ShoppingListLocalizations {
 public:
  static ShoppingListLocalizations of(toolkit::BuildContext& context);
  explicit ShoppingListLocalizations(std::string locale) : locale_(std::move(locale)) {}
  // "Shopping List"
  std::string title() const;
  // "<item> deleted"
  std::string deleted(const std::string& item) const;

 private:
  std::string locale_;
};

std::string itemImageUrl(const ::orrindale::api::core_types::productivity::Note& item);

class ShoppingList final : public toolkit::StatelessComponent {
 public:
  ShoppingList(::orrindale::api::core_types::productivity::List list,
               std::shared_ptr<ShoppingListControllerClient> controller, toolkit::KeyRef key = nullptr)
      : StatelessComponent(std::move(key)), list_(std::move(list)), controller_(std::move(controller)) {}
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  toolkit::ComponentRef buildTitle(toolkit::BuildContext& context) const;
  toolkit::ComponentRef buildItem(toolkit::BuildContext& context, int index) const;

  ::orrindale::api::core_types::productivity::List list_;
  std::shared_ptr<ShoppingListControllerClient> controller_;
};

// NewItemText: an item's text that starts in the bold style and, after the
// hold, eases into the normal one; runs once from its first build.
class NewItemText final : public toolkit::StatefulComponent {
 public:
  NewItemText(std::string text, toolkit::TextStyle bold, toolkit::TextStyle normal, toolkit::KeyRef key = nullptr)
      : StatefulComponent(std::move(key)), text_(std::move(text)), bold_(std::move(bold)), normal_(std::move(normal)) {}
  std::unique_ptr<toolkit::State> createState() const override;
  const std::string& text() const { return text_; }
  const toolkit::TextStyle& bold() const { return bold_; }
  const toolkit::TextStyle& normal() const { return normal_; }

 private:
  std::string text_;
  toolkit::TextStyle bold_, normal_;
};

class ShoppingListView final
    : public ferrane::client::SkeinView<::orrindale::ferrane::client::applets::shopping_list::ShoppingListModel,
                                        ShoppingListControllerClient> {
 public:
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;
};

}  // namespace dockui::features::cards::shopping_list

// dockui/features/answers/knowledge_answers/properties.h
//
// The property rows of a knowledge answer:
// - AttributionViewModel and PropertyViewModel: what one row shows.
// - PropertyContainer: one property row: the upper-cased name (headline small)
//   8 px above the text of at most kMaxLines lines (title small), one
//   accessibility node, then the attributions on one line (body small, visual
//   element 88463) 8 px below; the styles come from the layout's text theme.
//   Name, text and attributions each enter through the answer's timeline
//   under keys of their own ("property title(<token>)" and so on), made anew
//   for a new entity token.
// - Properties: the first rows of an answer under its header: two while the
//   answer's hide-shelves notifier holds true, one while it holds false, with a
//   kRowGap gap between rows, in a leading-aligned column only as tall as its rows.
//   Without rows it shows an empty box and does not listen to the notifier.
//
// Example:
//   auto notifier = std::make_shared<toolkit::ValueNotifier<bool>>(true);
//   toolkit::Make<Properties>(rows, "token", openLink, notifier);
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dockui/features/answers/knowledge_answers/attributions/attributions.h"
#include "platform/toolkit/foundation/listenable.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::features::answers::knowledge_answers {

struct PropertyViewModel {
  std::string name;
  std::string text;
  std::vector<AttributionViewModel> attributions;
};

// Opens the link of an attribution, for the answer's entity token.
using OpenAttributionsLink = std::function<void(const AttributionViewModel& attribution, const std::string& entityToken)>;

class PropertyContainer : public toolkit::StatefulComponent {
 public:
  static constexpr int kMaxLines = 2;
  static constexpr int kAttributionsVeType = 88463;

  PropertyContainer(std::string name, std::string text, std::string entityToken,
                    OpenAttributionsLink openAttributionsLink, std::vector<AttributionViewModel> attributions,
                    int maxLines = kMaxLines);

  const std::string& name() const { return name_; }
  const std::string& text() const { return text_; }
  const std::string& entityToken() const { return entityToken_; }
  const std::vector<AttributionViewModel>& attributions() const { return attributions_; }
  int maxLines() const { return maxLines_; }
  const OpenAttributionsLink& openAttributionsLink() const { return openAttributionsLink_; }

  std::unique_ptr<toolkit::State> createState() const override;

 private:
  std::string name_;
  std::string text_;
  std::string entityToken_;
  OpenAttributionsLink openAttributionsLink_;
  std::vector<AttributionViewModel> attributions_;
  int maxLines_;
};

class PropertyContainerState final : public toolkit::StateOf<PropertyContainer> {
 public:
  void initState() override;
  void didUpdateComponent(const toolkit::Component& old) override;
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;
  const std::shared_ptr<const toolkit::GlobalKey>& titleKey() const { return titleKey_; }
  const std::shared_ptr<const toolkit::GlobalKey>& textKey() const { return textKey_; }
  const std::shared_ptr<const toolkit::GlobalKey>& attributionsKey() const { return attributionsKey_; }

 private:
  void renewKeys();
  std::shared_ptr<const toolkit::GlobalKey> titleKey_, textKey_, attributionsKey_;
};

class Properties : public toolkit::StatelessComponent {
 public:
  static constexpr double kRowGap = 40;

  Properties(std::vector<PropertyViewModel> properties, std::string entityToken,
             OpenAttributionsLink openAttributionsLink,
             std::shared_ptr<toolkit::ValueListenable<bool>> hideShelvesNotifier);

  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  struct Rows {
    std::vector<PropertyViewModel> properties;
    std::string entityToken;
    OpenAttributionsLink openAttributionsLink;
  };
  static toolkit::ComponentRef buildRows(const Rows& rows, bool hideShelves);

  // Shared with the builder, which may outlive this component object.
  std::shared_ptr<const Rows> rows_;
  std::shared_ptr<toolkit::ValueListenable<bool>> hideShelvesNotifier_;
};

}  // namespace dockui::features::answers::knowledge_answers

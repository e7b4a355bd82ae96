// dockui/presenter/feature_headers/feature_headers.h
//
// Components that feature screens place in their views:
// - knowledge_list::Header: a list answer's heading, its title (with " / "
//   when a subtitle follows) in the secondary grey, then the subtitle in the
//   primary text colour, on one line ending in an ellipsis;
// - knowledge_entity::Header: a single entity's heading (title, optional
//   ratings, subtitle), built by its internal::HeaderState; the feature that
//   shows it supplies the title element and the entrance of each line through
//   a knowledge_entity::HeaderLines above it;
// - internal::ImageHolder: a tappable picture in the place image card; a theme
//   change recolours the card around the same picture, which is not loaded
//   again;
// - internal::AssistivePanel: the browser's assistive side panel, whose content
//   the browser window's panel content builder makes for the current theme.
// The three stateless ones follow the theme of the tree above them.
//
// Example:
//   Make<knowledge_list::Header>("Tallest buildings", "In the world");
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "dockui/presenter/widgets.theme/theme.h"
#include "orrindale/api/core_types/image.pb.h"
#include "platform/toolkit/painting/text.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::presenter {

namespace knowledge_list {

class Header final : public toolkit::StatelessComponent {
 public:
  static constexpr const char* kSeparator = " / ";
  Header(std::string title, std::string subtitle, toolkit::KeyRef key = nullptr)
      : StatelessComponent(std::move(key)), title_(std::move(title)), subtitle_(std::move(subtitle)) {}
  // The title run: the title, followed by " / " when there is a subtitle.
  std::string buildTitle() const;
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  std::string title_;
  std::string subtitle_;
};

}  // namespace knowledge_list

namespace knowledge_entity {

// What the feature around an entity header adds to it: the title element
// (plain two-line text when unset) and `add`, which hands each line to the
// feature's entrance timeline under the line's key (the line as it is when
// unset).
class HeaderLines final : public toolkit::InheritedComponent {
 public:
  struct Hooks {
    std::function<toolkit::ComponentRef(toolkit::BuildContext& context, const std::string& title)> title{};
    std::function<toolkit::ComponentRef(toolkit::ComponentRef child, toolkit::KeyRef key)> add{};
  };
  HeaderLines(Hooks hooks, toolkit::ComponentRef child, toolkit::KeyRef key = nullptr)
      : InheritedComponent(std::move(child), std::move(key)), hooks_(std::move(hooks)) {}
  const Hooks& hooks() const { return hooks_; }
  // The nearest one above (a dependency), or null.
  static const HeaderLines* of(toolkit::BuildContext& context);
  bool updateShouldNotify(const InheritedComponent&) const override { return true; }

 private:
  Hooks hooks_;
};

// A ratings element that can tell whether it shows anything; the header
// leaves out one that does not.
class RatingsContent {
 public:
  virtual ~RatingsContent() = default;
  virtual bool hasContent() const = 0;
};

class Header final : public toolkit::StatefulComponent {
 public:
  Header(std::string title, std::string subtitle, std::string entityToken, toolkit::ComponentRef ratings = nullptr,
         toolkit::KeyRef key = nullptr)
      : StatefulComponent(std::move(key)),
        title_(std::move(title)),
        subtitle_(std::move(subtitle)),
        entityToken_(std::move(entityToken)),
        ratings_(std::move(ratings)) {}
  const std::string& title() const { return title_; }
  const std::string& subtitle() const { return subtitle_; }
  const std::string& entityToken() const { return entityToken_; }
  const toolkit::ComponentRef& ratings() const { return ratings_; }
  std::unique_ptr<toolkit::State> createState() const override;

 private:
  std::string title_;
  std::string subtitle_;
  std::string entityToken_;
  toolkit::ComponentRef ratings_;
};

}  // namespace knowledge_entity

// The place image card: a themed container card (radius 16, padding 4, no
// margin and no border, the gradient shadow, content clipped) in 0xFFDADCE0 /
// 0xFF5F6368 around the picture.
toolkit::ComponentRef placeImageCard(const TLTheme& theme, toolkit::ComponentRef picture);

namespace internal {

// The knowledge-entity header's state: new keys for its three lines whenever
// the entity token changes ("knowledge header title(<token>)" and so on); the
// title (two lines at most), 12 pixels of space (8 when ratings are given),
// the ratings when given and with content, the subtitle when not empty (two
// lines, ellipsized), then 44 pixels of space. Each line goes through the
// HeaderLines' `add` with its key.
class HeaderState final : public toolkit::StateOf<knowledge_entity::Header> {
 public:
  void initState() override;
  void didUpdateComponent(const toolkit::Component& old) override;
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;
  const std::shared_ptr<const toolkit::GlobalKey>& titleKey() const { return titleKey_; }
  const std::shared_ptr<const toolkit::GlobalKey>& ratingsKey() const { return ratingsKey_; }
  const std::shared_ptr<const toolkit::GlobalKey>& subtitleKey() const { return subtitleKey_; }

 private:
  void renewKeys();
  std::shared_ptr<const toolkit::GlobalKey> titleKey_, ratingsKey_, subtitleKey_;
};

class ImageHolder final : public toolkit::StatelessComponent {
 public:
  ImageHolder(orrindale::api::core_types::Image image, std::function<void()> onTap, toolkit::KeyRef key = nullptr)
      : StatelessComponent(std::move(key)), image_(std::move(image)), onTap_(std::move(onTap)) {}
  const orrindale::api::core_types::Image& image() const { return image_; }
  const std::function<void()>& onTap() const { return onTap_; }
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  orrindale::api::core_types::Image image_;
  std::function<void()> onTap_;
};

// The five values the assistive layer hands the panel, passed unchanged to the
// panel content builder.
struct AssistivePanelValues {
  std::shared_ptr<const void> model;              // the layer's model message
  std::shared_ptr<const void> browserController;  // the client the chips report to
  bool wideLayout = false;
  std::shared_ptr<const void> chipValue;          // what every navigation chip receives
  bool showPageSummary = false;
};
using AssistivePanelContentBuilder =
    std::function<toolkit::ComponentRef(const AssistivePanelValues& values, const TLTheme& theme)>;

class AssistivePanel final : public toolkit::StatelessComponent {
 public:
  AssistivePanel(AssistivePanelValues values, AssistivePanelContentBuilder content, toolkit::KeyRef key = nullptr)
      : StatelessComponent(std::move(key)), values_(std::move(values)), content_(std::move(content)) {}
  toolkit::ComponentRef build(toolkit::BuildContext& context) const override;

 private:
  AssistivePanelValues values_;
  AssistivePanelContentBuilder content_;
};

}  // namespace internal
}  // namespace dockui::presenter

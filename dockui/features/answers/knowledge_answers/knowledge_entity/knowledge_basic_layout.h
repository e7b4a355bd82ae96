// KnowledgeBasicLayout: the frame of a knowledge answer page.
// - The answer in two columns inside a slowly self-scrolling list (44 px at
//   the sides): the header and properties at the left (two thirds), the side
//   image and the attributions at the right (one third, left empty without
//   either), over the background (a themed radial gradient by default), all
//   handed to the Shelves that show the server's shelves below the answer.
// - AnswerMeasures: what the shelves must know of the answer. After each
//   build while the shelves are hidden it follows the whole answer's height;
//   the first frame with the shelves shown measures the collapsed answer
//   (a side image raises it to 240, 0.73 of the screen caps it, 44 added) and
//   makes the shelves' scroll physics; from then on nothing is measured again.
//   The property answer page measures its answer with it too.
//
// Example:
//   Make<KnowledgeBasicLayout>(KnowledgeBasicLayout::Args{
//       .header = header, .properties = properties, .viewHandles = handles,
//       .hideShelvesNotifier = hide});
#pragma once

#include <algorithm>
#include <functional>
#include <limits>
#include <list>
#include <memory>
#include <optional>
#include <vector>

#include "dockui/client/view_type.h"
#include "dockui/features/answers/answer_shelves/shelves_scroll_physics.h"
#include "dockui/features/answers/knowledge_answers/background/background.h"
#include "platform/toolkit/foundation/listenable.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/scrolling/scroll.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::features::answers::knowledge_answers {

// Takes the colours a background took from its picture.
using ImageChangeCallback = std::function<void(const ColorPalette& palette)>;
using ViewHandles = std::vector<ferrane::Ref<ferrane::client::portals::ViewHandle>>;

// The laid-out height of the element that carries `key`, or none.
std::optional<double> laidOutHeight(const std::shared_ptr<const toolkit::GlobalKey>& key);

// `child` only while the shelves are hidden, rebuilt when that changes.
toolkit::ComponentRef WhileShelvesHidden(const std::shared_ptr<toolkit::ValueNotifier<bool>>& hide,
                                         toolkit::ComponentRef child);

// Runs `pass` after the current frame while `alive` holds true.
void RunAfterFrame(std::weak_ptr<bool> alive, std::function<void()> pass);

// The page's themed radial gradient: white to 0xFFF1F3F4 in the light theme,
// 0xFF202124 to 0xFF18191A in the dark one, from (-0.6, -0.6), radius 1.89.
toolkit::ComponentRef ThemedGradientBox();

class AnswerMeasures {
 public:
  static constexpr double kShelfHeightFactor = 0.73;
  static constexpr double kSideImageMinHeight = 240;
  static constexpr double kAnswerBottom = 44;

  // The answer's collapsed height above the shelves for a measured height.
  static double collapsedHeight(double measured, bool hasSideImage, double screenHeight);

  // The screen's height; the whole answer starts as tall as the screen.
  void setScreenHeight(double height);
  double screenHeight() const { return screenHeight_; }
  // The collapsed height, never above the screen's (clampMinHeight() makes
  // the stored one so).
  double mainAnswerMinHeight() const { return std::min(minHeight_, screenHeight_); }
  void clampMinHeight() { minHeight_ = mainAnswerMinHeight(); }
  double mainAnswerMaxHeight() const { return maxHeight_; }
  const std::shared_ptr<const answer_shelves::ShelvesScrollPhysics>& physics() const { return physics_; }
  bool measuring() const { return physics_ == nullptr; }

  // The whole answer measured `height` tall; true when the stored height
  // changed (the page must rebuild).
  bool takeWholeHeight(double height);
  // The collapsed answer measured; makes the physics. True when the
  // collapsed height changed.
  bool takeCollapsedHeight(double measured, bool hasSideImage,
                           std::shared_ptr<toolkit::ValueListenable<bool>> hideShelvesNotifier);

 private:
  double screenHeight_ = 0;
  double minHeight_ = std::numeric_limits<double>::infinity();
  double maxHeight_ = std::numeric_limits<double>::infinity();
  std::shared_ptr<const answer_shelves::ShelvesScrollPhysics> physics_;
};

// The hide-shelves flag of an answer page: 3 s after each change of the
// page's model it is set to whether the model of that moment has no shelves
// (every change has its own wait). Destroying it removes its listener and
// cancels its waits, so nothing reaches a page that is gone.
class ShelvesFlag {
 public:
  static constexpr toolkit::Duration kDelay = std::chrono::seconds(3);
  ShelvesFlag(std::shared_ptr<toolkit::Listenable> model, std::function<bool()> hasShelves);
  ~ShelvesFlag();
  ShelvesFlag(const ShelvesFlag&) = delete;
  ShelvesFlag& operator=(const ShelvesFlag&) = delete;
  // Created true; true while the shelves are hidden.
  const std::shared_ptr<toolkit::ValueNotifier<bool>>& notifier() const { return notifier_; }

 private:
  std::shared_ptr<toolkit::Listenable> model_;
  std::function<bool()> hasShelves_;
  std::shared_ptr<toolkit::ValueNotifier<bool>> notifier_ = std::make_shared<toolkit::ValueNotifier<bool>>(true);
  toolkit::ListenerRef listener_;
  std::list<toolkit::Timer> waits_;
};

class KnowledgeBasicLayout final : public toolkit::StatefulComponent {
 public:
  struct Args {
    toolkit::ComponentRef header{};
    toolkit::ComponentRef attributions{};
    toolkit::ComponentRef background{};
    toolkit::ComponentRef properties{};
    toolkit::ComponentRef sideImage{};
    ViewHandles viewHandles{};
    // Shared with the page's elements; true while the shelves are hidden.
    std::shared_ptr<toolkit::ValueNotifier<bool>> hideShelvesNotifier{};
    bool isLowRes = false;
    toolkit::KeyRef key{};
  };
  // The box under the side image that holds the attributions.
  static constexpr double kAttributionsWidth = 296;

  explicit KnowledgeBasicLayout(Args args) : StatefulComponent(args.key), args_(std::move(args)) {}
  const Args& args() const { return args_; }
  std::unique_ptr<toolkit::State> createState() const override;

 private:
  Args args_;
};

class KnowledgeBasicLayoutState final : public toolkit::StateOf<KnowledgeBasicLayout> {
 public:
  const AnswerMeasures& measures() const { return measures_; }
  const std::shared_ptr<toolkit::ScrollController>& scrollController() const { return scrollController_; }

  void didChangeDependencies() override;
  void dispose() override;
  toolkit::ComponentRef build(toolkit::BuildContext& context) override;

 private:
  void measureWhole();
  void measureCollapsed();
  void afterFrame(std::function<void()> pass);
  toolkit::ComponentRef leftSide() const;
  toolkit::ComponentRef rightSide() const;
  toolkit::ComponentRef attributions() const;

  AnswerMeasures measures_;
  std::shared_ptr<toolkit::ScrollController> scrollController_ = std::make_shared<toolkit::ScrollController>();
  std::shared_ptr<const toolkit::GlobalKey> leftSideKey_ = std::make_shared<toolkit::GlobalKey>("left side");
  std::shared_ptr<const toolkit::GlobalKey> rowKey_ = std::make_shared<toolkit::GlobalKey>("row");
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace dockui::features::answers::knowledge_answers

// Shelves: an answer with rows of server-rendered cards below it, on one
// vertically scrolling page over a background.
// - The background is painted behind everything. Once the page scrolls (or
//   while the shelves show), it stays in place and is blurred and dimmed in
//   tenths of the scroll towards the end of the answer; on low-resolution
//   screens it is never blurred or dimmed.
// - The answer box moves over 750 ms between its height while the shelves
//   show and its height while they are hidden. While they show, a tap on the
//   answer hides them (sets `hideShelvesNotifier` to true); the attributions
//   show only while they are hidden.
// - Each shelf is a portal of its view handle, at most 0.73 of the screen
//   tall (the last one at most the screen).
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "dockui/client/view_type.h"
#include "platform/toolkit/foundation/listenable.h"
#include "platform/toolkit/scrolling/scroll.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::features::answers::answer_shelves {

class Shelves final : public toolkit::StatefulComponent {
 public:
  struct Args {
    std::vector<ferrane::Ref<ferrane::client::portals::ViewHandle>> viewHandles{};
    // Owned by the caller; required.
    std::shared_ptr<toolkit::ScrollController> scrollController{};
    toolkit::ScrollPhysicsRef physics{};
    // Owned by the caller; true while the shelves are hidden. Required.
    std::shared_ptr<toolkit::ValueNotifier<bool>> hideShelvesNotifier{};
    std::optional<double> mainAnswerMinHeight{};
    std::optional<double> mainAnswerMaxHeight{};
    toolkit::ComponentRef mainAnswer{};
    toolkit::ComponentRef attributions{};
    toolkit::ComponentRef background{};
    // Of the outer stack; the top left when none.
    std::optional<toolkit::Alignment> alignment{};
    bool isLowRes = false;
    toolkit::KeyRef key{};
  };
  explicit Shelves(Args args);
  static toolkit::ComponentRef Make(Args args) { return std::make_shared<const Shelves>(std::move(args)); }
  const Args& args() const { return args_; }
  std::unique_ptr<toolkit::State> createState() const override;

 private:
  Args args_;
};

}  // namespace dockui::features::answers::answer_shelves

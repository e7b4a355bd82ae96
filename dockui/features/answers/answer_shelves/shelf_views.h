// The search-UI-kit views of a list of shelves, one per shelf in order, each
// with its own command set and its shelf's element output.
#pragma once

#include <memory>
#include <vector>

#include "dockui/client/zembla/zembla.h"
#include "dockui/framework/disposable.h"
#include "dockui/presenter/system.zembla/rilk_zembla.h"
#include "orrindale/api/client_op/ui.pb.h"

namespace dockui::features::answers::answer_shelves {

struct AnswerShelvesHelpers {
  // Each shelf's view proxy, made under `host` with the commands of
  // `commandsFactory` (fresh service clients per shelf) and given its
  // `zembla.elementsOutput`. Fails with the first failing shelf.
  static toolkit::Future<std::vector<std::shared_ptr<ferrane::zembla::ZemblaViewProxy>>> createShelfViews(
      std::vector<::orrindale::api::client_op::ui::Shelf> shelves,
      std::shared_ptr<ferrane::zembla::ZemblaViewFactory> viewFactory,
      std::shared_ptr<presenter::RilkZemblaCommandsFactory> commandsFactory, std::shared_ptr<ferrane::LifecycleHost> host,
      ferrane::Ref<presenter::activity::ActivityServiceHandle> activity, presenter::CardViewProxy viewProxy);
};

}  // namespace dockui::features::answers::answer_shelves

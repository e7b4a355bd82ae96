/*
 * Builds one view per shelf, strictly one after another, so the result keeps the order of the
 * shelves. The parameters are taken by value because the coroutine still uses them after it
 * suspends.
 */
#include "dockui/features/answers/answer_shelves/shelf_views.h"

#include <utility>

namespace dockui::features::answers::answer_shelves {

toolkit::Future<std::vector<std::shared_ptr<ferrane::zembla::ZemblaViewProxy>>> AnswerShelvesHelpers::createShelfViews(
    std::vector<::orrindale::api::client_op::ui::Shelf> shelves,
    std::shared_ptr<ferrane::zembla::ZemblaViewFactory> viewFactory,
    std::shared_ptr<presenter::RilkZemblaCommandsFactory> commandsFactory, std::shared_ptr<ferrane::LifecycleHost> host,
    ferrane::Ref<presenter::activity::ActivityServiceHandle> activity, presenter::CardViewProxy viewProxy) {
  std::vector<std::shared_ptr<ferrane::zembla::ZemblaViewProxy>> views;
  for (const auto& shelf : shelves) {
    ferrane::Ref<ferrane::zembla::ze::ElementsOutput> output(shelf.zembla().elementsoutput());
    // Each shelf gets commands of its own, and their disposal is registered before the view is
    // awaited, so it is in place even if creation fails.
    auto commands = std::make_shared<presenter::RilkZemblaCommands>(commandsFactory->create(activity, viewProxy));
    // The speech subscription of the commands ends with the host.
    host->addDisposeCallback(ferrane::DisposeCallback([commands] { return commands->dispose(); }));
    auto created = viewFactory->createZemblaViewProxy(commands->handlers(), host);
    auto view = co_await created;
    auto modelSet = view->setElementsOutput(output);
    co_await modelSet;
    // Added only once its output is set. If the second of three shelves fails, the third is never
    // begun and no list is returned.
    views.push_back(std::move(view));
  }
  co_return views;
}

}  // namespace dockui::features::answers::answer_shelves

// FakeZemblaView and FakeZemblaViewFactory: search cards as the code that
// shows them sees them. A view records the outputs, themes and data reads it
// is given and answers reads with `data`; the factory makes views, records
// their parents, and fails the making of one when told to.
//
// Example:
//   auto factory = std::make_shared<FakeZemblaViewFactory>();
//   factory->namePrefix = "shelf ";       // handles named "shelf 1", "shelf 2", ...
//   // ... the controller under test shows two cards ...
//   factory->made[1]->themes;             // {zi::DARK}
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dockui/client/view_type.h"
#include "dockui/client/zembla/zembla.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/future.h"

namespace ferrane::zembla::testing {

class FakeZemblaView final : public ZemblaViewProxy {
 public:
  // A view without a handle, or with a handle of that name.
  explicit FakeZemblaView(size_t handlerCount = 0, const std::string& name = "")
      : handlerCount(handlerCount),
        handle_(name.empty() ? Ref<client::portals::ViewHandle>()
                             : client::newSkeinViewHandle(
                                   name, Ref<::orrindale::ferrane::client::core::impl::ViewHostInterfaceHandle>())) {}

  // How many command handlers the view was made with.
  size_t handlerCount;
  // Every output (serialized), theme and data key, in order.
  std::vector<std::string> outputs;
  std::vector<zi::ThemeKey> themes;
  std::vector<std::string> reads;
  // What data reads answer.
  std::string data;

  toolkit::Future<void> setElementsOutput(Ref<ze::ElementsOutput> output) override {
    outputs.push_back(output->SerializeAsString());
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> setTheme(zi::ThemeKey key) override {
    themes.push_back(key);
    return toolkit::MakeFuture();
  }
  toolkit::Future<std::string> getData(const std::string& key) override {
    reads.push_back(key);
    return toolkit::MakeFuture(data);
  }
  const Ref<client::portals::ViewHandle>& viewHandle() const override { return handle_; }

 private:
  Ref<client::portals::ViewHandle> handle_;
};

class FakeZemblaViewFactory final : public ZemblaViewFactory {
 public:
  // Set: view N (from 1) gets a handle named `namePrefix` + N.
  std::string namePrefix;
  // The making of view `failAt` (from 0) fails (StateError "no views").
  int failAt = -1;
  std::vector<std::shared_ptr<FakeZemblaView>> made;
  // Held weakly: the parent is often the controller that owns this factory, and
  // a strong reference would keep both alive after the test.
  std::vector<std::weak_ptr<LifecycleHost>> parents;

  toolkit::Future<std::shared_ptr<ZemblaViewProxy>> createZemblaViewProxy(
      std::vector<ZemblaCommandHandlerRef> handlers, std::shared_ptr<LifecycleHost> parent) override {
    parents.push_back(parent);
    if (static_cast<int>(made.size()) == failAt) {
      return toolkit::Future<std::shared_ptr<ZemblaViewProxy>>::Failed(toolkit::StateError("no views"));
    }
    const std::string name = namePrefix.empty() ? "" : namePrefix + std::to_string(made.size() + 1);
    made.push_back(std::make_shared<FakeZemblaView>(handlers.size(), name));
    return toolkit::MakeFuture(std::shared_ptr<ZemblaViewProxy>(made.back()));
  }
};

}  // namespace ferrane::zembla::testing

// dockui/presenter/utils/node_extension.h
//
// Helpers on the framework's stream nodes for state that starts with a value:
// - NodeExtension::wire0WithInitialData: a settable node seeded and wired
//   without inputs;
// - NodeExtension::wire2WithInitialData: a node seeded with combine(a, b) of
//   its inputs' current data that then follows both inputs (through two
//   pass-through views, each handed to the disposer);
// - NodeExtension::data: a node's current data ("failed precondition" when its
//   last event is an error);
// - LifecycleHostDisposer::autoDispose: disposes a node with its host; the
//   disposer functions above take what `disposer(host)` returns.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "dockui/framework/disposable.h"
#include "dockui/framework/streams.h"

namespace dockui::presenter {

struct LifecycleHostDisposer {
  using Disposer = std::function<void(std::shared_ptr<ferrane::AutoDisposerMixin>)>;

  static void autoDispose(ferrane::LifecycleHost& host, std::shared_ptr<ferrane::AutoDisposerMixin> node) {
    host.addDisposeCallback([node = std::move(node)] { node->dispose(); });
  }
  // autoDispose read as a function, for the disposer arguments.
  static Disposer disposer(ferrane::LifecycleHost& host) {
    return [&host](std::shared_ptr<ferrane::AutoDisposerMixin> node) { autoDispose(host, std::move(node)); };
  }
};

struct NodeExtension {
  template <class T>
  static const T& data(ferrane::Node<T>& node) {
    const auto& last = node.stream().lastEvent();
    if (!last.has_value() || !last->hasData()) throw toolkit::StateError("failed precondition");
    return last->data();
  }

  template <class T>
  static std::shared_ptr<ferrane::Node<T>> wire0WithInitialData(std::shared_ptr<ferrane::Node<T>> node, T initial,
                                                                const LifecycleHostDisposer::Disposer& disposer) {
    node->withInitialData(std::move(initial)).wire0();
    disposer(node);
    return node;
  }

  template <class T, class A, class B, class F>
  static std::shared_ptr<ferrane::Node<T>> wire2WithInitialData(std::shared_ptr<ferrane::Node<T>> node,
                                                                std::shared_ptr<ferrane::Node<A>> first,
                                                                std::shared_ptr<ferrane::Node<B>> second, F combine,
                                                                const LifecycleHostDisposer::Disposer& disposer) {
    node->withInitialData(combine(data(*first), data(*second)));
    auto firstView = viewOf(first, disposer);
    auto secondView = viewOf(second, disposer);
    node->wire2(firstView, secondView, std::move(combine));
    disposer(node);
    return node;
  }

 private:
  template <class A>
  static std::shared_ptr<ferrane::Node<A>> viewOf(const std::shared_ptr<ferrane::Node<A>>& input,
                                                  const LifecycleHostDisposer::Disposer& disposer) {
    // Not marked settable: nobody sets a view.
    auto view = ferrane::Node<A>::Create();
    view->wireAsPassthroughNode(input);
    disposer(view);
    return view;
  }
};

}  // namespace dockui::presenter

// dockui/elements/data/component_expansion.h
//
// ComponentExpansion: what a component element shows, computed at run time.
// It keeps the component's template configuration (resolved through the
// screen's template provider when it names one), a copy of its model bound to
// the data store by the component's entities mappings, and the element that the
// template made of the model. Every change of a bound entity expands again.
//
// An expansion that fails (the engine reports an error or cannot be reached,
// the named template is missing or does not parse, the output does not parse,
// components nest deeper than the screen's limit, or its tree holds more
// components than the screen's limit) leaves the assembled element empty; the
// component then shows kPirrelErrorText.
//
// Example:
//   ComponentExpansion expansion(element, /*nesting=*/0);
//   expansion.setOnModelUpdate([&] { markNeedsBuild(); });
//   expansion.dependenciesChanged(scope);   // resolves, binds and expands
//   if (expansion.failed()) ... else render(expansion.assembled());
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "dockui/elements/data/data_store.h"
#include "dockui/elements/pirrel/pirrel_ffi.h"
#include "vistreo/elements/component_type.pb.h"
#include "vistreo/elements/element.pb.h"

namespace dockui::elements {

inline constexpr const char* kPirrelErrorText = "Brackle: pirrel error.";

namespace internal {
// pirrelProcess for callers that treat every failure alike: an error raised by
// the binding (the engine missing, memory exhausted) is logged with `what` and
// answered as code 13 with empty content.
PirrelResult runTransform(const PirrelArgument& transform, const PirrelArgument& input, const char* what);
}  // namespace internal

// The components of one tree of expansions (an outermost component and every
// component inside what it and they expand to) that exist at once. An
// expansion holding several copies of its own component multiplies at every
// level of nesting: past the screen's limit of components a tree's further
// components are not expanded. Each cut is logged once per tree.
struct ComponentTree {
  int live = 0;
  bool cutLogged = false;
  bool nestingLogged = false;
};

class ComponentExpansion {
 public:
  // `element`'s type carries the componentType extension; `nesting` counts the
  // components above this one, `tree` (none for an outermost one) is theirs.
  ComponentExpansion(const vistreo::elements::Element& element, int nesting,
                     std::shared_ptr<ComponentTree> tree = nullptr);
  ~ComponentExpansion();
  ComponentExpansion(const ComponentExpansion&) = delete;
  ComponentExpansion& operator=(const ComponentExpansion&) = delete;

  // Called after a bound entity changed and the element was assembled again.
  void setOnModelUpdate(std::function<void()> onModelUpdate) { onModelUpdate_ = std::move(onModelUpdate); }
  // Resolves the template, rebinds every mapping to `scope` and expands.
  void dependenciesChanged(const ScopeRef& scope);
  void modelDidUpdate();

  const vistreo::elements::Element& assembled() const { return assembled_; }
  bool failed() const { return assembled_.ByteSizeLong() == 0; }
  int nesting() const { return nesting_; }
  const std::shared_ptr<ComponentTree>& tree() const { return tree_; }
  const vistreo::elements::Model& model() const { return *model_; }
  // How many times the template ran (for tests and benchmarks).
  size_t engineCalls() const { return engineCalls_; }

 private:
  void retrieveTemplate();
  void assembleElement();

  vistreo::elements::TemplateConfig templateConfig_;
  vistreo::elements::Properties properties_;
  std::shared_ptr<vistreo::elements::Model> model_;
  std::vector<std::unique_ptr<EntitiesMapping>> entities_;
  vistreo::elements::Element assembled_;
  ScopeRef scope_;
  int nesting_;
  std::shared_ptr<ComponentTree> tree_;
  bool templateMissing_ = false;
  size_t engineCalls_ = 0;
  std::function<void()> onModelUpdate_;
};

}  // namespace dockui::elements

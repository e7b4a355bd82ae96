/*
 * Turns a component element into the element its template makes of its model, and does so again
 * when bound store data changes. The constructor copies the configuration and model and builds the
 * mappings, but nothing can be shown until dependenciesChanged() has resolved the template, bound
 * the mappings and expanded. Later, a store change reaches a mapping, which rewrites the shared
 * model and calls modelDidUpdate() to expand again.
 */
#include "dockui/elements/data/component_expansion.h"

#include <exception>
#include <string>

#include "dockui/elements/pirrel/pirrel_ffi.h"
#include "dockui/elements/data/unknown_fields.h"
#include "platform/toolkit/runtime/logging.h"
#include "vistreo/elements/template_config.pb.h"

namespace dockui::elements {

namespace {

const toolkit::Logger& Log() { return toolkit::Logger::Get("elements.component"); }

std::string ErrorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

namespace internal {

PirrelResult runTransform(const PirrelArgument& transform, const PirrelArgument& input, const char* what) {
  try {
    return pirrelProcess(transform, input);
  } catch (...) {
    Log().warning(std::string(what) + " transform could not run: " + ErrorText(std::current_exception()));
    return PirrelResult(kPirrelNoAnswerCode, {});
  }
}

}  // namespace internal

ComponentExpansion::ComponentExpansion(const vistreo::elements::Element& element, int nesting,
                                       std::shared_ptr<ComponentTree> tree)
    : properties_(element.properties()),
      nesting_(nesting),
      tree_(tree ? std::move(tree) : std::make_shared<ComponentTree>()) {
  ++tree_->live;
  const auto& component = element.type().GetExtension(vistreo::elements::componentType);
  templateConfig_ = component.templateconfig();
  model_ = std::make_shared<vistreo::elements::Model>(component.model());
  try {
    // scope_ is still empty here; the mappings get the real one in init(). They all write into the
    // model_ that assembleElement() reads.
    entities_ = sharedEntitiesConfigProcessor().process(model_, component.entitiesconfig(), scope_);
  } catch (...) {
    Log().warning("component entities configuration does not parse: " + ErrorText(std::current_exception()));
    // One configuration that does not parse drops all mappings; the component still expands, from
    // its model as sent.
    entities_.clear();
  }
}

ComponentExpansion::~ComponentExpansion() {
  --tree_->live;
  for (auto& mapping : entities_) {
    // The callback holds a bare `this`, so it has to go before this object does.
    mapping->unsubscribe();
    mapping->attach(nullptr);
  }
}

void ComponentExpansion::dependenciesChanged(const ScopeRef& scope) {
  scope_ = scope;
  retrieveTemplate();
  for (auto& mapping : entities_) {
    // Unsubscribing comes first because init() replaces the store the mapping remembers. init()
    // does not run the callback, so several mappings still cost one expansion.
    mapping->unsubscribe();
    mapping->attach([this] { modelDidUpdate(); });
    mapping->init(scope_);
  }
  assembleElement();
}

void ComponentExpansion::modelDidUpdate() {
  assembleElement();
  if (onModelUpdate_) onModelUpdate_();
}

void ComponentExpansion::retrieveTemplate() {
  templateMissing_ = false;
  // A resolved configuration replaces the one with the uri, so later calls normally stop here and
  // keep that template. After a failed lookup the uri is still in place and is tried again.
  if (!templateConfig_.HasExtension(vistreo::elements::uriTemplateConfig)) return;
  const std::string uri = templateConfig_.GetExtension(vistreo::elements::uriTemplateConfig).uri();
  std::shared_ptr<const BrackleScope> scope = scope_.lock();
  std::shared_ptr<const vistreo::elements::TemplateConfig> resolved;
  try {
    if (scope && scope->templateProvider) resolved = scope->templateProvider->getTemplateConfig(uri);
  } catch (...) {
    Log().warning("template \"" + uri + "\" does not parse: " + ErrorText(std::current_exception()));
    templateMissing_ = true;
    return;
  }
  if (!resolved) {
    Log().warning("template \"" + uri + "\" is not held by the template provider");
    templateMissing_ = true;
    return;
  }
  templateConfig_ = *resolved;
}

void ComponentExpansion::assembleElement() {
  assembled_.Clear();
  if (templateMissing_) return;
  std::shared_ptr<const BrackleScope> scope = scope_.lock();
  const ElementsLimits limits = scope ? scope->limits : ElementsLimits();
  scope.reset();
  // Nesting counts from 0: with a limit of 3, levels 0, 1 and 2 expand and level 3 does not.
  if (nesting_ >= limits.maxComponentNesting) {
    if (!tree_->nestingLogged) {
      tree_->nestingLogged = true;
      Log().warning("components nest deeper than " + std::to_string(limits.maxComponentNesting) +
                    " levels; not expanded");
    }
    return;
  }
  // `live` includes this expansion and is tested on each run, so an early component that expands
  // again while the tree is over the limit is cut too.
  if (tree_->live > limits.maxComponentsPerTree) {
    if (!tree_->cutLogged) {
      tree_->cutLogged = true;
      Log().warning("a tree of components holds more than " + std::to_string(limits.maxComponentsPerTree) +
                    " components; the others are not expanded");
    }
    return;
  }
  const std::string transform =
      templateConfig_.GetExtension(vistreo::elements::pirrelTemplateConfig).transform();
  const auto first = getFirstUnknownMessageField(*model_);
  const std::string input = first ? first->second : std::string();
  ++engineCalls_;
  const PirrelResult result = internal::runTransform(transform, input, "component");
  if (result.errorCode != 0) return;
  if (!assembled_.ParseFromString(result.contentString())) {
    Log().warning("component transform output does not parse as an element");
    // A failed parse can leave part of the message behind, which failed() would take for success.
    assembled_.Clear();
    return;
  }
  // The component's own singular properties win over the template's. mutable_properties() also
  // marks the field as set, so a successful run with empty output does not count as failed.
  assembled_.mutable_properties()->MergeFrom(properties_);
}

}  // namespace dockui::elements

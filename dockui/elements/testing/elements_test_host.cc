/*
 * Turns one output message into a component tree: templates are registered and data-store
 * mutations applied first, then a fresh scope is assembled around the stores, and last the element
 * tree is converted. The two stores carry over from one build to the next, while the scope and its
 * command resolver are made anew, so the scope accessor answers the one of the latest build.
 */
#include "dockui/elements/testing/elements_test_host.h"

#include <exception>

#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/widgets/basic.h"

namespace dockui::elements::testing {

namespace zembla = search::rendering::zembla::elements;

namespace {
const toolkit::Logger& Log() { return toolkit::Logger::Get("elements.host"); }
}  // namespace

ElementsTestHost::ElementsTestHost() = default;

void ElementsTestHost::applyBatchUpdate(const zembla::DataStoreBatchUpdate& update) {
  for (const zembla::DataStoreMutation& mutation : update.mutations()) {
    // A mutation without a key is skipped before its type is looked at, so it logs nothing even
    // when the type is unknown.
    if (!mutation.has_datastorekey()) continue;
    switch (mutation.type()) {
      case zembla::REPLACE:
        // A REPLACE without a payload leaves the stored value as it is.
        if (mutation.has_payload()) {
          dataStore_->setData(mutation.datastorekey(), mutation.payload().payload().value(), false);
        }
        break;
      case zembla::DELETE:
        dataStore_->removeData(mutation.datastorekey());
        break;
      default:
        Log().warning("data-store mutation of unknown type for \"" + mutation.datastorekey() + "\"");
        break;
    }
  }
}

toolkit::ComponentRef ElementsTestHost::build(const zembla::ElementsOutput& output) {
  for (const auto& data : output.templateparcel().emltemplatedata()) {
    templateProvider_->setTemplateConfig(data.identifier(), data.templateconfig().value());
  }
  applyBatchUpdate(output.datastorebatchupdate());

  auto resolver = std::make_shared<CommandResolver>();
  // The numbers are read here, so a later change to hostCommands takes effect at the next build.
  // The handlers capture this, so the host must outlive the trees it built.
  for (int number : hostCommands) {
    resolver->setHandler(number, CommandHandler([this, number](std::string payload, ScopeRef) {
                           forwarded.emplace_back(number, std::move(payload));
                           return toolkit::MakeFuture();
                         }));
  }
  auto scope = std::make_shared<BrackleScope>();
  scope->commandResolver = std::move(resolver);
  scope->dataStore = dataStore_;
  scope->propertiesConverter = converter;
  scope->templateProvider = templateProvider_;
  scope->limits = limits;
  scope_ = scope;

  toolkit::ComponentRef tree;
  try {
    tree = convertVSElementBytes(output.elementtree().value());
  } catch (const std::exception& e) {
    Log().warning(std::string("element tree does not parse; showing a placeholder: ") + e.what());
    tree = toolkit::Make<toolkit::Center>(toolkit::Text::Make(kPlaceholderText));
  }
  return toolkit::Make<BrackleContext>(std::move(scope), std::move(tree));
}

}  // namespace dockui::elements::testing

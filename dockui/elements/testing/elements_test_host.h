// ElementsTestHost: a host of the element renderer for tests and the device
// check, as the search UI kit view hosts it. It owns one data store and one
// template provider for its life; for every output it fills them from the
// output's template parcel and data-store batch update, builds a command
// resolver whose host entries forward the numbers it handles, and puts a
// BrackleContext above the converted tree. Element bytes that do not parse
// are logged and shown as a placeholder.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dockui/elements/renderer/element_renderer.h"
#include "search/rendering/zembla/elements.pb.h"

namespace dockui::elements::testing {

inline constexpr const char* kPlaceholderText = "Brackle: content unavailable.";

class ElementsTestHost {
 public:
  ElementsTestHost();

  // Applies the output to the stores and answers the screen for it.
  toolkit::ComponentRef build(const search::rendering::zembla::elements::ElementsOutput& output);
  void applyBatchUpdate(const search::rendering::zembla::elements::DataStoreBatchUpdate& update);

  // Command numbers the host handles itself: resolved by recording them.
  std::vector<int> hostCommands;
  std::vector<std::pair<int, std::string>> forwarded;
  // The handler tables of the screen's properties converter.
  std::shared_ptr<PropertiesConverter> converter = std::make_shared<PropertiesConverter>();
  ElementsLimits limits;

  const std::shared_ptr<DefaultDataStore>& dataStore() const { return dataStore_; }
  const std::shared_ptr<DefaultTemplateProvider>& templateProvider() const { return templateProvider_; }
  const std::shared_ptr<BrackleScope>& scope() const { return scope_; }

 private:
  std::shared_ptr<DefaultDataStore> dataStore_ = std::make_shared<DefaultDataStore>();
  std::shared_ptr<DefaultTemplateProvider> templateProvider_ = std::make_shared<DefaultTemplateProvider>();
  std::shared_ptr<BrackleScope> scope_;
};

}  // namespace dockui::elements::testing

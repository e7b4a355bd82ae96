/*
 * Converts between the family settings message and the text held by the preferences store, which
 * does the caching and file work. The service holds only a reference, so the store must outlive
 * it.
 */
#include "dockui/shell/services/simple_storage_service.h"

#include "dockui/shell/services/number_keyed_json.h"

namespace dockui::shell::services {

toolkit::Future<SimpleStorageService*> SimpleStorageService::getInstance() {
  // A function-local static is made exactly once, even under concurrent first calls.
  static SimpleStorageService* instance = new SimpleStorageService(SharedPreferencesSingleton::getInstance());
  return toolkit::MakeFuture(instance);
}

FamilySettingsConfig SimpleStorageService::getFamilySettingsConfig() const {
  FamilySettingsConfig config;
  std::optional<std::string> stored = store_.getValue();
  if (stored) MergeNumberKeyedJson(*stored, &config);
  return config;
}

void SimpleStorageService::setFamilySettingsConfig(const FamilySettingsConfig& config) {
  // Fields are written in field-number order, so the order in which they were set does not defeat
  // the store's check for equal text.
  store_.setValue(WriteNumberKeyedJson(config));
}

}  // namespace dockui::shell::services

// dockui/shell/services/simple_storage_service.h
//
// SimpleStorageService: keeps the family settings configuration in the
// preferences file, in the number-keyed JSON form, so that it survives a
// restart. One instance serves the whole process.
// - getFamilySettingsConfig(): the stored configuration, or an empty one when
//   nothing is stored. A stored text that does not parse, or a preferences
//   file that could not be read, fails the call; nothing is replaced by an
//   empty configuration (an empty one would mean websites are on).
// - setFamilySettingsConfig(config): hands the text to the store, which
//   writes the file only when the text changed.
//
// Example:
//   SimpleStorageService* storage = co_await SimpleStorageService::getInstance();
//   storage->setFamilySettingsConfig(config);
//   storage->getFamilySettingsConfig();  // equal to config
#pragma once

#include "dockui/shell/services/shared_preferences_singleton.h"
#include "orrindale/ferrane/tidelantern/system/services/family_settings/proto/family_settings.pb.h"
#include "platform/toolkit/runtime/future.h"

namespace dockui::shell::services {

using FamilySettingsConfig = orrindale::ferrane::tidelantern::system::services::family_settings::proto::FamilySettingsConfig;

class SimpleStorageService {
 public:
  // The process-wide instance over SharedPreferencesSingleton::getInstance();
  // concurrent first calls answer the same instance and open the store once.
  static toolkit::Future<SimpleStorageService*> getInstance();

  explicit SimpleStorageService(SharedPreferencesSingleton& store) : store_(store) {}

  // Throws toolkit::FormatException for a stored text that does not fit, and
  // toolkit::StateError when the preferences could not be read.
  FamilySettingsConfig getFamilySettingsConfig() const;
  // Throws toolkit::FormatException when the configuration cannot be written
  // as JSON (text that is not UTF-8); the stored value is kept then.
  void setFamilySettingsConfig(const FamilySettingsConfig& config);

 private:
  SharedPreferencesSingleton& store_;
};

}  // namespace dockui::shell::services

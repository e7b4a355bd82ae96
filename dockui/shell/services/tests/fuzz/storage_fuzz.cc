// Random preferences files and number-keyed JSON texts. The first byte picks
// the reader: even loads the bytes as the preferences file, odd merges them
// into a message of every field kind. Neither may crash; a text that is read
// must be written back and read again to the same text.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "dockui/shell/services/number_keyed_json.h"
#include "dockui/shell/services/shared_preferences_singleton.h"
#include "dockui/shell/testing/number_keyed_json_test.pb.h"
#include "platform/device/testing/scoped_device_root.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"

namespace {

using dockui::shell::services::MergeNumberKeyedJson;
using dockui::shell::services::SharedPreferencesSingleton;
using dockui::shell::services::WriteNumberKeyedJson;

void LoadPreferences(const std::string& contents) {
  static platform::device::testing::ScopedDeviceRoot root;
  root.WriteFile(SharedPreferencesSingleton::kFilePath, contents);
  SharedPreferencesSingleton store;
  try {
    store.getValue();
  } catch (const toolkit::StateError&) {
  }
  store.setValue("fuzz");
  if (store.getValue() != "fuzz") std::terminate();
}

void MergeJson(const std::string& text) {
  dockui::shell::testing::Kinds message;
  try {
    MergeNumberKeyedJson(text, &message);
  } catch (const toolkit::FormatException&) {
    return;
  }
  std::string written;
  try {
    written = WriteNumberKeyedJson(message);
  } catch (const toolkit::FormatException&) {
    return;  // text fields that are not UTF-8 cannot be written
  }
  dockui::shell::testing::Kinds again;
  MergeNumberKeyedJson(written, &again);
  if (WriteNumberKeyedJson(again) != written) std::terminate();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static bool quiet = (toolkit::Logger::setLevel(toolkit::Level::kOff), true);
  (void)quiet;
  std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    LoadPreferences(input);
  } else {
    MergeJson(input);
  }
  return 0;
}

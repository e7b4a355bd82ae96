// dockui/visualelements/experiment_flag.h
//
// ExperimentFlag<T>: a server-controlled experiment flag, declared once as a
// constant. It holds the name under which the host's experiments service knows the
// flag ("Area__flag_name") and the value that applies when the service has none.
// The experiments client reads the current value by name; this type only declares.
//
// A flag whose value is a secret (an API key) is marked so: `describe()` then never
// shows its value, so flag dumps and logs stay free of it.
//
// Example:
//   static const auto& flag = ExperimentFlag<bool>::ofBool("WebContent__x", false);
//   flag.name();          // "WebContent__x"
//   flag.defaultValue();  // false
//   flag.describe();      // "WebContent__x=false"
#pragma once

#include <string>
#include <type_traits>
#include <utility>

namespace dockui::visualelements {

template <typename T>
class ExperimentFlag {
 public:
  static_assert(std::is_same_v<T, bool> || std::is_same_v<T, std::string>,
                "experiment flags are boolean or string flags");

  // ofBool() / ofString()
  //
  // A boolean or a string flag.
  static ExperimentFlag<bool> ofBool(std::string name, bool defaultValue) {
    return ExperimentFlag<bool>(std::move(name), defaultValue, false);
  }
  static ExperimentFlag<std::string> ofString(std::string name, std::string defaultValue) {
    return ExperimentFlag<std::string>(std::move(name), std::move(defaultValue), false);
  }
  // A string flag whose value must never be shown (a key or token).
  static ExperimentFlag<std::string> ofSecretString(std::string name, std::string defaultValue) {
    return ExperimentFlag<std::string>(std::move(name), std::move(defaultValue), true);
  }

  const std::string& name() const { return name_; }
  const T& defaultValue() const { return default_; }
  bool secret() const { return secret_; }

  // describe()
  //
  // "name=default" for diagnostics; a secret flag shows "name=<redacted>".
  std::string describe() const {
    if (secret_) return name_ + "=<redacted>";
    if constexpr (std::is_same_v<T, bool>) {
      return name_ + (default_ ? "=true" : "=false");
    } else {
      return name_ + "=" + default_;
    }
  }

 private:
  template <typename>
  friend class ExperimentFlag;
  ExperimentFlag(std::string name, T defaultValue, bool secret)
      : name_(std::move(name)), default_(std::move(defaultValue)), secret_(secret) {}

  std::string name_;
  T default_;
  bool secret_;
};

using BoolFlag = ExperimentFlag<bool>;
using StringFlag = ExperimentFlag<std::string>;

}  // namespace dockui::visualelements

// cadmo/path.h
//
// Path helpers of the base library.
//
// Example:
//   cadmo::JoinPath("/etc/camera", "a.binarypb");  // "/etc/camera/a.binarypb"
//   cadmo::Basename("/etc/camera/a.binarypb");     // "a.binarypb"
//   cadmo::Extension("a.fallback_map.binarypb");   // "binarypb"
#pragma once

#include <string>
#include <string_view>

#include "cadmo/status.h"

namespace cadmo {

// Joins with exactly one '/' between the parts (an empty part adds nothing).
std::string JoinPath(std::string_view a, std::string_view b);
// The text after the last '/' (all of it when there is none).
std::string_view Basename(std::string_view path);
// The text after the last '.' of the base name; empty when it has no dot.
std::string_view Extension(std::string_view path);

// Creates the directory of a device path with its missing parents (an existing
// directory is fine); internal-error with the system's reason otherwise.
Status RecursivelyCreateDir(std::string_view path);

}  // namespace cadmo

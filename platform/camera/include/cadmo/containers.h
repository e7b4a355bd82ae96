// cadmo/containers.h
//
// The base library's hash containers and span.
#pragma once

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <absl/types/span.h>

namespace cadmo {

template <typename K, typename V>
using FlatHashMap = absl::flat_hash_map<K, V>;
template <typename K>
using FlatHashSet = absl::flat_hash_set<K>;
template <typename T>
using Span = absl::Span<T>;

}  // namespace cadmo

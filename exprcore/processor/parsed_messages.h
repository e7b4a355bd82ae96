// exprcore/processor/parsed_messages.h
//
// The messages a run reads by path, each parsed and indexed once. A path read
// inside a map over a list (the list's n-th entity again, or the entry of a key
// in a map of the input) meets the same message for every item; parsing it and
// scanning it for the field each time would make the loop's work and memory
// grow as the square of the list. Here the fields of a message are parsed once,
// the positions of its fields are grouped by number on the first look-up, and
// its map entries are indexed by key on the first key look-up of a field
// number, so that every later look-up takes constant time.
//
// The bytes a path reads (the input buffer, the decoded transform, the run's
// arena) do not change during a run, so a message is known by its address and
// length. The most recently read kCachedMessages stay; the cache is emptied
// whenever the arena that holds the parsed fields is released.
//
// Example:
//   ParsedMessages messages(&arena);
//   std::shared_ptr<const ParsedMessage> input = messages.Parse(view);  // null: does not parse
//   const WireField* third = input->FindNth(2, 3);
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/strings/string_view.h"
#include "absl/status/status.h"
#include "exprcore/processor/map_entry.h"
#include "exprcore/wire/wire_field_set.h"

namespace vistreo::pirrel::internal {

class ParsedMessage {
 public:
  explicit ParsedMessage(google::protobuf::Arena* arena) : fields_(arena) {}

  const WireFieldSet& fields() const { return fields_; }
  // As WireFieldSet::FindLast, FindNth and CollectNumber.
  const WireField* FindLast(int32_t number) const;
  const WireField* FindNth(int32_t number, size_t n) const;
  void CollectNumber(int32_t number, WireFieldSet* target) const;
  // The value internal::FindMapEntry (map_entry.h) finds over this message's
  // fields: the last field 2 of the entry `key` finds, or null.
  const WireField* FindMapEntry(int32_t number, const MapKey& key) const;

 private:
  friend class ParsedMessages;
  // A key as the index holds it, in 16 bytes so that a large index stays
  // compact: an integer by its value, bytes of up to 8 in place, longer bytes
  // by their address (in the message) and length.
  struct IndexKey {
    enum Kind : uint32_t { kInteger, kShortBytes, kLongBytes };
    uint64_t word;
    uint32_t size;
    Kind kind;
    static IndexKey Of(const MapKey& key);
    absl::string_view long_bytes() const { return {reinterpret_cast<const char*>(word), size}; }
    bool operator==(const IndexKey& other) const {
      return kind == other.kind && size == other.size &&
             (kind == kLongBytes ? long_bytes() == other.long_bytes() : word == other.word);
    }
  };
  struct IndexKeyHash {
    size_t operator()(const IndexKey& key) const;
  };
  // Per field number, what each key finds: the last field 2 of its entry, or a
  // field numbered 0 (which no decoded field is) for an entry without one.
  using KeyIndex = absl::flat_hash_map<IndexKey, WireField, IndexKeyHash>;
  const std::vector<uint32_t>* Positions(int32_t number) const;

  WireFieldSet fields_;
  // Built on first use: the positions of the fields of each number, in order;
  // per field number, what each key finds.
  mutable std::optional<absl::flat_hash_map<int32_t, std::vector<uint32_t>>> positions_;
  mutable absl::flat_hash_map<int32_t, KeyIndex> keys_;
};

class ParsedMessages {
 public:
  static constexpr size_t kCachedMessages = 16;

  // `arena` holds the parsed fields.
  explicit ParsedMessages(google::protobuf::Arena* arena) : arena_(arena) {}

  // The message `bytes`, parsed; null when the bytes do not parse. It stays
  // valid while the caller holds it, also once the cache has let it go.
  std::shared_ptr<const ParsedMessage> Parse(ByteView bytes);
  // Forgets every message (their fields go with the arena's memory).
  void Clear() {
    order_.clear();
    by_bytes_.clear();
  }

 private:
  struct Entry {
    ByteView bytes;
    std::shared_ptr<const ParsedMessage> message;  // null: the bytes do not parse
  };
  struct BytesHash {
    size_t operator()(const std::pair<const char*, size_t>& bytes) const;
  };

  google::protobuf::Arena* arena_;
  // Most recently read first.
  std::list<Entry> order_;
  absl::flat_hash_map<std::pair<const char*, size_t>, std::list<Entry>::iterator, BytesHash> by_bytes_;
};

}  // namespace vistreo::pirrel::internal

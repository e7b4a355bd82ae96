/*
 * Keeps decoded messages and the indexes that make repeated lookups in them cheap.
 * ParsedMessages::Parse returns a message from a bounded, most-recently-used-first cache. Its
 * lookups share a table of field positions, built by the first one that needs it, and map lookups
 * add an index of keys per field number. Even const lookups write to these caches.
 */
#include "exprcore/processor/parsed_messages.h"

#include <cstring>

#include "absl/hash/hash.h"

namespace vistreo::pirrel::internal {

ParsedMessage::IndexKey ParsedMessage::IndexKey::Of(const MapKey& key) {
  if (!key.is_bytes) return IndexKey{key.bits, 0, kInteger};
  const auto size = static_cast<uint32_t>(key.bytes.size());
  // Long keys are not copied: the word holds their address, so the bytes must outlive the index.
  if (size > sizeof(uint64_t)) return IndexKey{reinterpret_cast<uint64_t>(key.bytes.data()), size, kLongBytes};
  // Zero-filled before the copy, so equal short keys give equal words. The size keeps "a" apart
  // from "a" followed by a zero byte.
  uint64_t word = 0;
  if (size > 0) std::memcpy(&word, key.bytes.data(), size);
  return IndexKey{word, size, kShortBytes};
}

size_t ParsedMessage::IndexKeyHash::operator()(const IndexKey& key) const {
  // Long keys hash by content, because equal keys may lie at different addresses.
  return key.kind == IndexKey::kLongBytes ? absl::HashOf(key.kind, key.long_bytes())
                                          : absl::HashOf(key.kind, key.word, key.size);
}

const std::vector<uint32_t>* ParsedMessage::Positions(int32_t number) const {
  if (!positions_.has_value()) {
    positions_.emplace();
    for (size_t i = 0; i < fields_.size(); ++i) (*positions_)[fields_.at(i).number].push_back(static_cast<uint32_t>(i));
  }
  auto it = positions_->find(number);
  return it == positions_->end() ? nullptr : &it->second;
}

const WireField* ParsedMessage::FindLast(int32_t number) const {
  const std::vector<uint32_t>* positions = Positions(number);
  // A number present in the table has at least one position, so back() is valid.
  return positions == nullptr ? nullptr : &fields_.at(positions->back());
}

const WireField* ParsedMessage::FindNth(int32_t number, size_t n) const {
  const std::vector<uint32_t>* positions = Positions(number);
  return positions == nullptr || n >= positions->size() ? nullptr : &fields_.at((*positions)[n]);
}

void ParsedMessage::CollectNumber(int32_t number, WireFieldSet* target) const {
  const std::vector<uint32_t>* positions = Positions(number);
  if (positions == nullptr) return;
  target->Reserve(target->size() + positions->size());
  for (uint32_t i : *positions) target->AddCopy(fields_.at(i));
}

const WireField* ParsedMessage::FindMapEntry(int32_t number, const MapKey& key) const {
  auto known = keys_.find(number);
  if (known == keys_.end()) {
    // As the search from the last entry to the first: the first entry (from the
    // end) with a key is the one that key finds, and an entry that is not
    // length-delimited, does not decode or has no key hides every entry before it.
    KeyIndex index;
    if (const std::vector<uint32_t>* positions = Positions(number)) {
      index.reserve(positions->size());
      // Reused for each entry, so a value to keep is copied into the index.
      WireFieldSet entry(fields_.arena());
      for (size_t i = positions->size(); i > 0; --i) {
        const WireField& field = fields_.at((*positions)[i - 1]);
        if (!field.is_length_delimited() || !entry.ParseFromBytes(field.bytes)) break;
        const WireField* entry_key = entry.FindLast(1);
        if (entry_key == nullptr) break;
        const WireField* value = entry.FindLast(2);
        // Number 0 marks a key without a value. It must be stored, or an earlier duplicate would
        // wrongly be found.
        WireField none{};
        none.number = 0;
        // try_emplace keeps the key already there, so the last duplicate in the message wins.
        index.try_emplace(IndexKey::Of(MapKey::Of(*entry_key)), value != nullptr ? *value : none);
      }
    }
    known = keys_.emplace(number, std::move(index)).first;
  }
  auto found = known->second.find(IndexKey::Of(key));
  return found == known->second.end() || found->second.number == 0 ? nullptr : &found->second;
}

size_t ParsedMessages::BytesHash::operator()(const std::pair<const char*, size_t>& bytes) const {
  // Hashes address and size, not content: equal bytes elsewhere are parsed again.
  return absl::HashOf(reinterpret_cast<uintptr_t>(bytes.first), bytes.second);
}

std::shared_ptr<const ParsedMessage> ParsedMessages::Parse(ByteView bytes) {
  const std::pair<const char*, size_t> key{bytes.data, bytes.size};
  auto known = by_bytes_.find(key);
  if (known != by_bytes_.end()) {
    // Splicing moves the entry to the front without invalidating the iterators in by_bytes_.
    order_.splice(order_.begin(), order_, known->second);
    return known->second->message;
  }
  auto message = std::make_shared<ParsedMessage>(arena_);
  // A failed parse is cached as null, so asking again does not decode again.
  if (!message->fields_.ParseFromBytes(bytes)) message.reset();
  // Evicts the least recently used entry, map first, while its key is still readable. Callers
  // holding the shared pointer keep their message.
  if (order_.size() == kCachedMessages) {
    by_bytes_.erase(std::pair<const char*, size_t>{order_.back().bytes.data, order_.back().bytes.size});
    order_.pop_back();
  }
  order_.push_front(Entry{bytes, std::move(message)});
  by_bytes_[key] = order_.begin();
  return order_.front().message;
}

}  // namespace vistreo::pirrel::internal

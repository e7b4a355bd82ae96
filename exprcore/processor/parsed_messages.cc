#include "exprcore/processor/parsed_messages.h"

#include "absl/hash/hash.h"

namespace vistreo::pirrel::internal {

ParsedMessage::IndexKey ParsedMessage::IndexKey::Of(const MapKey& key) {
  if (!key.is_bytes) return IndexKey{key.bits, 0, 0};
  return IndexKey{reinterpret_cast<uint64_t>(key.bytes.data()), static_cast<uint32_t>(key.bytes.size()), 1};
}

size_t ParsedMessage::IndexKeyHash::operator()(const IndexKey& key) const {
  return key.is_bytes ? absl::HashOf(true, key.bytes()) : absl::HashOf(false, key.word);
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
      index.by_key.reserve(positions->size());
      WireFieldSet entry(fields_.arena());
      for (size_t i = positions->size(); i > 0; --i) {
        const WireField& field = fields_.at((*positions)[i - 1]);
        if (!field.is_length_delimited() || !entry.ParseFromBytes(field.bytes)) break;
        const WireField* entry_key = entry.FindLast(1);
        if (entry_key == nullptr) break;
        auto [slot, added] = index.by_key.try_emplace(IndexKey::Of(MapKey::Of(*entry_key)), kNoValue);
        if (!added) continue;
        if (const WireField* value = entry.FindLast(2)) {
          slot->second = static_cast<uint32_t>(index.values.size());
          index.values.push_back(*value);
        }
      }
    }
    known = keys_.emplace(number, std::move(index)).first;
  }
  const KeyIndex& index = known->second;
  auto found = index.by_key.find(IndexKey::Of(key));
  return found == index.by_key.end() || found->second == kNoValue ? nullptr : &index.values[found->second];
}

size_t ParsedMessages::BytesHash::operator()(const std::pair<const char*, size_t>& bytes) const {
  return absl::HashOf(reinterpret_cast<uintptr_t>(bytes.first), bytes.second);
}

std::shared_ptr<const ParsedMessage> ParsedMessages::Parse(ByteView bytes) {
  const std::pair<const char*, size_t> key{bytes.data, bytes.size};
  auto known = by_bytes_.find(key);
  if (known != by_bytes_.end()) {
    order_.splice(order_.begin(), order_, known->second);
    return known->second->message;
  }
  auto message = std::make_shared<ParsedMessage>(arena_);
  if (!message->fields_.ParseFromBytes(bytes)) message.reset();
  if (order_.size() == kCachedMessages) {
    by_bytes_.erase(std::pair<const char*, size_t>{order_.back().bytes.data, order_.back().bytes.size});
    order_.pop_back();
  }
  order_.push_front(Entry{bytes, std::move(message)});
  by_bytes_[key] = order_.begin();
  return order_.front().message;
}

}  // namespace vistreo::pirrel::internal

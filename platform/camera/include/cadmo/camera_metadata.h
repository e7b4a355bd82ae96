// cadmo/camera_metadata.h
//
// The camera metadata container: entries of values by 32-bit tag. An Entry<T> is a
// view of one entry's values that keeps them alive through a shared Storage.
//
// Example:
//   cadmo::CameraMetadata md;
//   int v[] = {1, 2, 3};
//   md.Update(0x830000AE, cadmo::CameraMetadata::Entry<int>(3, v, nullptr));  // copies v
//   md.FindInt(0x830000AE)->size();  // 3
#pragma once

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <variant>
#include <vector>

namespace cadmo_api {
struct Rational {
  int32_t numerator;
  int32_t denominator;
};
}  // namespace cadmo_api

namespace cadmo {

namespace camera_metadata_tags {
enum camera_metadata_section : uint32_t {};
enum camera_metadata_tag : uint32_t {};
}  // namespace camera_metadata_tags

class CameraMetadata {
 public:
  // Keeps an entry's values alive.
  class Storage {
   public:
    virtual ~Storage() = default;
  };

  template <typename T>
  struct Entry {
    // Owns a private copy of the values.
    class EntryStorage : public Storage {
     public:
      EntryStorage(const T* data, size_t count) : values_(data, data + count) {}
      const T* data() const { return values_.data(); }

     private:
      std::vector<T> values_;
    };

    // A non-zero count without data is a caller's bug and ends the process with
    // status 1. Data without storage is copied into a new EntryStorage; otherwise
    // the entry points at the caller's data and shares the given storage.
    Entry(size_t count, const T* data, const std::shared_ptr<const Storage>& storage_in)
        : storage(storage_in), data(data), count(count) {
      if (count != 0 && data == nullptr) std::exit(1);
      if (data != nullptr && storage_in == nullptr) {
        auto owned = std::make_shared<const EntryStorage>(data, count);
        this->data = owned->data();
        storage = std::move(owned);
      }
    }

    std::shared_ptr<const Storage> storage;
    const T* data;
    size_t count;
  };

  // The declared name of each element type.
  template <typename T>
  struct TypeTraits;

  // One entry as read back: its tag and its values, or no value at all.
  using AnyEntry = std::variant<std::monostate, Entry<uint8_t>, Entry<int32_t>, Entry<float>,
                                Entry<int64_t>, Entry<double>, Entry<cadmo_api::Rational>>;
  struct TaggedEntry {
    uint32_t tag;
    AnyEntry value;
  };

  // Walks a snapshot of the entries in tag order; the snapshot owns its values.
  class EntryIterator {
   public:
    explicit EntryIterator(std::vector<TaggedEntry> entries) : entries_(std::move(entries)) {}
    bool IsEnd() const { return next_ >= entries_.size(); }
    const TaggedEntry& Get() const { return entries_[next_]; }
    void Advance() { ++next_; }

   private:
    std::vector<TaggedEntry> entries_;
    size_t next_ = 0;
  };

  bool IsEmpty() const;
  size_t EntryCount() const;
  // A new iterator over the entries, or null when none can be made.
  std::unique_ptr<EntryIterator> CreateEntryIterator() const;

  // Replaces the entry of `tag` (one entry per tag, of one element type); 0 on
  // success, negative on failure.
  int Update(uint32_t tag, const Entry<int>& entry);
  int Update(uint32_t tag, const Entry<float>& entry);
  int Update(uint32_t tag, const Entry<int64_t>& entry);
  int Update(uint32_t tag, const Entry<double>& entry);
  int Update(uint32_t tag, const Entry<cadmo_api::Rational>& entry);
  // Sets `tag` to an entry that holds no value.
  int UpdateWithoutValue(uint32_t tag);
  // A copy of the int32 values of `tag`, or nullopt.
  std::optional<std::vector<int>> FindInt(uint32_t tag) const;
  // The same for byte entries (the control modes, for example the AWB mode).
  int Update(uint32_t tag, const Entry<uint8_t>& entry);
  std::optional<std::vector<uint8_t>> FindByte(uint32_t tag) const;

  // Test hook: updates of `tag` fail (answer -1).
  void RefuseTagForTesting(uint32_t tag);
  // Test hook: CreateEntryIterator() answers null.
  void RefuseIteratorForTesting();

 private:
  using Values = std::variant<std::monostate, std::vector<uint8_t>, std::vector<int32_t>,
                              std::vector<float>, std::vector<int64_t>, std::vector<double>,
                              std::vector<cadmo_api::Rational>>;
  template <typename T>
  int Store(uint32_t tag, const Entry<T>& entry);
  template <typename T>
  std::optional<std::vector<T>> Find(uint32_t tag) const;

  mutable std::mutex mutex_;
  std::map<uint32_t, Values> entries_;
  std::set<uint32_t> refused_;
  bool refuse_iterator_ = false;
};

template <>
struct CameraMetadata::TypeTraits<uint8_t> {
  static constexpr const char* kTypeStr = "byte";
};
template <>
struct CameraMetadata::TypeTraits<int32_t> {
  static constexpr const char* kTypeStr = "int32_t";
};
template <>
struct CameraMetadata::TypeTraits<float> {
  static constexpr const char* kTypeStr = "float";
};
template <>
struct CameraMetadata::TypeTraits<int64_t> {
  static constexpr const char* kTypeStr = "int64_t";
};
template <>
struct CameraMetadata::TypeTraits<double> {
  static constexpr const char* kTypeStr = "double";
};
template <>
struct CameraMetadata::TypeTraits<cadmo_api::Rational> {
  static constexpr const char* kTypeStr = "Rational";
};

}  // namespace cadmo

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
#include <vector>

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

  // Replaces the int32 entry of `tag`; 0 on success, negative on failure.
  int Update(uint32_t tag, const Entry<int>& entry);
  // A copy of the int32 values of `tag`, or nullopt.
  std::optional<std::vector<int>> FindInt(uint32_t tag) const;
  // The same for byte entries (the control modes, for example the AWB mode).
  int Update(uint32_t tag, const Entry<uint8_t>& entry);
  std::optional<std::vector<uint8_t>> FindByte(uint32_t tag) const;

  // Test hook: updates of `tag` fail (answer -1).
  void RefuseTagForTesting(uint32_t tag);

 private:
  mutable std::mutex mutex_;
  std::map<uint32_t, std::vector<int>> ints_;
  std::map<uint32_t, std::vector<uint8_t>> bytes_;
  std::set<uint32_t> refused_;
};

}  // namespace cadmo

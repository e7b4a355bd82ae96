// platform/binder/parcel.h
//
// Parcel: the marshalled arguments of one call. Values are written little-endian
// in order and read back in the same order; every read checks that the bytes are
// there (NOT_ENOUGH_DATA otherwise) and a vector's count is checked against the
// bytes left before anything is allocated (BAD_VALUE). Binder objects and file
// descriptors travel beside the bytes: a descriptor written is duplicated, and the
// receiver's parcel owns the copy it got.
//
// Example:
//   Parcel p;
//   p.writeInt32(7);
//   p.writeByteVector({1, 2, 3});
//   p.setDataPosition(0);
//   int32_t v; p.readInt32(&v);          // OK, 7
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/binder/ref_base.h"
#include "platform/binder/status.h"

namespace platform::binder {

class IBinder;

class Parcel {
 public:
  Parcel() = default;
  ~Parcel();
  Parcel(const Parcel&) = delete;
  Parcel& operator=(const Parcel&) = delete;
  Parcel(Parcel&& other) noexcept;
  Parcel& operator=(Parcel&& other) noexcept;

  status_t writeInt32(int32_t value);
  status_t writeUint32(uint32_t value);
  status_t writeInt64(int64_t value);
  status_t writeUint64(uint64_t value);
  status_t writeBool(bool value) { return writeInt32(value ? 1 : 0); }
  status_t writeByte(int8_t value) { return writeInt32(value); }
  status_t writeString(const std::string& value);
  status_t writeByteVector(const std::vector<uint8_t>& value);
  status_t writeRaw(const void* data, size_t length);
  // A null binder is allowed and reads back as null.
  status_t writeStrongBinder(const sp<IBinder>& binder);
  // Duplicates `fd`; the parcel owns the copy.
  status_t writeFileDescriptor(int fd);
  status_t writeStatus(const Status& status);

  status_t readInt32(int32_t* value) const;
  status_t readUint32(uint32_t* value) const;
  status_t readInt64(int64_t* value) const;
  status_t readUint64(uint64_t* value) const;
  status_t readBool(bool* value) const;
  status_t readByte(int8_t* value) const;
  status_t readString(std::string* value) const;
  status_t readByteVector(std::vector<uint8_t>* value) const;
  status_t readRaw(void* data, size_t length) const;
  status_t readStrongBinder(sp<IBinder>* binder) const;
  // The descriptor stays owned by the parcel.
  status_t readFileDescriptor(int* fd) const;
  status_t readStatus(Status* status) const;

  // A count of elements of at least `element_size` bytes each, checked against
  // the bytes left.
  status_t readCount(int32_t* count, size_t element_size) const;

  size_t dataSize() const { return _data.size(); }
  // A position past the end (set by setDataPosition) leaves nothing to read.
  size_t dataAvail() const { return _position >= _data.size() ? 0 : _data.size() - _position; }
  size_t dataPosition() const { return _position; }
  void setDataPosition(size_t position) const { _position = position; }
  const std::vector<uint8_t>& data() const { return _data; }

  // For the transport: the objects and descriptors beside the bytes.
  std::vector<sp<IBinder>>& objects() { return _objects; }
  const std::vector<sp<IBinder>>& objects() const { return _objects; }
  std::vector<int>& fds() { return _fds; }
  const std::vector<int>& fds() const { return _fds; }
  std::vector<uint8_t>& mutableData() { return _data; }

 private:
  void closeFds();

  std::vector<uint8_t> _data;
  mutable size_t _position = 0;
  std::vector<sp<IBinder>> _objects;
  std::vector<int> _fds;
};

}  // namespace platform::binder

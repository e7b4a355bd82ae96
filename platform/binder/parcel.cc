/*
 * Packs typed values into one flat byte buffer and unpacks them again. Integers go in lowest byte
 * first, and strings and byte vectors follow a 32-bit length. Binders and file descriptors stay
 * out of the bytes: they sit in side tables and the buffer carries their index. Writes append at
 * the end, while reads advance a separate cursor, even on a const parcel. The bytes carry no type
 * tags, so values must be read in the order and with the types they were written.
 */
#include "platform/binder/parcel.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "platform/binder/binder.h"

namespace platform::binder {
namespace {

// Table indexes start at 0, so -1 cannot collide with a real entry.
constexpr int32_t kNullBinder = -1;

}  // namespace

Parcel::~Parcel() { closeFds(); }

Parcel::Parcel(Parcel&& other) noexcept
    : _data(std::move(other._data)),
      _position(other._position),
      _objects(std::move(other._objects)),
      _fds(std::move(other._fds)) {
  // A descriptor must sit in one parcel's table only. Listed in two, it would be closed twice, and
  // the second close could hit an unrelated file that had reused the number.
  other._fds.clear();
}

Parcel& Parcel::operator=(Parcel&& other) noexcept {
  // Without this check, self-assignment would close the descriptors the parcel is meant to keep.
  if (this != &other) {
    closeFds();
    _data = std::move(other._data);
    _position = other._position;
    _objects = std::move(other._objects);
    _fds = std::move(other._fds);
    other._fds.clear();
  }
  return *this;
}

void Parcel::closeFds() {
  for (int fd : _fds) close(fd);
  _fds.clear();
}

status_t Parcel::writeRaw(const void* data, size_t length) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  _data.insert(_data.end(), bytes, bytes + length);
  return OK;
}

status_t Parcel::writeInt32(int32_t value) { return writeUint32(static_cast<uint32_t>(value)); }

status_t Parcel::writeUint32(uint32_t value) {
  uint8_t bytes[4];
  // Shifting makes the layout independent of the host's byte order: 0x01020304 is stored as 04 03
  // 02 01.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  return writeRaw(bytes, 4);
}

status_t Parcel::writeInt64(int64_t value) { return writeUint64(static_cast<uint64_t>(value)); }

status_t Parcel::writeUint64(uint64_t value) {
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  return writeRaw(bytes, 8);
}

// No terminator or padding is added, so "abc" takes 7 bytes and embedded zero bytes survive.
status_t Parcel::writeString(const std::string& value) {
  writeInt32(static_cast<int32_t>(value.size()));
  return writeRaw(value.data(), value.size());
}

status_t Parcel::writeByteVector(const std::vector<uint8_t>& value) {
  writeInt32(static_cast<int32_t>(value.size()));
  return writeRaw(value.data(), value.size());
}

status_t Parcel::writeStrongBinder(const sp<IBinder>& binder) {
  if (!binder) return writeInt32(kNullBinder);
  // The index is the table size before the push, so the first binder gets 0. Writing the same
  // binder twice makes two entries.
  writeInt32(static_cast<int32_t>(_objects.size()));
  _objects.push_back(binder);
  return OK;
}

status_t Parcel::writeFileDescriptor(int fd) {
  // The parcel owns this duplicate and closes it later; the caller keeps its own descriptor. If
  // duplication fails, nothing has been written.
  int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return BAD_VALUE;
  writeInt32(static_cast<int32_t>(_fds.size()));
  _fds.push_back(copy);
  return OK;
}

// readStatus() relies on this field order, so change both together.
status_t Parcel::writeStatus(const Status& status) {
  writeInt32(status.exceptionCode());
  writeInt32(status.serviceSpecificErrorCode());
  writeInt32(status.transactionError());
  return writeString(status.message());
}

status_t Parcel::readRaw(void* data, size_t length) const {
  // A short read leaves the cursor where it was.
  if (length > dataAvail()) return NOT_ENOUGH_DATA;
  std::memcpy(data, _data.data() + _position, length);
  _position += length;
  return OK;
}

status_t Parcel::readUint32(uint32_t* value) const {
  uint8_t bytes[4];
  if (status_t status = readRaw(bytes, 4); status != OK) return status;
  *value = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
  return OK;
}

status_t Parcel::readInt32(int32_t* value) const {
  uint32_t raw;
  if (status_t status = readUint32(&raw); status != OK) return status;
  *value = static_cast<int32_t>(raw);
  return OK;
}

status_t Parcel::readUint64(uint64_t* value) const {
  uint8_t bytes[8];
  if (status_t status = readRaw(bytes, 8); status != OK) return status;
  *value = 0;
  // Each byte is widened before the shift, because shifting a plain int by 32 or more is
  // undefined.
  for (int i = 0; i < 8; ++i) *value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  return OK;
}

status_t Parcel::readInt64(int64_t* value) const {
  uint64_t raw;
  if (status_t status = readUint64(&raw); status != OK) return status;
  *value = static_cast<int64_t>(raw);
  return OK;
}

status_t Parcel::readBool(bool* value) const {
  int32_t raw;
  if (status_t status = readInt32(&raw); status != OK) return status;
  *value = raw != 0;
  return OK;
}

status_t Parcel::readByte(int8_t* value) const {
  int32_t raw;
  // A byte takes a full 32-bit slot and only its low 8 bits are kept, so 300 reads as 44.
  if (status_t status = readInt32(&raw); status != OK) return status;
  *value = static_cast<int8_t>(raw);
  return OK;
}

status_t Parcel::readCount(int32_t* count, size_t element_size) const {
  if (status_t status = readInt32(count); status != OK) return status;
  // Dividing the remaining bytes avoids the overflow that multiplying the count could cause. With
  // 10 bytes left and 4-byte elements, 2 passes and 3 gives BAD_VALUE, with the count already
  // consumed.
  if (*count < 0 || static_cast<size_t>(*count) > dataAvail() / (element_size == 0 ? 1 : element_size)) {
    return BAD_VALUE;
  }
  return OK;
}

status_t Parcel::readString(std::string* value) const {
  int32_t length;
  if (status_t status = readCount(&length, 1); status != OK) return status;
  // readCount() has already bounded the length by the bytes left.
  value->assign(reinterpret_cast<const char*>(_data.data() + _position), static_cast<size_t>(length));
  _position += static_cast<size_t>(length);
  return OK;
}

status_t Parcel::readByteVector(std::vector<uint8_t>* value) const {
  int32_t length;
  if (status_t status = readCount(&length, 1); status != OK) return status;
  value->assign(_data.begin() + static_cast<long>(_position), _data.begin() + static_cast<long>(_position) + length);
  _position += static_cast<size_t>(length);
  return OK;
}

status_t Parcel::readStrongBinder(sp<IBinder>* binder) const {
  int32_t index;
  if (status_t status = readInt32(&index); status != OK) return status;
  if (index == kNullBinder) {
    *binder = nullptr;
    return OK;
  }
  // With two objects, only 0 and 1 pass.
  if (index < 0 || static_cast<size_t>(index) >= _objects.size()) return BAD_VALUE;
  *binder = _objects[static_cast<size_t>(index)];
  return OK;
}

// The descriptor is lent: the parcel still closes it, so a caller needing it longer must duplicate
// it. There is no null form, so -1 gives BAD_VALUE.
status_t Parcel::readFileDescriptor(int* fd) const {
  int32_t index;
  if (status_t status = readInt32(&index); status != OK) return status;
  if (index < 0 || static_cast<size_t>(index) >= _fds.size()) return BAD_VALUE;
  *fd = _fds[static_cast<size_t>(index)];
  return OK;
}

status_t Parcel::readStatus(Status* status) const {
  int32_t exception, specific, transaction;
  std::string message;
  if (status_t s = readInt32(&exception); s != OK) return s;
  if (status_t s = readInt32(&specific); s != OK) return s;
  if (status_t s = readInt32(&transaction); s != OK) return s;
  if (status_t s = readString(&message); s != OK) return s;
  // All four fields are consumed before choosing, so the cursor ends past the status whichever
  // kind it is. A failed transaction keeps only its code, dropping the message.
  if (exception == Status::EX_NONE) {
    *status = Status::ok();
  } else if (exception == Status::EX_SERVICE_SPECIFIC) {
    *status = Status::fromServiceSpecificError(specific, message);
  } else if (exception == Status::EX_TRANSACTION_FAILED) {
    *status = Status::fromStatusT(transaction);
  } else {
    *status = Status::fromExceptionCode(exception, message);
  }
  return OK;
}

}  // namespace platform::binder

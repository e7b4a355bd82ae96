// Parcel encoding of this layer (see parcel.h for the layout). Reads are bounds
// checked against the transport parcel's bytes; nothing is allocated for a count
// the remaining bytes cannot hold.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <limits>

#include "platform/binder_ndk/internal.h"
#include "platform/binder_ndk/parcel.h"

namespace {

using platform::binder::Parcel;

// ReadCount lets this through as its one legal negative result, so whoever calls it must test for
// null before using the count as a size.
constexpr int32_t kNullLength = -1;
constexpr int32_t kNullFd = 0;
constexpr int32_t kPresentFd = 1;
// Every element of a parcelable array starts with a 4-byte presence marker.
constexpr size_t kMinParcelableElement = 4;

// The position may lie beyond the data, because AParcel_setDataPosition sets no upper limit. With
// 8 bytes of data and position 12, a plain subtraction would wrap to a huge unsigned number, so
// that case yields 0.
size_t Available(const AParcel* parcel) {
  size_t size = parcel->in->dataSize();
  return parcel->position >= size ? 0 : size - parcel->position;
}

binder_status_t ReadBytes(const AParcel* parcel, void* bytes, size_t length) {
  // Comparing the length with the remainder avoids a sum that could overflow. The position moves
  // only on success, so a refused read leaves it where it was.
  if (length > Available(parcel)) return STATUS_NOT_ENOUGH_DATA;
  std::memcpy(bytes, parcel->in->data().data() + parcel->position, length);
  parcel->position += length;
  return STATUS_OK;
}

binder_status_t WriteBytes(AParcel* parcel, const void* bytes, size_t length) {
  // A view built only for reading has no output parcel.
  if (parcel->out == nullptr) return STATUS_INVALID_OPERATION;
  std::vector<uint8_t>& data = parcel->out->mutableData();
  // Keeps the end of the data within int32_t, the type in which positions and sizes are reported.
  // The subtraction needs a position no greater than that maximum, or it would wrap.
  if (length > static_cast<size_t>(std::numeric_limits<int32_t>::max()) - parcel->position) {
    return STATUS_NO_MEMORY;
  }
  const size_t end = parcel->position + length;
  // The buffer only ever grows here. With 12 bytes of data, writing 4 at position 4 ends at 8 and
  // leaves the last 4 bytes in place. The resize may move the storage, so the destination pointer
  // is taken after it.
  if (end > data.size()) data.resize(end);  // a gap before the position fills with zeros
  if (length != 0) std::memcpy(data.data() + parcel->position, bytes, length);
  parcel->position = end;
  return STATUS_OK;
}

binder_status_t WriteU32(AParcel* parcel, uint32_t value) {
  uint8_t bytes[4];
  // Shifting fixes the byte order whatever the host uses: 0x01020304 is stored as 04 03 02 01.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  return WriteBytes(parcel, bytes, sizeof(bytes));
}

binder_status_t ReadU32(const AParcel* parcel, uint32_t* value) {
  uint8_t bytes[4];
  if (binder_status_t status = ReadBytes(parcel, bytes, sizeof(bytes)); status != STATUS_OK) return status;
  *value = 0;
  // The cast comes before the shift because a byte would otherwise be promoted to int, and 0x80
  // shifted by 24 does not fit in a signed 32-bit value.
  for (int i = 0; i < 4; ++i) *value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
  return STATUS_OK;
}

// A count of elements of at least `min_size` bytes each, checked before use.
binder_status_t ReadCount(const AParcel* parcel, int32_t* count, size_t min_size) {
  // The count is stored and the position moved before the checks below, so after STATUS_BAD_VALUE
  // the caller must not use the count, and the position stays behind it.
  if (binder_status_t status = AParcel_readInt32(parcel, count); status != STATUS_OK) return status;
  if (*count < kNullLength) return STATUS_BAD_VALUE;
  // Dividing the bytes left, instead of multiplying the count, cannot overflow. With 10 bytes left
  // and elements of at least 4, the limit is 2 and a count of 3 is refused.
  if (*count > 0 && static_cast<size_t>(*count) > Available(parcel) / min_size) return STATUS_BAD_VALUE;
  return STATUS_OK;
}

binder_status_t WriteStdString(AParcel* parcel, const std::string& value) {
  // An empty std::string still has a non-null data pointer, so it is written as length 0 and not
  // as null.
  return AParcel_writeString(parcel, value.data(), static_cast<int32_t>(value.size()));
}

bool StdStringAllocator(void* data, int32_t length, char** buffer) {
  // Refusing -1 here is what makes AParcel_readString report STATUS_UNEXPECTED_NULL.
  if (length < 0) return false;
  auto* string = static_cast<std::string*>(data);
  // One byte extra holds the terminator that AParcel_readString stores, so a 5-byte string is
  // sized to 6 until ReadStdString trims it.
  string->resize(static_cast<size_t>(length) + 1);
  *buffer = string->data();
  return true;
}

}  // namespace

namespace platform::binder_ndk {

binder_status_t ReadStdString(const AParcel* parcel, std::string* value) {
  if (binder_status_t status = AParcel_readString(parcel, value, StdStringAllocator); status != STATUS_OK) {
    return status;
  }
  // The string cannot be empty at this point: even a zero-length value was sized to 1 by the
  // allocator.
  value->pop_back();  // the terminator the read added
  return STATUS_OK;
}

}  // namespace platform::binder_ndk

// The struct declares `owned` before `in` and `out`, so it is already built when they copy its
// pointer. Both refer to the same parcel and share one position, so it must be moved back before
// reading what was just written.
AParcel::AParcel() : owned(std::make_unique<Parcel>()), in(owned.get()), out(owned.get()) {}

AParcel* AParcel_create() { return new AParcel; }
void AParcel_delete(AParcel* parcel) { delete parcel; }

int32_t AParcel_getDataPosition(const AParcel* parcel) { return static_cast<int32_t>(parcel->position); }

binder_status_t AParcel_setDataPosition(const AParcel* parcel, int32_t position) {
  if (position < 0) return STATUS_BAD_VALUE;
  parcel->position = static_cast<size_t>(position);
  return STATUS_OK;
}

int32_t AParcel_getDataSize(const AParcel* parcel) { return static_cast<int32_t>(parcel->in->dataSize()); }
// A later write that grows the data may move it, so fetch the pointer again after writing.
const uint8_t* AParcel_getData(const AParcel* parcel) { return parcel->in->data().data(); }

binder_status_t AParcel_unmarshal(AParcel* parcel, const uint8_t* buffer, size_t length) {
  // Binders and descriptors are referred to by index from the bytes, so replacing the bytes alone
  // would leave those lists without matching indexes.
  if (parcel->out == nullptr || !parcel->out->objects().empty() || !parcel->out->fds().empty()) {
    return STATUS_INVALID_OPERATION;
  }
  // The buffer must not point into this parcel's own bytes, since the assignment overwrites them
  // while copying.
  parcel->out->mutableData().assign(buffer, buffer + length);
  parcel->position = 0;
  return STATUS_OK;
}

binder_status_t AParcel_writeInt32(AParcel* parcel, int32_t value) {
  return WriteU32(parcel, static_cast<uint32_t>(value));
}

binder_status_t AParcel_writeInt64(AParcel* parcel, int64_t value) {
  const auto raw = static_cast<uint64_t>(value);
  // The low half goes first, so 0x1122334455667788 is stored as 0x55667788 followed by 0x11223344.
  // If the second write fails, the first half stays in the parcel.
  if (binder_status_t status = WriteU32(parcel, static_cast<uint32_t>(raw)); status != STATUS_OK) return status;
  return WriteU32(parcel, static_cast<uint32_t>(raw >> 32));
}

binder_status_t AParcel_writeBool(AParcel* parcel, bool value) { return AParcel_writeInt32(parcel, value ? 1 : 0); }

binder_status_t AParcel_writeString(AParcel* parcel, const char* string, int32_t length) {
  // A length of -1 writes null even when the pointer is not null, while a null pointer with length
  // 0 is refused.
  if (string == nullptr || length < 0) {
    if (length != kNullLength) return STATUS_BAD_VALUE;
    return AParcel_writeInt32(parcel, kNullLength);
  }
  if (binder_status_t status = AParcel_writeInt32(parcel, length); status != STATUS_OK) return status;
  return WriteBytes(parcel, string, static_cast<size_t>(length));
}

binder_status_t AParcel_writeStrongBinder(AParcel* parcel, AIBinder* binder) {
  if (parcel->out == nullptr) return STATUS_INVALID_OPERATION;
  if (binder == nullptr) return AParcel_writeInt32(parcel, kNullLength);
  auto& objects = parcel->out->objects();
  // The index is the list's size before the push, so the first binder gets 0. The object is added
  // only once its index is written, so a failed write leaves no unreferenced entry.
  if (binder_status_t status = AParcel_writeInt32(parcel, static_cast<int32_t>(objects.size())); status != STATUS_OK) {
    return status;
  }
  objects.push_back(binder->transportBinder());
  return STATUS_OK;
}

binder_status_t AParcel_writeParcelFileDescriptor(AParcel* parcel, int fd) {
  if (parcel->out == nullptr) return STATUS_INVALID_OPERATION;
  if (fd < 0) return AParcel_writeInt32(parcel, kNullFd);
  // Duplicating first means a bad descriptor fails before any byte is written. The caller's own
  // descriptor stays open and remains the caller's.
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return STATUS_BAD_VALUE;
  auto& fds = parcel->out->fds();
  binder_status_t status = AParcel_writeInt32(parcel, kPresentFd);
  if (status == STATUS_OK) status = AParcel_writeInt32(parcel, static_cast<int32_t>(fds.size()));
  if (status != STATUS_OK) {
    // The copy is not in the parcel's list yet, so it would leak if it were not closed here.
    close(copy);
    return status;
  }
  fds.push_back(copy);
  return STATUS_OK;
}

binder_status_t AParcel_writeStatusHeader(AParcel* parcel, const AStatus* status) {
  // Each later field is written only if the previous ones succeeded. Fields already written are
  // not rolled back on failure.
  binder_status_t result = AParcel_writeInt32(parcel, status->exception);
  if (result == STATUS_OK) result = AParcel_writeInt32(parcel, status->serviceSpecific);
  if (result == STATUS_OK) result = AParcel_writeInt32(parcel, status->status);
  if (result == STATUS_OK) result = WriteStdString(parcel, status->message);
  return result;
}

binder_status_t AParcel_readInt32(const AParcel* parcel, int32_t* value) {
  uint32_t raw;
  if (binder_status_t status = ReadU32(parcel, &raw); status != STATUS_OK) return status;
  *value = static_cast<int32_t>(raw);
  return STATUS_OK;
}

binder_status_t AParcel_readInt64(const AParcel* parcel, int64_t* value) {
  // Checking all 8 bytes up front keeps a short read from consuming only the low half, and it
  // means neither ReadU32 below can fail.
  if (Available(parcel) < 8) return STATUS_NOT_ENOUGH_DATA;
  uint32_t low, high;
  ReadU32(parcel, &low);
  ReadU32(parcel, &high);
  *value = static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
  return STATUS_OK;
}

// Any nonzero value reads as true, not just the 1 that AParcel_writeBool stores.
binder_status_t AParcel_readBool(const AParcel* parcel, bool* value) {
  int32_t raw;
  if (binder_status_t status = AParcel_readInt32(parcel, &raw); status != STATUS_OK) return status;
  *value = raw != 0;
  return STATUS_OK;
}

binder_status_t AParcel_readString(const AParcel* parcel, void* stringData, AParcel_stringAllocator allocator) {
  int32_t length;
  if (binder_status_t status = ReadCount(parcel, &length, 1); status != STATUS_OK) return status;
  char* buffer = nullptr;
  // The allocator alone decides whether null is acceptable; the buffer is not used in this case.
  if (length == kNullLength) return allocator(stringData, kNullLength, &buffer) ? STATUS_OK : STATUS_UNEXPECTED_NULL;
  if (!allocator(stringData, length, &buffer) || buffer == nullptr) return STATUS_NO_MEMORY;
  ReadBytes(parcel, buffer, static_cast<size_t>(length));  // the count check above covers these bytes
  // Writes one byte past the string's content, which is why the allocator must provide length + 1
  // bytes.
  buffer[length] = '\0';
  return STATUS_OK;
}

binder_status_t AParcel_readStrongBinder(const AParcel* parcel, AIBinder** binder) {
  int32_t index;
  if (binder_status_t status = AParcel_readInt32(parcel, &index); status != STATUS_OK) return status;
  if (index == kNullLength) {
    *binder = nullptr;
    return STATUS_OK;
  }
  const auto& objects = parcel->in->objects();
  // The index comes from the parcel's bytes and is checked before use: with 2 objects, only 0 and
  // 1 pass. On refusal the output is left untouched, though the position has moved past the index.
  if (index < 0 || static_cast<size_t>(index) >= objects.size()) return STATUS_BAD_VALUE;
  *binder = platform::binder_ndk::FromTransport(objects[static_cast<size_t>(index)]);
  return STATUS_OK;
}

binder_status_t AParcel_readParcelFileDescriptor(const AParcel* parcel, int* fd) {
  int32_t marker;
  if (binder_status_t status = AParcel_readInt32(parcel, &marker); status != STATUS_OK) return status;
  // A null descriptor takes up 4 bytes, with no index after the marker; a present one takes 8.
  if (marker == kNullFd) {
    *fd = -1;
    return STATUS_OK;
  }
  if (marker != kPresentFd) return STATUS_BAD_VALUE;
  int32_t index;
  if (binder_status_t status = AParcel_readInt32(parcel, &index); status != STATUS_OK) return status;
  const auto& fds = parcel->in->fds();
  if (index < 0 || static_cast<size_t>(index) >= fds.size()) return STATUS_BAD_VALUE;
  // The parcel keeps the descriptor it received; the caller gets a copy to own.
  const int copy = fcntl(fds[static_cast<size_t>(index)], F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return STATUS_BAD_VALUE;
  *fd = copy;
  return STATUS_OK;
}

binder_status_t AParcel_readStatusHeader(const AParcel* parcel, AStatus** status) {
  // Holding the partly read status in a unique_ptr frees it on an early return. The caller's
  // pointer is set only after all four fields are read.
  auto result = std::make_unique<AStatus>();
  binder_status_t read = AParcel_readInt32(parcel, &result->exception);
  if (read == STATUS_OK) read = AParcel_readInt32(parcel, &result->serviceSpecific);
  if (read == STATUS_OK) read = AParcel_readInt32(parcel, &result->status);
  if (read == STATUS_OK) read = platform::binder_ndk::ReadStdString(parcel, &result->message);
  if (read != STATUS_OK) return read;
  *status = result.release();
  return STATUS_OK;
}

binder_status_t AParcel_writeParcelableArray(AParcel* parcel, const void* arrayData, int32_t length,
                                             AParcel_writeParcelableElement elementWriter) {
  if (length < kNullLength) return STATUS_BAD_VALUE;
  // A null array is just its count of -1, and the loop below then runs zero times.
  if (binder_status_t status = AParcel_writeInt32(parcel, length); status != STATUS_OK) return status;
  for (int32_t i = 0; i < length; ++i) {
    // A failing element leaves the count and the earlier elements in the parcel, so the array is
    // incomplete and should not be sent.
    if (binder_status_t status = elementWriter(parcel, arrayData, static_cast<size_t>(i)); status != STATUS_OK) {
      return status;
    }
  }
  return STATUS_OK;
}

binder_status_t AParcel_readParcelableArray(const AParcel* parcel, void* arrayData,
                                            AParcel_parcelableArrayAllocator allocator,
                                            AParcel_readParcelableElement elementReader) {
  int32_t length;
  if (binder_status_t status = ReadCount(parcel, &length, kMinParcelableElement); status != STATUS_OK) {
    return status;
  }
  if (length == kNullLength) return allocator(arrayData, kNullLength) ? STATUS_OK : STATUS_UNEXPECTED_NULL;
  // The allocator is also called for length 0, which lets it empty an array that held elements
  // before.
  if (!allocator(arrayData, length)) return STATUS_NO_MEMORY;
  for (int32_t i = 0; i < length; ++i) {
    // On failure the array keeps its full new size, with only the elements before this one known
    // to be read.
    if (binder_status_t status = elementReader(parcel, arrayData, static_cast<size_t>(i)); status != STATUS_OK) {
      return status;
    }
  }
  return STATUS_OK;
}

// platform/binder_ndk/parcel.h
//
// The C-style binder API, part 2: parcels.
//
// An AParcel is the marshalled data of one transaction. Values are written at the
// data position, which then moves past them (writing at the end appends, writing
// before the end overwrites); reads start at the data position too. The encoding
// (little-endian, no padding):
//   int32, bool      4 bytes (a bool is 0 or 1)
//   int64            8 bytes
//   string           int32 byte length (-1: null), then the UTF-8 bytes
//   strong binder    int32 object index (-1: null); the object travels beside
//                    the bytes and arrives as a proxy (or as the receiver's own
//                    object when it comes home)
//   file descriptor  int32 0 (null) or 1, then an int32 descriptor index; the
//                    descriptor travels beside the bytes and is duplicated, so the
//                    receiver owns a copy
//   status header    int32 exception, int32 service-specific error, int32
//                    transport status, string message
//   array            int32 element count (-1: null), then the elements
// Every read checks that its bytes are there (STATUS_NOT_ENOUGH_DATA otherwise);
// an array count is checked against the bytes left before anything is allocated
// (STATUS_BAD_VALUE).
//
// Example:
//   AParcel* p = AParcel_create();
//   AParcel_writeInt32(p, 7);
//   AParcel_setDataPosition(p, 0);
//   int32_t v; AParcel_readInt32(p, &v);   // STATUS_OK, v == 7
//   AParcel_delete(p);
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/binder_ndk/status.h"

extern "C" {

struct AIBinder;
typedef struct AIBinder AIBinder;
struct AParcel;
typedef struct AParcel AParcel;

// A parcel that belongs to no transaction, for tests and local marshalling.
AParcel* AParcel_create();
void AParcel_delete(AParcel* parcel);

int32_t AParcel_getDataPosition(const AParcel* parcel);
// A position below 0 is refused with STATUS_BAD_VALUE. A position beyond the
// data is allowed: reads there fail with STATUS_NOT_ENOUGH_DATA, and a write
// there first fills the gap with zeros.
binder_status_t AParcel_setDataPosition(const AParcel* parcel, int32_t position);
int32_t AParcel_getDataSize(const AParcel* parcel);

binder_status_t AParcel_writeInt32(AParcel* parcel, int32_t value);
binder_status_t AParcel_writeInt64(AParcel* parcel, int64_t value);
binder_status_t AParcel_writeBool(AParcel* parcel, bool value);
// `length` -1 with a null `string` writes a null string.
binder_status_t AParcel_writeString(AParcel* parcel, const char* string, int32_t length);
// A null binder is allowed.
binder_status_t AParcel_writeStrongBinder(AParcel* parcel, AIBinder* binder);
// Duplicates `fd`; -1 writes a null descriptor.
binder_status_t AParcel_writeParcelFileDescriptor(AParcel* parcel, int fd);
binder_status_t AParcel_writeStatusHeader(AParcel* parcel, const AStatus* status);

binder_status_t AParcel_readInt32(const AParcel* parcel, int32_t* value);
binder_status_t AParcel_readInt64(const AParcel* parcel, int64_t* value);
binder_status_t AParcel_readBool(const AParcel* parcel, bool* value);

// Called with the string's byte length, or -1 for a null string. For a length
// of 0 or more it sets *buffer to room for length + 1 bytes (the read adds a
// terminating 0) and returns true, or returns false to fail the read with
// STATUS_NO_MEMORY. For -1 it returns whether a null string is acceptable
// (false fails the read with STATUS_UNEXPECTED_NULL).
typedef bool (*AParcel_stringAllocator)(void* stringData, int32_t length, char** buffer);
binder_status_t AParcel_readString(const AParcel* parcel, void* stringData,
                                   AParcel_stringAllocator allocator);
// The binder gets a strong reference for the caller (null for a null binder).
binder_status_t AParcel_readStrongBinder(const AParcel* parcel, AIBinder** binder);
// The caller owns the descriptor (-1 for a null one) and closes it.
binder_status_t AParcel_readParcelFileDescriptor(const AParcel* parcel, int* fd);
// The caller owns the status.
binder_status_t AParcel_readStatusHeader(const AParcel* parcel, AStatus** status);

// Arrays of parcelables. The element callbacks write or read one element,
// including its presence marker.
typedef binder_status_t (*AParcel_writeParcelableElement)(AParcel* parcel, const void* arrayData,
                                                          size_t index);
typedef binder_status_t (*AParcel_readParcelableElement)(const AParcel* parcel, void* arrayData,
                                                         size_t index);
// Sizes the array to `length` (-1 for null); false refuses.
typedef bool (*AParcel_parcelableArrayAllocator)(void* arrayData, int32_t length);
binder_status_t AParcel_writeParcelableArray(AParcel* parcel, const void* arrayData, int32_t length,
                                             AParcel_writeParcelableElement elementWriter);
// The count is checked against the bytes left (each element needs at least its
// 4-byte marker) before the allocator is called.
binder_status_t AParcel_readParcelableArray(const AParcel* parcel, void* arrayData,
                                            AParcel_parcelableArrayAllocator allocator,
                                            AParcel_readParcelableElement elementReader);

// The raw bytes of the parcel, for tests that compare exact layouts.
const uint8_t* AParcel_getData(const AParcel* parcel);
// Replaces the parcel's bytes with `length` bytes of `buffer` and moves the data
// position to 0. Refused with STATUS_INVALID_OPERATION for a parcel that holds
// binders or descriptors, or is a request being served.
binder_status_t AParcel_unmarshal(AParcel* parcel, const uint8_t* buffer, size_t length);

}  // extern "C"

// Parcel encoding, bounds checks, status headers and file descriptors, within
// one process.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/binder_ndk/interface.h"
#include "platform/binder_ndk/parcel.h"
#include "platform/log/log.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the whole content whatever the current position is, so a comparison also covers bytes
// before and behind it.
Bytes Contents(const AParcel* parcel) {
  const uint8_t* data = AParcel_getData(parcel);
  return Bytes(data, data + AParcel_getDataSize(parcel));
}

// A parcel holding exactly `bytes`, positioned at 0.
struct ParcelOf {
  // The initializer of `parcel` below runs before this body, so the parcel already exists when the
  // bytes are loaded into it.
  explicit ParcelOf(const Bytes& bytes) { AParcel_unmarshal(parcel, bytes.data(), bytes.size()); }
  ~ParcelOf() { AParcel_delete(parcel); }
  AParcel* parcel = AParcel_create();
};

// A small parcelable: one int32.
struct Item {
  // The ndk templates reach an Item through the two methods below, which must handle the same
  // fields in the same order.
  int32_t value = 0;
  // Writes the bare value. The 1 in front of each element in the expected vector bytes is the
  // non-null marker, which the vector code adds.
  binder_status_t writeToParcel(AParcel* p) const { return AParcel_writeInt32(p, value); }
  binder_status_t readFromParcel(const AParcel* p) { return AParcel_readInt32(p, &value); }
};

// Each row writes one value into a fresh parcel and compares the complete bytes, so an extra or
// missing byte fails as well as a wrong one.
TEST(ParcelEncoding, ValuesHaveTheirDocumentedBytes) {
  struct Case {
    const char* name;
    std::function<binder_status_t(AParcel*)> write;
    Bytes bytes;
  };
  // Integers are little-endian: -2 is 0xFFFFFFFE and becomes FE FF FF FF. A bool takes four bytes.
  // A string is an int32 length and its characters with no terminator or padding, so "ab" takes
  // six bytes. Length -1 marks a null string, which keeps it apart from the empty one with length
  // 0.
  const std::vector<Case> cases = {
      {"int32", [](AParcel* p) { return AParcel_writeInt32(p, -2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
      {"int64", [](AParcel* p) { return AParcel_writeInt64(p, 0x0102030405060708); },
       {8, 7, 6, 5, 4, 3, 2, 1}},
      {"bool", [](AParcel* p) { return AParcel_writeBool(p, true); }, {1, 0, 0, 0}},
      {"string", [](AParcel* p) { return AParcel_writeString(p, "ab", 2); }, {2, 0, 0, 0, 'a', 'b'}},
      {"empty string", [](AParcel* p) { return ndk::AParcel_writeString(p, std::string()); }, {0, 0, 0, 0}},
      {"null string", [](AParcel* p) { return AParcel_writeString(p, nullptr, -1); }, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"null binder", [](AParcel* p) { return AParcel_writeStrongBinder(p, nullptr); }, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"null descriptor", [](AParcel* p) { return AParcel_writeParcelFileDescriptor(p, -1); }, {0, 0, 0, 0}},
      {"status header",
       [](AParcel* p) {
         // The bytes are the exception code -8 (F8 FF FF FF), the specific error 5, an int32 of 0,
         // then the message as a string of length 1. The status must stay alive until the write
         // returns, because get() merely lends it.
         ndk::ScopedAStatus status = ndk::ScopedAStatus::fromServiceSpecificErrorWithMessage(5, "x");
         return AParcel_writeStatusHeader(p, status.get());
       },
       {0xF8, 0xFF, 0xFF, 0xFF, 5, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 'x'}},
      {"parcelable vector",
       [](AParcel* p) { return ndk::AParcel_writeVector(p, std::vector<Item>{{7}, {-1}}); },
       {2, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    AParcel* parcel = AParcel_create();
    EXPECT_EQ(c.write(parcel), STATUS_OK) << c.name;
    EXPECT_EQ(Contents(parcel), c.bytes) << c.name;
    // A write leaves the position right behind its last byte, which is what lets values be written
    // one after another.
    EXPECT_EQ(AParcel_getDataPosition(parcel), static_cast<int32_t>(c.bytes.size())) << c.name;
    AParcel_delete(parcel);
  }
}

TEST(ParcelEncoding, WritesOverwriteAtThePositionAndFillGapsWithZeros) {
  AParcel* parcel = AParcel_create();
  AParcel_writeInt32(parcel, 0);
  AParcel_writeInt32(parcel, 7);
  AParcel_writeInt32(parcel, 8);
  ASSERT_EQ(AParcel_setDataPosition(parcel, 0), STATUS_OK);
  // Replaces the first four bytes in place: the 7 and 8 behind them stay, and the size remains 12.
  AParcel_writeInt32(parcel, 12);
  EXPECT_EQ(AParcel_getDataPosition(parcel), 4);
  EXPECT_EQ(Contents(parcel), (Bytes{12, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0}));

  // Position 16 is four bytes past the end of the 12 bytes. The bool then fills 16 to 19, which
  // makes the size 20, and the gap from 12 to 15 must read as zero.
  ASSERT_EQ(AParcel_setDataPosition(parcel, 16), STATUS_OK);
  AParcel_writeBool(parcel, true);
  EXPECT_EQ(AParcel_getDataSize(parcel), 20);
  EXPECT_EQ(Contents(parcel)[12], 0);
  EXPECT_EQ(Contents(parcel)[16], 1);

  EXPECT_EQ(AParcel_setDataPosition(parcel, -1), STATUS_BAD_VALUE);
  // Unlike a negative position, one past the end (40 of 20) is accepted; the error appears when
  // something is read there.
  ASSERT_EQ(AParcel_setDataPosition(parcel, 40), STATUS_OK);
  int32_t value;
  EXPECT_EQ(AParcel_readInt32(parcel, &value), STATUS_NOT_ENOUGH_DATA);
  AParcel_delete(parcel);
}

// The bytes carry no type tags, so the reads must follow the writes in order and type.
TEST(ParcelEncoding, ValuesReadBackAsWritten) {
  AParcel* parcel = AParcel_create();
  AParcel_writeInt32(parcel, INT32_MIN);
  AParcel_writeInt64(parcel, -5);
  AParcel_writeBool(parcel, false);
  // The explicit length 3 keeps the zero byte inside the text; without it the string would end
  // after "z".
  ndk::AParcel_writeString(parcel, std::string("z\0y", 3));
  // The writes left the position at the end, so it has to go back to 0 before reading.
  AParcel_setDataPosition(parcel, 0);
  int32_t i32;
  int64_t i64;
  // Starts as true so that a read which leaves it alone cannot pass for the written false.
  bool flag = true;
  std::string text;
  EXPECT_EQ(AParcel_readInt32(parcel, &i32), STATUS_OK);
  EXPECT_EQ(AParcel_readInt64(parcel, &i64), STATUS_OK);
  EXPECT_EQ(AParcel_readBool(parcel, &flag), STATUS_OK);
  EXPECT_EQ(ndk::AParcel_readString(parcel, &text), STATUS_OK);
  EXPECT_EQ(i32, INT32_MIN);
  EXPECT_EQ(i64, -5);
  EXPECT_FALSE(flag);
  EXPECT_EQ(text, std::string("z\0y", 3));
  // The four reads used up exactly what was written, so nothing is left for a fifth.
  EXPECT_EQ(AParcel_readInt32(parcel, &i32), STATUS_NOT_ENOUGH_DATA);
  AParcel_delete(parcel);
}

// Counts calls to the allocators, to show that nothing is allocated for a bad count.
int gAllocations = 0;

// Each row checks two things: the status of the read, and how often the allocator was called
// before that status came back. A count of 0 shows that the length was refused first.
TEST(ParcelReading, BadInputIsRefusedBeforeAnythingIsAllocated) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::function<binder_status_t(const AParcel*)> read;
    binder_status_t expected;
    int allocations;
  };
  auto read_string = [](const AParcel* p) {
    std::string text;
    auto allocator = [](void* data, int32_t length, char** buffer) {
      // Counted before the length is looked at, so a refused call shows up too.
      ++gAllocations;
      if (length < 0) return false;
      // One char more than the length leaves room for a terminator.
      static_cast<std::string*>(data)->resize(static_cast<size_t>(length) + 1);
      *buffer = static_cast<std::string*>(data)->data();
      return true;
    };
    return AParcel_readString(p, &text, allocator);
  };
  auto read_items = [](const AParcel* p) {
    std::vector<Item> items;
    auto allocator = [](void* data, int32_t length) {
      ++gAllocations;
      // A null array reaches the allocator as a negative length. Returning false refuses it, which
      // is why that row expects STATUS_UNEXPECTED_NULL together with one call.
      if (length < 0) return false;
      static_cast<std::vector<Item>*>(data)->resize(static_cast<size_t>(length));
      return true;
    };
    auto reader = [](const AParcel* parcel, void* data, size_t index) {
      // The allocator has already sized the vector, so `index` names an existing element, which is
      // filled in place.
      return ndk::AParcel_readParcelable(parcel, &(*static_cast<std::vector<Item>*>(data))[index]);
    };
    return AParcel_readParcelableArray(p, &items, allocator, reader);
  };
  // An array count is weighed against the bytes left: three elements need at least 12 bytes for
  // their markers, but 8 follow, so that row fails with no allocation. One element with 6 bytes
  // left passes this check, is allocated, and then fails inside its value with
  // STATUS_NOT_ENOUGH_DATA.
  const std::vector<Case> cases = {
      {"int32 short by a byte", {1, 2, 3}, [](const AParcel* p) { int32_t v; return AParcel_readInt32(p, &v); },
       STATUS_NOT_ENOUGH_DATA, 0},
      {"int64 short by a byte", {1, 2, 3, 4, 5, 6, 7},
       [](const AParcel* p) { int64_t v; return AParcel_readInt64(p, &v); }, STATUS_NOT_ENOUGH_DATA, 0},
      {"string longer than the bytes left", {5, 0, 0, 0, 'a', 'b'}, read_string, STATUS_BAD_VALUE, 0},
      {"string length below -1", {0xFE, 0xFF, 0xFF, 0xFF}, read_string, STATUS_BAD_VALUE, 0},
      {"string exactly fills the parcel", {2, 0, 0, 0, 'a', 'b'}, read_string, STATUS_OK, 1},
      {"null string where one is required", {0xFF, 0xFF, 0xFF, 0xFF},
       [](const AParcel* p) { std::string s; return ndk::AParcel_readString(p, &s); }, STATUS_UNEXPECTED_NULL, 0},
      {"array count larger than the bytes left", {3, 0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0}, read_items,
       STATUS_BAD_VALUE, 0},
      {"array count of INT32_MAX", {0xFF, 0xFF, 0xFF, 0x7F}, read_items, STATUS_BAD_VALUE, 0},
      {"array count below -1", {0xFE, 0xFF, 0xFF, 0xFF}, read_items, STATUS_BAD_VALUE, 0},
      {"null array", {0xFF, 0xFF, 0xFF, 0xFF}, read_items, STATUS_UNEXPECTED_NULL, 1},
      {"array element marked null", {1, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0}, read_items, STATUS_UNEXPECTED_NULL, 1},
      {"array element cut short", {1, 0, 0, 0, 1, 0, 0, 0, 9, 0}, read_items, STATUS_NOT_ENOUGH_DATA, 1},
      {"array of two", {2, 0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0, 1, 0, 0, 0, 8, 0, 0, 0}, read_items, STATUS_OK, 1},
      {"binder index without an object", {0, 0, 0, 0},
       [](const AParcel* p) { AIBinder* b; return AParcel_readStrongBinder(p, &b); }, STATUS_BAD_VALUE, 0},
      {"descriptor index without a descriptor", {1, 0, 0, 0, 0, 0, 0, 0},
       [](const AParcel* p) { int fd; return AParcel_readParcelFileDescriptor(p, &fd); }, STATUS_BAD_VALUE, 0},
      {"status header cut short", {0xF8, 0xFF, 0xFF, 0xFF, 5, 0, 0, 0},
       [](const AParcel* p) { AStatus* s; return AParcel_readStatusHeader(p, &s); }, STATUS_NOT_ENOUGH_DATA, 0},
  };
  for (const Case& c : cases) {
    ParcelOf parcel(c.bytes);
    // Makes sure the parcel took over all the bytes; otherwise a short read could come from the
    // set-up.
    ASSERT_EQ(AParcel_getDataSize(parcel.parcel), static_cast<int32_t>(c.bytes.size())) << c.name;
    // The counter is shared by all rows, so it starts again just before the read it measures.
    gAllocations = 0;
    EXPECT_EQ(c.read(parcel.parcel), c.expected) << c.name;
    EXPECT_EQ(gAllocations, c.allocations) << c.name;
  }
}

TEST(ParcelStatus, EveryKindOfStatusReadsBackUnchanged) {
  struct Case {
    // A raw pointer, because the move-only ScopedAStatus cannot be copied out of an initializer
    // list. The loop below takes over ownership.
    AStatus* status;
    binder_exception_t exception;
    int32_t specific;
    binder_status_t transport;
    std::string message;
  };
  const std::vector<Case> cases = {
      {AStatus_newOk(), EX_NONE, 0, STATUS_OK, ""},
      {AStatus_fromExceptionCodeWithMessage(EX_ILLEGAL_STATE, "not now"), EX_ILLEGAL_STATE, 0, STATUS_OK, "not now"},
      {AStatus_fromServiceSpecificErrorWithMessage(-3, "busy"), EX_SERVICE_SPECIFIC, -3, STATUS_OK, "busy"},
      {AStatus_fromStatus(STATUS_UNKNOWN_TRANSACTION), EX_TRANSACTION_FAILED, 0, STATUS_UNKNOWN_TRANSACTION, ""},
  };
  for (const Case& c : cases) {
    // Owns the status from here on and frees it at the end of the round.
    ndk::ScopedAStatus written(c.status);
    AParcel* parcel = AParcel_create();
    ASSERT_EQ(AParcel_writeStatusHeader(parcel, written.get()), STATUS_OK);
    AParcel_setDataPosition(parcel, 0);
    ndk::ScopedAStatus read;
    ASSERT_EQ(AParcel_readStatusHeader(parcel, read.getR()), STATUS_OK);
    EXPECT_EQ(read.getExceptionCode(), c.exception);
    EXPECT_EQ(read.getServiceSpecificError(), c.specific);
    EXPECT_EQ(read.getStatus(), c.transport);
    EXPECT_EQ(std::string(read.getMessage()), c.message);
    // Compares the text form as well, which brings the separate parts together.
    EXPECT_EQ(read.getDescription(), written.getDescription());
    AParcel_delete(parcel);
  }
  EXPECT_EQ(ndk::ScopedAStatus::fromServiceSpecificErrorWithMessage(5, "busy").getDescription(),
            "Status(-8, EX_SERVICE_SPECIFIC): '5: busy'");
}

// Makes a file that lives in memory and has no path; the caller must close the descriptor. The
// write leaves the file offset at the end.
int ParcelTestMemFile(const char* contents) {
  int fd = memfd_create("parcel_test", MFD_CLOEXEC);
  EXPECT_EQ(write(fd, contents, strlen(contents)), static_cast<ssize_t>(strlen(contents)));
  return fd;
}

std::string ReadAll(int fd) {
  char buffer[64];
  // Duplicated descriptors share one file offset, which the write left at the end. pread reads
  // from 0 and does not move it, so several copies can be read in turn. At most 64 bytes come
  // back.
  ssize_t n = pread(fd, buffer, sizeof(buffer), 0);
  return n < 0 ? "" : std::string(buffer, static_cast<size_t>(n));
}

// F_GETFD changes nothing and fails when the number is not an open descriptor.
bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST(ParcelDescriptors, EachSideOwnsItsOwnCopy) {
  int original = ParcelTestMemFile("contents");
  AParcel* parcel = AParcel_create();
  ASSERT_EQ(AParcel_writeParcelFileDescriptor(parcel, original), STATUS_OK);
  // From here the file can be reached just through the parcel, so the later reads prove that it
  // made its own duplicate.
  close(original);

  AParcel_setDataPosition(parcel, 0);
  ndk::ScopedFileDescriptor first, second;
  ASSERT_EQ(ndk::AParcel_readRequiredParcelFileDescriptor(parcel, &first), STATUS_OK);
  // Reading the same entry again must give another duplicate, not the number already handed out.
  AParcel_setDataPosition(parcel, 0);
  ASSERT_EQ(ndk::AParcel_readRequiredParcelFileDescriptor(parcel, &second), STATUS_OK);
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(ReadAll(first.get()), "contents");
  EXPECT_TRUE(fcntl(first.get(), F_GETFD) & FD_CLOEXEC);

  // The parcel's own copy goes with the parcel; the readers' copies stay.
  AParcel_delete(parcel);
  EXPECT_EQ(ReadAll(second.get()), "contents");

  // Giving a holder a new descriptor closes the old one.
  const int old = first.get();
  // dup runs while `old` is still open, so the new descriptor cannot get the same number. Closing
  // the old one first could reuse it, and the check on `old` would then mean nothing.
  first.set(dup(second.get()));
  EXPECT_FALSE(IsOpen(old));
  EXPECT_TRUE(IsOpen(first.get()));
}

TEST(ParcelDescriptors, RequiredDescriptorsRefuseNull) {
  // Must exist before the calls whose log lines it is to catch.
  platform::log::CaptureSink log;
  AParcel* parcel = AParcel_create();
  EXPECT_EQ(ndk::AParcel_writeRequiredParcelFileDescriptor(parcel, ndk::ScopedFileDescriptor()),
            STATUS_UNEXPECTED_NULL);
  // The refusal comes before anything is written, so the parcel is left empty.
  EXPECT_EQ(AParcel_getDataSize(parcel), 0);
  EXPECT_TRUE(log.Contains("-1 file descriptor"));

  // The plain function does accept -1 and writes the null marker, which gives the required read
  // something to refuse.
  AParcel_writeParcelFileDescriptor(parcel, -1);
  AParcel_setDataPosition(parcel, 0);
  ndk::ScopedFileDescriptor fd;
  EXPECT_EQ(ndk::AParcel_readRequiredParcelFileDescriptor(parcel, &fd), STATUS_UNEXPECTED_NULL);
  AParcel_delete(parcel);
}

TEST(ParcelDescriptors, AFailingCloseIsLogged) {
  platform::log::CaptureSink log;
  int fd = ParcelTestMemFile("x");
  close(fd);  // the holder's close now fails with EBADF
  {
    // The inner block ends the holder's life, and so triggers its close, before the log is
    // examined. No descriptor may be opened between the two closes: it could take over this
    // number, and the second close would succeed.
    ndk::ScopedFileDescriptor holder(fd);
  }
  EXPECT_THAT(log.Texts("binder_ndk"),
              testing::Contains("Could not close FD " + std::to_string(fd) + ": " + strerror(EBADF)));
}

}  // namespace

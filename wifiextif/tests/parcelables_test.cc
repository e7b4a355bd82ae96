// The five parcelables: exact layouts, the size-prefixed framing against
// shorter and longer records, descriptors and arrays.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <functional>

#include "aidl/vendor/veltra/wifi_ext/DscpRange.h"
#include "aidl/vendor/veltra/wifi_ext/UpdatingFileInfo.h"
#include "aidl/vendor/veltra/wifi_ext/WifiLoggingInfo.h"
#include "aidl/vendor/veltra/wifi_ext/WifiSarInfo.h"
#include "aidl/vendor/veltra/wifi_ext/WifiTwtInfo.h"
#include "wifiextif/tests/bytes.h"
#include "platform/log/log.h"

namespace {

using aidl::vendor::veltra::wifi_ext::DscpRange;
using aidl::vendor::veltra::wifi_ext::UpdatingFileInfo;
using aidl::vendor::veltra::wifi_ext::WifiLoggingInfo;
using aidl::vendor::veltra::wifi_ext::WifiSarInfo;
using aidl::vendor::veltra::wifi_ext::WifiTwtInfo;
using wifiextif::testing::Bytes;
using wifiextif::testing::Contents;
using wifiextif::testing::I32;
using wifiextif::testing::operator+;

// Checks the wire form of the parcelables from both sides. Records are written and compared byte
// for byte, and hand-built bytes are fed to readFromParcel to check the status, the fields and the
// position it leaves. Parcel owns the AParcel behind each test. One built from bytes is read from
// position 0, but one just written stands at its end, so a test must set the position back to 0
// before reading its own output.
struct Parcel {
  Parcel() = default;
  explicit Parcel(const Bytes& bytes) { AParcel_unmarshal(parcel, bytes.data(), bytes.size()); }
  ~Parcel() { AParcel_delete(parcel); }
  // Created before either constructor body runs, so the unmarshalling constructor already has a
  // parcel to fill.
  AParcel* parcel = AParcel_create();
};

// The caller owns the returned descriptor. Its file offset stands after the written text, so
// reading it back needs an explicit offset.
int ParcelablesMemFile(const char* contents) {
  int fd = memfd_create("parcelables_test", MFD_CLOEXEC);
  EXPECT_EQ(write(fd, contents, strlen(contents)), static_cast<ssize_t>(strlen(contents)));
  return fd;
}

// F_GETFD fails on a number that is not open. It says nothing about which file a reused number
// refers to.
bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST(Parcelables, EachWritesItsSizeThenItsFieldsInOrder) {
  // Each field gets a different value, so two fields written in the wrong order change the bytes;
  // the negative one also shows that the sign survives.
  WifiSarInfo sar;
  sar.sarScenario = 1;
  sar.headProximity = 2;
  sar.bodyProximity = 3;
  sar.hotspotState = 4;
  sar.voiceCallState = 5;
  sar.cellularDataState = 6;
  sar.cellularBand = 7;
  sar.nrBand = 8;
  sar.bluetoothState = 9;
  sar.wifiBand = 10;
  sar.wifiChannel = 11;
  sar.antennaMask = 12;
  sar.powerBackoffDb = -13;
  struct Case {
    const char* name;
    std::function<binder_status_t(AParcel*)> write;
    Bytes bytes;
  };
  // The leading size counts itself: DscpRange is 4 + 3 * 4 = 16, or 0x10. Values are
  // little-endian, so 500 (0x01F4) becomes F4 01. A string is a length and its bytes, with no
  // terminator or padding, and a bool takes four bytes: WifiLoggingInfo is 4 + 4 + 4 + (4 + 4) + 4
  // = 24, or 0x18.
  const std::vector<Case> cases = {
      {"DscpRange",
       [](AParcel* p) {
         return DscpRange{1, 7, 3}.writeToParcel(p);
       },
       {0x10, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 3, 0, 0, 0}},
      {"WifiTwtInfo",
       [](AParcel* p) {
         return WifiTwtInfo{true, 500, 1000}.writeToParcel(p);
       },
       {0x10, 0, 0, 0, 1, 0, 0, 0, 0xF4, 0x01, 0, 0, 0xE8, 0x03, 0, 0}},
      {"WifiLoggingInfo",
       [](AParcel* p) {
         return WifiLoggingInfo{2, 1024, "/d/l", true}.writeToParcel(p);
       },
       {0x18, 0, 0, 0, 2, 0, 0, 0, 0, 4, 0, 0, 4, 0, 0, 0, '/', 'd', '/', 'l', 1, 0, 0, 0}},
      {"WifiSarInfo", [&](AParcel* p) { return sar.writeToParcel(p); },
       I32(56) + I32(1) + I32(2) + I32(3) + I32(4) + I32(5) + I32(6) + I32(7) + I32(8) + I32(9) + I32(10) + I32(11) +
           I32(12) + I32(-13)},
      {"WifiSarInfo of zeros", [](AParcel* p) { return WifiSarInfo{}.writeToParcel(p); }, I32(56) + Bytes(52, 0)},
      {"UpdatingFileInfo",
       [](AParcel* p) {
         UpdatingFileInfo file;
         file.name = "a.cfg";
         // Writing needs an open descriptor; the default of -1 is refused.
         file.fd.set(ParcelablesMemFile("x"));
         return file.writeToParcel(p);
       },
       // size 21; name; descriptor present, index 0 of the parcel's descriptors
       {0x15, 0, 0, 0, 5, 0, 0, 0, 'a', '.', 'c', 'f', 'g', 1, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Parcel out;
    // Written after other data: the size counts from the record's own start.
    AParcel_writeInt32(out.parcel, 99);
    ASSERT_EQ(c.write(out.parcel), STATUS_OK) << c.name;
    // Offset 4 skips the 99 written ahead of the record.
    EXPECT_EQ(Contents(out.parcel, 4), c.bytes) << c.name;
    // The position must end up behind the whole record, or the next value written would land
    // inside it.
    EXPECT_EQ(AParcel_getDataPosition(out.parcel), AParcel_getDataSize(out.parcel)) << c.name;
  }
}

TEST(Parcelables, ValuesReadBackAsWritten) {
  Parcel p;
  const DscpRange range{-1, 63, 2};
  const WifiLoggingInfo logging{1, 2, "path", true};
  const WifiTwtInfo twt{true, -5, 7};
  WifiSarInfo sar;
  sar.powerBackoffDb = 9;
  ASSERT_EQ(range.writeToParcel(p.parcel), STATUS_OK);
  ASSERT_EQ(logging.writeToParcel(p.parcel), STATUS_OK);
  ASSERT_EQ(twt.writeToParcel(p.parcel), STATUS_OK);
  ASSERT_EQ(sar.writeToParcel(p.parcel), STATUS_OK);
  // Four records lie back to back, so each read has to stop exactly at its record's end for the
  // next one to find its size.
  AParcel_setDataPosition(p.parcel, 0);
  DscpRange range_in;
  WifiLoggingInfo logging_in;
  WifiTwtInfo twt_in;
  WifiSarInfo sar_in;
  EXPECT_EQ(range_in.readFromParcel(p.parcel), STATUS_OK);
  EXPECT_EQ(logging_in.readFromParcel(p.parcel), STATUS_OK);
  EXPECT_EQ(twt_in.readFromParcel(p.parcel), STATUS_OK);
  EXPECT_EQ(sar_in.readFromParcel(p.parcel), STATUS_OK);
  EXPECT_EQ(range_in, range);
  EXPECT_EQ(logging_in, logging);
  EXPECT_EQ(twt_in, twt);
  EXPECT_EQ(sar_in, sar);
  EXPECT_EQ(range_in.toString(), "DscpRange{start: -1, end: 63, accessCategory: 2}");
}

TEST(Parcelables, TheDeclaredSizeDecidesWhatIsReadAndWhereReadingGoesOn) {
  struct Case {
    const char* name;
    Bytes bytes;  // a DscpRange record, then what follows it
    binder_status_t status;
    DscpRange read;    // starting from {11, 22, 33}
    int32_t position;  // after the read
  };
  // Values that no record contains, so a field that was not read can be told from one that was.
  const DscpRange preset{11, 22, 33};
  // The 77 marks where reading must go on. With size 8 only start fits: it becomes 5, the other
  // two keep 22 and 33, and the position is 8. With size 24 the last 8 bytes are jumped over. A
  // size below 4 cannot even cover itself and is refused right after it is read, at position 4.
  // When the data ends early, fields already read stay set and the position stays at 12, where the
  // third read failed.
  const std::vector<Case> cases = {
      {"exact", I32(16) + I32(1) + I32(2) + I32(3) + I32(77), STATUS_OK, {1, 2, 3}, 16},
      {"shorter: only the first field", I32(8) + I32(5) + I32(77), STATUS_OK, {5, 22, 33}, 8},
      {"size alone", I32(4) + I32(77), STATUS_OK, {11, 22, 33}, 4},
      {"longer: a later version's extra field is skipped",
       I32(24) + I32(1) + I32(2) + I32(3) + I32(4) + I32(0) + I32(77),
       STATUS_OK,
       {1, 2, 3},
       24},
      {"size 3", I32(3) + I32(1), STATUS_BAD_VALUE, preset, 4},
      {"size 0", I32(0) + I32(1), STATUS_BAD_VALUE, preset, 4},
      {"negative size", I32(-16) + I32(1), STATUS_BAD_VALUE, preset, 4},
      {"fields cut short", I32(16) + I32(1) + I32(2), STATUS_NOT_ENOUGH_DATA, {1, 2, 33}, 12},
      {"no size at all", {1, 0}, STATUS_NOT_ENOUGH_DATA, preset, 0},
  };
  for (const Case& c : cases) {
    Parcel in(c.bytes);
    DscpRange range = preset;
    EXPECT_EQ(range.readFromParcel(in.parcel), c.status) << c.name;
    EXPECT_EQ(range, c.read) << c.name;
    EXPECT_EQ(AParcel_getDataPosition(in.parcel), c.position) << c.name;
    if (c.status == STATUS_OK && c.bytes.size() > static_cast<size_t>(c.position)) {
      int32_t next = 0;
      EXPECT_EQ(AParcel_readInt32(in.parcel, &next), STATUS_OK) << c.name;
      EXPECT_EQ(next, 77) << c.name;
    }
  }
}

TEST(Parcelables, ASizeRunningPastTheLargestPositionIsRefused) {
  // The record starts at 4, and 4 + (INT32_MAX - 2) no longer fits in an int32_t. From position 0
  // the same size would still fit, which is why a word comes first.
  Parcel in(I32(0) + I32(INT32_MAX - 2) + I32(1) + I32(2) + I32(3));
  AParcel_setDataPosition(in.parcel, 4);
  DscpRange range;
  EXPECT_EQ(range.readFromParcel(in.parcel), STATUS_BAD_VALUE);
  EXPECT_EQ(AParcel_getDataPosition(in.parcel), 8);
  EXPECT_EQ(range, DscpRange{});
}

TEST(Parcelables, ARequiredStringThatIsNullIsRefused) {
  // The -1 stands where the string's length belongs and marks it null. The two fields ahead of it
  // are already stored when the read fails.
  Parcel in(I32(20) + I32(1) + I32(2) + I32(-1) + I32(1));
  WifiLoggingInfo logging;
  EXPECT_EQ(logging.readFromParcel(in.parcel), STATUS_UNEXPECTED_NULL);
  EXPECT_EQ(logging.loggingMode, 1);
  EXPECT_EQ(logging.maxFileSizeKb, 2);
}

TEST(UpdatingFileInfoDescriptor, IsNeverNullOnTheWire) {
  // Has to exist before the write so that it catches the message logged there.
  platform::log::CaptureSink log;
  Parcel out;
  UpdatingFileInfo file;
  file.name = "none";
  EXPECT_EQ(file.writeToParcel(out.parcel), STATUS_UNEXPECTED_NULL);
  EXPECT_THAT(log.Texts(), testing::Contains(testing::HasSubstr("-1 file descriptor")));

  // A record whose descriptor is marked null.
  Parcel in(I32(13) + I32(1) + Bytes{'n'} + I32(0));
  // The size 13 covers itself, a length, one character and the null marker, so the name is read
  // before the descriptor is refused.
  UpdatingFileInfo read;
  EXPECT_EQ(read.readFromParcel(in.parcel), STATUS_UNEXPECTED_NULL);
  EXPECT_EQ(read.name, "n");
  EXPECT_EQ(read.fd.get(), -1);
}

TEST(UpdatingFileInfoDescriptor, ReadingTakesOverACopyAndClosesTheOldOne) {
  Parcel p;
  UpdatingFileInfo written;
  written.name = "fw.bin";
  written.fd.set(ParcelablesMemFile("firmware"));
  ASSERT_EQ(written.writeToParcel(p.parcel), STATUS_OK);

  UpdatingFileInfo read;
  read.fd.set(ParcelablesMemFile("old"));
  // Kept as a plain number, because the read replaces what read.fd holds.
  const int old = read.fd.get();
  AParcel_setDataPosition(p.parcel, 0);
  ASSERT_EQ(read.readFromParcel(p.parcel), STATUS_OK);
  EXPECT_EQ(read.name, "fw.bin");
  // This also depends on the copy being made before the old descriptor is closed; otherwise the
  // copy could be given the freed number.
  EXPECT_FALSE(IsOpen(old));
  ASSERT_TRUE(IsOpen(read.fd.get()));
  EXPECT_NE(read.fd.get(), written.fd.get());
  char buffer[16] = {};
  // Duplicated descriptors share one offset, which the write left at 8, so a plain read would
  // return nothing. The zeroed buffer ends the string after its 8 bytes.
  EXPECT_EQ(pread(read.fd.get(), buffer, sizeof(buffer), 0), 8);
  EXPECT_STREQ(buffer, "firmware");

  // A record that covers only the name leaves the descriptor alone.
  Parcel short_record(I32(9) + I32(1) + Bytes{'z'});
  // The size 9 ends right after the one-character name.
  const int kept = read.fd.get();
  ASSERT_EQ(read.readFromParcel(short_record.parcel), STATUS_OK);
  EXPECT_EQ(read.name, "z");
  EXPECT_EQ(read.fd.get(), kept);
  EXPECT_TRUE(IsOpen(kept));
}

TEST(ParcelableArrays, HaveACountThenEachElementBehindAPresenceMarker) {
  Parcel out;
  // Each element takes a marker of 1 and its own sized record of 16 bytes, so two make 4 + 2 * 20
  // = 44 bytes.
  ASSERT_EQ(::ndk::AParcel_writeData(out.parcel, std::vector<DscpRange>{{1, 2, 3}, {4, 5, 6}}), STATUS_OK);
  EXPECT_EQ(Contents(out.parcel),
            I32(2) + I32(1) + I32(16) + I32(1) + I32(2) + I32(3) + I32(1) + I32(16) + I32(4) + I32(5) + I32(6));
  AParcel_setDataPosition(out.parcel, 0);
  std::vector<DscpRange> read;
  ASSERT_EQ(::ndk::AParcel_readData(out.parcel, &read), STATUS_OK);
  EXPECT_EQ(read, (std::vector<DscpRange>{{1, 2, 3}, {4, 5, 6}}));
}

TEST(ParcelableArrays, ABadCountOrAMissingElementIsRefused) {
  const Bytes element = I32(1) + I32(16) + I32(1) + I32(2) + I32(3);
  struct Case {
    const char* name;
    Bytes bytes;
    binder_status_t status;
  };
  // Only -1 means a null array; -2 is simply a bad count. A million elements cannot fit in the 20
  // bytes that follow.
  const std::vector<Case> cases = {
      {"count far beyond the bytes left", I32(1000000) + element, STATUS_BAD_VALUE},
      {"count of INT32_MAX", I32(INT32_MAX), STATUS_BAD_VALUE},
      {"count below -1", I32(-2), STATUS_BAD_VALUE},
      {"null array", I32(-1), STATUS_UNEXPECTED_NULL},
  };
  for (const Case& c : cases) {
    Parcel in(c.bytes);
    std::vector<DscpRange> read;
    EXPECT_EQ(::ndk::AParcel_readData(in.parcel, &read), c.status) << c.name;
    // Shows that the count is refused before the vector grows, so a corrupt count cannot cause a
    // huge allocation.
    EXPECT_EQ(read.capacity(), 0u) << c.name << ": nothing may be allocated";
  }
  // The count of 2 is accepted here, and the read fails only at the second element's marker of 0.
  Parcel null_element(I32(2) + element + I32(0));
  std::vector<DscpRange> read;
  EXPECT_EQ(::ndk::AParcel_readData(null_element.parcel, &read), STATUS_UNEXPECTED_NULL);
}

}  // namespace

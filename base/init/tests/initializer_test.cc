/*
 * Checks that initializers register by type and name without running, that both kinds of duplicate
 * end the process, and that the symbolization link has the expected text. The registry and the
 * published image list are shared by the whole process, so tests that add entries use type names
 * of their own, and the link test unpublishes its list. Checks that abort run inside death tests,
 * where only a child process ends.
 */
#include "base/init/initializer.h"
#include "base/log/log.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/log/log.h"

namespace {

using ::testing::HasSubstr;

void Nothing() {}

// Declared during static initialisation, like the runtime's own.
const base::Initializer kAudio("codec", "audio_tables", &Nothing);
// The same name under a second type is a separate registry entry, so this does not trip the
// duplicate check.
const base::Initializer kAudioOtherType("module", "audio_tables", &Nothing);

TEST(Initializer, NamesArePerTypeAndNothingRuns) {
  EXPECT_TRUE(base::init_internal::IsRegisteredForTesting("codec", "audio_tables"));
  EXPECT_TRUE(base::init_internal::IsRegisteredForTesting("module", "audio_tables"));
  EXPECT_FALSE(base::init_internal::IsRegisteredForTesting("codec", "video_tables"));
  EXPECT_STREQ(kAudio.type(), "codec");
  EXPECT_STREQ(kAudio.name(), "audio_tables");
}

int counted_calls = 0;
void CountCall() { ++counted_calls; }

TEST(Initializer, DeclaringKeepsTheFunctionClearsDoneAndRunsNothing) {
  // Storage with every bit set: a constructor that left the done flag as it found
  // it would read as done.
  alignas(base::Initializer) static unsigned char storage[sizeof(base::Initializer)];
  std::memset(storage, 0xff, sizeof storage);
  // The registry keeps the object's address, so the object lives in static storage and is not
  // destroyed when the test ends.
  const auto* declared = new (storage) base::Initializer("counted", "call_counter", &CountCall);
  EXPECT_FALSE(declared->done());
  EXPECT_EQ(declared->function(), &CountCall);
  EXPECT_TRUE(base::init_internal::IsRegisteredForTesting("counted", "call_counter"));
  EXPECT_EQ(counted_calls, 0) << "registration must not run the initializer";
}

TEST(Initializer, ImageInfoInitializerIsRegistered) {
  EXPECT_TRUE(base::init_internal::IsRegisteredForTesting("module",
                                                          "util_os_core_image_info_initializer"));
  EXPECT_STREQ(base::ImageInfoInitializer().name(), "util_os_core_image_info_initializer");
}

TEST(Initializer, TooLateRegistrationLogsAndStillRegisters) {
  base::init_internal::MarkTypeRunForTesting("late");
  platform::log::CaptureSink log;
  // A function-local static is constructed when control reaches it, here after the type was marked
  // as run and the log capture began. At namespace scope it would register too early to log the
  // error.
  static const base::Initializer late("late", "after_the_fact", &Nothing);
  EXPECT_TRUE(base::init_internal::IsRegisteredForTesting("late", "after_the_fact"));
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].priority, platform::log::Priority::kError);
  EXPECT_THAT(log.Lines()[0].text,
              HasSubstr("Registering initializer 'after_the_fact' too late: some initializers of "
                        "type 'late' have executed"));
}

// The two objects have different addresses, so the check on the stored pointer fails before the
// constructed flag is looked at.
TEST(InitializerDeathTest, TwoInitializersWithOneNameEndTheProcess) {
  EXPECT_DEATH(
      {
        static const base::Initializer first("dup", "same_name", &Nothing);
        static const base::Initializer second("dup", "same_name", &Nothing);
      },
      "Check failed: idata->initializer_obj == init There is more than one initializer with "
      "name 'same_name'");
}

// Reusing one address passes the pointer check, so the constructed flag is what catches the second
// construction.
TEST(InitializerDeathTest, OneInitializerConstructedTwiceEndsTheProcess) {
  EXPECT_DEATH(
      {
        alignas(base::Initializer) static unsigned char storage[sizeof(base::Initializer)];
        new (storage) base::Initializer("twice", "constructed", &Nothing);
        new (storage) base::Initializer("twice", "constructed", &Nothing);
      },
      "Check failed: !idata->initializer_obj_constructed : Multiple occurrences of initializer "
      "'constructed'");
}

void AppendTo(const char* text, void* arg) { static_cast<std::string*>(arg)->append(text); }

TEST(SymbolizationLink, ListsReturnAddressesAndTheImagesHoldingThem) {
  // a.so spans 0x1000 up to 0x3000 and holds the first two addresses, b.so holds 0x9050, and c.so
  // holds none, so it is left out of the map.
  static const base::ImageInfo images[] = {
      {"a.so", 0x1000, 0x2000, 0x7},
      {"b.so", 0x9000, 0x100, 0},
      {"c.so", 0x4000, 0x10, 0},
      {nullptr, 0, 0, 0},
  };
  base::init_internal::PublishImagesForTesting(images);
  // The first address is printed unchanged, 0x2001 becomes 2000, the null stays 0 instead of
  // wrapping around, and 0x9050 becomes 904f.
  void* pcs[] = {reinterpret_cast<void*>(0x1000), reinterpret_cast<void*>(0x2001), nullptr,
                 reinterpret_cast<void*>(0x9050)};
  std::string link;
  base::WriteSymbolizationLink(pcs, 4, &AppendTo, &link);
  EXPECT_EQ(link,
            "https://symbolize.invalid/r/?trace=1000,2000,0,904f&map=a.so:1000-3000@7,"
            "b.so:9000-9100 \n");

  // 64-bit addresses are written whole.
  void* high[] = {reinterpret_cast<void*>(0x7f12345678abULL)};
  link.clear();
  base::WriteSymbolizationLink(high, 1, &AppendTo, &link);
  EXPECT_EQ(link, "https://symbolize.invalid/r/?trace=7f12345678ab&map= \n");

  link.clear();
  // With depth 0 no address is read and no image can match, so both lists are empty although
  // images are still published.
  base::WriteSymbolizationLink(pcs, 0, &AppendTo, &link);
  EXPECT_EQ(link, "https://symbolize.invalid/r/?trace=&map= \n");
  base::init_internal::PublishImagesForTesting(nullptr);
}

TEST(ImageInfoInitializer, ReportsThatImagesCannotBeListed) {
  // With this variable set, the initializer does not install its stack-trace hook, which would
  // otherwise stay in place for the whole test process.
  setenv("TEST_TMPDIR", "/tmp", 1);
  platform::log::CaptureSink log;
  base::RunImageInfoInitializer();
  unsetenv("TEST_TMPDIR");
  EXPECT_TRUE(log.Contains("GetImageInfo not implemented."));
  EXPECT_EQ(log.Lines()[0].priority, platform::log::Priority::kInfo);
}

// The published list holds only its terminator, so nothing stands between "&map=" and the closing
// space.
TEST(ImageInfoInitializerDeathTest, InstallsTheLinkWriterOutsideTestRunners) {
  EXPECT_DEATH(
      {
        unsetenv("TEST_TMPDIR");
        base::RunImageInfoInitializer();
        LOG(FATAL) << "after init";
      },
      "stack trace(.|\n)*https://symbolize.invalid/r/\\?trace=[0-9a-f,]+&map= \n");
}

}  // namespace

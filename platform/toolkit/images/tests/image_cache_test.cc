/*
 * Resolves images from the network, data URIs, memory and assets through the process-wide image
 * cache and checks what listeners receive and what the cache keeps. A provider's resolve gives a
 * stream, a listener on that stream records pictures or an error, and the cache's counters and
 * keys are then compared with the expected sharing or eviction. Tests with a loopback server wait
 * in real time, while the others run the isolate on a virtual clock until it is idle. Because the
 * cache outlives each test, the fixture empties it and restores its limits before and after every
 * one.
 */
#include "platform/toolkit/images/image_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/images/decoders.h"
#include "platform/toolkit/http/http_client.h"
#include "platform/toolkit/images/image_provider.h"
#include "platform/toolkit/runtime/io_errors.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/localization/asset_bundle.h"
#include "platform/toolkit/painting/testing/image_testing.h"
#include "platform/toolkit/testing/await_real.h"
#include "platform/toolkit/testing/loopback_server.h"
#include "platform/toolkit/images/testing/test_files.h"

namespace toolkit {
namespace {

using testing::Answer;
using testing::AwaitReal;
using testing::AwaitRealCondition;
using testing::LoopbackServer;
using testing::ReadBytes;
using namespace std::chrono_literals;

// Gets its bytes by writing a real PNG and reading it back, so the tests feed the decoders a
// complete file. The folder and the counter are static: each call in the process writes a new path
// (p1.png, p2.png and so on) and cannot overwrite an earlier one.
std::vector<uint8_t> PngBytes(int width, int height, Color color) {
  static systest::TempDir folder("toolkit-images");
  static int serial = 0;
  Image image(width, height);
  image.fill(color);
  std::string path = folder.file("p" + std::to_string(++serial) + ".png");
  image.writePng(path);
  return ReadBytes(path);
}

// Built from an iterator pair, so zero bytes inside a PNG are kept; a conversion through a C
// string would stop at the first one.
std::string AsText(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// What one listener saw.
struct Seen {
  // Runs parallel to synchronous: the listener pushes to both in one call, so entry i of each
  // describes the same delivery.
  std::vector<ImageInfo> images;
  std::vector<bool> synchronous;
  std::optional<AsyncError> error;
  // Either outcome ends a wait, so tests still have to check which one occurred before they read
  // images[0] or the error.
  bool done() const { return !images.empty() || error.has_value(); }
};

// The callbacks hold their own reference to the Seen, so a delivery is still valid after this
// object is copied or destroyed, and copies share one record. The order of the members matters:
// the listener's initializer reads seen, which must already be constructed.
struct Listening {
  std::shared_ptr<Seen> seen = std::make_shared<Seen>();
  ImageStreamListener listener{[s = seen](const ImageInfo& info, bool sync) {
                                 s->images.push_back(info);
                                 s->synchronous.push_back(sync);
                               },
                               [s = seen](const AsyncError& error) { s->error = error; }};
};

// A stream that already has its result may call the listener inside addListener, so the returned
// record can be filled before any waiting. Nothing unregisters the listener when the result goes
// out of scope; a test that wants that must pass l.listener to removeListener on the same stream.
Listening Listen(const ImageStream& stream) {
  Listening l;
  stream.addListener(l.listener);
  return l;
}

class ImageCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  // Both clears are needed: clear() alone leaves pictures that are still listened to reachable
  // through the live set. Restoring the two limits keeps a test that shrinks them from causing
  // evictions in the next one.
  static void Reset() {
    ImageCache& cache = ImageCache::Instance();
    cache.clear();
    cache.clearLiveImages();
    cache.setMaximumSize(ImageCache::kDefaultMaximumSize);
    cache.setMaximumSizeBytes(ImageCache::kDefaultMaximumSizeBytes);
  }
  ImageCache& cache() { return ImageCache::Instance(); }
  // Constructed before SetUp runs and destroyed after TearDown, so the cache is emptied while the
  // isolate still exists.
  Isolate isolate_{std::make_shared<VirtualClock>()};
};

// ---------------------------------------------------------------- network, on real time

class NetworkImageTest : public ImageCacheTest {
 protected:
  // As a member of the derived fixture it is built after the isolate and destroyed before it.
  LoopbackServer server_;
};

TEST_F(NetworkImageTest, ASecondResolveComesFromTheCacheSynchronouslyWithAnEqualStreamKey) {
  server_.route("GET", "/cat.png", Answer{.chunks = {AsText(PngBytes(8, 6, Color(0xFF00FF00)))}});
  std::string url = server_.url("/cat.png");
  ImageStream first = NetworkImage::Make(url)->resolve({});
  Listening a = Listen(first);
  ASSERT_TRUE(AwaitRealCondition([&] { return a.seen->done(); }));
  ASSERT_EQ(a.seen->images.size(), 1u);
  // The first picture has to come back from the server, so it can only be delivered after
  // addListener has returned. This contrasts with the second stream below.
  EXPECT_FALSE(a.seen->synchronous[0]);
  EXPECT_EQ(a.seen->images[0].image->width(), 8);
  EXPECT_EQ(a.seen->images[0].image->pixel(3, 3), Color(0xFF00FF00));

  ImageStream second = NetworkImage::Make(url)->resolve({});
  Listening b = Listen(second);
  ASSERT_EQ(b.seen->images.size(), 1u);  // during addListener
  EXPECT_TRUE(b.seen->synchronous[0]);
  // Compares the picture handles, not the pixels: the second listener is given the very picture
  // that was decoded for the first.
  EXPECT_EQ(b.seen->images[0].image, a.seen->images[0].image);
  EXPECT_EQ(second.key(), first.key());
  // The count is still one after two resolves, which shows that the second did not go back to the
  // server.
  EXPECT_EQ(server_.requests().size(), 1u);
  EXPECT_TRUE(cache().containsKey(ImageKey(NetworkImage::Make(url))));
}

TEST_F(NetworkImageTest, ProvidersEqualByValueShareALoadAndThoseEqualByIdentityDoNot) {
  // The answer is held until release(), so all four resolves below happen while the loads are
  // pending. Otherwise a finished load could serve a later resolve, and sharing of a load in
  // progress would go untested.
  server_.route("GET", "/a.png", Answer{.chunks = {AsText(PngBytes(4, 4, Color(0xFF0000FF)))}, .hold = true});
  std::string url = server_.url("/a.png");
  // A network image whose kind compares by identity only.
  struct OwnNetworkImage : NetworkImage {
    using NetworkImage::NetworkImage;
    // Overridden together with hash(), since a key lookup needs equal keys to have equal hashes.
    // With both based on the address, two providers for one URL become two keys.
    bool equals(const ImageKeyBase& other) const override { return this == &other; }
    size_t hash() const override { return std::hash<const void*>()(this); }
  };
  // Only this provider carries a header. Its key is still expected to equal that of the next one,
  // because headers take no part in the comparison while URL and scale do.
  ImageStream byValue1 = NetworkImage::Make(url, 1.0, {{"x-probe", "1"}})->resolve({});
  ImageStream byValue2 = NetworkImage::Make(url, 1.0)->resolve({});
  ImageStream byIdentity1 = std::make_shared<const OwnNetworkImage>(url)->resolve({});
  ImageStream byIdentity2 = std::make_shared<const OwnNetworkImage>(url)->resolve({});
  EXPECT_EQ(byValue1.key(), byValue2.key());
  EXPECT_NE(byIdentity1.key(), byIdentity2.key());
  EXPECT_NE(byIdentity1.key(), byValue1.key());
  // Four streams make three loads: one shared by the two value-equal providers and one for each
  // identity-compared provider.
  EXPECT_EQ(cache().pendingImageCount(), 3);
  std::vector<Listening> all = {Listen(byValue1), Listen(byValue2), Listen(byIdentity1), Listen(byIdentity2)};
  // Waits until every expected request has arrived before releasing the answers. A fourth request
  // would be caught by the exact count after the loads finish.
  ASSERT_TRUE(AwaitRealCondition([&] { return server_.requests().size() >= 3; }));
  server_.release();
  ASSERT_TRUE(AwaitRealCondition([&] {
    for (auto& l : all) {
      if (!l.seen->done()) return false;
    }
    return true;
  }));
  EXPECT_EQ(server_.requests().size(), 3u);
  // The shared load is made by the provider that resolved first, so its header is what the server
  // sees; the second provider joins that load without sending anything.
  EXPECT_EQ(server_.requests()[0].header("x-probe"), "1");
  EXPECT_EQ(all[0].seen->images[0].image, all[1].seen->images[0].image);
  EXPECT_NE(all[2].seen->images[0].image, all[3].seen->images[0].image);
  EXPECT_EQ(cache().currentSize(), 3);
}

// Each failure must keep its own error type up to the listener: an HTTP status for a path with no
// route, a socket error for a closed port, and a decode error for a body that arrives but is no
// picture.
TEST_F(NetworkImageTest, StatusTransportAndDecodeFailuresAreThreeDistinctErrors) {
  server_.route("GET", "/bad.png", Answer{.chunks = {"not a picture"}});
  // A port nobody listens on: a server that was started and stopped.
  std::string refused;
  {
    // The inner scope destroys this server before the load starts, so its port is closed by then;
    // only the URL text is kept outside.
    LoopbackServer gone;
    refused = gone.url("/x.png");
  }
  Listening missing = Listen(NetworkImage::Make(server_.url("/missing.png"))->resolve({}));
  Listening closed = Listen(NetworkImage::Make(refused)->resolve({}));
  Listening corrupt = Listen(NetworkImage::Make(server_.url("/bad.png"))->resolve({}));
  ASSERT_TRUE(AwaitRealCondition([&] { return missing.seen->done() && closed.seen->done() && corrupt.seen->done(); }));

  ASSERT_TRUE(missing.seen->error);
  // ErrorAs gives null when the error is of another type, so the null check has to come before the
  // status code and URI are read.
  const auto* status = ErrorAs<NetworkImageLoadException>(missing.seen->error->error);
  ASSERT_NE(status, nullptr) << missing.seen->error->text();
  EXPECT_EQ(status->statusCode(), 404);
  EXPECT_EQ(status->uri(), server_.url("/missing.png"));

  ASSERT_TRUE(closed.seen->error);
  EXPECT_NE(ErrorAs<SocketException>(closed.seen->error->error), nullptr) << closed.seen->error->text();

  ASSERT_TRUE(corrupt.seen->error);
  EXPECT_NE(ErrorAs<ImageDecodeException>(corrupt.seen->error->error), nullptr) << corrupt.seen->error->text();
  // Failed loads are not kept.
  EXPECT_EQ(cache().currentSize(), 0);
  // Failed loads must leave the pending set as well, or a later resolve of the same key would join
  // a load that has already ended.
  EXPECT_EQ(cache().pendingImageCount(), 0);
}

TEST_F(NetworkImageTest, AListenerOfAnEvictedLoadStillGetsItsImage) {
  // Holding the answer guarantees that the load is still in progress when it is evicted below.
  server_.route("GET", "/slow.png", Answer{.chunks = {AsText(PngBytes(5, 5, Color(0xFFFF0000)))}, .hold = true});
  auto provider = NetworkImage::Make(server_.url("/slow.png"));
  Listening l = Listen(provider->resolve({}));
  EXPECT_TRUE(cache().containsKey(ImageKey(provider)));
  EXPECT_TRUE(AwaitReal(provider->evict()));
  // Evicting is followed by clearing the live set because containsKey also finds keys that are
  // merely live, and the listener above keeps this one live.
  cache().clearLiveImages();
  EXPECT_FALSE(cache().containsKey(ImageKey(provider)));
  ASSERT_TRUE(AwaitRealCondition([&] { return server_.requests().size() >= 1; }));
  server_.release();
  // The listener is attached to the stream's load and not to the cache entry, so it still receives
  // the picture after both sets have forgotten the key.
  ASSERT_TRUE(AwaitRealCondition([&] { return l.seen->done(); }));
  ASSERT_EQ(l.seen->images.size(), 1u);
  EXPECT_EQ(l.seen->images[0].image->pixel(2, 2), Color(0xFFFF0000));
  EXPECT_EQ(cache().currentSize(), 0);  // the evicted load does not come back
}

// A picture whose bytes drip in, a byte every tenth of a second, never trips
// the idle timeout; the total timeout ends the load as a transport failure.
// The client of network images has the HTTP client's default of two minutes;
// this test gives it two seconds.
TEST_F(NetworkImageTest, APictureThatDripsInFailsAtTheTotalTimeout) {
  // The defaults are read before the next call replaces the settings; afterwards these checks
  // would see the test's own values.
  EXPECT_EQ(NetworkImage::SharedHttpClient().settings().totalTimeout, kDefaultTotalTimeout);
  EXPECT_EQ(NetworkImage::SharedHttpClient().settings().maxResponseBytes, kDefaultMaxResponseBytes);
  NetworkImage::UseHttpClientSettings({.idleTimeout = Seconds(1), .totalTimeout = Seconds(2)});
  // Ten thousand chunks at 100 ms apart would take about 1,000 seconds, so the body cannot finish
  // within the two-second total. Each gap is a tenth of the one-second idle limit, which leaves
  // the total timeout as the one that fires.
  server_.route("GET", "/drips.png", Answer{.framing = Answer::Framing::kChunked,
                                            .chunks = std::vector<std::string>(10000, "x"),
                                            .delayBetweenChunks = 100ms});
  Listening l = Listen(NetworkImage::Make(server_.url("/drips.png"))->resolve({}));
  ASSERT_TRUE(AwaitRealCondition([&] { return l.seen->done(); }));
  ASSERT_TRUE(l.seen->error);
  const auto* timeout = ErrorAs<TimeoutException>(l.seen->error->error);
  ASSERT_NE(timeout, nullptr) << l.seen->error->text();
  EXPECT_NE(timeout->message().find("timed out after"), std::string::npos) << timeout->message();
  EXPECT_EQ(cache().currentSize(), 0);
}

// ---------------------------------------------------------------- the rest, on the virtual clock

TEST_F(ImageCacheTest, DataUrisLoadInPlaceAndMalformedOnesFailTheLoad) {
  Listening good = Listen(NetworkImage::Make("data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==")->resolve({}));
  // The at sign is outside the base64 alphabet. The failure is expected as an error on the stream,
  // so neither resolve nor Listen may throw here.
  Listening bad = Listen(NetworkImage::Make("data:image/png;base64,@@@")->resolve({}));
  isolate_.runUntilIdle();
  ASSERT_EQ(good.seen->images.size(), 1u);
  EXPECT_EQ(good.seen->images[0].image->width(), 1);
  ASSERT_TRUE(bad.seen->error);
  EXPECT_NE(ErrorAs<FormatException>(bad.seen->error->error), nullptr) << bad.seen->error->text();
}

// A picture and a small copy of it from one data URI: the URI is read once
// while the picture decoded from it is held, and the copy has the pixels of
// decoding the bytes at its size; once the picture is let go the URI is read
// anew, and another URI is read for itself.
TEST_F(ImageCacheTest, ADataUriReadForAPictureServesItsSmallCopy) {
  const std::vector<uint8_t> png = PngBytes(40, 20, Color(0xFF1A73E8));
  std::string base64;
  {
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    uint32_t bits = 0;
    int count = 0;
    // Three bytes fill 24 bits, which are cut into four 6-bit indexes from the top down. The bytes
    // 0x4D 0x61 0x6E, for example, give 19, 22, 5 and 46, or "TWFu".
    for (uint8_t byte : png) {
      bits = (bits << 8) | byte;
      if (++count == 3) {
        for (int shift : {18, 12, 6, 0}) base64 += alphabet[(bits >> shift) & 63];
        bits = 0;
        count = 0;
      }
    }
    // One byte left over: its top six bits make the first character and its low two, shifted up by
    // four, the second. 0x4D gives 19 and 16, so "TQ==".
    if (count == 1) base64 += std::string{alphabet[(bits >> 2) & 63], alphabet[(bits << 4) & 63], '=', '='};
    if (count == 2) {
      // Two bytes left over hold 16 bits, split 6, 6 and 4, with the last four shifted up by two.
      // 0x4D 0x61 gives 19, 22 and 4, so "TWE=".
      base64 += std::string{alphabet[(bits >> 10) & 63], alphabet[(bits >> 4) & 63], alphabet[(bits << 2) & 63], '='};
    }
  }
  const std::string uri = "data:image/png;base64," + base64;
  // Data URIs need no event loop turn: the future is expected to be complete on return, which is
  // why its value is read at once.
  auto fetch = [](const std::string& url) {
    Future<ImageBytes> bytes = FetchNetworkBytes(url);
    EXPECT_TRUE(bytes.isCompleted());
    return bytes.value();
  };
  Listening picture = Listen(NetworkImage::Make(uri)->resolve({}));
  isolate_.runUntilIdle();
  ASSERT_EQ(picture.seen->images.size(), 1u);
  const ImageBytes first = fetch(uri);
  // This compares handles, so it holds only if the second fetch returns the same buffer; the next
  // line compares the contents.
  EXPECT_EQ(fetch(uri), first) << "read once while its bytes are held";
  EXPECT_EQ(*first, png);
  // A width of 8 for a 40 × 20 picture gives 8 × 4. The comparison below allows no difference from
  // decoding the PNG directly at that width.
  Listening small = Listen(ResizeImage::ResizeIfNeeded(8, std::nullopt, NetworkImage::Make(uri))->resolve({}));
  isolate_.runUntilIdle();
  ASSERT_EQ(small.seen->images.size(), 1u);
  EXPECT_EQ(testing::CompareImages(*small.seen->images[0].image, DecodeImage(png, 8), 0).pixelsOver, 0);

  // All holders of the picture have to go: the cache, the live set and the two listeners' records.
  // The variable first still holds the old bytes, so the new read below shows that reuse depends
  // on the picture being held and not on its bytes.
  cache().clear();
  cache().clearLiveImages();
  picture.seen->images.clear();
  small.seen->images.clear();
  const ImageBytes anew = fetch(uri);
  EXPECT_NE(anew, first) << "its picture is gone";
  EXPECT_EQ(*anew, png);
  EXPECT_EQ(AsText(*fetch("data:,another")), "another");
}

// Equality follows the byte vector itself and not its contents: two providers on one vector are
// equal, while one on a copy with identical bytes is not. The scale counts too, so the same vector
// at 2.0 is another key.
TEST_F(ImageCacheTest, MemoryImagesAreEqualWhenTheyHoldTheSameBytes) {
  auto bytes = std::make_shared<const std::vector<uint8_t>>(PngBytes(3, 3, Color(0xFF123456)));
  auto copy = std::make_shared<const std::vector<uint8_t>>(*bytes);
  EXPECT_TRUE(ProvidersEqual(std::make_shared<MemoryImage>(bytes), std::make_shared<MemoryImage>(bytes)));
  EXPECT_FALSE(ProvidersEqual(std::make_shared<MemoryImage>(bytes), std::make_shared<MemoryImage>(copy)));
  EXPECT_FALSE(ProvidersEqual(std::make_shared<MemoryImage>(bytes), std::make_shared<MemoryImage>(bytes, 2.0)));
  EXPECT_TRUE(ProvidersEqual(NetworkImage::Make("http://h/a", 2.0), NetworkImage::Make("http://h/a", 2.0, {{"a", "b"}})));
  EXPECT_FALSE(ProvidersEqual(NetworkImage::Make("http://h/a", 2.0), NetworkImage::Make("http://h/a", 1.0)));
  EXPECT_TRUE(ProvidersEqual(AssetImage::Make("assets/a.png"), AssetImage::Make("assets/a.png")));
  // A memory image decodes at once: its picture is there when the stream is.
  Listening l = Listen(std::make_shared<MemoryImage>(bytes, 2.0)->resolve({}));
  // No isolate run comes before this check, so the picture must have been delivered while the
  // listener was being added.
  ASSERT_EQ(l.seen->images.size(), 1u);
  EXPECT_EQ(l.seen->images[0].scale, 2.0);
}

// After a, b, a, c with room for two, b is the oldest and goes. The streams are dropped at once
// and nobody listens, so an evicted key is not found through the live set either.
TEST_F(ImageCacheTest, TheCountLimitEvictsTheLeastRecentlyUsed) {
  cache().setMaximumSize(2);
  auto a = MemoryImage::Make(PngBytes(2, 2, Color(0xFF000001)));
  auto b = MemoryImage::Make(PngBytes(2, 2, Color(0xFF000002)));
  auto c = MemoryImage::Make(PngBytes(2, 2, Color(0xFF000003)));
  (void)a->resolve({});
  (void)b->resolve({});
  (void)a->resolve({});  // a is now the most recently used
  (void)c->resolve({});
  EXPECT_EQ(cache().currentSize(), 2);
  EXPECT_TRUE(cache().containsKey(ImageKey(a)));
  EXPECT_FALSE(cache().containsKey(ImageKey(b)));
  EXPECT_TRUE(cache().containsKey(ImageKey(c)));
  // Lowering the limit evicts immediately, without waiting for the next insertion; a was used
  // before c, so c stays.
  cache().setMaximumSize(1);
  EXPECT_FALSE(cache().containsKey(ImageKey(a)));
  EXPECT_TRUE(cache().containsKey(ImageKey(c)));
}

TEST_F(ImageCacheTest, TheByteLimitEvictsTheLeastRecentlyUsedAndKeepsNoPictureLargerThanIt) {
  // Pictures are counted at four bytes a pixel: 10 × 10 × 4 is 400, so the limit is 800 bytes and
  // a third picture pushes out the oldest.
  cache().setMaximumSizeBytes(10 * 10 * 4 * 2);  // two 10 × 10 pictures
  auto a = MemoryImage::Make(PngBytes(10, 10, Color(0xFF000001)));
  auto b = MemoryImage::Make(PngBytes(10, 10, Color(0xFF000002)));
  auto c = MemoryImage::Make(PngBytes(10, 10, Color(0xFF000003)));
  auto huge = MemoryImage::Make(PngBytes(20, 20, Color(0xFF000004)));
  (void)a->resolve({});
  (void)b->resolve({});
  EXPECT_EQ(cache().currentSizeBytes(), 800u);
  (void)c->resolve({});
  EXPECT_EQ(cache().currentSize(), 2);
  EXPECT_FALSE(cache().containsKey(ImageKey(a)));
  EXPECT_EQ(cache().currentSizeBytes(), 800u);
  // At 20 × 20 × 4 = 1,600 bytes this picture alone exceeds the limit. It is still delivered to
  // its listener, but is not stored, and b and c are not evicted to make room for it.
  Listening l = Listen(huge->resolve({}));
  ASSERT_EQ(l.seen->images.size(), 1u);
  EXPECT_EQ(cache().currentSize(), 2);
  EXPECT_TRUE(cache().containsKey(ImageKey(b)));
}

// The cache and the live set are separate: clear() empties only the first, and a key is gone once
// both have dropped it.
TEST_F(ImageCacheTest, ClearAndClearLiveImagesEmptyTheCacheAndTheLiveImages) {
  auto a = MemoryImage::Make(PngBytes(2, 2, Color(0xFF0000AA)));
  ImageStream stream = a->resolve({});
  Listening l = Listen(stream);
  EXPECT_EQ(cache().currentSize(), 1);
  EXPECT_EQ(cache().liveImageCount(), 1);
  cache().clear();
  EXPECT_EQ(cache().currentSize(), 0);
  EXPECT_EQ(cache().currentSizeBytes(), 0u);
  EXPECT_TRUE(cache().containsKey(ImageKey(a)));  // still listened to
  // A live picture comes back from its load, without a new decode.
  Listening again = Listen(a->resolve({}));
  EXPECT_EQ(again.seen->images[0].image, l.seen->images[0].image);
  cache().clear();
  cache().clearLiveImages();
  EXPECT_EQ(cache().liveImageCount(), 0);
  EXPECT_FALSE(cache().containsKey(ImageKey(a)));
  Listening fresh = Listen(a->resolve({}));
  // With both sets emptied, the same provider has to decode again, so the handles differ even
  // though the pixels would match.
  EXPECT_NE(fresh.seen->images[0].image, l.seen->images[0].image);
  // Removing the last listener ends the live image.
  stream.removeListener(l.listener);
  // The one remaining entry belongs to the fresh load, which still has its listener. The old
  // stream's load had already left the live set at clearLiveImages().
  EXPECT_EQ(cache().liveImageCount(), 1);
}

// A thousand pictures shown once each, every other one failing to decode: the
// live set keeps the loads still listened to, not one entry per key ever
// asked; the picture still on screen stays reachable past clear().
TEST_F(ImageCacheTest, TheLiveSetForgetsLoadsNobodyListensTo) {
  const std::vector<uint8_t> png = PngBytes(2, 2, Color(0xFF00AA00));
  const std::vector<uint8_t> notAPicture = {'n', 'o', 'p', 'e'};
  auto shown = MemoryImage::Make(png);
  ImageStream shownStream = shown->resolve({});
  Listening kept = Listen(shownStream);
  constexpr int kPictures = 1000;
  // Records the peak inside the loop, since the count at the end alone could hide growth that was
  // swept away late.
  size_t mostEntries = 0;
  for (int i = 0; i < kPictures; ++i) {
    // Equal bytes in another vector: another key.
    auto once = MemoryImage::Make(i % 2 == 0 ? png : notAPicture);
    ImageStream stream = once->resolve({});
    Listening l = Listen(stream);
    isolate_.runUntilIdle();
    ASSERT_TRUE(l.seen->done()) << i;
    // The listener is removed before the entries are counted, so each load in the loop is already
    // without listeners when it is measured.
    stream.removeListener(l.listener);
    mostEntries = std::max(mostEntries, cache().liveEntryCount());
  }
  // The bound is the sweep threshold and not one: entries whose loads have ended may linger for a
  // while, but must not grow with the number of keys. liveImageCount below counts only the picture
  // still listened to.
  EXPECT_LE(mostEntries, ImageCache::kMinLiveSweep);
  EXPECT_EQ(cache().liveImageCount(), 1);
  cache().clear();
  EXPECT_TRUE(cache().containsKey(ImageKey(shown)));
  Listening again = Listen(shown->resolve({}));
  ASSERT_EQ(again.seen->images.size(), 1u);
  EXPECT_EQ(again.seen->images[0].image, kept.seen->images[0].image) << "the live picture, not a new decode";
}

TEST_F(ImageCacheTest, AKeyResolutionThatFailsReachesTheListenersThroughTheStream) {
  // A provider that needs the configuration's size.
  struct SizedImage : NetworkImage {
    using NetworkImage::NetworkImage;
    // Throws directly instead of returning a failed future, so this covers resolve() turning an
    // exception from a key lookup into a stream error.
    Future<ImageKey> obtainKey(const ImageConfiguration& configuration) const override {
      if (!configuration.size) throw StateError("image configuration has no size");
      return NetworkImage::obtainKey(configuration);
    }
  };
  auto provider = std::make_shared<const SizedImage>("http://127.0.0.1:9/x.png");
  // Only the pixel ratio is set, which leaves the size empty and triggers the exception above. The
  // error is expected as soon as the listener is added, with no isolate run in between.
  ImageStream stream = provider->resolve({.devicePixelRatio = 2.0});
  Listening early = Listen(stream);
  ASSERT_TRUE(early.seen->error);
  EXPECT_NE(ErrorAs<StateError>(early.seen->error->error), nullptr);
  // A key that arrives later still carries its failure to the listeners.
  struct LateImage : MemoryImage {
    using MemoryImage::MemoryImage;
    // Returns a future that stays open until the test completes it, so the listener is attached
    // before the key's outcome is known.
    Future<ImageKey> obtainKey(const ImageConfiguration&) const override {
      return completer.future();
    }
    Completer<ImageKey> completer;
  };
  // The empty byte vector is never decoded, because the key fails before any load can begin.
  auto late = std::make_shared<const LateImage>(std::make_shared<const std::vector<uint8_t>>());
  Listening waiting = Listen(late->resolve({}));
  isolate_.runUntilIdle();
  EXPECT_FALSE(waiting.seen->done());
  late->completer.completeError(ArgumentError("no key"));
  isolate_.runUntilIdle();
  ASSERT_TRUE(waiting.seen->error);
  EXPECT_NE(ErrorAs<ArgumentError>(waiting.seen->error->error), nullptr);
}

TEST_F(ImageCacheTest, ResizedPicturesAreKeptApartByTheirSizes) {
  auto bytes = std::make_shared<const std::vector<uint8_t>>(PngBytes(40, 20, Color(0xFF00AA00)));
  auto source = std::make_shared<const MemoryImage>(bytes);
  // A missing size and a size of 0 both count as none, so the source provider itself is returned
  // and shares its cache entry with unresized uses.
  EXPECT_EQ(ResizeImage::ResizeIfNeeded(std::nullopt, 0, source), source);
  auto wide = ResizeImage::ResizeIfNeeded(10, std::nullopt, source);
  auto tall = ResizeImage::ResizeIfNeeded(std::nullopt, 10, source);
  EXPECT_TRUE(ProvidersEqual(wide, ResizeImage::ResizeIfNeeded(10, std::nullopt, source)));
  EXPECT_FALSE(ProvidersEqual(wide, tall));
  // The missing side follows the 40 × 20 source: width 10 gives 10 × 5 and height 10 gives 20 ×
  // 10. With the full-size picture, that makes three separate cache entries from one byte vector.
  Listening w = Listen(wide->resolve({}));
  Listening t = Listen(tall->resolve({}));
  Listening full = Listen(source->resolve({}));
  isolate_.runUntilIdle();
  ASSERT_TRUE(w.seen->done() && t.seen->done() && full.seen->done());
  EXPECT_EQ(w.seen->images[0].image->width(), 10);
  EXPECT_EQ(w.seen->images[0].image->height(), 5);
  EXPECT_EQ(t.seen->images[0].image->width(), 20);
  EXPECT_EQ(full.seen->images[0].image->width(), 40);
  EXPECT_EQ(cache().currentSize(), 3);
}

TEST_F(ImageCacheTest, AssetImagesLoadThroughTheRootBundle) {
  systest::TempDir folder("toolkit-images");
  std::string previous = RootAssetBundle::AssetFolder();
  RootAssetBundle::SetAssetFolder(folder.path());
  Image picture(6, 3);
  picture.fill(Color(0xFFABCDEF));
  picture.writePng(folder.file("dot.png"));
  Listening ok = Listen(AssetImage::Make("dot.png")->resolve({}));
  Listening missing = Listen(AssetImage::Make("none.png")->resolve({}));
  isolate_.runUntilIdle();
  // Restored after the loads have run but before the assertions. The folder is shared by the whole
  // process, and a failing ASSERT returns at once, which would leave it pointing at a deleted
  // temporary folder.
  RootAssetBundle::SetAssetFolder(previous);
  ASSERT_EQ(ok.seen->images.size(), 1u);
  EXPECT_EQ(ok.seen->images[0].image->pixel(1, 1), Color(0xFFABCDEF));
  ASSERT_TRUE(missing.seen->error);
  EXPECT_NE(ErrorAs<AssetLoadError>(missing.seen->error->error), nullptr);
}

}  // namespace
}  // namespace toolkit

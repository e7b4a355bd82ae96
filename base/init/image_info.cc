#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "base/init/initializer.h"
#include "base/log/log.h"

namespace base {
namespace {

// Non-zero: a fatal stack trace is followed by a symbolization link, except
// under a test runner (TEST_TMPDIR set).
constexpr int kInstallSymbolizationLink = 1;

// The service's address is ours to choose; only "/r/?trace=" is fixed.
constexpr char kSymbolizationService[] = "https://symbolize.invalid";

constexpr size_t kPieceSize = 100;

std::atomic<const ImageInfo*> published_images{nullptr};

// This platform cannot list its loaded images.
const ImageInfo* GetImageInfo() {
  LOG(INFO) << "GetImageInfo not implemented.";
  static const ImageInfo kNoImages[1] = {{nullptr, 0, 0, 0}};
  return kNoImages;
}

bool ImageHoldsAny(const ImageInfo& image, void* const* pcs, int depth) {
  for (int i = 0; i < depth; ++i) {
    auto address = reinterpret_cast<uintptr_t>(pcs[i]);
    if (image.start <= address && address - image.start < image.size) return true;
  }
  return false;
}

}  // namespace

void RunImageInfoInitializer() {
  if (std::getenv("TEST_TMPDIR") == nullptr && kInstallSymbolizationLink != 0) {
    log::SetStackTraceHook(&WriteSymbolizationLink);
  }
  published_images.store(GetImageInfo(), std::memory_order_release);
}

void WriteSymbolizationLink(void* const* pcs, int depth, void (*sink)(const char*, void*),
                            void* arg) {
  char piece[kPieceSize];
  sink(kSymbolizationService, arg);
  sink("/r/?trace=", arg);
  for (int i = 0; i < depth; ++i) {
    auto address = reinterpret_cast<uintptr_t>(pcs[i]);
    // Every frame but the innermost is a return address: point into the call.
    if (i > 0 && address != 0) address -= 1;
    std::snprintf(piece, sizeof(piece), "%" PRIxPTR "%s", address, i + 1 < depth ? "," : "");
    sink(piece, arg);
  }
  sink("&map=", arg);
  const char* separator = "";
  if (const ImageInfo* images = published_images.load(std::memory_order_acquire)) {
    for (const ImageInfo* image = images; image->name != nullptr; ++image) {
      if (!ImageHoldsAny(*image, pcs, depth)) continue;
      sink(separator, arg);
      sink(image->name, arg);
      std::snprintf(piece, sizeof(piece), ":%" PRIxPTR "-%" PRIxPTR, image->start,
                    image->start + image->size);
      sink(piece, arg);
      if (image->extra != 0) {
        std::snprintf(piece, sizeof(piece), "@%" PRIxPTR, image->extra);
        sink(piece, arg);
      }
      separator = ",";
    }
  }
  sink(" \n", arg);
}

namespace init_internal {

void PublishImagesForTesting(const ImageInfo* images) {
  published_images.store(images, std::memory_order_release);
}

}  // namespace init_internal
}  // namespace base

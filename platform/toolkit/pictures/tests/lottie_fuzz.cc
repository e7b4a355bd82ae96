// Lottie documents under arbitrary bytes (precompositions, repeaters and
// embedded images among the seeds): a document either fails with a
// PictureDecodeException or parses into a composition of a usable size, rate
// and frame count whose first, middle and last frames draw.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/toolkit/painting/image.h"
#include "platform/toolkit/pictures/players.h"
#include "platform/toolkit/pictures/vector_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  toolkit::LottieCompositionRef composition;
  try {
    composition = toolkit::LottieComposition::Parse(std::span<const uint8_t>(data, size));
  } catch (const toolkit::PictureDecodeException&) {
    return 0;
  }
  const int frames = composition->totalFrames();
  if (frames <= 0 || !(composition->frameRate() > 0) || composition->size().width <= 0 ||
      composition->size().height <= 0) {
    std::abort();
  }
  // Small frames: what is drawn scales to the target.
  toolkit::Image image(24, 16);
  for (int frame : {0, frames / 2, frames - 1}) composition->render(frame, image);
  // Past the end: the last frame when played once, a frame in range when repeating.
  const toolkit::Duration after = composition->duration() + toolkit::Seconds(1);
  const int repeated = composition->frameAt(after, true);
  if (composition->frameAt(after, false) != frames - 1 || repeated < 0 || repeated >= frames) std::abort();
  return 0;
}

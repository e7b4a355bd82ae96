// The edge-preserving low-pass filter over the motion-vector field, eight vectors
// per step in 16-bit lanes.
#include "ispture/translators/filter_motion_vectors.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "cadmo/log.h"
#include "cadmo/str_cat.h"
#include "ispture/framework/rate_limit.h"
#include "ispture/translators/motion_vector_buffer.h"

namespace cadmo {

namespace {

constexpr const char* kSource = "v9_shared/gtnr/filter_motion_vectors";
constexpr int kMaxStrength = 16;
constexpr int kMaxMargin = 255;
constexpr int kHardwareThresholdLimit = 63;
constexpr int kBlock = 64;
// Scratch elements per plane kept on the stack: a 4032 x 3024 frame needs 3536.
constexpr size_t kStackScratch = 8192;

using I32Lanes = int32_t __attribute__((vector_size(32)));

MvLanes Splat(int16_t v) { return MvLanes{v, v, v, v, v, v, v, v}; }

MvLanes Load(const int16_t* p) {
  MvLanes v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

void Store(int16_t* p, const MvLanes& v) { std::memcpy(p, &v, sizeof(v)); }

MvLanes Abs(MvLanes v) {
  const MvLanes negative = v >> 15;  // all ones in negative lanes
  return (v ^ negative) - negative;
}

// Reflects `i` into 0 .. n - 1 without repeating the edge (-1 -> 1, n -> n - 2).
// Fields narrower than the filter reach reflect again at the far edge, so every
// column read is one of the field's own.
int Reflect(int i, int n) {
  if (n == 1) return 0;
  const int period = 2 * (n - 1);
  i %= period;
  if (i < 0) i += period;
  return i < n ? i : period - i;
}

// Why the filter cannot run, or empty.
std::string Refusal(const MvFilterOptions& options, const GenericSize<int>& size, const void* input,
                    const void* output) {
  if (input == nullptr || output == nullptr) return "Motion vector buffers can't be null.";
  if (size.width < 1 || size.height < 1) {
    return StrCat("Invalid image size: ", size.width, "x", size.height);
  }
  if (Status s = ValidateMvFilterOptions(options); !s.ok()) return std::string(s.message());
  const int reach = options.filter_size == 3 ? 1 : 2;
  const int rows = MvFilterDownsample(size).height;
  if (rows < reach + 1) {
    return StrCat("Motion vector field of ", rows, " rows is too short for filter size ", options.filter_size);
  }
  return {};
}

void LogRefusal(const std::string& why) {
  static LogRateLimiter limiter(1);
  if (!limiter.ShouldLog() || !IsLogSeverityOn(LogSeverity::kError)) return;
  ErrnoKeeper keep_errno;
  LogLine(LogSeverity::kError, kSource, PublishedLine(61), StrCat("Motion vectors are copied unfiltered: ", why));
}

// The y and x planes of the field with `reach` reflected rows and columns around
// it; columns past the right reflection are zero.
class Scratch {
 public:
  Scratch(const MotionVectorBuffer& field, int reach)
      : reach_(reach),
        columns_(field.GetStride() + 2 * reach),
        rows_(field.GetHeight() + 2 * reach),
        elements_(static_cast<size_t>(columns_) * static_cast<size_t>(rows_)) {
    if (elements_ > kStackScratch) {
      heap_.resize(2 * elements_);
      y_ = heap_.data();
      x_ = heap_.data() + elements_;
    }
    const int w = field.GetWidth();
    const int h = field.GetHeight();
    for (int j = 0; j < rows_; ++j) {
      int16_t* y_row = Y(j);
      int16_t* x_row = X(j);
      const int source = Reflect(j - reach, h);
      for (int c = 0; c < w; c += 8) {
        MvLanes y, x;
        field.GetMvVecYX(source, c, y, x);
        Store(y_row + reach + c, y);
        Store(x_row + reach + c, x);
      }
      for (int m = 0; m < reach; ++m) {
        const int left = reach + Reflect(-1 - m, w);
        const int right = reach + Reflect(w + m, w);
        y_row[reach - 1 - m] = y_row[left];
        x_row[reach - 1 - m] = x_row[left];
        y_row[reach + w + m] = y_row[right];
        x_row[reach + w + m] = x_row[right];
      }
      for (int c = w + 2 * reach; c < columns_; ++c) y_row[c] = x_row[c] = 0;
    }
  }

  // Eight lanes from field (row, col) on, row and col relative to the field.
  MvLanes YAt(int row, int col) const { return Load(Y(row + reach_) + col + reach_); }
  MvLanes XAt(int row, int col) const { return Load(X(row + reach_) + col + reach_); }

 private:
  int16_t* Y(int j) const { return y_ + static_cast<size_t>(j) * columns_; }
  int16_t* X(int j) const { return x_ + static_cast<size_t>(j) * columns_; }

  int reach_;
  int columns_;
  int rows_;
  size_t elements_;
  int16_t stack_[2][kStackScratch] = {};
  std::vector<int16_t> heap_;
  int16_t* y_ = stack_[0];
  int16_t* x_ = stack_[1];
};

// Weight of a window position `reach` away at most: 16 at the centre, 8 for the
// four direct neighbours, 4 for the rest.
int16_t BaseWeight(int dy, int dx) {
  if (dy == 0 && dx == 0) return 16;
  if ((dy == 0 && (dx == 1 || dx == -1)) || (dx == 0 && (dy == 1 || dy == -1))) return 8;
  return 4;
}

MvLanes RoundedQuotient(const I32Lanes& numerator, const I32Lanes& denominator) {
  MvLanes q;
  for (int i = 0; i < 8; ++i) {
    q[i] = static_cast<int16_t>(std::round(static_cast<float>(numerator[i]) / static_cast<float>(denominator[i])));
  }
  return q;
}

// (s * filtered + (16 - s) * centre) / 16, halves away from zero.
MvLanes Blend(const MvLanes& filtered, const MvLanes& centre, int16_t strength) {
  const MvLanes b = Splat(strength) * filtered + Splat(static_cast<int16_t>(kMaxStrength - strength)) * centre;
  return (b + Splat(8) + (b >> 15)) >> 4;
}

void Filter(const MvFilterOptions& options, const GenericSize<int>& size, MotionVectorBuffer& out) {
  const int reach = options.filter_size == 3 ? 1 : 2;
  const Scratch scratch(out, reach);
  // The thresholds compare as 16-bit values.
  const MvLanes t0 = Splat(static_cast<int16_t>(options.lowpass_thresholds[0]));
  const MvLanes t1 = Splat(static_cast<int16_t>(options.lowpass_thresholds[1]));
  const MvLanes t2 = Splat(static_cast<int16_t>(options.lowpass_thresholds[2]));
  const auto strength = static_cast<int16_t>(options.lowpass_strength);
  const int margin = options.inpainting_margin;
  for (int c = 0; c < out.GetWidth(); c += 8) {
    for (int row = 0; row < out.GetHeight(); ++row) {
      const MvLanes yc = scratch.YAt(row, c);
      const MvLanes xc = scratch.XAt(row, c);
      I32Lanes sum_w = {}, sum_y = {}, sum_x = {};
      for (int dy = -reach; dy <= reach; ++dy) {
        for (int dx = -reach; dx <= reach; ++dx) {
          const MvLanes yn = scratch.YAt(row + dy, c + dx);
          const MvLanes xn = scratch.XAt(row + dy, c + dx);
          MvLanes weight;
          if (dy == 0 && dx == 0) {
            weight = Splat(16);
          } else {
            const int16_t base = BaseWeight(dy, dx);
            const MvLanes d = Abs(xc - xn) + Abs(yc - yn);
            const MvLanes in0 = d <= t0, in1 = d <= t1, in2 = d <= t2;  // all ones where true
            // The first threshold that holds decides, whatever order the three are in.
            weight = (in0 & Splat(base)) | (~in0 & in1 & Splat(static_cast<int16_t>(base / 2))) |
                     (~in0 & ~in1 & in2 & Splat(static_cast<int16_t>(base / 4)));
          }
          const I32Lanes w32 = __builtin_convertvector(weight, I32Lanes);
          sum_w += w32;
          sum_y += w32 * __builtin_convertvector(yn, I32Lanes);
          sum_x += w32 * __builtin_convertvector(xn, I32Lanes);
        }
      }
      MvLanes ry = Blend(RoundedQuotient(sum_y, sum_w), yc, strength);
      MvLanes rx = Blend(RoundedQuotient(sum_x, sum_w), xc, strength);
      if (options.enable_inpainting) {
        // In 32 bits, so that block origins of very wide frames cannot wrap.
        const I32Lanes ox = I32Lanes{0, 1, 2, 3, 4, 5, 6, 7} * kBlock + c * kBlock + __builtin_convertvector(rx, I32Lanes);
        const I32Lanes oy = row * kBlock + __builtin_convertvector(ry, I32Lanes);
        const I32Lanes outside = (ox < -margin) | (ox > size.width - kBlock + margin) | (oy < -margin) |
                                 (oy > size.height - kBlock + margin);
        const MvLanes keep_input = __builtin_convertvector(outside, MvLanes);
        ry = (keep_input & yc) | (~keep_input & ry);
        rx = (keep_input & xc) | (~keep_input & rx);
      }
      out.SetMvVecYX(row, c, ry, rx);
    }
  }
}

}  // namespace

Status ValidateMvFilterOptions(const MvFilterOptions& options) {
  if (options.lowpass_strength < 0 || options.lowpass_strength > kMaxStrength) {
    return InvalidArgumentError(StrCat("Invalid lowpass filter strength: ", options.lowpass_strength));
  }
  if (options.inpainting_margin < 0 || options.inpainting_margin > kMaxMargin) {
    return InvalidArgumentError(StrCat("Invalid inpainting margin: ", options.inpainting_margin));
  }
  for (int i = 0; i < 3; ++i) {
    if (options.lowpass_thresholds[i] < 0) {
      return InvalidArgumentError(
          StrCat("Lowpass filter threshold ", i, " is negative: ", options.lowpass_thresholds[i]));
    }
  }
  if (options.enable) {
    for (int i = 0; i < 3; ++i) {
      if (options.lowpass_thresholds[i] > kHardwareThresholdLimit) {
        return InvalidArgumentError(StrCat("Lowpass filter threshold ", i, " is: ", options.lowpass_thresholds[i],
                                           ", which exceeds hardware limit: ", kHardwareThresholdLimit));
      }
    }
  }
  if (options.filter_size != 3 && options.filter_size != 5) {
    return InvalidArgumentError(StrCat("Invalid filter size: ", options.filter_size));
  }
  return OkStatus();
}

void FilterMotionVectors(const MvFilterOptions& options, GenericSize<int> size, const void* input, void* output) {
  const std::string refusal = Refusal(options, size, input, output);
  if (input != nullptr && output != nullptr && size.width >= 1 && size.height >= 1) {
    // Every bit the filter does not rewrite equals the input. The field is then
    // read back from the output, so even overlapping buffers filter correctly.
    MotionVectorBuffer out(MvFilterDownsample(size), output);
    std::memmove(output, input, out.GetBufferSize());
  }
  if (!refusal.empty()) {
    LogRefusal(refusal);
    return;
  }
  MotionVectorBuffer out(MvFilterDownsample(size), output);
  Filter(options, size, out);
}

}  // namespace cadmo

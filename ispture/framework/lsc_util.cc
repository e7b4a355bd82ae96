// Built with -ffp-contract=off: the only fused multiply-adds are the explicit
// std::fma of the interpolation; every other product is rounded on its own.
#include "ispture/framework/lsc_util.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>

namespace cadmo {
namespace {

using google::protobuf::RepeatedField;
using kestcam::LscTables;

// Gains below this are not plausible measurements or results.
constexpr float kMinGain = 0.1f;

// The four channel lists, in the stored order R, Gr, Gb, B.
std::array<const RepeatedField<float>*, 4> Channels(const LscTables& t) {
  // The pointers refer to the table's own lists and are good only while the table lives.
  // MutableChannels() uses the same order, so one index means the same channel in both arrays.
  return {&t.lsc_grid_gain_r(), &t.lsc_grid_gain_gr(), &t.lsc_grid_gain_gb(), &t.lsc_grid_gain_b()};
}
std::array<RepeatedField<float>*, 4> MutableChannels(LscTables* t) {
  return {t->mutable_lsc_grid_gain_r(), t->mutable_lsc_grid_gain_gr(), t->mutable_lsc_grid_gain_gb(),
          t->mutable_lsc_grid_gain_b()};
}

// Stream formatting prints the threshold as 0.1, where std::to_string would give 0.100000.
std::string BelowThresholdMessage(std::string_view prefix) {
  std::ostringstream os;
  os << prefix << kMinGain;
  return os.str();
}

// Each side is widened before multiplying, since two int dimensions can have a product that does
// not fit in an int.
int64_t NodeCount(const LscTables& t) { return int64_t{t.width()} * int64_t{t.height()}; }

Status CalibrateGridGain(const RepeatedField<float>& device, const RepeatedField<float>& golden,
                         RepeatedField<float>* grid_gain) {
  if (device.size() != golden.size() || device.size() != grid_gain->size()) {
    return InvalidArgumentError("grid_gain size mismatch.");
  }
  // Without this return max_golden would still be 0 when it is used as the divisor below.
  if (device.empty()) return OkStatus();
  float max_device = 0.0f;
  float max_golden = 0.0f;
  for (int i = 0; i < device.size(); ++i) {
    if (device[i] < kMinGain || golden[i] < kMinGain) {
      return InvalidArgumentError(
          BelowThresholdMessage("Device or golden EEPROM LscTables' value is smaller than "));
    }
    max_device = std::max(max_device, device[i]);
    max_golden = std::max(max_golden, golden[i]);
  }
  const float ratio = max_device / max_golden;
  for (int i = 0; i < device.size(); ++i) {
    const float scaled = ratio * golden[i];
    const float factor = scaled / device[i];
    grid_gain->Set(i, factor * grid_gain->Get(i));
  }
  return OkStatus();
}

// One resampling axis: for each output node the lower input node and the
// (unclamped) distance from it, so nodes outside the input grid extrapolate.
void BuildAxisMap(int crop_start, int crop_end, int image_size, int input_nodes, int output_nodes,
                  std::vector<int>* index, std::vector<float>* weight) {
  // Both vectors are filled in step, one entry per output node, and are read together by the
  // interpolation loop.
  index->resize(static_cast<size_t>(output_nodes));
  weight->resize(static_cast<size_t>(output_nodes));
  // 64-bit products: sizes from outside data may not overflow.
  const float start = static_cast<float>(int64_t{crop_start} * (input_nodes - 1)) /
                      static_cast<float>(image_size);
  // Step between output nodes, in units of input nodes. For 5 input nodes, image size 4000, crop
  // 1000 to 3000 and 5 output nodes, start is 1.0 and step is 4 * 2000 / (4000 * 4) = 0.5. The
  // positions 1, 1.5, 2, 2.5, 3 give the indices 1, 1, 2, 2, 3 and the weights 0, 0.5, 0, 0.5, 0.
  // A single output node has no step and sits at the crop start.
  const float step =
      output_nodes > 1
          ? (static_cast<float>(input_nodes - 1) * static_cast<float>(crop_end - crop_start)) /
                static_cast<float>(int64_t{image_size} * (output_nodes - 1))
          : 0.0f;
  // The highest lower node that still has a neighbour after it, because the interpolation reads k
  // and k + 1. This needs at least 2 input nodes, which LscCropAndResize() checks.
  const int last = input_nodes - 2;
  float x = start;
  for (int j = 0; j < output_nodes; ++j) {
    // Truncation toward zero, saturated to [0, last]; NaN maps to 0.
    int k = 0;
    // The range is tested before the cast, since converting a float that does not fit in an int is
    // undefined. A negative x keeps k = 0 and so gets a negative weight.
    if (x >= static_cast<float>(last)) {
      k = last;
    } else if (x >= 0.0f) {
      k = static_cast<int>(x);
    }
    (*index)[j] = k;
    (*weight)[j] = x - static_cast<float>(k);
    // The position is accumulated, so rounding carries from node to node; computing start + j *
    // step instead could change the last bits of the results.
    x += step;
  }
}

}  // namespace

bool LscListsCoverGrid(const LscTables& t) {
  const int64_t nodes = NodeCount(t);
  for (const RepeatedField<float>* list : Channels(t)) {
    // Longer lists pass, so callers must index by width and height and not by list size.
    if (list->size() < nodes) return false;
  }
  return true;
}

Status CalibrateLscTables(const LscTables& device_eeprom_lsc, const LscTables& golden_eeprom_lsc,
                          LscTables* tuning) {
  if (tuning == nullptr) return InvalidArgumentError("tuning is nullptr.");
  const auto device = Channels(device_eeprom_lsc);
  const auto golden = Channels(golden_eeprom_lsc);
  const auto gains = MutableChannels(tuning);
  for (int c : {3, 2, 1, 0}) {  // B, Gb, Gr, R
    Status status = CalibrateGridGain(*device[c], *golden[c], gains[c]);
    if (!status.ok()) return status;
  }
  // CalibrateGridGain() compared each channel only with its own device and golden lists; this
  // compares the four with each other. The gains are already scaled when it fails.
  const int n = gains[0]->size();
  for (const RepeatedField<float>* list : gains) {
    if (list->size() != n) return InvalidArgumentError("LscTables dimensions are wrong.");
  }
  if (n < 1) return OkStatus();
  // Starts above 1, so when no gain is lower it stays 1.1 and neither test below applies.
  float smallest = 1.1f;
  for (const RepeatedField<float>* list : gains) {
    for (float g : *list) {
      if (g < smallest) smallest = g;
    }
  }
  if (smallest < kMinGain) {
    return InvalidArgumentError(BelowThresholdMessage("LscTables' value is smaller than "));
  }
  // One divisor for all channels keeps the ratios between them. If the smallest gain is 0.5, gains
  // of 0.5, 1.0 and 2.0 become 1.0, 2.0 and 4.0.
  if (smallest < 1.0f) {
    for (RepeatedField<float>* list : gains) {
      for (float& g : *list) g /= smallest;
    }
  }
  return OkStatus();
}

Status FactorizeLsc(const LscTables& full_lsc, LscTables& residual_lsc, std::vector<float>& block_gains) {
  const int w = full_lsc.width();
  const int h = full_lsc.height();
  // A negative odd size leaves remainder -1 and passes this test, but is caught by the minimum
  // size check that follows.
  if (w % 2 == 0 || h % 2 == 0) return InvalidArgumentError("full_lsc dimensions must be odd.");
  if (w < 3 || h < 3) return InvalidArgumentError("full_lsc dimensions must be at least 3 x 3.");
  if (!LscListsCoverGrid(full_lsc)) {
    return InvalidArgumentError("full_lsc gain lists are shorter than width x height.");
  }
  const int hw = (w - 1) / 2;
  const int hh = (h - 1) / 2;
  block_gains.assign(static_cast<size_t>(hh) * static_cast<size_t>(hw), 0.0f);

  const auto full = Channels(full_lsc);
  std::vector<float> m(static_cast<size_t>(w) * static_cast<size_t>(h), 0.0f);
  auto at = [&](int r, int c) -> float& { return m[static_cast<size_t>(r) * w + c]; };
  for (size_t i = 0; i < m.size(); ++i) {
    const int k = static_cast<int>(i);
    // The grid first holds the smallest of the four channel gains at each node, so that one common
    // gain can be taken out of every channel.
    m[i] = std::fmin(std::fmin(std::fmin((*full[0])[k], (*full[1])[k]), (*full[2])[k]), (*full[3])[k]);
  }
  for (int i = 0; i < hh; ++i) {
    for (int j = 0; j < hw; ++j) {
      float smallest = FLT_MAX;
      // A block spans 3 x 3 nodes and shares its edge nodes with its neighbours: with w = 5, block
      // column 0 covers columns 0 to 2 and block column 1 covers 2 to 4.
      for (int r = 2 * i; r <= 2 * i + 2; ++r) {
        for (int c = 2 * j; c <= 2 * j + 2; ++c) smallest = std::fmin(smallest, at(r, c));
      }
      // The floor of 1 keeps the rebuilt grid at 1 or above, so dividing by it is always defined.
      block_gains[static_cast<size_t>(i) * hw + j] = std::max(1.0f, smallest);
    }
  }

  // Rebuild a smooth grid from the block gains: centres, then the nodes between
  // two centres of a row, then the rows between, then the borders.
  for (int i = 0; i < hh; ++i) {
    // From here the grid is reused for the smooth surface. The minima are no longer needed, and
    // the loops down to the borders overwrite every node.
    for (int j = 0; j < hw; ++j) at(2 * i + 1, 2 * j + 1) = block_gains[static_cast<size_t>(i) * hw + j];
  }
  // Centres lie on odd rows and columns, so this fills the even columns between them: centres of
  // 1.0 and 3.0 give 2.0.
  for (int r = 1; r <= h - 2; r += 2) {
    for (int c = 2; c <= w - 3; c += 2) at(r, c) = (at(r, c - 1) + at(r, c + 1)) * 0.5f;
  }
  // Needs the odd rows finished first, as it averages the rows above and below. Column w - 1 gets
  // only a passing value here, which the last border loop replaces.
  for (int r = 2; r <= h - 3; r += 2) {
    for (int c = 1; c <= w - 1; ++c) at(r, c) = (at(r - 1, c) + at(r + 1, c)) * 0.5f;
  }
  for (int c = 1; c <= w - 2; ++c) {
    at(0, c) = at(1, c);
    at(h - 1, c) = at(h - 2, c);
  }
  // Runs after the top and bottom rows are filled, because the corners copy from them: at(0, 0)
  // takes at(0, 1), which came from at(1, 1).
  for (int r = 0; r < h; ++r) {
    at(r, 0) = at(r, 1);
    at(r, w - 1) = at(r, w - 2);
  }

  // The grid is complete by now and full_lsc is not read again, so the residual may be the same
  // object as the input. Otherwise the copy brings over the dimensions and list lengths that Set()
  // relies on.
  if (&residual_lsc != &full_lsc) residual_lsc = full_lsc;
  for (RepeatedField<float>* list : MutableChannels(&residual_lsc)) {
    for (size_t i = 0; i < m.size(); ++i) {
      const int k = static_cast<int>(i);
      // A gain of 2.4 over a smooth value of 1.2 leaves 2.0. Values past width x height in a
      // longer list stay as they were.
      list->Set(k, list->Get(k) / m[i]);
    }
  }
  return OkStatus();
}

Status LscDownsample2x(const LscTables& input, LscTables* out) {
  if (out == nullptr) return InvalidArgumentError("out is nullptr.");
  for (int size : {input.width(), input.height()}) {
    // An odd size keeps both edge nodes: width 5 keeps columns 0, 2 and 4.
    if (size <= 0 || size % 2 == 0) return InvalidArgumentError("Input Lsc dimensions must be odd.");
  }
  if (!LscListsCoverGrid(input)) {
    return InvalidArgumentError("Input gain lists are shorter than width x height.");
  }
  const int ow = (input.width() + 1) / 2;
  const int oh = (input.height() + 1) / 2;
  const int nodes = ow * oh;
  // An output that already has the halved size is not resized below, so its lists must have
  // exactly the right length for Set(). The check precedes every write.
  if (out->width() == ow && out->height() == oh) {
    for (const RepeatedField<float>* list : Channels(*out)) {
      if (list->size() != nodes) {
        return InvalidArgumentError("out has the halved dimensions but gain lists of another length.");
      }
    }
  }
  // Halving in place would overwrite nodes still to be read.
  LscTables copy;
  const LscTables* source = &input;
  if (out == &input) {
    copy = input;
    source = &copy;
  }
  // When out is also the input this changes its size, which is why ow, oh and the copy were taken
  // beforehand.
  if (out->width() != ow || out->height() != oh) {
    out->set_width(ow);
    out->set_height(oh);
    for (RepeatedField<float>* list : MutableChannels(out)) {
      list->Clear();
      list->Resize(nodes, 0.0f);
    }
  }
  const auto in = Channels(*source);
  const auto dst = MutableChannels(out);
  const int iw = source->width();
  for (int ch = 0; ch < 4; ++ch) {
    for (int r = 0; r < oh; ++r) {
      // With iw = 5 and ow = 3, output row 1, column 2 is index 5 and reads input index 2 * 5 + 4
      // = 14.
      for (int c = 0; c < ow; ++c) dst[ch]->Set(r * ow + c, (*in[ch])[(2 * r) * iw + 2 * c]);
    }
  }
  return OkStatus();
}

Status LscCropAndResize(const GenericRoi<int>& roi, int height, int width, const LscTables& input,
                        LscTables* output) {
  if (output == nullptr) return InvalidArgumentError("output is nullptr.");
  if (input.width() < 1 || input.height() < 1) return InvalidArgumentError("Input width or height <= 0.");
  const GenericRect<int>& crop = roi.crop_rect();
  const GenericSize<int>& image = roi.image_size();
  // Returning the table unchanged avoids rounding through the interpolation, and lets a grid with
  // a side of one node through, which resampling refuses.
  if (crop.left() == 0 && crop.top() == 0 && crop.right() == image.width &&
      crop.bottom() == image.height && input.width() == width && input.height() == height) {
    if (output != &input) *output = input;
    return OkStatus();
  }
  if (crop.right() <= crop.left() || crop.bottom() <= crop.top()) {
    return InvalidArgumentError("Crop margins are wrong.");
  }
  if (width < 0 || height < 0) return InvalidArgumentError("Output width or height < 0.");
  if (input.width() < 2 || input.height() < 2) {
    return InvalidArgumentError("Input width and height must be at least 2 to resample.");
  }
  if (!LscListsCoverGrid(input)) {
    return InvalidArgumentError("Input gain lists are shorter than width x height.");
  }
  // Both sizes are known to be non-negative here. The limit keeps width * height in the Resize()
  // call within int; a zero size passes and gives empty lists.
  if (int64_t{width} * height > INT32_MAX) return InvalidArgumentError("Output grid is too large.");

  // Resampling in place would overwrite nodes still to be read.
  LscTables copy;
  const LscTables* source = &input;
  if (output == &input) {
    copy = input;
    source = &copy;
  }
  const int wi = source->width();
  std::vector<int> col_index, row_index;
  std::vector<float> col_weight, row_weight;
  BuildAxisMap(crop.left(), crop.right(), image.width, wi, width, &col_index, &col_weight);
  BuildAxisMap(crop.top(), crop.bottom(), image.height, source->height(), height, &row_index, &row_weight);

  output->set_width(width);
  output->set_height(height);
  const auto dst = MutableChannels(output);
  for (RepeatedField<float>* list : dst) list->Resize(width * height, 0.0f);
  const auto in = Channels(*source);
  // Raw pointers are taken only after Resize(), which may move a list's storage.
  const float* src[4];
  float* out[4];
  for (int ch = 0; ch < 4; ++ch) {
    src[ch] = in[ch]->data();
    out[ch] = dst[ch]->mutable_data();
  }
  for (int i = 0; i < height; ++i) {
    const float rw = row_weight[i];
    for (int j = 0; j < width; ++j) {
      const float cw = col_weight[j];
      // Index of the upper left of the four nodes. With wi = 5, column 1 and row 2 it is 11, and
      // the others are 12, 16 and 17. BuildAxisMap() stops one node short of the end on each axis,
      // so all four lie inside the grid.
      const int64_t a = int64_t{col_index[j]} + int64_t{row_index[i]} * wi;
      const int64_t o = int64_t{i} * width + j;
      for (int ch = 0; ch < 4; ++ch) {
        const float p00 = src[ch][a];
        const float p01 = src[ch][a + 1];
        const float p10 = src[ch][a + wi];
        const float p11 = src[ch][a + wi + 1];
        // Each std::fma rounds once: p00 = 1.0, p01 = 2.0 and cw = 0.5 give 1.5. A weight outside
        // 0 to 1 extends the same line, so cw = -0.5 gives 0.5.
        const float upper = std::fma(p01 - p00, cw, p00);
        const float lower = std::fma(p11 - p10, cw, p10);
        out[ch][o] = std::fma(lower - upper, rw, upper);
      }
    }
  }
  return OkStatus();
}

Status LscCrop(const GenericRoi<int>& roi, const LscTables& input, LscTables* output) {
  // The size is passed by value, so output may be the same table as input.
  return LscCropAndResize(roi, input.height(), input.width(), input, output);
}

}  // namespace cadmo

// ispture/translators/motion_vector_buffer.h
//
// The motion-vector field of the align stage: one 32-bit word per 64 x 64 block,
// bits 0-7 other align data, bits 8-19 the vertical and bits 20-31 the horizontal
// component, each signed 12-bit. Rows are padded to a multiple of eight words.
//  - MvFilterDownsample(): the field size of an image (one vector per block);
//  - MotionVectorBuffer: a non-owning view that reads and writes eight vectors at
//    a time as lanes of signed 16-bit components.
//
// Example:
//   cadmo::MvFilterDownsample({4032, 3024});               // {63, 48}
//   cadmo::MotionVectorBuffer field({63, 48}, words);     // GetStride() == 64
//   cadmo::MvLanes y, x;
//   field.GetMvVecYX(0, 0, y, x);                          // vectors 0 to 7 of row 0
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cadmo/geometry.h"

namespace cadmo {

// Eight signed 16-bit lanes.
using MvLanes = int16_t __attribute__((vector_size(16)));

// (numerator + denominator - 1) / denominator; both must be positive.
template <typename T>
constexpr T UnsafeDivideAndRoundUp(T numerator, T denominator) {
  return (numerator + denominator - 1) / denominator;
}

// One vector per started 64 x 64 block; `size` must be positive.
inline GenericSize<int> MvFilterDownsample(const GenericSize<int>& size) {
  return {UnsafeDivideAndRoundUp(size.width, 64), UnsafeDivideAndRoundUp(size.height, 64)};
}

class MotionVectorBuffer {
 public:
  // `buffer` (not null) holds height x GetStride() words.
  MotionVectorBuffer(const GenericSize<int>& size, void* buffer)
      : size_(size), stride_(8 * UnsafeDivideAndRoundUp(4 * size.width, 32)), words_(static_cast<uint32_t*>(buffer)) {}

  int GetWidth() const { return size_.width; }
  int GetHeight() const { return size_.height; }
  // Words per row: the width rounded up to a multiple of eight.
  int GetStride() const { return stride_; }
  void* GetBufferPointer() const { return words_; }
  size_t GetBufferSize() const { return static_cast<size_t>(size_.height) * static_cast<size_t>(stride_) * 4; }

  // The eight words from (row, col) on, components sign-extended.
  void GetMvVecYX(int row, int col, MvLanes& y, MvLanes& x) const {
    uint32_t w[8];
    std::memcpy(w, At(row, col), sizeof(w));
    for (int i = 0; i < 8; ++i) {
      y[i] = static_cast<int16_t>(static_cast<int32_t>(w[i] << 12) >> 20);
      x[i] = static_cast<int16_t>(static_cast<int32_t>(w[i]) >> 20);
    }
  }

  // Writes the low 12 bits of each lane into the eight words from (row, col) on;
  // bits 0-7 of the words stay.
  void SetMvVecYX(int row, int col, const MvLanes& y, const MvLanes& x) {
    uint32_t w[8];
    std::memcpy(w, At(row, col), sizeof(w));
    for (int i = 0; i < 8; ++i) {
      w[i] = (w[i] & 0xFFu) | ((static_cast<uint32_t>(static_cast<uint16_t>(y[i])) & 0xFFFu) << 8) |
             ((static_cast<uint32_t>(static_cast<uint16_t>(x[i])) & 0xFFFu) << 20);
    }
    std::memcpy(At(row, col), w, sizeof(w));
  }

 private:
  uint32_t* At(int row, int col) const {
    return words_ + static_cast<size_t>(row) * static_cast<size_t>(stride_) + static_cast<size_t>(col);
  }

  GenericSize<int> size_;
  int stride_;
  uint32_t* words_;
};

}  // namespace cadmo

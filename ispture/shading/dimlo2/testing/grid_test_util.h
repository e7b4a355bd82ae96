// Small grids made in the tests, and the exact fatal texts as death-test patterns.
#pragma once

#include <Eigen/Core>

#include <functional>
#include <string>

namespace dimlo::testing {

// A rows x columns grid with f(row, column) in every cell.
inline Eigen::ArrayXXf GridOf(int rows, int columns, const std::function<float(int, int)>& f) {
  Eigen::ArrayXXf grid(rows, columns);
  for (int c = 0; c < columns; ++c) {
    for (int r = 0; r < rows; ++r) grid(r, c) = f(r, c);
  }
  return grid;
}

// The pattern that matches `text` literally.
inline std::string Literal(const std::string& text) {
  std::string out;
  for (char ch : text) {
    if (std::string("\\^$.|?*+()[]{}").find(ch) != std::string::npos) out += '\\';
    out += ch;
  }
  return out;
}

}  // namespace dimlo::testing

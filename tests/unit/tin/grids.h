// Small grids for the simplifier's tests, the same on every machine.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

#include "surface_check.h"

namespace tolven::tin::testing {

// A number in [0, 1) from a point and a seed.
inline double Hash01(int x, int y, std::uint32_t seed) {
  std::uint32_t v = static_cast<std::uint32_t>(x) * 0x9E3779B1u ^
                    static_cast<std::uint32_t>(y) * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
  v ^= v >> 16;
  v *= 0x7FEB352Du;
  v ^= v >> 15;
  v *= 0x846CA68Bu;
  v ^= v >> 16;
  return v / 4294967296.0;
}

inline Grid MakeGrid(int rows, int columns, const std::function<double(int x, int y)>& height) {
  Grid grid;
  grid.rows = rows;
  grid.columns = columns;
  grid.heights.resize(static_cast<std::size_t>(rows) * columns);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) grid.At(y, x) = static_cast<float>(height(x, y));
  }
  return grid;
}

// Rolling hills with noise: a few metres of relief over tens of points.
inline Grid Bumpy(int rows, int columns, std::uint32_t seed, double noise = 0.3) {
  return MakeGrid(rows, columns, [=](int x, int y) {
    return 100.0 + 8.0 * std::sin(x * 0.13 + seed) * std::cos(y * 0.11) +
           3.0 * std::sin((x + 2 * y) * 0.41) + noise * Hash01(x, y, seed);
  });
}

inline Grid Noise(int rows, int columns, std::uint32_t seed, double amplitude) {
  return MakeGrid(rows, columns, [=](int x, int y) { return amplitude * Hash01(x, y, seed); });
}

// Leaves the points where hole(x, y) holds without data.
inline Grid WithHoles(Grid grid, const std::function<bool(int x, int y)>& hole) {
  for (int y = 0; y < grid.rows; ++y) {
    for (int x = 0; x < grid.columns; ++x) {
      if (hole(x, y)) grid.At(y, x) = std::numeric_limits<float>::quiet_NaN();
    }
  }
  return grid;
}

}  // namespace tolven::tin::testing

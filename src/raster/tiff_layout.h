// The structure of a tiled, Cloud Optimized GeoTIFF of one Float32 band: the levels (the full
// grid and its overviews, each half the size of the one before), and once the tiles are
// compressed, the header and IFDs that lead the file and where each tile goes after them.
//
// The layout GDAL's COG validator asks for: the IFDs of every level first (the full grid's,
// then the overviews' by decreasing size), then the tiles, the smallest overview's first and the
// full grid's last, each level's in row-major order. Whether the file is BigTIFF is decided once
// the compressed sizes are known: classic TIFF when every offset fits 32 bits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tolven::raster {

enum class TiffCompression { kDeflate, kZstd };

struct TiffLevel {
  int width = 0;
  int height = 0;
  int tiles_across = 0;
  int tiles_down = 0;
  int tiles() const { return tiles_across * tiles_down; }
};

// The full grid's level, then overviews of (w + 1) / 2 x (h + 1) / 2 until both sides fit one
// tile.
std::vector<TiffLevel> PlanLevels(int width, int height, int tile_size);

// What goes in the IFDs besides the tiles' places.
struct GeoTiffTags {
  int tile_size = 512;
  TiffCompression compression = TiffCompression::kDeflate;
  double pixel_scale[2] = {0, 0};  // degrees east and south per cell
  double tie_point[2] = {0, 0};    // longitude and latitude of the north-western cell's corner
  int geographic_epsg = 0;
  std::string no_data = "-9999";
};

// The head of the file (header and every level's IFD) and where the tiles go, for the compressed
// sizes of every tile (byte_counts[level][row-major tile]).
struct TiffHead {
  bool big = false;
  std::string bytes;  // the header and IFDs; the tiles follow at bytes.size()
  // Where each tile of each level starts in the file.
  std::vector<std::vector<std::uint64_t>> offsets;
  std::uint64_t file_size = 0;
};

// force_big writes BigTIFF even when classic TIFF would do.
TiffHead LayOutTiff(const std::vector<TiffLevel>& levels, const GeoTiffTags& tags,
                    const std::vector<std::vector<std::uint64_t>>& byte_counts,
                    bool force_big = false);

// Whether a file of head_bytes of classic header and IFDs and data_bytes of tiles needs BigTIFF:
// some tile would start or end past what 32-bit offsets reach.
bool NeedsBigTiff(std::uint64_t head_bytes, std::uint64_t data_bytes);

}  // namespace tolven::raster

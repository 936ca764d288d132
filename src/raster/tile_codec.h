// One tile of a Float32 GeoTIFF, compressed as a TIFF reader expects it: the floating-point
// predictor (each row's bytes split into planes, most significant first, then each byte less the
// one before), then a zlib stream (DEFLATE, TIFF compression 8) or a ZSTD frame (50000).
#pragma once

#include <vector>

#include "raster/tiff_layout.h"

namespace tolven::raster {

// Compresses size x size values (row-major) into *out; false when the compressor cannot be had.
// Safe on several threads at once (each keeps its compressor).
bool CompressTile(std::vector<float>& values, int size, TiffCompression compression, int level,
                  std::vector<char>* out);

// The floating-point predictor over rows of width values, in place of bytes (4 * width a row).
void PredictFloatRows(const float* values, int width, int rows, unsigned char* bytes);

}  // namespace tolven::raster

#include "raster/tile_codec.h"

#include <libdeflate.h>
#include <zstd.h>

#include <cstdint>
#include <cstring>

#include "platform/thread_scratch.h"

namespace tolven::raster {
namespace {

// A thread's compressors, made for the level first asked and kept while it is asked again.
struct Compressors {
  libdeflate_compressor* deflate = nullptr;
  int deflate_level = -1;
  ZSTD_CCtx* zstd = nullptr;
  int zstd_level = -1;
  std::vector<unsigned char> predicted;
  std::vector<char> bound;  // room for the worst case; the tile keeps only what it takes
  ~Compressors() {
    if (deflate != nullptr) libdeflate_free_compressor(deflate);
    if (zstd != nullptr) ZSTD_freeCCtx(zstd);
  }
};

}  // namespace

void PredictFloatRows(const float* values, int width, int rows, unsigned char* bytes) {
  const std::size_t w = static_cast<std::size_t>(width);
  for (int r = 0; r < rows; ++r) {
    const float* row = values + r * w;
    unsigned char* out = bytes + r * 4 * w;
    for (std::size_t c = 0; c < w; ++c) {
      std::uint32_t bits;
      std::memcpy(&bits, &row[c], sizeof bits);
      out[c] = static_cast<unsigned char>(bits >> 24);
      out[w + c] = static_cast<unsigned char>(bits >> 16);
      out[2 * w + c] = static_cast<unsigned char>(bits >> 8);
      out[3 * w + c] = static_cast<unsigned char>(bits);
    }
    for (std::size_t i = 4 * w - 1; i > 0; --i)
      out[i] = static_cast<unsigned char>(out[i] - out[i - 1]);
  }
}

bool CompressTile(std::vector<float>& values, int size, TiffCompression compression, int level,
                  std::vector<char>* out) {
  // Kept through a pointer (platform/thread_scratch.h): the Windows build cannot destroy a
  // thread_local object safely.
  thread_local Compressors* compressors_slot = nullptr;
  Compressors& compressors = platform::ThreadScratch(compressors_slot);
  const std::size_t bytes = values.size() * sizeof(float);
  // The predictor row by row, over the values themselves: a tile's second copy would cost a
  // megabyte a worker.
  const std::size_t row_bytes = 4 * static_cast<std::size_t>(size);
  compressors.predicted.resize(row_bytes);
  unsigned char* tile = reinterpret_cast<unsigned char*>(values.data());
  for (int r = 0; r < size; ++r) {
    PredictFloatRows(values.data() + static_cast<std::size_t>(r) * size, size, 1,
                     compressors.predicted.data());
    std::memcpy(tile + r * row_bytes, compressors.predicted.data(), row_bytes);
  }
  if (compression == TiffCompression::kDeflate) {
    const int wanted = level > 0 ? level : 6;
    if (compressors.deflate == nullptr || compressors.deflate_level != wanted) {
      if (compressors.deflate != nullptr) libdeflate_free_compressor(compressors.deflate);
      compressors.deflate = libdeflate_alloc_compressor(wanted);
      compressors.deflate_level = wanted;
      if (compressors.deflate == nullptr) return false;
    }
    compressors.bound.resize(libdeflate_zlib_compress_bound(compressors.deflate, bytes));
    const std::size_t written = libdeflate_zlib_compress(
        compressors.deflate, tile, bytes, compressors.bound.data(), compressors.bound.size());
    if (written == 0) return false;
    out->assign(compressors.bound.begin(), compressors.bound.begin() + written);
    return true;
  }
  if (compressors.zstd == nullptr) compressors.zstd = ZSTD_createCCtx();
  if (compressors.zstd == nullptr) return false;
  if (compressors.zstd_level != level) {
    compressors.zstd_level = level;
    // Tables of 2^18 entries whatever the level: a tile is at most a megabyte, and the level's
    // own (2^21 and more) would cost 16 MB a worker for little gain.
    ZSTD_CCtx_setParameter(compressors.zstd, ZSTD_c_compressionLevel, level > 0 ? level : 9);
    ZSTD_CCtx_setParameter(compressors.zstd, ZSTD_c_hashLog, 18);
    ZSTD_CCtx_setParameter(compressors.zstd, ZSTD_c_chainLog, 18);
  }
  compressors.bound.resize(ZSTD_compressBound(bytes));
  const std::size_t written = ZSTD_compress2(compressors.zstd, compressors.bound.data(),
                                             compressors.bound.size(), tile, bytes);
  if (ZSTD_isError(written)) return false;
  out->assign(compressors.bound.begin(),
              compressors.bound.begin() + static_cast<std::ptrdiff_t>(written));
  return true;
}

}  // namespace tolven::raster

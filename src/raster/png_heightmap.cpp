/*
 * Streams an elevation grid into a 16-bit greyscale PNG, with heights scaled linearly between a
 * low and a high onto 0 to 65535. The calling thread settles that range, writes the leading
 * chunks, then reads the rows once more or for the first time into bands. Workers filter and
 * compress the bands independently, and the calling thread writes them strictly in grid order as
 * consecutive IDAT chunks of one zlib stream. For that stream to be valid, the bands must join on
 * byte boundaries, only the last may end it, and their checksums must be combined in the same
 * order.
 */
#include "raster/png_heightmap.h"

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <deque>
#include <memory>

#include "raster/work_pool.h"
#include "text/message_pattern.h"

namespace tolven::raster {
namespace {

// Appends the value with its highest byte first, as PNG wants its lengths and CRCs: 258 becomes
// the bytes 0, 0, 1, 2.
void PutBig32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

// A chunk: its length, type and data, and the CRC of type and data.
std::string Chunk(const char* type, const std::string& data) {
  std::string chunk;
  PutBig32(chunk, static_cast<std::uint32_t>(data.size()));
  chunk.append(type, 4);
  chunk += data;
  // The CRC is carried from the type into the data, and the length field stays out of it. With
  // empty data, as for IEND, it is the CRC of the type alone.
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
  PutBig32(chunk, static_cast<std::uint32_t>(crc));
  return chunk;
}

// The header of an IDAT chunk of size bytes; its CRC follows the data.
std::string IdatHead(std::size_t size) {
  std::string head;
  PutBig32(head, static_cast<std::uint32_t>(size));
  head += "IDAT";
  return head;
}

// Six significant digits for the text chunk, so 1234.5678 reads 1234.57; the pixel values are
// computed from the unrounded range.
std::string Figure(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// A band of rows: their values (big-endian, unfiltered), the row above the band, and once a
// worker is done, the band's filtered bytes compressed as DEFLATE blocks (the last band's
// closing the stream) with their Adler-32.
struct Band {
  std::vector<unsigned char> raw;
  std::vector<unsigned char> above;  // empty for the first band
  int rows = 0;
  bool last = false;
  std::string compressed;
  // 1 is the Adler-32 of no bytes, the starting value of the checksum.
  uLong adler = 1;
  // Needed to combine Adler-32 values, which depends on how many uncompressed bytes the second
  // part has.
  std::uint64_t length = 0;  // filtered bytes
  bool failed = false;
  // Once the job is queued, the worker fills the fields above; the writer reads them only after
  // waiting on this.
  WorkPool::Batch batch;
};

// PNG's predictor from the left (a), upper (b) and upper left (c) bytes: the one nearest a + b - c
// wins. Ties go to a, then b, an order a decoder repeats, so it must not change. For 10, 20 and 15
// the estimate is 15, and c is returned.
unsigned char Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<unsigned char>(a);
  return static_cast<unsigned char>(pb <= pc ? b : c);
}

// Filters each row with Paeth (two bytes a pixel) and compresses them.
void CompressBand(Band& band, std::size_t row_bytes, int level) {
  // One byte more per row than the pixels take, for the filter type that precedes them.
  std::vector<unsigned char> filtered((row_bytes + 1) * static_cast<std::size_t>(band.rows));
  for (int r = 0; r < band.rows; ++r) {
    const unsigned char* row = band.raw.data() + r * row_bytes;
    // The band's first row is predicted from the copied last row of the band before; the image's
    // first row has none, and zeros stand in for it.
    const unsigned char* up =
        r > 0 ? row - row_bytes : (band.above.empty() ? nullptr : band.above.data());
    unsigned char* out = filtered.data() + r * (row_bytes + 1);
    // Filter type 4 is Paeth.
    out[0] = 4;
    for (std::size_t i = 0; i < row_bytes; ++i) {
      // The left neighbour is the same byte of the previous pixel, hence two back: high bytes are
      // predicted from high bytes, low from low.
      const int a = i >= 2 ? row[i - 2] : 0;
      const int b = up != nullptr ? up[i] : 0;
      const int c = i >= 2 && up != nullptr ? up[i - 2] : 0;
      // The difference wraps modulo 256, and a decoder's addition wraps back: 3 predicted as 5 is
      // stored as 254.
      out[1 + i] = static_cast<unsigned char>(row[i] - Paeth(a, b, c));
    }
  }
  band.length = filtered.size();
  band.adler = adler32(1, filtered.data(), static_cast<uInt>(filtered.size()));
  z_stream stream{};
  // Negative window bits give raw DEFLATE without header or trailer, so that bands can be joined;
  // the stream's two header bytes and its final Adler-32 are written separately. Each band starts
  // with an empty window and so never refers back to another band's data.
  if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    band.failed = true;
    return;
  }
  // The bound is for finishing a stream in one call; the extra bytes leave room for the marker a
  // sync flush adds.
  band.compressed.resize(deflateBound(&stream, static_cast<uLong>(filtered.size())) + 16);
  stream.next_in = filtered.data();
  stream.avail_in = static_cast<uInt>(filtered.size());
  stream.next_out = reinterpret_cast<Bytef*>(band.compressed.data());
  stream.avail_out = static_cast<uInt>(band.compressed.size());
  // A band ends on a byte boundary (a sync flush), so the next band's blocks follow it; the last
  // band ends the stream.
  const int result = deflate(&stream, band.last ? Z_FINISH : Z_SYNC_FLUSH);
  // One call has to take the whole band. Z_OK is the success of a flush, Z_STREAM_END that of the
  // finish, so the two kinds of band are checked differently.
  if ((band.last && result != Z_STREAM_END) || (!band.last && result != Z_OK) ||
      stream.avail_in != 0) {
    band.failed = true;
  }
  band.compressed.resize(band.compressed.size() - stream.avail_out);
  deflateEnd(&stream);
  // Swapping with an empty vector really frees the memory, which clear() would not; the band may
  // still wait long for its turn to be written.
  std::vector<unsigned char>().swap(band.raw);
}

}  // namespace

// Returns an empty string when the size is acceptable. The factors are widened before multiplying,
// since the product of two ints can pass the int range.
std::string PngSizeRefusal(const grid::GridGeometry& geometry) {
  const std::uint64_t pixels =
      static_cast<std::uint64_t>(geometry.rows) * static_cast<std::uint64_t>(geometry.columns);
  if (pixels <= kMaxPngPixels) return "";
  return FillHoles(
      N_("nothing written: a PNG heightmap holds at most 2^31 pixels, and the grid "
         "is %s x %s (%s); thin it with --step, or cut it with --bbox, or write tif"),
      {std::to_string(geometry.columns), std::to_string(geometry.rows), std::to_string(pixels)});
}

// Rounds to the nearest step and clamps: with a range of 0 to 100, 50 gives 32767.5 and so 32768,
// while 120 gives 65535 and -5 gives 0. An empty or reversed range gives 0 throughout.
std::uint16_t PngValue(double height, const HeightRange& range) {
  if (!(range.high > range.low)) return 0;
  const double value = std::round((height - range.low) / (range.high - range.low) * 65535.0);
  // Written as a negation so that NaN also ends here; converting NaN or an out-of-range double to
  // an integer would be undefined.
  if (!(value > 0)) return 0;
  if (value >= 65535) return 65535;
  return static_cast<std::uint16_t>(value);
}

// World file order: column step, two zero rotations, row step, then longitude and latitude of the
// upper left pixel's centre. The row step is negative because rows run southwards; 17 digits let
// the doubles be read back exactly.
std::string WorldFileText(const grid::GridGeometry& geometry) {
  char text[256];
  std::snprintf(text, sizeof text, "%.17g\n0\n0\n%.17g\n%.17g\n%.17g\n", geometry.lon_step,
                -geometry.lat_step, geometry.west_lon, geometry.north_lat);
  return text;
}

RasterResult WritePngHeightmap(OutputSink& sink, grid::ElevationGridSource& source,
                               const PngOptions& options, const RasterHooks& hooks,
                               HeightRange* range_used) {
  const grid::GridGeometry geometry = source.geometry();
  if (const std::string refusal = PngSizeRefusal(geometry); !refusal.empty())
    return {RasterStatus::kRefused, UserMessage{refusal, {}, {}}};
  if (geometry.rows < 1 || geometry.columns < 1)
    return {RasterStatus::kRefused,
            UserMessage{N_("nothing to write: the grid has no point"), {}, {}}};
  const auto width = static_cast<std::size_t>(geometry.columns);
  HeightRows rows(source, options.sea);
  std::vector<float> row(width);
  HeightRange range;
  // A given range wins. The source's own range is used only with SeaCells::kValue; otherwise the
  // range is measured on the rows as HeightRows delivers them, the same values that are encoded
  // later.
  if (options.range) {
    range = *options.range;
  } else if (options.sea == SeaCells::kValue && source.HeightRange(&range.low, &range.high)) {
  } else {
    // A pass over the rows for the range, then the rows again.
    bool any = false;
    for (int r = 0; r < geometry.rows; ++r) {
      if (hooks.stop_requested && hooks.stop_requested()) return {RasterStatus::kAborted, {}};
      if (!rows.Next(row, std::nanf(""))) {
        UserMessage failure = source.Failure();
        if (failure.empty())
          failure = UserMessage{N_("the grid ended before its last row"), {}, {}};
        return {RasterStatus::kFailed, failure};
      }
      for (const float h : row) {
        if (std::isnan(h)) continue;
        // The first height sets both ends, whatever the range held before.
        if (!any || h < range.low) range.low = h;
        if (!any || h > range.high) range.high = h;
        any = true;
      }
    }
    if (!any) {
      return {RasterStatus::kRefused,
              UserMessage{N_("nothing to write: no point of the grid has a height"), {}, {}}};
    }
    if (!source.Rewind()) {
      UserMessage failure = source.Failure();
      if (failure.empty()) {
        failure = UserMessage{
            N_("the grid cannot be read twice to find its height range: give --height-range "
               "LOW,HIGH"),
            {},
            {}};
      }
      return {RasterStatus::kFailed, failure};
    }
  }
  if (range_used != nullptr) *range_used = range;

  std::string head("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr;
  PutBig32(ihdr, static_cast<std::uint32_t>(geometry.columns));
  PutBig32(ihdr, static_cast<std::uint32_t>(geometry.rows));
  ihdr += std::string("\x10\0\0\0\0", 5);  // 16 bits, greyscale, deflate, filters, no interlace
  head += Chunk("IHDR", ihdr);
  head += Chunk("tEXt", std::string("Heights") + '\0' + "low " + Figure(range.low) + " m, high " +
                            Figure(range.high) + " m, " + Figure(range.step()) +
                            " m a step: metres = low + value * step; 0 also stands for no height");
  head += Chunk("tEXt", std::string("CRS") + '\0' +
                            "EPSG:" + std::to_string(grid::GeographicEpsg(geometry.datum)) +
                            " (degrees; the .pgw gives each pixel's centre)");
  // The zlib header of the stream: DEFLATE with a 32 KiB window.
  const std::string zlib_head("\x78\x9c", 2);
  // This IDAT chunk holds just the two header bytes. Decoders join the data of consecutive IDAT
  // chunks, so the bands can follow in chunks of their own.
  head += IdatHead(zlib_head.size()) + zlib_head;
  PutBig32(head,
           static_cast<std::uint32_t>(crc32(crc32(0, reinterpret_cast<const Bytef*>("IDAT"), 4),
                                            reinterpret_cast<const Bytef*>(zlib_head.data()), 2)));
  if (!sink.Write(head.data(), head.size())) return {RasterStatus::kFailed, sink.Failure()};

  // Bands hold about 4 MiB of pixels and at least one row: 1000 columns make 2000 bytes a row and
  // 2097 rows a band.
  const std::size_t row_bytes = 2 * width;
  const int band_rows =
      static_cast<int>(std::max<std::size_t>(1, (std::size_t{4} << 20) / row_bytes));
  const unsigned workers = std::max(1u, options.workers);
  // The bands before the pool: the pool's end waits for the jobs that use them.
  std::deque<std::unique_ptr<Band>> bands;
  WorkPool pool(workers);
  uLong adler = 1;
  std::vector<unsigned char> above;
  // Writes the oldest band as an IDAT chunk once it is compressed.
  const auto write_front = [&]() -> RasterResult {
    Band& band = *bands.front();
    band.batch.Wait();
    if (band.failed)
      return {RasterStatus::kFailed,
              UserMessage{N_("PNG output: a band could not be compressed"), {}, {}}};
    // Gives the checksum of the joined data without reading it again; the order matters, so bands
    // are taken from the front only.
    adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.length));
    std::string data = band.compressed;
    // The zlib trailer: the Adler-32 of the whole filtered stream, highest byte first, directly
    // after the final DEFLATE block.
    if (band.last) {
      data.push_back(static_cast<char>(adler >> 24));
      data.push_back(static_cast<char>(adler >> 16));
      data.push_back(static_cast<char>(adler >> 8));
      data.push_back(static_cast<char>(adler));
    }
    const std::string chunk_head = IdatHead(data.size());
    std::string tail;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>("IDAT"), 4);
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(data.data()), data.size());
    PutBig32(tail, static_cast<std::uint32_t>(crc));
    if (!sink.Write(chunk_head.data(), chunk_head.size()) ||
        !sink.Write(data.data(), data.size()) || !sink.Write(tail.data(), tail.size())) {
      return {RasterStatus::kFailed, sink.Failure()};
    }
    bands.pop_front();
    return {};
  };
  for (int first = 0; first < geometry.rows; first += band_rows) {
    auto band = std::make_unique<Band>();
    band->rows = std::min(band_rows, geometry.rows - first);
    band->last = first + band->rows == geometry.rows;
    band->raw.resize(row_bytes * static_cast<std::size_t>(band->rows));
    band->above = above;
    for (int r = 0; r < band->rows; ++r) {
      if (hooks.stop_requested && hooks.stop_requested()) return {RasterStatus::kAborted, {}};
      if (!rows.Next(row, std::nanf(""))) {
        UserMessage failure = source.Failure();
        if (failure.empty())
          failure = UserMessage{N_("the grid ended before its last row"), {}, {}};
        return {RasterStatus::kFailed, failure};
      }
      unsigned char* out = band->raw.data() + r * row_bytes;
      for (std::size_t c = 0; c < width; ++c) {
        const std::uint16_t value = std::isnan(row[c]) ? 0 : PngValue(row[c], range);
        out[2 * c] = static_cast<unsigned char>(value >> 8);
        out[2 * c + 1] = static_cast<unsigned char>(value);
      }
      if (hooks.rows_read) hooks.rows_read(1);
    }
    // Copied before the job is queued, because the worker frees raw when it is done.
    above.assign(band->raw.end() - static_cast<std::ptrdiff_t>(row_bytes), band->raw.end());
    Band* job = band.get();
    bands.push_back(std::move(band));
    pool.Add(job->batch,
             [job, row_bytes, level = options.level] { CompressBand(*job, row_bytes, level); });
    // Bounds memory by making the reader wait for the oldest band: with 4 workers, the ninth band
    // queued forces the first one out.
    while (bands.size() > 2 * workers) {
      if (RasterResult result = write_front(); result.status != RasterStatus::kComplete) {
        // The queued jobs hold plain pointers to these bands, so they must end before the bands
        // go.
        for (auto& pending : bands) pending->batch.Wait();
        return result;
      }
    }
  }
  while (!bands.empty()) {
    if (RasterResult result = write_front(); result.status != RasterStatus::kComplete) {
      for (auto& pending : bands) pending->batch.Wait();
      return result;
    }
  }
  const std::string end = Chunk("IEND", "");
  if (!sink.Write(end.data(), end.size())) return {RasterStatus::kFailed, sink.Failure()};
  return {};
}

}  // namespace tolven::raster

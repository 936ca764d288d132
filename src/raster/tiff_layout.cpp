/*
 * Builds the bytes that lead a tiled GeoTIFF and the offset of every tile. LayOutTiff turns each
 * level into a list of fields, and IfdBytes turns that list into a directory. Since an offset's
 * value does not alter a directory's length, the head is measured with zeros first, then the tiles
 * are placed after it, and last the directories are written with the real offsets.
 */
#include "raster/tiff_layout.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace tolven::raster {
namespace {

enum FieldType : std::uint16_t {
  kAscii = 2,
  kShort = 3,
  kLong = 4,
  kDouble = 12,
  kLong8 = 16,
};

// The 8 bytes of the default serve kDouble and kLong8.
int TypeSize(std::uint16_t type) {
  switch (type) {
    case kAscii:
      return 1;
    case kShort:
      return 2;
    case kLong:
      return 4;
    default:
      return 8;
  }
}

// Appends the low byte first whatever the machine's own order: 0x0102 in 2 bytes gives 02 01.
void PutLittle(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

void SetLittle(std::string& out, std::size_t at, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

struct Field {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint64_t count = 0;
  std::string value;  // count values, little-endian
};

Field Shorts(std::uint16_t tag, const std::vector<std::uint16_t>& values) {
  Field field{tag, kShort, values.size(), {}};
  for (const std::uint16_t v : values) PutLittle(field.value, v, 2);
  return field;
}

Field Longs(std::uint16_t tag, std::uint16_t type, const std::vector<std::uint64_t>& values) {
  Field field{tag, type, values.size(), {}};
  for (const std::uint64_t v : values) PutLittle(field.value, v, TypeSize(type));
  return field;
}

Field Doubles(std::uint16_t tag, const std::vector<double>& values) {
  Field field{tag, kDouble, values.size(), {}};
  for (const double v : values) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    PutLittle(field.value, bits, 8);
  }
  return field;
}

// The count includes the closing zero byte, so "-9999" is stored as 6 bytes.
Field Ascii(std::uint16_t tag, const std::string& text) {
  Field field{tag, kAscii, text.size() + 1, text};
  field.value.push_back('\0');
  return field;
}

// The fields of one level's IFD, sorted by tag; the tiles' places as given.
std::vector<Field> LevelFields(const TiffLevel& level, bool overview, const GeoTiffTags& tags,
                               bool big, const std::vector<std::uint64_t>& offsets,
                               const std::vector<std::uint64_t>& counts) {
  const auto tile = static_cast<std::uint16_t>(tags.tile_size);
  const std::uint16_t place_type = big ? kLong8 : kLong;
  std::vector<Field> fields = {
      Longs(254, kLong, {overview ? 1u : 0u}),  // NewSubfileType: a reduced-resolution image
      Longs(256, kLong, {static_cast<std::uint64_t>(level.width)}),
      Longs(257, kLong, {static_cast<std::uint64_t>(level.height)}),
      Shorts(258, {32}),  // BitsPerSample
      Shorts(259, {static_cast<std::uint16_t>(
                      tags.compression == TiffCompression::kDeflate ? 8 : 50000)}),
      Shorts(262, {1}),  // PhotometricInterpretation: black is zero
      Shorts(277, {1}),  // SamplesPerPixel
      Shorts(284, {1}),  // PlanarConfiguration: contiguous
      Shorts(317, {3}),  // Predictor: floating point
      Shorts(322, {tile}),
      Shorts(323, {tile}),
      Longs(324, place_type, offsets),
      Longs(325, place_type, counts),
      Shorts(339, {3}),  // SampleFormat: IEEE floating point
  };
  // Only the full grid's IFD gets the georeferencing; the tags pushed here are higher than those
  // above, which keeps the list sorted.
  if (!overview) {
    fields.push_back(Doubles(33550, {tags.pixel_scale[0], tags.pixel_scale[1], 0.0}));
    fields.push_back(Doubles(33922, {0, 0, 0, tags.tie_point[0], tags.tie_point[1], 0}));
    // GeoKeys: version 1.1.0 with three keys; a geographic model, pixel is area, the EPSG CRS.
    fields.push_back(Shorts(34735, {1, 1, 0, 3,     //
                                    1024, 0, 1, 2,  //
                                    1025, 0, 1, 1,  //
                                    2048, 0, 1,     //
                                    static_cast<std::uint16_t>(tags.geographic_epsg)}));
  }
  fields.push_back(Ascii(42113, tags.no_data));  // GDAL_NODATA
  return fields;
}

// The IFD of fields at offset at, its values that do not fit their entries after it, each on an
// even offset; next is the offset of the following IFD (0 for none).
std::string IfdBytes(const std::vector<Field>& fields, bool big, std::uint64_t at,
                     std::uint64_t next) {
  const int count_size = big ? 8 : 2;
  // An entry is tag 2, type 2, count 4 and value 4 bytes, 12 in all; BigTIFF widens the last two
  // to 8 each, making 20.
  const int entry_size = big ? 20 : 12;
  const int inline_size = big ? 8 : 4;
  std::string out;
  PutLittle(out, fields.size(), count_size);
  const std::size_t entries = out.size();
  // The entries start as zeros, so a value shorter than its slot, such as a single 2-byte short,
  // is left-aligned and padded.
  out.resize(entries + fields.size() * entry_size);
  PutLittle(out, next, inline_size);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const Field& field = fields[i];
    std::size_t e = entries + i * entry_size;
    SetLittle(out, e, field.tag, 2);
    SetLittle(out, e + 2, field.type, 2);
    SetLittle(out, e + 4, field.count, big ? 8 : 4);
    const std::size_t value_at = e + (big ? 12 : 8);
    // A 6-byte "-9999" goes behind the entries in classic TIFF, and its slot gets an offset, but
    // it fits the 8-byte slot of BigTIFF.
    if (field.value.size() <= static_cast<std::size_t>(inline_size)) {
      std::memcpy(&out[value_at], field.value.data(), field.value.size());
    } else {
      // An even out.size() means an even file offset only while at is even, which holds after a
      // header of 8 or 16 bytes and padded IFDs.
      if (out.size() % 2 != 0) out.push_back('\0');
      SetLittle(out, value_at, at + out.size(), inline_size);
      out += field.value;
    }
  }
  if (out.size() % 2 != 0) out.push_back('\0');
  return out;
}

}  // namespace

std::vector<TiffLevel> PlanLevels(int width, int height, int tile_size) {
  std::vector<TiffLevel> levels;
  for (;;) {
    // Rounds up, so partial tiles count: 1200 x 700 with tiles of 512 is 3 x 2, then 600 x 350 is
    // 2 x 1, then 300 x 175 is 1 x 1 and ends the loop.
    TiffLevel level{width, height, (width + tile_size - 1) / tile_size,
                    (height + tile_size - 1) / tile_size};
    levels.push_back(level);
    if (width <= tile_size && height <= tile_size) break;
    width = (width + 1) / 2;
    height = (height + 1) / 2;
  }
  return levels;
}

bool NeedsBigTiff(std::uint64_t head_bytes, std::uint64_t data_bytes) {
  // Testing the data alone first means the sum is not formed with huge data, where it could wrap.
  return data_bytes > std::numeric_limits<std::uint32_t>::max() ||
         head_bytes + data_bytes > std::numeric_limits<std::uint32_t>::max();
}

TiffHead LayOutTiff(const std::vector<TiffLevel>& levels, const GeoTiffTags& tags,
                    const std::vector<std::vector<std::uint64_t>>& byte_counts, bool force_big) {
  std::uint64_t data_bytes = 0;
  for (const auto& counts : byte_counts) {
    for (const std::uint64_t count : counts) data_bytes += count;
  }
  TiffHead head;
  // Tries classic TIFF first and falls through to BigTIFF, whose pass is never skipped, so the
  // loop ends at the break with head filled.
  for (const bool big : {false, true}) {
    if (!big && force_big) continue;
    const std::uint64_t header_size = big ? 16 : 8;
    // The IFDs' sizes do not depend on the values they hold: measure them with zeros.
    std::uint64_t head_size = header_size;
    for (std::size_t i = 0; i < levels.size(); ++i) {
      const std::vector<std::uint64_t> zeros(byte_counts[i].size(), 0);
      head_size +=
          IfdBytes(LevelFields(levels[i], i > 0, tags, big, zeros, zeros), big, 0, 0).size();
    }
    if (!big && NeedsBigTiff(head_size, data_bytes)) continue;
    head.big = big;
    head.offsets.assign(levels.size(), {});
    std::uint64_t position = head_size;
    // Places the smallest level first: with a head of 400 bytes, a full grid of {100, 50} and an
    // overview of {30}, the overview's tile lands at 400, the full grid's at 430 and 530, and
    // file_size is 580.
    for (std::size_t i = levels.size(); i-- > 0;) {
      for (const std::uint64_t count : byte_counts[i]) {
        head.offsets[i].push_back(position);
        position += count;
      }
    }
    head.file_size = position;
    head.bytes.clear();
    if (big) {
      // The explicit length keeps the zero bytes, the first of which would otherwise end the
      // string.
      head.bytes = std::string("II\x2b\0\x08\0\0\0", 8);
      PutLittle(head.bytes, header_size, 8);
    } else {
      head.bytes = std::string("II\x2a\0", 4);
      PutLittle(head.bytes, header_size, 4);
    }
    for (std::size_t i = 0; i < levels.size(); ++i) {
      const std::vector<Field> fields =
          LevelFields(levels[i], i > 0, tags, big, head.offsets[i], byte_counts[i]);
      const std::uint64_t at = head.bytes.size();
      // Built once with next 0 just for its length, which gives the following IFD's offset; the
      // last IFD keeps 0.
      const std::uint64_t size = IfdBytes(fields, big, at, 0).size();
      head.bytes += IfdBytes(fields, big, at, i + 1 < levels.size() ? at + size : 0);
    }
    break;
  }
  return head;
}

}  // namespace tolven::raster

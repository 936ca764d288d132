// The DEM document reader: every sample, the encodings and line ends, start points and short
// lists, the point types, and the same cells whether the tuple text goes to the scanner directly
// or through expat.
#include "fgd/dem_reader.h"

#include <gtest/gtest.h>

#include "fgd/tuple_scanner.h"
#include "fgd_fixture.h"
#include "support/temp_dir.h"
#include "text/cp932.h"

namespace tolven::fgd {
namespace {

using testing::DemWithTuples;
using testing::ReadWhole;
using testing::ReplaceOnce;
using testing::SampleBytes;
using testing::SamplePath;

struct SampleCase {
  std::string_view file;
  std::string mesh;
  grid::Datum datum;
  std::string encoding;
  int start_x, start_y;
  std::int64_t tuples;
  std::int64_t no_data;  // cells without a height (sea is not counted)
  std::int64_t sea;
};

void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.file; }

class SampleDocuments : public ::testing::TestWithParam<SampleCase> {};

TEST_P(SampleDocuments, ReadAsTheirLayoutSays) {
  const SampleCase& c = GetParam();
  const DemGrid grid = ReadWhole(SamplePath(c.file));
  EXPECT_EQ(grid.header.mesh_code, c.mesh);
  EXPECT_EQ(grid.header.TypeName(), "DEM5A");
  EXPECT_EQ(grid.header.columns, 225);
  EXPECT_EQ(grid.header.rows, 150);
  EXPECT_EQ(grid.header.datum, c.datum);
  EXPECT_EQ(grid.header.encoding, c.encoding);
  EXPECT_EQ(grid.start_x, c.start_x);
  EXPECT_EQ(grid.start_y, c.start_y);
  EXPECT_EQ(grid.tuples, c.tuples);
  EXPECT_EQ(grid.NoDataCells(), c.no_data);
  EXPECT_EQ(std::count(grid.cells.begin(), grid.cells.end(), kSeaCell), c.sea);
  // The points before the start point are no data; the first tuple lands on it.
  const std::int64_t first = std::int64_t{c.start_y} * 225 + c.start_x;
  for (std::int64_t i = 0; i < first; ++i) ASSERT_EQ(grid.cells[i], kNoDataCell) << i;
  EXPECT_NE(grid.cells[first], kNoDataCell);
  for (std::int64_t i = first + c.tuples; i < 33750; ++i) ASSERT_EQ(grid.cells[i], kNoDataCell);
}

INSTANTIATE_TEST_SUITE_P(
    Samples, SampleDocuments,
    ::testing::Values(
        // A full grid with a pond of 441 inland-water points without a level.
        SampleCase{testing::kSample00, "53394500", grid::Datum::kJgd2011, "UTF-8", 0, 0, 33750, 441,
                   0},
        // Start point 37 12, the last 4,124 points omitted, 1,344 "no data" tuples inside.
        SampleCase{testing::kSample01, "53394501", grid::Datum::kJgd2011, "UTF-8", 37, 12, 26889,
                   2737 + 4124 + 1344, 0},
        // JGD2024, LF line ends, inland water with a level (kept as heights).
        SampleCase{testing::kSample10, "53394510", grid::Datum::kJgd2024, "UTF-8", 0, 21, 29025,
                   33750 - 28775, 0},
        // Shift_JIS, JGD2000, start point 40 0.
        SampleCase{testing::kSample11, "53394511", grid::Datum::kJgd2000, "Shift_JIS", 40, 0, 33710,
                   33750 - 32930, 0},
        // Byte-order mark; 17,674 sea points, 1,807 "no data".
        SampleCase{testing::kSampleCoast, "50336600", grid::Datum::kJgd2011, "UTF-8", 0, 0, 33750,
                   1807, 17674}),
    [](const auto& info) { return std::string(info.param.mesh); });

TEST(SampleDocuments, InlandWaterWithALevelKeepsIt) {
  const DemGrid grid = ReadWhole(SamplePath(testing::kSample10));
  EXPECT_EQ(grid.type_counts[static_cast<int>(DemPointType::kInlandWater)], 669);
  EXPECT_GE(std::count(grid.cells.begin(), grid.cells.end(), 66372), 669);
}

TEST(SampleDocuments, TenMetreMeshFromItsZip) {
  DemInputs inputs;
  UserMessage failure;
  ASSERT_TRUE(FindDemInputs({SamplePath(testing::kSample10B)}, &inputs, &failure));
  ASSERT_EQ(inputs.dems.size(), 1u);
  const DemHeader& h = inputs.dems[0].header;
  EXPECT_EQ(h.mesh_code, "533945");
  EXPECT_EQ(h.TypeName(), "DEM10B");
  EXPECT_EQ(h.columns, 1125);
  EXPECT_EQ(h.rows, 750);
}

// Every variant of a document must give the cells of the original, whichever way its tuple text
// is read: straight to the scanner (UTF-8, Shift_JIS) or through expat (after a comment, a
// character reference, in an encoding the scanner does not take directly).
struct VariantCase {
  std::string name;
  std::string_view sample;
  std::string (*make)(std::string original);
};

std::string ToUtf8(std::string sjis) {
  return ReplaceOnce(Cp932ToUtf8(sjis), "encoding=\"Shift_JIS\"", "encoding=\"UTF-8\"");
}
std::string WithoutCr(std::string text) {
  std::erase(text, '\r');
  return text;
}
std::string AfterTuple(std::string text, int line, std::string_view insert) {
  std::size_t at = text.find("<gml:tupleList>");
  for (int i = 0; i <= line; ++i) at = text.find('\n', at + 1);
  text.insert(at + 1, insert);
  return text;
}

const VariantCase kVariants[] = {
    {"Utf8FromShiftJis", testing::kSample11, [](std::string s) { return ToUtf8(s); }},
    {"Utf8WithBom", testing::kSample11, [](std::string s) { return "\xEF\xBB\xBF" + ToUtf8(s); }},
    {"Utf8Lf", testing::kSample11, [](std::string s) { return WithoutCr(ToUtf8(s)); }},
    {"ShiftJisLf", testing::kSample11, [](std::string s) { return WithoutCr(s); }},
    {"ShiftJisSjisName", testing::kSample11,
     [](std::string s) { return ReplaceOnce(s, "encoding=\"Shift_JIS\"", "encoding=\"SJIS\""); }},
    {"ShiftJisCommentInList", testing::kSample11,
     [](std::string s) { return AfterTuple(s, 100, "<!-- checked -->\r\n"); }},
    {"Utf8CommentInList", testing::kSample00,
     [](std::string s) { return AfterTuple(s, 5, "<!-- a comment -->"); }},
    {"Utf8CharacterReference", testing::kSample00,
     [](std::string s) { return ReplaceOnce(s, "\n地表面,591.21", "\n&#x5730;表面,591.21"); }},
    {"Utf8NoDeclaration", testing::kSample00,
     [](std::string s) {
       return ReplaceOnce(s, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "");
     }},
    {"Utf16", testing::kSample00,
     [](std::string s) {
       std::u16string wide;
       const std::string utf8 = ReplaceOnce(s, "encoding=\"UTF-8\"", "encoding=\"UTF-16\"");
       // The UTF-8 of this file has only 1- to 3-byte characters.
       for (std::size_t i = 0; i < utf8.size();) {
         const auto b = static_cast<unsigned char>(utf8[i]);
         if (b < 0x80) {
           wide += static_cast<char16_t>(b);
           i += 1;
         } else if (b < 0xE0) {
           wide += static_cast<char16_t>((b & 0x1F) << 6 | (utf8[i + 1] & 0x3F));
           i += 2;
         } else {
           wide += static_cast<char16_t>((b & 0x0F) << 12 | (utf8[i + 1] & 0x3F) << 6 |
                                         (utf8[i + 2] & 0x3F));
           i += 3;
         }
       }
       std::string bytes = "\xFF\xFE";
       for (char16_t c : wide) {
         bytes += static_cast<char>(c & 0xFF);
         bytes += static_cast<char>(c >> 8);
       }
       return bytes;
     }},
};

void PrintTo(const VariantCase& c, std::ostream* os) { *os << c.name; }

class DocumentVariants : public ::testing::TestWithParam<VariantCase> {};

TEST_P(DocumentVariants, GiveTheCellsOfTheOriginal) {
  const VariantCase& c = GetParam();
  const DemGrid original = ReadWhole(SamplePath(c.sample));
  tolven::testing::TempDir dir;
  const DemGrid variant = ReadWhole(dir.Write("variant.xml", c.make(SampleBytes(c.sample))));
  EXPECT_EQ(variant.header.mesh_code, original.header.mesh_code);
  EXPECT_EQ(variant.header.type_text, original.header.type_text);
  EXPECT_EQ(variant.start_x, original.start_x);
  EXPECT_EQ(variant.start_y, original.start_y);
  EXPECT_EQ(variant.type_counts, original.type_counts);
  EXPECT_TRUE(variant.cells == original.cells);
}

INSTANTIATE_TEST_SUITE_P(Encodings, DocumentVariants, ::testing::ValuesIn(kVariants),
                         [](const auto& info) { return info.param.name; });

// One tuple line and the cell it makes.
struct TupleCase {
  std::string name;
  std::string line;
  std::int32_t cell;
};

void PrintTo(const TupleCase& c, std::ostream* os) { *os << c.name; }

class TupleLines : public ::testing::TestWithParam<TupleCase> {};

TEST_P(TupleLines, MakeTheirCell) {
  const TupleCase& c = GetParam();
  tolven::testing::TempDir dir;
  const DemGrid grid =
      ReadWhole(dir.Write("one.xml", DemWithTuples({"地表面,1.00", c.line, "地表面,2.00"})));
  ASSERT_EQ(grid.tuples, 3);
  EXPECT_EQ(grid.cells[1], c.cell);
  EXPECT_EQ(grid.cells[2], 200);
  EXPECT_EQ(grid.cells[3], kNoDataCell);  // the list ended early: the rest is no data
}

INSTANTIATE_TEST_SUITE_P(
    PointTypes, TupleLines,
    ::testing::Values(
        TupleCase{"Ground", "地表面,12.34", 1234}, TupleCase{"Surface", "表層面,5.00", 500},
        TupleCase{"Other", "その他,-3.25", -325},
        TupleCase{"SeaNoValue", "海水面,-9999.", kSeaCell},
        TupleCase{"SeaWithValue", "海水面,0.00", kSeaCell},
        TupleCase{"InlandWaterNoLevel", "内水面,-9999.", kNoDataCell},
        TupleCase{"InlandWaterLevel", "内水面,663.72", 66372},
        TupleCase{"NoDataType", "データなし,-9999.", kNoDataCell},
        TupleCase{"NoDataValue", "地表面,-9999.", kNoDataCell},
        TupleCase{"NoDataValueDecimals", "その他,-9999.00", kNoDataCell},
        TupleCase{"SeaBottom", "海水底面,-12.50", -1250},
        TupleCase{"InlandWaterBottom", "内水底面,101.10", 10110},
        TupleCase{"Integer", "地表面,7", 700}, TupleCase{"OneDecimal", "地表面,7.5", 750},
        TupleCase{"RoundedDown", "地表面,1.234", 123}, TupleCase{"RoundedUp", "地表面,1.235", 124},
        TupleCase{"Blanks", "  地表面,8.00 \t", 800}),
    [](const auto& info) { return info.param.name; });

// A document cut anywhere (a download that stopped) is refused with a message, wherever the cut
// falls: in the declaration, the header, the tuple list, the trailer, inside a character.
TEST(CutDocuments, RefusedWhereverTheCutFalls) {
  for (const std::string_view sample : {testing::kSample00, testing::kSample11}) {
    const std::string bytes = SampleBytes(sample);
    const std::size_t list = bytes.find("<gml:tupleList>");
    for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{20}, list - 300,
                                  list + 3, list + 20, list + 21, list + 22, bytes.size() / 2,
                                  bytes.size() - 400, bytes.size() - 20, bytes.size() - 3}) {
      tolven::testing::TempDir dir;
      const std::string path = dir.Write("cut.xml", bytes.substr(0, cut));
      std::string error;
      auto stream = FileStream::Open(path, &error);
      DemGrid grid;
      UserMessage failure;
      EXPECT_FALSE(ReadDem(*stream, path, &grid, &failure)) << sample << " cut at " << cut;
      EXPECT_FALSE(failure.text.empty()) << cut;
      EXPECT_EQ(failure.path, path);
      EXPECT_TRUE(grid.cells.empty());
    }
  }
}

// The scanner takes its input in pieces of any size: lines split anywhere read the same.
TEST(TupleScanner, PiecesOfAnySize) {
  const std::string text =
      "地表面,1.25\r\n海水面,-9999.\r\n内水面,3.50\r\nデータなし,-9999.\r\n地表面,-0.75";
  for (std::size_t piece = 1; piece <= text.size(); ++piece) {
    std::vector<std::int32_t> cells(8, 0);
    std::array<std::int64_t, kDemPointTypeCount> counts{};
    TupleScanner scanner(cells.data(), 8, &counts);
    for (std::size_t at = 0; at < text.size(); at += piece)
      ASSERT_TRUE(scanner.Feed(text.data() + at, std::min(piece, text.size() - at)));
    ASSERT_TRUE(scanner.Finish());
    ASSERT_EQ(scanner.count(), 5) << piece;
    EXPECT_EQ(cells[0], 125);
    EXPECT_EQ(cells[1], kSeaCell);
    EXPECT_EQ(cells[2], 350);
    EXPECT_EQ(cells[3], kNoDataCell);
    EXPECT_EQ(cells[4], -75) << piece;
  }
}

}  // namespace
}  // namespace tolven::fgd

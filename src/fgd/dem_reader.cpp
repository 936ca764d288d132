#include "fgd/dem_reader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

#include "fgd/expat_library.h"
#include "fgd/shift_jis_encoding.h"
#include "fgd/tuple_scanner.h"
#include "text/cp932.h"
#include "text/message_pattern.h"

namespace tolven::fgd {

std::string_view DemPointTypeName(DemPointType type) {
  switch (type) {
    case DemPointType::kGround:
      return "地表面";
    case DemPointType::kSurface:
      return "表層面";
    case DemPointType::kSea:
      return "海水面";
    case DemPointType::kInlandWater:
      return "内水面";
    case DemPointType::kNoData:
      return "データなし";
    case DemPointType::kOther:
      return "その他";
    case DemPointType::kSeaBottom:
      return "海水底面";
    case DemPointType::kInlandWaterBottom:
      return "内水底面";
  }
  return "";
}

std::string DemHeader::TypeName() const {
  std::string name = "DEM" + std::to_string(resolution_m);
  if (letter != 0) name += letter;
  return name;
}

std::int64_t DemGrid::NoDataCells() const {
  return std::count(cells.begin(), cells.end(), kNoDataCell);
}

namespace {

// The namespace of FGD documents: GSI's FGD GML schema, on GSI's FGD host (every DEM download
// so far names the 2008 schema; a later version of it is still FGD).
constexpr std::string_view kFgdHost = "http://fgd.gsi.go.jp/";
constexpr std::string_view kFgdSchema = "/FGD_GMLSchema";
bool IsFgdNamespace(std::string_view ns) {
  return ns.size() > kFgdHost.size() + kFgdSchema.size() &&
         ns.substr(0, kFgdHost.size()) == kFgdHost &&
         ns.substr(ns.size() - kFgdSchema.size()) == kFgdSchema;
}
constexpr std::string_view kGmlNamespace = "http://www.opengis.net/gml/3.2";
constexpr char kNamespaceSeparator = '|';
// Pieces of 64 KiB: below the size from which the C library maps fresh pages for an allocation,
// so a thread that decodes mesh after mesh reuses the same memory for each of them.
constexpr std::size_t kChunkSize = 64 * 1024;

// "ns|local" as expat reports names with namespaces.
struct QName {
  std::string_view ns;
  std::string_view local;
};
QName SplitName(const XML_Char* name) {
  std::string_view all(name);
  const std::size_t bar = all.find(kNamespaceSeparator);
  if (bar == std::string_view::npos) return {{}, all};
  return {all.substr(0, bar), all.substr(bar + 1)};
}

std::string Trim(std::string_view text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  return std::string(text.substr(b, e - b));
}

// Two whitespace-separated numbers ("0 0", "224 149", "35.66 139.62").
template <typename T>
bool ReadPair(std::string_view text, T* a, T* b) {
  const std::string trimmed = Trim(text);
  const char* p = trimmed.data();
  const char* end = p + trimmed.size();
  auto first = std::from_chars(p, end, *a);
  if (first.ec != std::errc()) return false;
  p = first.ptr;
  if (p == end || !std::isspace(static_cast<unsigned char>(*p))) return false;
  while (p < end && std::isspace(static_cast<unsigned char>(*p))) ++p;
  auto second = std::from_chars(p, end, *b);
  return second.ec == std::errc() && second.ptr == end;
}

// The DEM5A-style letter from the last part of a file name ("FG-GML-5339-45-00-DEM5A-...").
char LetterFromName(std::string_view name, int resolution_m) {
  const std::size_t slash = name.find_last_of("/\\!");
  if (slash != std::string_view::npos) name = name.substr(slash + 1);
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string key = "dem" + std::to_string(resolution_m);
  for (std::size_t at = lower.find(key); at != std::string::npos; at = lower.find(key, at + 1)) {
    const std::size_t next = at + key.size();
    if (next < lower.size() && lower[next] >= 'a' && lower[next] <= 'c' &&
        (next + 1 == lower.size() || !std::isalnum(static_cast<unsigned char>(lower[next + 1])))) {
      return static_cast<char>(lower[next] - 'a' + 'A');
    }
  }
  return 0;
}

enum class Mode { kHeader, kTuplesRaw, kExpat };

class DocumentReader {
 public:
  DocumentReader(std::string_view name, bool header_only, DemGrid* grid, StopRequested stop)
      : name_(name), header_only_(header_only), grid_(grid), stop_(stop) {}
  ~DocumentReader() {
    if (parser_ != nullptr) xml_->XML_ParserFree(parser_);
  }

  bool Run(ByteStream& stream, UserMessage* failure);
  // After a failed Run: the document is no FGD DEM at all (rather than a broken one).
  bool not_dem() const { return not_dem_; }
  FailureKind kind() const { return kind_; }

 private:
  static void XMLCALL OnStart(void* self, const XML_Char* name, const XML_Char** attributes) {
    static_cast<DocumentReader*>(self)->Start(name, attributes);
  }
  static void XMLCALL OnEnd(void* self, const XML_Char* name) {
    static_cast<DocumentReader*>(self)->End(name);
  }
  static void XMLCALL OnText(void* self, const XML_Char* text, int length) {
    static_cast<DocumentReader*>(self)->Text(text, length);
  }
  static void XMLCALL OnXmlDecl(void* self, const XML_Char*, const XML_Char* encoding, int) {
    if (encoding != nullptr) static_cast<DocumentReader*>(self)->declared_encoding_ = encoding;
  }

  void Start(const XML_Char* name, const XML_Char** attributes);
  void End(const XML_Char* name);
  void Text(const XML_Char* text, int length);
  bool CheckHeader();
  bool Finish(UserMessage* failure);
  // Stops the parse with a message about this file.
  void Stop(std::string text) {
    if (error_.empty()) error_ = std::move(text);
    xml_->XML_StopParser(parser_, XML_FALSE);
  }
  bool Feed(const char* data, std::size_t size, bool final);
  // The bytes of the token expat holds unfinished after a Feed (0 when none): expat reads such a
  // token again from its start on every call, so a token growing without bound is refused.
  std::int64_t PendingToken() const;
  // The line expat is on, counting the lines of the tuple list that went past it to the scanner.
  std::int64_t Line() const {
    return static_cast<std::int64_t>(xml_->XML_GetCurrentLineNumber(parser_)) + skipped_lines_;
  }
  bool RawEncoding(TupleEncoding* encoding) const;

  std::string_view name_;
  bool header_only_;
  DemGrid* grid_;
  StopRequested stop_;
  FailureKind kind_ = FailureKind::kRefused;
  const ExpatLibrary* xml_ = nullptr;  // loaded by Run
  XML_Parser parser_ = nullptr;
  std::string error_;
  bool not_dem_ = false;

  // Where the parse is: the element path (local names), text being collected.
  std::vector<std::string> path_;
  bool collecting_ = false;
  std::string text_;
  bool root_seen_ = false;
  int dem_count_ = 0;
  bool tuples_open_ = false;
  bool tuples_done_ = false;
  bool header_done_ = false;
  std::int64_t tuples_content_at_ = -1;  // byte offset just after <gml:tupleList>
  std::int64_t fed_ = 0;                 // bytes given to expat so far (raw bytes counted too)
  std::int64_t given_ = 0;               // bytes expat itself has been given
  std::int64_t text_run_ = 0;            // bytes of text since the last tag, outside the tuples
  std::int64_t skipped_lines_ = 0;       // lines given to the scanner, not to expat
  std::string declared_encoding_;
  bool utf8_bom_ = false;
  bool utf16_ = false;

  // Collected fields.
  std::string mesh_, type_, dev_date_, srs_, lower_, upper_, low_, high_, order_, start_point_;
  bool have_start_point_ = false;
  std::unique_ptr<TupleScanner> scanner_;
};

void DocumentReader::Start(const XML_Char* raw_name, const XML_Char** attributes) {
  const QName name = SplitName(raw_name);
  text_run_ = 0;
  if (path_.size() >= static_cast<std::size_t>(kMaxElementDepth)) {
    Stop(FillHoles(N_("XML elements nested more than %s deep (an FGD DEM nests about 10)"),
                   {std::to_string(kMaxElementDepth)}));
    return;
  }
  if (!root_seen_) {
    root_seen_ = true;
    if (!IsFgdNamespace(name.ns) || name.local != "Dataset") {
      not_dem_ = true;
      Stop(FillHoles(N_("not an FGD DEM file (its root element is '%s', not an FGD Dataset)"),
                     {Utf8ToCp932(name.local)}));
      return;
    }
  }
  path_.emplace_back(name.local);
  const std::string& parent = path_.size() >= 2 ? path_[path_.size() - 2] : std::string();
  if (path_.size() == 2 && IsFgdNamespace(name.ns)) {
    if (name.local != "DEM") {
      // Other FGD layers (coast lines, roads ...) share the Dataset root.
      not_dem_ = dem_count_ == 0;
      Stop(
          FillHoles(N_("not an FGD DEM file (it holds FGD '%s' data)"), {Utf8ToCp932(name.local)}));
      return;
    }
    if (++dem_count_ > 1) Stop(N_("more than one DEM in one file"));
    return;
  }
  if (dem_count_ == 0) return;
  collecting_ = false;
  if (IsFgdNamespace(name.ns) && (name.local == "mesh" || name.local == "type") &&
      path_.size() == 3) {
    collecting_ = true;
  } else if (name.ns == kGmlNamespace && name.local == "timePosition" && parent == "devDate") {
    collecting_ = true;
  } else if (name.ns == kGmlNamespace &&
             (name.local == "lowerCorner" || name.local == "upperCorner" ||
              (name.local == "low" && parent == "GridEnvelope") ||
              (name.local == "high" && parent == "GridEnvelope") || name.local == "startPoint")) {
    collecting_ = true;
  } else if (name.ns == kGmlNamespace && name.local == "Envelope") {
    for (int i = 0; attributes[i] != nullptr; i += 2) {
      if (std::string_view(attributes[i]) == "srsName") srs_ = attributes[i + 1];
    }
  } else if (name.ns == kGmlNamespace && name.local == "sequenceRule") {
    for (int i = 0; attributes[i] != nullptr; i += 2) {
      if (std::string_view(attributes[i]) == "order") order_ = attributes[i + 1];
    }
  } else if (name.ns == kGmlNamespace && name.local == "tupleList") {
    if (tuples_open_ || tuples_done_) {
      Stop(N_("more than one tuple list"));
      return;
    }
    if (!CheckHeader()) return;
    header_done_ = true;
    if (header_only_) {
      xml_->XML_StopParser(parser_, XML_FALSE);
      return;
    }
    tuples_open_ = true;
    const auto cells = static_cast<std::int64_t>(grid_->header.columns) * grid_->header.rows;
    grid_->cells.assign(static_cast<std::size_t>(cells), kNoDataCell);
    grid_->type_counts.fill(0);
    scanner_ = std::make_unique<TupleScanner>(grid_->cells.data(), cells, &grid_->type_counts);
    tuples_content_at_ =
        xml_->XML_GetCurrentByteIndex(parser_) + xml_->XML_GetCurrentByteCount(parser_);
  }
  if (collecting_) text_.clear();
}

void DocumentReader::End(const XML_Char* raw_name) {
  const QName name = SplitName(raw_name);
  text_run_ = 0;
  if (collecting_) {
    collecting_ = false;
    const std::string& parent = path_.size() >= 2 ? path_[path_.size() - 2] : std::string();
    if (name.local == "mesh") mesh_ = Trim(text_);
    if (name.local == "type") type_ = Trim(text_);
    if (name.local == "timePosition" && parent == "devDate") dev_date_ = Trim(text_);
    if (name.local == "lowerCorner") lower_ = text_;
    if (name.local == "upperCorner") upper_ = text_;
    if (name.local == "low") low_ = text_;
    if (name.local == "high") high_ = text_;
    if (name.local == "startPoint") {
      start_point_ = text_;
      have_start_point_ = true;
    }
  }
  if (name.ns == kGmlNamespace && name.local == "tupleList" && tuples_open_) {
    tuples_open_ = false;
    tuples_done_ = true;
    if (!scanner_->Finish()) Stop(scanner_->error());
  }
  if (!path_.empty()) path_.pop_back();
}

void DocumentReader::Text(const XML_Char* text, int length) {
  if (tuples_open_) {
    if (!scanner_->Feed(text, static_cast<std::size_t>(length))) Stop(scanner_->error());
    return;
  }
  text_run_ += length;
  if (text_run_ > kMaxTokenBytes) {
    Stop(FillHoles(N_("a text of more than %s MiB outside the tuple list (line %s)"),
                   {std::to_string(kMaxTokenBytes >> 20), std::to_string(Line())}));
  } else if (collecting_) {
    if (text_.size() < 4096) text_.append(text, static_cast<std::size_t>(length));
  }
}

bool DocumentReader::CheckHeader() {
  DemHeader& h = grid_->header;
  h.encoding =
      declared_encoding_.empty() ? std::string(utf16_ ? "UTF-16" : "UTF-8") : declared_encoding_;
  if (type_.empty() || mesh_.empty()) {
    Stop(N_("not an FGD DEM file (no DEM type or mesh before the tuple list)"));
    return false;
  }
  h.type_text = type_;
  if (type_.rfind("5m", 0) == 0) {
    h.resolution_m = 5;
  } else if (type_.rfind("10m", 0) == 0) {
    h.resolution_m = 10;
  } else {
    Stop(FillHoles(N_("not a 5 m or 10 m DEM (type '%s')"), {Utf8ToCp932(type_)}));
    return false;
  }
  const std::size_t code_digits = h.resolution_m == 5 ? 8 : 6;
  const std::optional<MeshBounds> bounds = MeshCodeBounds(mesh_);
  if (!bounds || mesh_.size() != code_digits) {
    Stop(FillHoles(
        N_("mesh code '%s' is not a %s-digit mesh code as a %s m DEM has"),
        {Utf8ToCp932(mesh_), std::to_string(code_digits), std::to_string(h.resolution_m)}));
    return false;
  }
  h.mesh_code = mesh_;
  h.bounds = *bounds;
  h.dev_date = dev_date_;
  h.srs_name = srs_;
  if (srs_ == "fguuid:jgd2000.bl") {
    h.datum = grid::Datum::kJgd2000;
  } else if (srs_ == "fguuid:jgd2011.bl") {
    h.datum = grid::Datum::kJgd2011;
  } else if (srs_ == "fguuid:jgd2024.bl") {
    h.datum = grid::Datum::kJgd2024;
  } else {
    Stop(FillHoles(
        N_("unknown coordinate system '%s' (fguuid:jgd2000.bl, jgd2011.bl or jgd2024.bl expected)"),
        {Utf8ToCp932(srs_)}));
    return false;
  }
  // Read as 64-bit numbers, so that no value a file can write overflows on its way to the
  // message.
  std::int64_t low_x = 0, low_y = 0, high_x = 0, high_y = 0;
  if (!ReadPair(low_, &low_x, &low_y) || !ReadPair(high_, &high_x, &high_y) || low_x != 0 ||
      low_y != 0 || high_x < 0 || high_y < 0 || high_x == INT64_MAX || high_y == INT64_MAX) {
    Stop(N_("grid limits missing or not '0 0' to 'W-1 H-1'"));
    return false;
  }
  const int want_columns = h.resolution_m == 5 ? 225 : 1125;
  const int want_rows = h.resolution_m == 5 ? 150 : 750;
  if (high_x + 1 != want_columns || high_y + 1 != want_rows) {
    Stop(FillHoles(
        N_("grid of %s x %s points does not match its type (a %s m DEM has %s x %s)"),
        {std::to_string(high_x + 1), std::to_string(high_y + 1), std::to_string(h.resolution_m),
         std::to_string(want_columns), std::to_string(want_rows)}));
    return false;
  }
  h.columns = want_columns;
  h.rows = want_rows;
  double lower_lat = 0, lower_lon = 0, upper_lat = 0, upper_lon = 0;
  if (!ReadPair(lower_, &lower_lat, &lower_lon) || !ReadPair(upper_, &upper_lat, &upper_lon) ||
      !std::isfinite(lower_lat) || !std::isfinite(lower_lon) || !std::isfinite(upper_lat) ||
      !std::isfinite(upper_lon)) {
    Stop(N_("envelope corners missing or not 'latitude longitude' in degrees"));
    return false;
  }
  const double d = static_cast<double>(kUnitsPerDegree);
  constexpr double kTolerance = 1e-6;  // degrees; the files round corners to 9 decimals
  if (std::abs(lower_lat - h.bounds.south / d) > kTolerance ||
      std::abs(lower_lon - h.bounds.west / d) > kTolerance ||
      std::abs(upper_lat - h.bounds.north / d) > kTolerance ||
      std::abs(upper_lon - h.bounds.east / d) > kTolerance) {
    Stop(FillHoles(N_("envelope does not match mesh %s"), {mesh_}));
    return false;
  }
  h.letter = LetterFromName(name_, h.resolution_m);
  return true;
}

// Decides whether the tuple list's bytes can go to the scanner directly: the document is in
// UTF-8 or Shift_JIS, where '<' and '&' never occur inside a character, so the first of them
// ends the plain text expat would have reported.
bool DocumentReader::RawEncoding(TupleEncoding* encoding) const {
  if (utf16_) return false;
  if (utf8_bom_ || declared_encoding_.empty()) {
    *encoding = TupleEncoding::kUtf8;
    return declared_encoding_.empty() || declared_encoding_ == "UTF-8" ||
           declared_encoding_ == "utf-8";
  }
  std::string lower;
  for (char c : declared_encoding_)
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "utf-8" || lower == "utf8") {
    *encoding = TupleEncoding::kUtf8;
    return true;
  }
  if (IsShiftJisName(declared_encoding_)) {
    *encoding = TupleEncoding::kShiftJis;
    return true;
  }
  return false;
}

bool DocumentReader::Feed(const char* data, std::size_t size, bool final) {
  const XML_Status status =
      xml_->XML_Parse(parser_, data, static_cast<int>(size), final ? XML_TRUE : XML_FALSE);
  fed_ += static_cast<std::int64_t>(size);
  given_ += static_cast<std::int64_t>(size);
  if (!error_.empty()) return false;
  if (header_only_ && header_done_) return false;
  if (status != XML_STATUS_OK) {
    if (!root_seen_) not_dem_ = true;
    const std::string why = xml_->XML_ErrorString(xml_->XML_GetErrorCode(parser_));
    error_ = FillHoles(root_seen_ ? N_("not well-formed XML (%s, line %s)")
                                  : N_("not an FGD DEM file: not well-formed XML (%s, line %s)"),
                       {why, std::to_string(Line())});
    return false;
  }
  if (PendingToken() > kMaxTokenBytes) {
    error_ = FillHoles(
        N_("an XML tag, comment or processing instruction longer than %s MiB (from line %s)"),
        {std::to_string(kMaxTokenBytes >> 20), std::to_string(Line())});
    return false;
  }
  return true;
}

std::int64_t DocumentReader::PendingToken() const {
  // Between calls expat's current position is the start of what it could not finish yet.
  const XML_Index at = xml_->XML_GetCurrentByteIndex(parser_);
  return at < 0 ? 0 : given_ - static_cast<std::int64_t>(at);
}

bool DocumentReader::Run(ByteStream& stream, UserMessage* failure) {
  std::string missing;
  xml_ = LoadExpat(&missing);
  if (xml_ == nullptr) {
    *failure = UserMessage{missing, {}, {}};
    return false;
  }
  parser_ = xml_->XML_ParserCreateNS(nullptr, kNamespaceSeparator);
  if (parser_ == nullptr) {
    *failure = FileMessage(N_("cannot start the XML parser"), std::string(name_));
    return false;
  }
  xml_->XML_SetUserData(parser_, this);
  xml_->XML_SetElementHandler(parser_, OnStart, OnEnd);
  xml_->XML_SetCharacterDataHandler(parser_, OnText);
  xml_->XML_SetXmlDeclHandler(parser_, OnXmlDecl);
  xml_->XML_SetUnknownEncodingHandler(parser_, ShiftJisEncodingHandler, nullptr);

  // Expat gets the header one tag at a time (each piece ends at a '>'), so that when it reports
  // <gml:tupleList> nothing after the tag has been given to it yet and the tuple text can go
  // straight to the scanner; the rest of the document goes to expat as it comes.
  // A look at the header needs only its first few kilobytes.
  const std::size_t chunk = header_only_ ? 16 * 1024 : kChunkSize;
  std::unique_ptr<char[]> buffer(new char[chunk]);
  Mode mode = Mode::kHeader;
  std::string head;  // the document's first bytes, however few a read gives
  bool stopped = false;
  while (!stopped) {
    if (stop_ != nullptr && stop_()) {
      kind_ = FailureKind::kInterrupted;
      *failure = FileMessage(N_("interrupted while reading"), std::string(name_));
      return false;
    }
    const std::ptrdiff_t got = stream.Read(buffer.get(), chunk);
    if (got < 0) {
      if (stream.BrokenInput()) {
        *failure = UserMessage{N_("broken ZIP file"), std::string(name_), stream.Error()};
      } else {
        kind_ = FailureKind::kFailed;
        *failure = UserMessage{N_("cannot read the file"), std::string(name_), stream.Error()};
      }
      return false;
    }
    if (got == 0) break;
    const char* data = buffer.get();
    const char* end = data + got;
    if (head.size() < 3) {
      head.append(data, std::min<std::size_t>(3 - head.size(), static_cast<std::size_t>(got)));
      const auto* u = reinterpret_cast<const unsigned char*>(head.data());
      utf8_bom_ = head == "\xEF\xBB\xBF";
      // UTF-16 by its byte order mark, or by a first '<' of 16 bits.
      utf16_ =
          head.size() >= 2 && ((u[0] == 0xFE && u[1] == 0xFF) || (u[0] == 0xFF && u[1] == 0xFE) ||
                               (u[0] == '<' && u[1] == 0) || (u[0] == 0 && u[1] == '<'));
    }
    const char* p = data;
    while (p < end && !stopped) {
      if (mode == Mode::kHeader) {
        // While expat holds an unfinished token (a long comment with '>' in it), the next piece
        // reaches at least as far again, so that expat's reading it again from its start adds up
        // to no more than twice its length.
        // Where no token is open, the bytes up to the last '>' before the first "tupleList" (or
        // the chunk's last '>' when it holds none) go at once: the tuple list's start tag cannot
        // be among them, and one search per piece keeps a chunk of many small tags one pass.
        const std::int64_t pending = PendingToken();
        const char* piece_end = nullptr;
        if (pending == 0) {
          const std::string_view rest(p, static_cast<std::size_t>(end - p));
          const std::size_t name = rest.find("tupleList");
          const std::size_t gt =
              name == std::string_view::npos ? rest.rfind('>') : rest.rfind('>', name);
          if (gt != std::string_view::npos) piece_end = p + gt + 1;
        }
        if (piece_end == nullptr) {
          const std::size_t reach =
              pending < 1024 ? 0
                             : std::min<std::size_t>(static_cast<std::size_t>(pending), end - p);
          const char* gt = static_cast<const char*>(std::memchr(p + reach, '>', end - p - reach));
          piece_end = gt != nullptr ? gt + 1 : end;
        }
        if (!Feed(p, piece_end - p, false)) {
          stopped = true;
          break;
        }
        p = piece_end;
        if (tuples_open_) {
          TupleEncoding encoding;
          if (tuples_content_at_ == fed_ && RawEncoding(&encoding)) {
            scanner_->SetEncoding(encoding);
            mode = Mode::kTuplesRaw;
          } else {
            mode = Mode::kExpat;
          }
        }
      } else if (mode == Mode::kTuplesRaw) {
        const char* lt = static_cast<const char*>(std::memchr(p, '<', end - p));
        const char* stop = lt != nullptr ? lt : end;
        const char* amp = static_cast<const char*>(std::memchr(p, '&', stop - p));
        if (amp != nullptr) stop = amp;
        if (!scanner_->Feed(p, stop - p)) {
          error_ = scanner_->error();
          stopped = true;
          break;
        }
        fed_ += stop - p;
        p = stop;
        if (p < end) {
          // Markup (the end tag, or anything else expat must see): expat takes over, its text
          // reaching the scanner through the text handler, in UTF-8.
          scanner_->SetEncoding(TupleEncoding::kUtf8);
          skipped_lines_ = scanner_->line() - 1;
          mode = Mode::kExpat;
        }
      } else {
        if (!Feed(p, end - p, false)) stopped = true;
        p = end;
      }
    }
  }
  if (!stopped && mode == Mode::kTuplesRaw) {
    error_ = N_("the file ends inside its tuple list");
    stopped = true;
  }
  if (!stopped) Feed(nullptr, 0, true);
  return Finish(failure);
}

bool DocumentReader::Finish(UserMessage* failure) {
  if (header_only_ && header_done_ && error_.empty()) return true;
  if (error_.empty()) {
    if (!root_seen_ || dem_count_ == 0) not_dem_ = true;
    if (!root_seen_) {
      error_ = N_("not an FGD DEM file (no XML element in it)");
    } else if (dem_count_ == 0) {
      error_ = N_("not an FGD DEM file (no DEM element in its Dataset)");
    } else if (!header_done_) {
      error_ = N_("not an FGD DEM file (no tuple list in its DEM)");
    }
  }
  if (error_.empty() && !order_.empty() && order_ != "+x-y") {
    error_ =
        FillHoles(N_("sequence rule '%s' is not supported (only +x-y)"), {Utf8ToCp932(order_)});
  }
  DemGrid& grid = *grid_;
  if (error_.empty()) {
    int sx = 0, sy = 0;
    if (have_start_point_ && !ReadPair(start_point_, &sx, &sy)) {
      error_ = FillHoles(N_("startPoint '%s' is not 'x y'"), {Utf8ToCp932(Trim(start_point_))});
    } else if (sx < 0 || sy < 0 || sx >= grid.header.columns || sy >= grid.header.rows) {
      error_ = FillHoles(N_("startPoint %s %s lies outside the grid"),
                         {std::to_string(sx), std::to_string(sy)});
    } else {
      grid.start_x = sx;
      grid.start_y = sy;
      grid.tuples = scanner_->count();
      const std::int64_t total = static_cast<std::int64_t>(grid.cells.size());
      const std::int64_t offset = static_cast<std::int64_t>(sy) * grid.header.columns + sx;
      if (offset + grid.tuples > total) {
        error_ = FillHoles(N_("the tuple list is longer than its grid (%s tuples from startPoint "
                              "%s %s, %s points left)"),
                           {std::to_string(grid.tuples), std::to_string(sx), std::to_string(sy),
                            std::to_string(total - offset)});
      } else if (offset > 0) {
        // Tuples were stored from the first cell on; they belong from the start point on.
        std::memmove(grid.cells.data() + offset, grid.cells.data(),
                     static_cast<std::size_t>(grid.tuples) * sizeof(std::int32_t));
        std::fill_n(grid.cells.data(), offset, kNoDataCell);
      }
    }
  }
  if (!error_.empty()) {
    *failure = FileMessage(error_, std::string(name_));
    grid.cells = {};
    return false;
  }
  return true;
}

}  // namespace

DemProbe ReadDemHeader(ByteStream& stream, std::string_view name, DemHeader* header,
                       UserMessage* failure, FailureKind* kind, StopRequested stop) {
  DemGrid grid;
  DocumentReader reader(name, true, &grid, stop);
  if (!reader.Run(stream, failure)) {
    if (kind != nullptr) *kind = reader.kind();
    return reader.not_dem() && reader.kind() == FailureKind::kRefused ? DemProbe::kNotDem
                                                                      : DemProbe::kBroken;
  }
  *header = grid.header;
  return DemProbe::kDem;
}

bool ReadDem(ByteStream& stream, std::string_view name, DemGrid* grid, UserMessage* failure,
             FailureKind* kind, StopRequested stop) {
  *grid = DemGrid{};
  DocumentReader reader(name, false, grid, stop);
  if (reader.Run(stream, failure)) return true;
  if (kind != nullptr) *kind = reader.kind();
  return false;
}

}  // namespace tolven::fgd

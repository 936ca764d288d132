// Telling FGD DEM input from 50 m mesh tiles by their first bytes, without the XML and ZIP
// readers: the command line decides with it, before it loads them, whether a run needs them.
#pragma once

#include <string>
#include <string_view>

#include "fgd/byte_stream.h"

namespace tolven::fgd {

// True when bytes start like a ZIP archive (a local file header or an empty archive's end record).
bool LooksLikeZip(std::string_view head);

// True when bytes start like an XML document (after a UTF-8 byte order mark and white space).
bool LooksLikeXml(std::string_view head);

// Reads the first 64 bytes of a stream (fewer at its end); false with *error when reading fails.
bool ReadHead(ByteStream& stream, std::string* head, std::string* error);

// Whether path looks like FGD DEM input by its content: a folder, a ZIP file or an XML file
// (50 m mesh tiles are plain text). A path that cannot be read is not.
bool LooksLikeFgdInput(const std::string& path);

}  // namespace tolven::fgd

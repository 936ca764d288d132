// Telling FGD DEM input from 50 m mesh tiles by their first bytes, without the XML and ZIP
// readers: the command line decides with it, before it loads them, whether a run needs them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "fgd/byte_stream.h"

namespace tolven::fgd {

// True when bytes start like a ZIP archive (a local file header or an empty archive's end record).
bool LooksLikeZip(std::string_view head);

// True when bytes start like an XML document: after a UTF-8 byte order mark and white space, or
// in UTF-16 (with its byte order mark, or '<' and '?' as 16-bit characters).
bool LooksLikeXml(std::string_view head);

// What a file that starts like neither XML nor ZIP is, for the message that passes it over or
// refuses it: "an empty file", "a Windows program ..." or "neither XML nor ZIP".
std::string NotFgdKind(std::string_view head);

// The bytes of a file's start that tell its kind.
inline constexpr std::size_t kHeadBytes = 64;

// Reads the first kHeadBytes of a stream (fewer at its end); false with *error when reading fails.
bool ReadHead(ByteStream& stream, std::string* head, std::string* error);

// Whether the first bytes of a file (kHeadBytes of them count; fewer at its end) are those of
// FGD DEM input: a ZIP file or an XML file; or of what is taken for it to be refused by name
// (no 50 m tile starts so): a text with two byte order marks, a Windows program (a
// self-extracting download).
bool LooksLikeFgdHead(std::string_view head);

// The same for a file of that name: an empty file counts when its name ends in .xml or .zip.
bool LooksLikeFgdFile(std::string_view head, std::string_view path);

// What a path names, as far as telling input apart goes: a folder, a regular file (whose first
// bytes tell), or anything else (nothing, a FIFO, a device), which is never opened.
enum class InputPath { kFolder, kFile, kOther };
InputPath KindOfInputPath(const std::string& path);

// Whether path looks like FGD DEM input by its content: a folder, a ZIP file or an XML file
// (50 m mesh tiles are plain text). A path that cannot be read is not.
bool LooksLikeFgdInput(const std::string& path);

}  // namespace tolven::fgd

// expat, loaded with dlopen when the first FGD DEM document is read rather than linked: the DXF
// command and the mesh outputs from tiles, which share tolven-convert with FGD DEM input, then
// start without it. The function types come from expat.h itself.
#pragma once

#include <expat.h>

#include <string>

namespace tolven::fgd {

// The functions of expat this program calls.
#define TOLVEN_EXPAT_FUNCTIONS(X)  \
  X(XML_ErrorString)               \
  X(XML_GetCurrentByteCount)       \
  X(XML_GetCurrentByteIndex)       \
  X(XML_GetCurrentLineNumber)      \
  X(XML_GetErrorCode)              \
  X(XML_Parse)                     \
  X(XML_ParserCreateNS)            \
  X(XML_ParserFree)                \
  X(XML_SetCharacterDataHandler)   \
  X(XML_SetElementHandler)         \
  X(XML_SetUnknownEncodingHandler) \
  X(XML_SetUserData)               \
  X(XML_SetXmlDeclHandler)         \
  X(XML_StopParser)

struct ExpatLibrary {
#define TOLVEN_EXPAT_POINTER(name) decltype(&::name) name = nullptr;
  TOLVEN_EXPAT_FUNCTIONS(TOLVEN_EXPAT_POINTER)
#undef TOLVEN_EXPAT_POINTER
};

// expat's functions, loaded on the first call (from any thread) and kept. Null with *error (one
// line: what needs expat, its package and the loader's reason) when they cannot be loaded.
const ExpatLibrary* LoadExpat(std::string* error);

}  // namespace tolven::fgd

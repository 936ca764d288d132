// The pieces both glTF writers (grid and simplified surface) are made of: the binary container's
// magic and chunk types, and the JSON's strings and numbers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace tolven::mesh::glb_text {

inline constexpr std::uint32_t kMagic = 0x46546C67;      // "glTF"
inline constexpr std::uint32_t kJsonChunk = 0x4E4F534A;  // "JSON"
inline constexpr std::uint32_t kBinChunk = 0x004E4942;   // "BIN\0"

// text as a JSON string: quotes and backslashes escaped, control characters as \u00XX.
inline std::string JsonString(const std::string& text) {
  std::string quoted = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      quoted += escape;
    } else {
      quoted += static_cast<char>(c);
    }
  }
  return quoted + "\"";
}

inline std::string Number(double value, const char* format = "%.9g") {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The JSON of one terrain mesh node up to its buffer views: the asset with extras (also on the
// node), the scene, the mesh of positions, normals and indices (accessors 0, 1, 2), and the one
// buffer of buffer_bytes. The caller goes on with the buffer views.
inline std::string JsonUpToBufferViews(const std::string& extras, std::uint64_t buffer_bytes) {
  return "{\"asset\":{\"version\":\"2.0\",\"generator\":\"tolven-convert\",\"extras\":" + extras +
         "},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0,\"name\":\"terrain\","
         "\"extras\":" +
         extras +
         "}],\"meshes\":[{\"name\":\"terrain\",\"primitives\":[{"
         "\"attributes\":{\"POSITION\":0,\"NORMAL\":1},\"indices\":2,\"mode\":4}]}],"
         "\"buffers\":[{\"byteLength\":" +
         std::to_string(buffer_bytes) + "}],\"bufferViews\":[";
}

}  // namespace tolven::mesh::glb_text

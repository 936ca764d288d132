// The text pieces both true-scale DXF writers (grid and simplified surface) are made of: group
// lines, millimetre numbers, and the tables section up to the start of the entities.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "output/number_text.h"

namespace tolven::mesh::dxf_text {

inline char* Put(char* p, std::string_view text) {
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

// A group: the code right-aligned in three characters, then the value line, ending CR LF.
inline std::string Group(int code, std::string_view value) {
  char head[8];
  std::snprintf(head, sizeof head, "%3d\r\n", code);
  return head + std::string(value) + "\r\n";
}

// The corner of a face as three groups, codes holding their three code lines (" 10\r\n 20\r\n
// 30\r\n", five bytes each), the values in millimetres.
inline char* PutCorner(char* p, const char* codes, double x, double y, double z) {
  p = Put(p, std::string_view(codes, 5));
  p = PutMillimetres(p, x);
  p = Put(p, "\r\n");
  p = Put(p, std::string_view(codes + 5, 5));
  p = PutMillimetres(p, y);
  p = Put(p, "\r\n");
  p = Put(p, std::string_view(codes + 10, 5));
  p = PutMillimetres(p, z);
  return Put(p, "\r\n");
}

inline std::string Metres(double value) {
  char text[40];
  return std::string(text, PutMillimetres(text, value));
}

// From the header's end to the entities' start: the line type and layer tables (layer 0 and,
// when it is another, the surface's own layer, cp932 already cleaned as a table name) and an
// empty blocks section.
inline std::string TablesToEntities(const std::string& layer) {
  std::string text = Group(0, "ENDSEC");
  text += Group(0, "SECTION") + Group(2, "TABLES");
  text += Group(0, "TABLE") + Group(2, "LTYPE") + Group(70, "1");
  text += Group(0, "LTYPE") + Group(2, "CONTINUOUS") + Group(70, "0") + Group(3, "Solid line") +
          Group(72, "65") + Group(73, "0") + Group(40, "0.0");
  text += Group(0, "ENDTAB");
  text += Group(0, "TABLE") + Group(2, "LAYER") + Group(70, layer == "0" ? "1" : "2");
  text +=
      Group(0, "LAYER") + Group(2, "0") + Group(70, "0") + Group(62, "7") + Group(6, "CONTINUOUS");
  if (layer != "0") {
    text += Group(0, "LAYER") + Group(2, layer) + Group(70, "0") + Group(62, "7") +
            Group(6, "CONTINUOUS");
  }
  text += Group(0, "ENDTAB") + Group(0, "ENDSEC");
  text += Group(0, "SECTION") + Group(2, "BLOCKS") + Group(0, "ENDSEC");
  text += Group(0, "SECTION") + Group(2, "ENTITIES");
  return text;
}

}  // namespace tolven::mesh::dxf_text

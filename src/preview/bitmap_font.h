// A tiny bitmap font for the picture's labels: digits, and the few letters of "km", "m", "N",
// "x" and "E", five pixels high.
#pragma once

#include <string_view>

namespace tolven::preview {

inline constexpr int kGlyphHeight = 5;

struct Glyph {
  char character;
  int width;
  const char* rows[kGlyphHeight];  // '#' set, anything else clear; each `width` long
};

// The glyph of c; a blank of width 2 for characters the font lacks (a space among them).
const Glyph& GlyphOf(char c);

// The width of text in font pixels, one pixel between glyphs.
int TextWidth(std::string_view text);

}  // namespace tolven::preview

// Writes a preview picture as an 8-bit RGB PNG (libpng) to an output sink.
#pragma once

#include <string>

#include "output/output_sink.h"
#include "preview/preview_image.h"

namespace tolven::preview {

// Writes image to sink; false when the sink failed (its Failure() says why) or libpng did
// (*error then says what it reported).
bool WritePng(const PreviewImage& image, OutputSink& sink, std::string* error);

}  // namespace tolven::preview

/*
 * Parses through strtod_l with a "C" numeric locale, built on first call and never freed.
 */
#include <locale.h>

#include <cstdlib>

#include "platform/c_locale.h"

namespace tolven::platform {

double StrtodInCLocale(const char* text) {
  static const locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  return strtod_l(text, nullptr, c_locale);
}

}  // namespace tolven::platform

/*
 * Parses through _strtod_l; the static "C" numeric locale is initialized once, even with
 * concurrent callers.
 */
#include <locale.h>

#include <cstdlib>

#include "platform/c_locale.h"

namespace tolven::platform {

double StrtodInCLocale(const char* text) {
  static const _locale_t c_locale = _create_locale(LC_NUMERIC, "C");
  return _strtod_l(text, nullptr, c_locale);
}

}  // namespace tolven::platform

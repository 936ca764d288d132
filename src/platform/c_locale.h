// StrtodInCLocale: strtod as the "C" locale reads numbers, whatever the process locale (a GUI
// toolkit may change its decimal point). POSIX and Win32 each implement it (c_locale_posix.cpp,
// c_locale_win32.cpp); the build picks one.
#pragma once

namespace tolven::platform {

// strtod of the terminated text in the "C" locale (made once); the end of the number is not
// given back.
double StrtodInCLocale(const char* text);

}  // namespace tolven::platform

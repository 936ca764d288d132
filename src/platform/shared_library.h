// SharedLibrary: a library loaded when a feature first needs it rather than when the program
// starts (PROJ, libzip), so that start-up does not pay for it and only that feature fails when it
// is missing. POSIX only (dlopen); the Windows build has none of these features.
#pragma once

#include <string>

namespace tolven::platform {

class SharedLibrary {
 public:
  // Loads the library by its SONAME (e.g. "libproj.so.25"); false with *error (the loader's own
  // reason, one line) when it cannot. The library stays loaded for the life of the process.
  bool Load(const char* soname, std::string* error);

  // Sets *function to the library's function of that name; false with *error when it lacks it.
  template <typename Function>
  bool Bind(const char* name, Function** function, std::string* error) const {
    void* address = Find(name, error);
    *function = reinterpret_cast<Function*>(address);  // POSIX: code and data addresses alike
    return address != nullptr;
  }

 private:
  void* Find(const char* name, std::string* error) const;

  void* handle_ = nullptr;
  std::string soname_;
};

}  // namespace tolven::platform

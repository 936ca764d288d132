// SharedLibrary: a library loaded when a feature first needs it rather than when the program
// starts (PROJ, libzip, expat), so that start-up does not pay for it and only that feature fails
// when it is missing. POSIX only (dlopen); the Windows build has none of these features.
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

// A library's table of functions (Functions: a struct of function pointers, which BindAll fills
// with SharedLibrary::Bind), loaded on the first call from whichever thread comes first and kept
// for the process. Null, with *error set to failure_prefix and the loader's reason, when the
// library or one of its functions cannot be loaded; every later call gives the same answer (the
// arguments of the first call count).
template <typename Functions, bool (*BindAll)(const SharedLibrary&, Functions&, std::string* error)>
const Functions* LoadOnce(const char* soname, const char* failure_prefix, std::string* error) {
  struct Loaded {
    Functions functions;
    std::string error;  // empty when loaded
  };
  static const Loaded loaded = [&] {
    Loaded attempt;
    SharedLibrary library;
    if (!library.Load(soname, &attempt.error) ||
        !BindAll(library, attempt.functions, &attempt.error)) {
      attempt.error.insert(0, failure_prefix);
    }
    return attempt;
  }();
  if (!loaded.error.empty()) {
    *error = loaded.error;
    return nullptr;
  }
  return &loaded.functions;
}

}  // namespace tolven::platform

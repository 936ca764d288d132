// Shared libraries on POSIX: dlopen(3) and dlsym(3).
#include <dlfcn.h>

#include "platform/shared_library.h"

namespace tolven::platform {
namespace {

std::string LoaderError(const std::string& fallback) {
  const char* reason = dlerror();
  return reason != nullptr ? std::string(reason) : fallback;
}

}  // namespace

bool SharedLibrary::Load(const char* soname, std::string* error) {
  dlerror();  // clears an older report
  // Bound in full now, kept to itself: nothing of it can fail later, nor stand in for another
  // library's symbols.
  handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    *error = LoaderError(std::string(soname) + " cannot be loaded");
    return false;
  }
  soname_ = soname;
  return true;
}

void* SharedLibrary::Find(const char* name, std::string* error) const {
  if (handle_ == nullptr) {
    *error = "no library loaded";
    return nullptr;
  }
  dlerror();
  void* address = dlsym(handle_, name);
  if (address == nullptr) *error = soname_ + " has no function " + name;
  return address;
}

}  // namespace tolven::platform

// PROJ linked into the program (the Windows build, which has no system PROJ to load): the table
// holds its functions' own addresses and is always there. Its database, proj.db, ships beside
// the program: every context made through the table looks there first.
#include <windows.h>

#include <string>

#include "geo/proj_library.h"

namespace tolven::geo {
namespace {

// The folder of the running program, in UTF-8 (PROJ's paths on Windows); empty when unknown.
std::string ProgramFolderUtf8() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return {};
  path.resize(slash);
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()),
                                         nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string utf8(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), utf8.data(), size,
                        nullptr, nullptr);
  return utf8;
}

// proj_context_create, with the program's folder as the place of PROJ's data.
PJ_CONTEXT* CreateContextBesideProgram() {
  static const std::string folder = ProgramFolderUtf8();
  PJ_CONTEXT* context = ::proj_context_create();
  if (context != nullptr && !folder.empty()) {
    const char* paths[] = {folder.c_str()};
    ::proj_context_set_search_paths(context, 1, paths);
  }
  return context;
}

}  // namespace

const ProjLibrary* LoadProj(std::string* /*error*/) {
  static const ProjLibrary functions = [] {
    ProjLibrary table;
#define TOLVEN_ADDRESS(name) table.name = &::name;
    TOLVEN_PROJ_FUNCTIONS(TOLVEN_ADDRESS)
#undef TOLVEN_ADDRESS
    table.proj_context_create = &CreateContextBesideProgram;
    return table;
  }();
  return &functions;
}

const char* ProjSoname() { return "(linked)"; }
const char* ProjPackage() { return "linked into the program"; }

}  // namespace tolven::geo

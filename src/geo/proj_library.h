// PROJ, loaded with dlopen when a transformation needs it (a change of datum, or the zones read
// from PROJ's database) rather than linked: loading libproj and the libraries behind it costs
// more than converting a small grid. The function types come from proj.h itself.
#pragma once

#include <proj.h>

#include <string>

namespace tolven::geo {

// The functions of PROJ this program calls.
#define TOLVEN_PROJ_FUNCTIONS(X)                              \
  X(proj_as_proj_string)                                      \
  X(proj_context_create)                                      \
  X(proj_context_destroy)                                     \
  X(proj_context_errno)                                       \
  X(proj_context_errno_string)                                \
  X(proj_context_set_enable_network)                          \
  X(proj_coordoperation_get_accuracy)                         \
  X(proj_coordoperation_get_param)                            \
  X(proj_coordoperation_get_param_index)                      \
  X(proj_coordoperation_has_ballpark_transformation)          \
  X(proj_create)                                              \
  X(proj_create_operation_factory_context)                    \
  X(proj_create_operations)                                   \
  X(proj_crs_get_coordoperation)                              \
  X(proj_destroy)                                             \
  X(proj_get_area_of_use)                                     \
  X(proj_get_name)                                            \
  X(proj_list_destroy)                                        \
  X(proj_list_get)                                            \
  X(proj_list_get_count)                                      \
  X(proj_log_level)                                           \
  X(proj_normalize_for_visualization)                         \
  X(proj_operation_factory_context_destroy)                   \
  X(proj_operation_factory_context_set_area_of_interest)      \
  X(proj_operation_factory_context_set_grid_availability_use) \
  X(proj_trans_generic)

struct ProjLibrary {
#define TOLVEN_PROJ_POINTER(name) decltype(&::name) name = nullptr;
  TOLVEN_PROJ_FUNCTIONS(TOLVEN_PROJ_POINTER)
#undef TOLVEN_PROJ_POINTER
};

// PROJ's functions, loaded on the first call (from any thread) and kept. Null, with *error set to
// the loader's reason, when the library or one of its functions cannot be loaded; every later
// call gives the same answer.
const ProjLibrary* LoadProj(std::string* error);

// The SONAME loaded and the Debian package that holds it (e.g. libproj.so.25, libproj25).
const char* ProjSoname();
const char* ProjPackage();

}  // namespace tolven::geo

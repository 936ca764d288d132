# tolven_shared_library_name(PREFIX LIBRARIES VERSION): the SONAME of the shared library among
# LIBRARIES (pkg-config's *_LINK_LIBRARIES, full paths), which the program loads with dlopen when
# it needs it instead of linking it, and the Debian package that holds it (the name before ".so"
# followed by the SONAME's version, e.g. libproj.so.25 -> libproj25). Sets the cache variables
# ${PREFIX}_SONAME and ${PREFIX}_PACKAGE unless they are given, and ${PREFIX}_DEPENDS, the
# package's dependency on it as dpkg-shlibdeps would write it for a linked library (at least the
# VERSION built against), which it cannot see in a library loaded with dlopen.
function(tolven_shared_library_name prefix libraries version)
  if(NOT ${prefix}_SONAME)
    set(soname "")
    foreach(library IN LISTS libraries)
      if(library MATCHES "\\.so(\\.|$)" AND EXISTS "${library}")
        get_filename_component(real "${library}" REALPATH)
        if(CMAKE_OBJDUMP)
          execute_process(COMMAND ${CMAKE_OBJDUMP} -p "${real}" OUTPUT_VARIABLE dump
                          ERROR_QUIET RESULT_VARIABLE status)
          if(status EQUAL 0 AND dump MATCHES "SONAME +([^ \n]+)")
            set(soname "${CMAKE_MATCH_1}")
          endif()
        endif()
        if(NOT soname)
          # No objdump: libfoo.so.4.11.2 has the SONAME libfoo.so.4 on every Debian library.
          get_filename_component(name "${real}" NAME)
          string(REGEX REPLACE "^(.*\\.so\\.[0-9]+).*$" "\\1" soname "${name}")
        endif()
        break()
      endif()
    endforeach()
    if(NOT soname)
      message(FATAL_ERROR "No shared library among '${libraries}' to take the SONAME of ${prefix}")
    endif()
    set(${prefix}_SONAME "${soname}" CACHE STRING "The SONAME that ${prefix} is loaded by")
  endif()
  if(NOT ${prefix}_PACKAGE)
    set(separator "")
    if(${prefix}_SONAME MATCHES "[0-9]\\.so\\.")  # a name ending in a digit: libfoo2.so.1 -> libfoo2-1
      set(separator "-")
    endif()
    string(REGEX REPLACE "^(.*)\\.so\\.(.*)$" "\\1${separator}\\2" package "${${prefix}_SONAME}")
    string(TOLOWER "${package}" package)
    set(${prefix}_PACKAGE "${package}" CACHE STRING "The Debian package that holds ${prefix}")
  endif()
  set(${prefix}_DEPENDS "${${prefix}_PACKAGE} (>= ${version})" CACHE INTERNAL
      "The package dependency on ${prefix}")
  message(STATUS "${prefix}: loaded at run time as ${${prefix}_SONAME} (package ${${prefix}_PACKAGE})")
endfunction()

# Delay-loading of the system DLLs that are not KnownDLLs (Windows builds).
#
# Windows looks for a DLL that is not a KnownDLL in the executable's folder
# first. tarnel.exe must not import such DLLs directly: for each one, a
# delay-import library is made from mingw-w64's own import library (dlltool
# --output-delaylib, with every export it names), under the same file name in
# a folder of the build; a target linked through tarnel_delay_load_system_dlls
# searches that folder first, so every -l<name> of it (its own, libcurl's)
# resolves to the delay-import library. The DLL is then loaded on the first
# call of one of its functions, by mingw-w64's __delayLoadHelper2, from
# System32 only (src/app/win32/system_dll_search.cpp).
set(TARNEL_DELAY_LOADED_DLLS bcrypt crypt32 secur32 winhttp wintrust)
set(TARNEL_DELAY_IMPORT_DIR ${PROJECT_BINARY_DIR}/delay-import)

find_program(TARNEL_DLLTOOL NAMES x86_64-w64-mingw32-dlltool REQUIRED)
find_program(TARNEL_NM NAMES x86_64-w64-mingw32-nm REQUIRED)
file(MAKE_DIRECTORY ${TARNEL_DELAY_IMPORT_DIR})
set(TARNEL_DELAY_IMPORT_LIBRARIES)
foreach(_dll IN LISTS TARNEL_DELAY_LOADED_DLLS)
  find_library(TARNEL_IMPORT_LIBRARY_${_dll} NAMES lib${_dll}.a NO_CACHE REQUIRED)
  set(_library ${TARNEL_DELAY_IMPORT_DIR}/lib${_dll}.a)
  set(_def ${TARNEL_DELAY_IMPORT_DIR}/${_dll}.def)
  if(NOT EXISTS ${_library} OR ${TARNEL_IMPORT_LIBRARY_${_dll}} IS_NEWER_THAN ${_library})
    # The import library's __imp_ symbols name the DLL's exports.
    execute_process(COMMAND ${TARNEL_NM} -g --defined-only ${TARNEL_IMPORT_LIBRARY_${_dll}}
                    OUTPUT_VARIABLE _symbols ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "[0-9a-fA-F]+ I __imp_[A-Za-z0-9_@]+" _imports "${_symbols}")
    set(_exports)
    foreach(_import IN LISTS _imports)
      string(REGEX REPLACE ".* I __imp_" "" _name "${_import}")
      list(APPEND _exports ${_name})
    endforeach()
    list(REMOVE_DUPLICATES _exports)
    list(LENGTH _exports _count)
    if(_count EQUAL 0)
      message(FATAL_ERROR "no exports found in ${TARNEL_IMPORT_LIBRARY_${_dll}}")
    endif()
    list(JOIN _exports "\n" _lines)
    file(WRITE ${_def} "LIBRARY ${_dll}.dll\nEXPORTS\n${_lines}\n")
    execute_process(COMMAND ${TARNEL_DLLTOOL} --input-def ${_def} --dllname ${_dll}.dll --output-delaylib ${_library}
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
  list(APPEND TARNEL_DELAY_IMPORT_LIBRARIES ${_library})
endforeach()

# The source that restricts the DLL search before anything runs, for every
# executable linked the way tarnel.exe is.
add_library(tarnel_system_dll_search OBJECT ${PROJECT_SOURCE_DIR}/src/app/win32/system_dll_search.cpp)

# tarnel_delay_load_system_dlls(target): links `target` (an executable) with
# the delay-import libraries and the DLL search restriction.
function(tarnel_delay_load_system_dlls target)
  target_link_directories(${target} BEFORE PRIVATE ${TARNEL_DELAY_IMPORT_DIR})
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:tarnel_system_dll_search>)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${TARNEL_DELAY_IMPORT_LIBRARIES})
endfunction()

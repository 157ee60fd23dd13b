# One build serves one package, so its names and icon are the vendor's:
# build options for the icon (an .ico, or a PNG converted at build time), the
# product and file description names, the version and the company. They go
# into tarnel.exe's version resource and icon group 128, and the Linux build
# shows the same icon on its window.
set(TARNEL_BRAND_ICON "" CACHE FILEPATH "The program's icon: .ico or .png (empty: Tarnel's own)")
set(TARNEL_BRAND_PRODUCT "Tarnel" CACHE STRING "Product name")
set(TARNEL_BRAND_DESCRIPTION "Tarnel download assistant" CACHE STRING "File description")
set(TARNEL_BRAND_COMPANY "" CACHE STRING "Company name (empty: none)")
set(TARNEL_BRAND_VERSION "${PROJECT_VERSION}" CACHE STRING "Version: one to four numbers, each at most 65535")

foreach(_name PRODUCT DESCRIPTION COMPANY)
  string(HEX "${TARNEL_BRAND_${_name}}" _hex)
  string(REGEX MATCHALL ".." _bytes "${_hex}")
  foreach(_byte IN LISTS _bytes)
    if(_byte MATCHES "^[01][0-9a-f]$" OR _byte STREQUAL "7f")
      message(FATAL_ERROR "TARNEL_BRAND_${_name} holds a control character (0x${_byte})")
    endif()
  endforeach()
endforeach()
if(NOT TARNEL_BRAND_PRODUCT OR NOT TARNEL_BRAND_DESCRIPTION)
  message(FATAL_ERROR "TARNEL_BRAND_PRODUCT and TARNEL_BRAND_DESCRIPTION cannot be empty")
endif()
if(NOT TARNEL_BRAND_VERSION MATCHES "^[0-9]+(\\.[0-9]+)?(\\.[0-9]+)?(\\.[0-9]+)?$")
  message(FATAL_ERROR "TARNEL_BRAND_VERSION must be one to four numbers: ${TARNEL_BRAND_VERSION}")
endif()
string(REPLACE "." ";" _parts "${TARNEL_BRAND_VERSION}")
list(LENGTH _parts _count)
while(_count LESS 4)
  list(APPEND _parts 0)
  math(EXPR _count "${_count} + 1")
endwhile()
foreach(_part IN LISTS _parts)
  if(_part GREATER 65535)
    message(FATAL_ERROR "TARNEL_BRAND_VERSION numbers are at most 65535: ${TARNEL_BRAND_VERSION}")
  endif()
endforeach()
# "1,2,3,4" for the binary version, "1.2.3.4" for the texts.
list(JOIN _parts "," TARNEL_BRAND_VERSION_COMMAS)
list(JOIN _parts "." TARNEL_BRAND_VERSION_DOTS)

if(TARNEL_BRAND_ICON)
  if(NOT EXISTS "${TARNEL_BRAND_ICON}")
    message(FATAL_ERROR "TARNEL_BRAND_ICON does not exist: ${TARNEL_BRAND_ICON}")
  endif()
  if(NOT TARNEL_BRAND_ICON MATCHES "\\.([iI][cC][oO]|[pP][nN][gG])$")
    message(FATAL_ERROR "TARNEL_BRAND_ICON must be an .ico or a .png: ${TARNEL_BRAND_ICON}")
  endif()
endif()

# tarnel_brand_icons(ico png): the icon as an .ico (Windows) and as a PNG
# (Linux): Tarnel's own files, or the brand icon, converted at build time by
# ImageMagick where its format is the other one.
function(tarnel_brand_icons ico png)
  if(NOT TARNEL_BRAND_ICON)
    set(${ico} ${PROJECT_SOURCE_DIR}/src/app/windows/tarnel.ico PARENT_SCOPE)
    set(${png} ${PROJECT_SOURCE_DIR}/src/platform/gtk/app_icon.png PARENT_SCOPE)
    return()
  endif()
  set(_folder ${PROJECT_BINARY_DIR}/brand)
  if(NOT TARGET tarnel_brand_icon_files)
    find_program(TARNEL_CONVERT convert REQUIRED)
    find_program(TARNEL_IDENTIFY identify REQUIRED)
    add_custom_command(OUTPUT ${_folder}/app.ico ${_folder}/app_icon.png
      COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/brand_icon.sh ${TARNEL_BRAND_ICON} ${_folder}
      DEPENDS ${TARNEL_BRAND_ICON} ${PROJECT_SOURCE_DIR}/cmake/brand_icon.sh
      COMMENT "Converting the brand icon" VERBATIM)
    add_custom_target(tarnel_brand_icon_files DEPENDS ${_folder}/app.ico ${_folder}/app_icon.png)
  endif()
  set(${ico} ${_folder}/app.ico PARENT_SCOPE)
  set(${png} ${_folder}/app_icon.png PARENT_SCOPE)
endfunction()

# The text of a resource string: quotes doubled, as the resource compiler reads them.
function(tarnel_rc_text out text)
  string(REPLACE "\"" "\"\"" _text "${text}")
  set(${out} "${_text}" PARENT_SCOPE)
endfunction()

# tarnel_minisign_key_line(value out): the base64 line of a minisign public
# key given as that line or as the path of the .pub file "minisign -G"
# writes; configuring fails for anything else. A file given becomes a
# dependency of the configuration.
function(tarnel_minisign_key_line value out)
  set(_line "")
  if(EXISTS "${value}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${value}")
    file(STRINGS "${value}" _lines)
    foreach(_candidate IN LISTS _lines)
      string(STRIP "${_candidate}" _candidate)
      if(_candidate AND NOT _candidate MATCHES "^untrusted comment:")
        set(_line "${_candidate}")
      endif()
    endforeach()
  else()
    string(STRIP "${value}" _line)
  endif()
  # "Ed", an 8-byte key id and a 32-byte key: 56 base64 characters from "RW".
  if(NOT _line MATCHES "^RW[A-Za-z0-9+/]+$")
    message(FATAL_ERROR "not a minisign public key: ${value}")
  endif()
  string(LENGTH "${_line}" _length)
  if(NOT _length EQUAL 56)
    message(FATAL_ERROR "not a minisign public key: ${value}")
  endif()
  set(${out} "${_line}" PARENT_SCOPE)
endfunction()

# toml++ from Debian's headers, used header-only on both platforms (one translation unit includes
# it). Only the toml++ folder is put on the include path.
set(TOML_HEADERS "${CMAKE_BINARY_DIR}/toml-headers")
file(MAKE_DIRECTORY "${TOML_HEADERS}")
if(NOT EXISTS /usr/include/toml++/toml.h)
  message(FATAL_ERROR "toml++ is missing: run scripts/setup (Debian package libtomlplusplus-dev)")
endif()
file(CREATE_LINK /usr/include/toml++ "${TOML_HEADERS}/toml++" SYMBOLIC)
add_library(toml_headers INTERFACE)
target_include_directories(toml_headers SYSTEM INTERFACE "${TOML_HEADERS}")
target_compile_definitions(toml_headers INTERFACE TOML_HEADER_ONLY=1 TOML_ENABLE_FORMATTERS=1)

# Boost.JSON for the Windows build: Debian's Boost headers, compiled as one translation unit.
# Only the boost folder is put on the include path, so no Linux system header comes along.
set(BOOST_HEADERS "${CMAKE_BINARY_DIR}/boost-headers")
file(MAKE_DIRECTORY "${BOOST_HEADERS}")
file(CREATE_LINK /usr/include/boost "${BOOST_HEADERS}/boost" SYMBOLIC)
add_library(boost_json STATIC "${CMAKE_CURRENT_LIST_DIR}/boost_json.cpp")
target_include_directories(boost_json SYSTEM PUBLIC "${BOOST_HEADERS}")
target_compile_definitions(boost_json PUBLIC BOOST_ALL_NO_LIB)
add_library(Boost::json ALIAS boost_json)

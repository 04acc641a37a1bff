# The Windows program: morvane.exe (the backend and `morvane call`, with its icon, version and
# manifest) and morvane-window.dll (the WebView2 window), loaded only when the window opens; the
# WebView2 loader from the pinned NuGet package lies beside them.
enable_language(RC)

file(READ "${CMAKE_SOURCE_DIR}/packaging/windows/webview2-sdk.csproj" WEBVIEW2_PROJECT)
string(REGEX MATCH "Microsoft.Web.WebView2\" Version=\"([0-9.]+)\"" _ "${WEBVIEW2_PROJECT}")
set(WEBVIEW2_VERSION "${CMAKE_MATCH_1}")
set(WEBVIEW2_SDK "${CMAKE_BINARY_DIR}/nuget/microsoft.web.webview2/${WEBVIEW2_VERSION}")
if(NOT EXISTS "${WEBVIEW2_SDK}/build/native/include/WebView2.h")
  message(FATAL_ERROR "The WebView2 SDK ${WEBVIEW2_VERSION} is not restored: run scripts/build-windows")
endif()
set(WEBVIEW2_LOADER "${WEBVIEW2_SDK}/build/native/x64/WebView2Loader.dll" CACHE INTERNAL "")
# WebView2.h names <eventtoken.h> with capitals, which MinGW's file system spells in lower case.
file(WRITE "${CMAKE_BINARY_DIR}/webview2-include/EventToken.h" "#include <eventtoken.h>\n")
add_library(webview2_sdk INTERFACE)
target_include_directories(webview2_sdk SYSTEM INTERFACE "${CMAKE_BINARY_DIR}/webview2-include"
                           "${WEBVIEW2_SDK}/build/native/include")

# The icon is the page's own brand icon, drawn at the sizes Windows asks for.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(ICOTOOL icotool REQUIRED)
set(ICON_SVG "${CMAKE_SOURCE_DIR}/ui/public/brand/icon-orange-tile.svg")
set(MORVANE_ICO "${CMAKE_BINARY_DIR}/generated/morvane.ico")
set(icon_pngs "")
set(icon_commands "")
foreach(size 16 20 24 32 40 48 64 256)
  set(png "${CMAKE_BINARY_DIR}/generated/icon-${size}.png")
  list(APPEND icon_pngs "${png}")
  list(APPEND icon_commands COMMAND "${RSVG_CONVERT}" -w ${size} -h ${size} -o "${png}" "${ICON_SVG}")
endforeach()
add_custom_command(OUTPUT "${MORVANE_ICO}" ${icon_commands}
                   COMMAND "${ICOTOOL}" -c -o "${MORVANE_ICO}" ${icon_pngs}
                   DEPENDS "${ICON_SVG}" COMMENT "Drawing the icon")
string(REPLACE "." "," APP_VERSION_COMMAS "${APP_version},0")
configure_file(packaging/windows/morvane.rc.in "${CMAKE_BINARY_DIR}/generated/morvane.rc" @ONLY)
set_source_files_properties("${CMAKE_BINARY_DIR}/generated/morvane.rc" PROPERTIES
                            OBJECT_DEPENDS "${MORVANE_ICO};${CMAKE_SOURCE_DIR}/packaging/windows/morvane.manifest")

# A windowed program, so that opening it from the Start menu shows no console; `morvane call`
# run in a terminal writes to that terminal (platform::prepare_standard_streams).
add_executable(morvane WIN32 src/lib/main.cpp "${CMAKE_BINARY_DIR}/generated/morvane.rc")
target_link_libraries(morvane PRIVATE morvane_core)
# The tests keep their debugging symbols for Wine's backtraces; the program ships without.
target_link_options(morvane PRIVATE -s)

file(GLOB WINDOW_SOURCES CONFIGURE_DEPENDS src/shell/webview2/*.cpp)
add_library(morvane_window SHARED ${WINDOW_SOURCES})
set_target_properties(morvane_window PROPERTIES PREFIX "" OUTPUT_NAME morvane-window
                      RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")
target_include_directories(morvane_window PRIVATE src "${CMAKE_BINARY_DIR}/generated")
target_link_libraries(morvane_window PRIVATE morvane_core morvane_page morvane_shell webview2_sdk
                      ole32 oleaut32 shlwapi shell32 user32 gdi32 dwmapi uuid)
target_link_options(morvane_window PRIVATE -s -static)
add_custom_command(TARGET morvane_window POST_BUILD
                   COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${WEBVIEW2_LOADER}" "${CMAKE_BINARY_DIR}/WebView2Loader.dll")

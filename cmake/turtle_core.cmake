# The core's sources and the two files written at build time, for the native
# build (the top CMakeLists.txt) and the page's (web/CMakeLists.txt) alike.
#
# Sets TURTLE_CORE_SOURCES: every layer below the programs and the back ends,
# the PNG writer and reader apart (TURTLE_PNG_SOURCES: libpng, which the page
# does without) and the GIF writer (TURTLE_GIF_SOURCES: giflib, which the page
# does without too), and the file watch behind `turtle --watch`
# (TURTLE_WATCH_SOURCES: Linux's inotify, which the page has no use for).
#
# turtle_generated_sources(FONTCONV TRIGCONV OUT_DIR VAR) adds the commands
# that write the font and the cos and sin table into OUT_DIR with those two
# programs, and sets VAR to the two files.
get_filename_component(TURTLE_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

set(TURTLE_FONT_BASE "/usr/share/consolefonts/cp865-8x8.psf.gz" CACHE FILEPATH "PC-layout 8x8 console font")
set(TURTLE_FONT_UNICODE "/usr/share/consolefonts/Uni2-VGA8.psf.gz" CACHE FILEPATH "8x8 console font with a Unicode table")

file(GLOB TURTLE_CORE_SOURCES CONFIGURE_DEPENDS
  ${TURTLE_SOURCE_ROOT}/src/platform/*.cpp ${TURTLE_SOURCE_ROOT}/src/state/*.cpp
  ${TURTLE_SOURCE_ROOT}/src/turtle/*.cpp ${TURTLE_SOURCE_ROOT}/src/language/*.cpp
  ${TURTLE_SOURCE_ROOT}/src/screens/*.cpp ${TURTLE_SOURCE_ROOT}/src/scripts/*.cpp
  ${TURTLE_SOURCE_ROOT}/src/mainloop/*.cpp)
set(TURTLE_PNG_SOURCES ${TURTLE_SOURCE_ROOT}/src/platform/png_image.cpp)
set(TURTLE_GIF_SOURCES ${TURTLE_SOURCE_ROOT}/src/platform/gif_file.cpp)
set(TURTLE_WATCH_SOURCES ${TURTLE_SOURCE_ROOT}/src/platform/file_watch.cpp)
list(REMOVE_ITEM TURTLE_CORE_SOURCES ${TURTLE_PNG_SOURCES} ${TURTLE_GIF_SOURCES} ${TURTLE_WATCH_SOURCES})

function(turtle_generated_sources fontconv trigconv out_dir var)
  add_custom_command(
    OUTPUT ${out_dir}/font_data.cpp
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND ${fontconv} ${TURTLE_FONT_BASE} ${TURTLE_FONT_UNICODE} ${out_dir}/font_data.cpp
    DEPENDS ${fontconv} ${TURTLE_FONT_BASE} ${TURTLE_FONT_UNICODE}
    COMMENT "Converting the 8x8 console font")
  add_custom_command(
    OUTPUT ${out_dir}/whole_degree_table.cpp
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND ${trigconv} ${out_dir}/whole_degree_table.cpp
    DEPENDS ${trigconv}
    COMMENT "Writing the cos and sin of whole degrees")
  set(${var} ${out_dir}/font_data.cpp ${out_dir}/whole_degree_table.cpp PARENT_SCOPE)
endfunction()

# The source lists and the generated cursor data, shared by the main build and
# the fuzz build. PELSKARI_ROOT is the project's top folder.

# The module's sources: the same on both platforms.
set(MODULE_SOURCES)
foreach(folder core plugin pipeline cleanup tables corrections ui)
  file(GLOB folder_sources CONFIGURE_DEPENDS ${PELSKARI_ROOT}/${folder}/*.cpp)
  list(APPEND MODULE_SOURCES ${folder_sources})
endforeach()

file(GLOB HEADLESS_PLATFORM_SOURCES CONFIGURE_DEPENDS ${PELSKARI_ROOT}/platform/headless/*.cpp)
file(GLOB SIM_HOST_SOURCES CONFIGURE_DEPENDS ${PELSKARI_ROOT}/host/*.cpp)

# The cursor resources, embedded for the headless layer from the files the
# resource script lists; CURSOR_DATA names the generated source.
function(pelskari_embed_cursors)
  file(GLOB cursor_files CONFIGURE_DEPENDS ${PELSKARI_ROOT}/resources/*.cur)
  set(out ${CMAKE_BINARY_DIR}/generated/cursor_resource_data.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
    COMMAND ${CMAKE_COMMAND} -DSCRIPT=${PELSKARI_ROOT}/resources/PelsKari.rc -DOUT=${out}
            -P ${PELSKARI_ROOT}/platform/headless/embed_cursors.cmake
    DEPENDS ${PELSKARI_ROOT}/resources/PelsKari.rc ${cursor_files} ${PELSKARI_ROOT}/platform/headless/embed_cursors.cmake
    COMMENT "Embedding the cursor resources")
  add_custom_target(cursor_resource_data DEPENDS ${out})
  set(CURSOR_DATA ${out} PARENT_SCOPE)
endfunction()

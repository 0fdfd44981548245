# The Windows test host and the line-walk probe, built with the plug-in.
set(WIN_HOST_SOURCES
    ${CMAKE_SOURCE_DIR}/tests/windows/main.cpp
    ${CMAKE_SOURCE_DIR}/tests/windows/win_host.cpp
    ${CMAKE_SOURCE_DIR}/tests/windows/checks.cpp
    ${CMAKE_SOURCE_DIR}/tests/windows/win_threads.cpp
    ${CMAKE_SOURCE_DIR}/tests/scenarios/scenario.cpp
    ${CMAKE_SOURCE_DIR}/host/yc_convert.cpp)
add_executable(pelskari_win_host ${WIN_HOST_SOURCES})
target_include_directories(pelskari_win_host PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(pelskari_win_host PRIVATE comctl32 version user32 gdi32)
target_link_options(pelskari_win_host PRIVATE ${STATIC_RUNTIME})
add_dependencies(pelskari_win_host PelsKari)

add_executable(line_dda_points ${CMAKE_SOURCE_DIR}/tests/scenarios/line_dda_points.cpp)
target_include_directories(line_dda_points PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(line_dda_points PRIVATE gdi32)
target_link_options(line_dda_points PRIVATE ${STATIC_RUNTIME})

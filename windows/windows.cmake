# The Windows build: PelsKari.auf (the plug-in the editor loads), the test host
# that drives it like the editor does, and the line-walk probe.
enable_language(RC)

# SSE arithmetic instead of the x87 unit: the same floating-point results as
# the 64-bit headless build, so both builds give the same answers.
add_compile_options(-msse2 -mfpmath=sse)
# Everything from the C and C++ runtimes is linked in, so the DLL needs only
# system DLLs that every Windows has.
set(STATIC_RUNTIME -static -static-libgcc -static-libstdc++)

add_library(PelsKari SHARED ${MODULE_SOURCES} ${CMAKE_SOURCE_DIR}/resources/PelsKari.rc)
target_include_directories(PelsKari PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(PelsKari PRIVATE shlwapi user32 gdi32 kernel32)
# GetFilterTable is exported undecorated (no _ and no @0), as the editor looks it up.
target_link_options(PelsKari PRIVATE ${STATIC_RUNTIME} -Wl,--kill-at
                    -Wl,--exclude-all-symbols -Wl,--dynamicbase -Wl,--nxcompat)
set_target_properties(PelsKari PROPERTIES PREFIX "" SUFFIX ".auf" OUTPUT_NAME PelsKari)

include(${CMAKE_SOURCE_DIR}/tests/windows/windows_tests.cmake OPTIONAL)

# The terminal against spawning and completing by hand (bench/terminal).
add_executable(bench_terminal ${CMAKE_CURRENT_LIST_DIR}/terminal.cpp)
target_link_libraries(bench_terminal PRIVATE venno_core)

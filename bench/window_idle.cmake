# Idle cost of the island's watcher threads (bench/window_idle): a bare
# WebKitGTK page with and without them.
pkg_check_modules(BENCH_WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
add_executable(bench_window_idle ${CMAKE_CURRENT_LIST_DIR}/window_idle.cpp)
target_link_libraries(bench_window_idle PRIVATE venno_core PkgConfig::BENCH_WEBKIT)

# The ZIP job against Info-ZIP's zip -r -6 (bench/zip).
add_executable(bench_zip ${CMAKE_CURRENT_LIST_DIR}/zip.cpp)
target_link_libraries(bench_zip PRIVATE venno_core)

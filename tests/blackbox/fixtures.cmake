add_library(dll_fixture STATIC blackbox/dll_fixture.cpp blackbox/mutator.cpp)
target_link_libraries(dll_fixture PUBLIC test_support)
target_precompile_headers(dll_fixture REUSE_FROM test_support)
add_dependencies(dll_fixture client)

foreach(name exports leaks life mutation threads)
  target_link_libraries(dll_${name}_test PRIVATE dll_fixture)
endforeach()

# Compiling it is the test.
add_library(header_as_c OBJECT blackbox/header_as_c.c)
target_link_libraries(header_as_c PRIVATE xarjov_options)
target_compile_options(header_as_c PRIVATE -std=c99 -pedantic-errors -Wstrict-prototypes)
add_dependencies(dll_exports_test header_as_c)

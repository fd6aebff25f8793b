# The README's example of a host is compiled as it stands there. It also shows that the public header is C.
set(readme_file "${PROJECT_SOURCE_DIR}/README.md")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${readme_file}")
file(READ "${readme_file}" readme)
if(NOT readme MATCHES "```c\n([^`]+)```")
  message(FATAL_ERROR "README.md has lost its C example")
endif()
set(example "${CMAKE_MATCH_1}")
file(CONFIGURE OUTPUT readme_host.c CONTENT "@example@" @ONLY)

add_executable(readme_host "${CMAKE_CURRENT_BINARY_DIR}/readme_host.c")
target_link_libraries(readme_host PRIVATE xarjov_options)

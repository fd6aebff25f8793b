# Third-party code, built from Debian's sources (see scripts/setup) and without our warnings.

set(protobuf_BUILD_TESTS OFF CACHE INTERNAL "")
set(protobuf_BUILD_PROTOC_BINARIES OFF CACHE INTERNAL "")
set(protobuf_WITH_ZLIB OFF CACHE INTERNAL "")
set(protobuf_INSTALL OFF CACHE INTERNAL "")
add_subdirectory("${XARJOV_CACHE}/protobuf/source" third_party/protobuf EXCLUDE_FROM_ALL SYSTEM)
# Its debug checks would end the host process over a record that lacks a required field.
target_compile_definitions(libprotobuf PRIVATE NDEBUG)
find_program(XARJOV_PROTOC protoc REQUIRED)

set(tinyxml_dir "${XARJOV_CACHE}/tinyxml/source")
add_library(tinyxml STATIC EXCLUDE_FROM_ALL
  "${tinyxml_dir}/tinystr.cpp" "${tinyxml_dir}/tinyxml.cpp"
  "${tinyxml_dir}/tinyxmlerror.cpp" "${tinyxml_dir}/tinyxmlparser.cpp")
target_include_directories(tinyxml SYSTEM PUBLIC "${tinyxml_dir}")
# Its assertions would end the host process over a malformed document.
target_compile_definitions(tinyxml PRIVATE NDEBUG)

set(INSTALL_GTEST OFF CACHE INTERNAL "")
add_subdirectory(/usr/src/googletest third_party/googletest EXCLUDE_FROM_ALL SYSTEM)

# The kinds of target that this project is made of.

# Options of all our own code.
add_library(xarjov_options INTERFACE)
target_compile_options(xarjov_options INTERFACE
  "$<$<COMPILE_LANGUAGE:C,CXX>:-Wall;-Wextra;-Wshadow;-Werror;-Wno-missing-field-initializers>"
  "$<$<COMPILE_LANGUAGE:C,CXX>:-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=>")
target_compile_definitions(xarjov_options INTERFACE
  WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
target_include_directories(xarjov_options INTERFACE
  "$<$<COMPILE_LANGUAGE:C,CXX>:${PROJECT_SOURCE_DIR}/src>"
  "$<$<COMPILE_LANGUAGE:C,CXX>:${PROJECT_SOURCE_DIR}/src/client/xarjov/xarjovsvc>"
  "$<$<COMPILE_LANGUAGE:C,CXX>:${PROJECT_BINARY_DIR}/generated>")
target_link_libraries(xarjov_options INTERFACE
  advapi32 crypt32 imagehlp iphlpapi shlwapi version winhttp wintrust ws2_32)

# This compiler has no address sanitizer, and no run-time library for the other: a finding is an illegal
# instruction. Alignment is not checked, because the packed records are unaligned on purpose.
option(XARJOV_CHECKS "End the program on undefined behaviour, or on a misused standard container" OFF)
if(XARJOV_CHECKS)
  target_compile_definitions(xarjov_options INTERFACE _GLIBCXX_ASSERTIONS)
  target_compile_options(xarjov_options INTERFACE
    "$<$<COMPILE_LANGUAGE:C,CXX>:-fsanitize=undefined;-fno-sanitize=alignment;-fsanitize-undefined-trap-on-error>")
endif()

# Everything in build/<preset>/client: the module and the stand-ins beside it.
add_custom_target(client ALL)

function(xarjov_sources_of variable folder)
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp")
  set(${variable} ${sources} PARENT_SCOPE)
endfunction()

# xarjov_library(NAME FOLDER [DEPENDENCY...]): one folder of the module. It is an object library
# because an archive would drop the objects that nothing calls, and their static initialisers.
function(xarjov_library name folder)
  xarjov_sources_of(sources ${folder})
  add_library(${name} OBJECT ${sources})
  target_link_libraries(${name} PRIVATE xarjov_options ${ARGN})
  set_property(GLOBAL APPEND PROPERTY XARJOV_LIBRARIES ${name})
  set_property(GLOBAL APPEND PROPERTY XARJOV_DEPENDENCIES ${ARGN})
endfunction()

# xarjov_schemas(NAME FOLDER): adds the classes that protoc makes of the folder's *.proto to a library.
# A schema x.proto is included as "schemas/x.pb.h".
function(xarjov_schemas name folder)
  set(output "${PROJECT_BINARY_DIR}/generated/schemas")
  file(MAKE_DIRECTORY "${output}")
  file(GLOB schemas CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.proto")
  foreach(schema IN LISTS schemas)
    cmake_path(GET schema STEM stem)
    add_custom_command(OUTPUT "${output}/${stem}.pb.cc" "${output}/${stem}.pb.h" DEPENDS "${schema}" VERBATIM
      COMMAND "${XARJOV_PROTOC}" "--proto_path=${CMAKE_CURRENT_SOURCE_DIR}/${folder}" "--cpp_out=${output}" "${schema}")
    target_sources(${name} PRIVATE "${output}/${stem}.pb.cc")
    set_source_files_properties("${output}/${stem}.pb.cc" PROPERTIES COMPILE_OPTIONS "-w;-DNDEBUG")
  endforeach()
endfunction()

# xarjov_client_file(TARGET): the target's DLL or program belongs in the client folder.
function(xarjov_client_file target)
  set_target_properties(${target} PROPERTIES PREFIX ""
    RUNTIME_OUTPUT_DIRECTORY "${XARJOV_CLIENT_DIR}" LIBRARY_OUTPUT_DIRECTORY "${XARJOV_CLIENT_DIR}")
  target_link_libraries(${target} PRIVATE xarjov_options)
  add_dependencies(client ${target})
endfunction()

# xarjov_sign(TARGET): signs the target's file with the throw-away certificate of scripts/setup.
function(xarjov_sign target)
  set(file "$<TARGET_FILE:${target}>")
  set(signed "${CMAKE_CURRENT_BINARY_DIR}/${target}.signed")
  add_custom_command(TARGET ${target} POST_BUILD VERBATIM
    COMMAND "${CMAKE_COMMAND}" -E rm -f "${signed}"
    COMMAND osslsigncode sign -h sha256 -certs "${XARJOV_CACHE}/signing/maker.pem"
            -key "${XARJOV_CACHE}/signing/maker.key" -in "${file}" -out "${signed}"
    COMMAND "${CMAKE_COMMAND}" -E rename "${signed}" "${file}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${XARJOV_CACHE}/signing/maker.pem")
endfunction()

# xarjov_run_command(VARIABLE TARGET): the command that runs a program on a machine of its own.
function(xarjov_run_command variable target)
  set(${variable} "${CMAKE_COMMAND}" -E env "XARJOV_CACHE=${XARJOV_CACHE}"
    "${PROJECT_SOURCE_DIR}/scripts/wine-run" ${XARJOV_ARCHITECTURE} "${XARJOV_CLIENT_DIR}"
    "$<TARGET_FILE:${target}>" PARENT_SCOPE)
endfunction()

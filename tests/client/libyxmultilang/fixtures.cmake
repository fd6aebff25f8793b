# Resource-only libraries, named for the language and the file version that they carry.
set(folder "${CMAKE_CURRENT_BINARY_DIR}/resource_libraries")
foreach(row "en_7_0:0x0409:7,0,0,1" "ja_7_0:0x0411:7,0,3,9" "ja_7_1:0x0411:7,1,0,1" "ja_6_0:0x0411:6,0,0,1")
  string(REPLACE ":" ";" row "${row}")
  list(POP_FRONT row name language version)
  configure_file("${CMAKE_CURRENT_LIST_DIR}/version.rc.in" "${folder}/${name}.rc" @ONLY)
  add_library(resource_${name} MODULE EXCLUDE_FROM_ALL "${folder}/${name}.rc")
  set_target_properties(resource_${name} PROPERTIES
    PREFIX "" OUTPUT_NAME ${name} LIBRARY_OUTPUT_DIRECTORY "${folder}" LINKER_LANGUAGE C)
  add_dependencies(multi_lang_test resource_${name})
endforeach()
target_compile_definitions(multi_lang_test PRIVATE "RESOURCE_LIBRARIES=\"Z:${folder}/\"")

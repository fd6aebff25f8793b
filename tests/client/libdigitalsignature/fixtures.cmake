set(signed_files "${CMAKE_CURRENT_BINARY_DIR}/signed-files")
add_custom_command(OUTPUT "${signed_files}/complete" VERBATIM
  COMMAND "${CMAKE_CURRENT_LIST_DIR}/make-signed-files" "${signed_files}" "${XARJOV_CACHE}/signing"
          "${XARJOV_CLIENT_DIR}"
  DEPENDS "${CMAKE_CURRENT_LIST_DIR}/make-signed-files" "${CMAKE_CURRENT_LIST_DIR}/catalog.cnf" Lorvex yxnotify
          YxJov StandinTool)
add_custom_target(signed_files DEPENDS "${signed_files}/complete")

# Wine shows the host's file system as drive Z:.
add_library(signed_file_test STATIC "${CMAKE_CURRENT_LIST_DIR}/signed_files.cpp")
target_compile_definitions(signed_file_test PRIVATE "SIGNED_FILES=L\"Z:${signed_files}/\"")
target_link_libraries(signed_file_test PUBLIC test_support)
add_dependencies(signed_file_test signed_files)

foreach(program issuer_check_test multiple_sign_platform_test multiplesigncheck_test single_sign_platform_test)
  target_link_libraries(${program} PRIVATE signed_file_test)
endforeach()

add_executable(feedback_test "${CMAKE_CURRENT_LIST_DIR}/write_feedback.cpp")
target_link_libraries(feedback_test PRIVATE xarjov_options xaryxproxy_feedback libprotobuf)
xarjov_run_command(command feedback_test)
add_test(NAME feedback_test COMMAND "${CMAKE_CURRENT_LIST_DIR}/decode-feedback" "${XARJOV_PROTOC}"
  "${PROJECT_SOURCE_DIR}/src/client/libxaryxproxy/feedback" ${command})

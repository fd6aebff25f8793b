target_compile_definitions(host_test PRIVATE "EXAMPLES_FOLDER=L\"Z:${PROJECT_SOURCE_DIR}/examples\"")

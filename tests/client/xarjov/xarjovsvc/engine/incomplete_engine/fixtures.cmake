add_library(IncompleteEngine MODULE "${CMAKE_CURRENT_LIST_DIR}/incomplete_engine.cpp")
xarjov_client_file(IncompleteEngine)
xarjov_sign(IncompleteEngine)
add_dependencies(engine_state_test IncompleteEngine)

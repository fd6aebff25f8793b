add_library(IncompleteEngine MODULE "${CMAKE_CURRENT_LIST_DIR}/incomplete_engine.cpp")
xarjov_client_file(IncompleteEngine)
xarjov_sign(IncompleteEngine)
add_dependencies(engine_state_test IncompleteEngine)

# The stand-in engine library as an older engine's, which cannot tell whether the engine runs.
set(engine_sources machine.cpp rules.cpp switches.cpp)
list(TRANSFORM engine_sources PREPEND "${PROJECT_SOURCE_DIR}/standins/yxjovapi/")
xarjov_standin_dll(EngineWithoutRunningQuery ${engine_sources})
target_compile_definitions(EngineWithoutRunningQuery PRIVATE STANDIN_WITHOUT_RUNNING_QUERY)
target_link_libraries(EngineWithoutRunningQuery PRIVATE StandinEngine standin_common)
xarjov_sign(EngineWithoutRunningQuery)
add_dependencies(engine_service_test EngineWithoutRunningQuery)

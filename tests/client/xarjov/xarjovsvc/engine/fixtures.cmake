foreach(program component_update_test driver_install_test engine_service_test prompts_test)
  target_link_libraries(${program} PRIVATE standin_idleservice)
endforeach()

foreach(program driver_install_test engine_service_test engine_update_test prompts_test)
  target_link_libraries(${program} PRIVATE standin_idleservice signed_file_test)
endforeach()

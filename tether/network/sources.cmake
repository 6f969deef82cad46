# Sources of this subsystem, added to the quorlin_tether library.
target_sources(quorlin_tether PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/messages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/communication_thread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/network_adapter.cpp
)

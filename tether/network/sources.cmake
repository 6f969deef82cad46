# Sources of this subsystem, added to the quorlin_tether library.
target_sources(quorlin_tether PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/messages.cpp
)

# Sockets: shared declarations and logic here, one native_socket per platform.
target_sources(quorlin_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/udp_socket.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tcp_connection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tcp_listener.cpp
  ${CMAKE_CURRENT_LIST_DIR}/${QUORLIN_PLATFORM_DIR}/native_socket.cpp
)

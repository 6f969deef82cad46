# Sources of this subsystem, added to the quorlin_tether library.
target_sources(quorlin_tether PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/json_value.cpp
  ${CMAKE_CURRENT_LIST_DIR}/json_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/json_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/number_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resource_value.cpp
  ${CMAKE_CURRENT_LIST_DIR}/remote_item.cpp
  ${CMAKE_CURRENT_LIST_DIR}/remote_resource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/remote_action.cpp
  ${CMAKE_CURRENT_LIST_DIR}/action_object.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/local_items.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_profile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_profile_server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_profile_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_profile_remote.cpp
)

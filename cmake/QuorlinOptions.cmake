# Warnings, sanitizers and platform selection shared by every target.
add_library(quorlin_options INTERFACE)
target_compile_options(quorlin_options INTERFACE -Wall -Wextra -Wshadow -Wconversion)

if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  target_compile_options(quorlin_options INTERFACE -Wthread-safety)
endif()

if(QUORLIN_SANITIZE STREQUAL "address")
  target_compile_options(quorlin_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(quorlin_options INTERFACE -fsanitize=address,undefined)
elseif(QUORLIN_SANITIZE STREQUAL "thread")
  target_compile_options(quorlin_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(quorlin_options INTERFACE -fsanitize=thread)
elseif(NOT QUORLIN_SANITIZE STREQUAL "")
  message(FATAL_ERROR "QUORLIN_SANITIZE must be empty, address or thread")
endif()

if(WIN32)
  set(QUORLIN_PLATFORM_DIR win32)
  # Windows 7 APIs are the floor; the program must not need a newer system.
  target_compile_definitions(quorlin_options INTERFACE _WIN32_WINNT=0x0601 WINVER=0x0601 UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)
  target_link_options(quorlin_options INTERFACE -static -static-libgcc -static-libstdc++)
else()
  set(QUORLIN_PLATFORM_DIR posix)
endif()

find_package(Threads REQUIRED)

# Fuzzing builds instrument the libraries for coverage and memory errors; the
# fuzz targets themselves link libFuzzer's main.
if(QUORLIN_BUILD_FUZZERS)
  target_compile_options(quorlin_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  target_link_options(quorlin_options INTERFACE -fsanitize=address,undefined)
endif()

# Shared compile settings: every target of ours links kelvra_settings.
add_library(kelvra_settings INTERFACE)
target_compile_features(kelvra_settings INTERFACE cxx_std_20)
if(MSVC)
  target_compile_options(kelvra_settings INTERFACE /W4 /permissive- /utf-8)
  target_compile_definitions(kelvra_settings INTERFACE NOMINMAX UNICODE _UNICODE)
  if(KELVRA_WERROR)
    target_compile_options(kelvra_settings INTERFACE /WX)
  endif()
else()
  target_compile_options(kelvra_settings INTERFACE
    -Wall -Wextra -Wpedantic -Wold-style-cast -Wshadow -Wnon-virtual-dtor
    -Wcast-align -Woverloaded-virtual -Wnull-dereference -Wformat=2 -Wimplicit-fallthrough)
  target_compile_definitions(kelvra_settings INTERFACE _FILE_OFFSET_BITS=64)
  if(MINGW)
    # The Windows API in its UTF-16 forms, without min/max macros; the C++ and thread runtimes
    # linked in, so that the .exe runs without MinGW's DLLs beside it.
    target_compile_definitions(kelvra_settings INTERFACE NOMINMAX UNICODE _UNICODE WIN32_LEAN_AND_MEAN)
    target_link_options(kelvra_settings INTERFACE -static)
  endif()
  # GCC 12 reports std::string assignments as overlapping copies at -O2 (its bug 105329).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(kelvra_settings INTERFACE -Wno-restrict)
  endif()
  if(KELVRA_WERROR)
    target_compile_options(kelvra_settings INTERFACE -Werror)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      # GCC 12 at -O2 reports std::string appends as overlapping copies (GCC bug 105329).
      # Optimised builds only: the debug build (which clang-tidy reads) never sees it.
      target_compile_options(kelvra_settings INTERFACE $<$<NOT:$<CONFIG:Debug>>:-Wno-error=restrict>)
    endif()
  endif()
  if(KELVRA_SANITIZE)
    target_compile_options(kelvra_settings INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(kelvra_settings INTERFACE -fsanitize=address,undefined)
  endif()
  if(KELVRA_SANITIZE_THREAD)
    # ThreadSanitizer shadows memory in a way of its own: it cannot share a build with ASan.
    if(KELVRA_SANITIZE OR KELVRA_FUZZ)
      message(FATAL_ERROR "KELVRA_SANITIZE_THREAD cannot be combined with KELVRA_SANITIZE or KELVRA_FUZZ")
    endif()
    target_compile_options(kelvra_settings INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(kelvra_settings INTERFACE -fsanitize=thread)
  endif()
endif()

# Compiler settings shared by every target of the project: warnings, sanitizers.
add_library(kestrel_options INTERFACE)
target_compile_options(kestrel_options INTERFACE -Wall -Wextra)
if(KESTREL_WERROR)
  target_compile_options(kestrel_options INTERFACE -Werror)
endif()
if(KESTREL_SANITIZE)
  target_compile_options(kestrel_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                   -fno-sanitize-recover=undefined)
  target_link_options(kestrel_options INTERFACE -fsanitize=address,undefined)
endif()
if(KESTREL_BUILD_FUZZ)
  # Instrument the libraries for coverage; only the fuzz targets link the libFuzzer main.
  target_compile_options(kestrel_options INTERFACE -fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer)
  target_link_options(kestrel_options INTERFACE -fsanitize=address)
endif()

# kestrel_add_library(NAME SOURCES... ) : one library per src/ folder, includes rooted at src/.
function(kestrel_add_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC kestrel_options)
endfunction()

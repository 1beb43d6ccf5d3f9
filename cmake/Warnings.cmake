# Warnings every target of ours is built with.
add_library(tarvo_warnings INTERFACE)
target_compile_options(tarvo_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
  -Wconversion -Wno-sign-conversion)

# Helper for the libraries of this project: root include path and warnings.
function(tarvo_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${TARVO_SOURCE_ROOT})
  target_link_libraries(${name} PRIVATE tarvo_warnings)
endfunction()

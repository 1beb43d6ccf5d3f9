# Warnings every target of ours is built with.
add_library(tarvo_warnings INTERFACE)
target_compile_options(tarvo_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
  -Wconversion -Wno-sign-conversion)

# Helper for the libraries of this project: root include path and warnings. Installed, the headers keep
# their repository paths under include/tarvo; the warnings are for our own build only and stay out of
# the installed package (a static library hands even its private links on).
function(tarvo_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${TARVO_SOURCE_ROOT}> $<INSTALL_INTERFACE:include/tarvo>)
  target_link_libraries(${name} PRIVATE $<BUILD_INTERFACE:tarvo_warnings>)
endfunction()

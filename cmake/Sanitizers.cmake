# TARVO_SANITIZER selects an instrumented build: "address,undefined" or "thread".
# CI builds the tests once plainly with GCC and once per sanitizer with Clang.
set(TARVO_SANITIZER "" CACHE STRING "Sanitizers to build with (address,undefined | thread)")
if(TARVO_SANITIZER)
  add_compile_options(-fsanitize=${TARVO_SANITIZER} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${TARVO_SANITIZER})
endif()

# The fuzzing configuration: clang's libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer over every library, so the real code is what runs.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "MIRAT_FUZZ needs clang (configure with CXX=clang++)")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
  -fno-omit-frame-pointer -g)
add_link_options(-fsanitize=address,undefined)

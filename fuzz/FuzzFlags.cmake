# SPDX-License-Identifier: GPL-3.0-or-later
# The fuzzing configuration: clang's libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer over every library, so the real code is what runs.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "MIRAT_FUZZ needs clang (configure with CXX=clang++)")
endif()
# clang 14 cannot emit the function check's prologue data for split coroutines
# once coverage is on ("Cannot represent a difference across sections"), so that
# one check of UBSan stays off here.
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function -fno-sanitize-recover=undefined
  -fno-omit-frame-pointer -g)
add_link_options(-fsanitize=address,undefined)

# Checking trees for CI (scripts/build_checks.sh configures them with clang):
#   QVL_SANITIZER=address  AddressSanitizer + UndefinedBehaviorSanitizer, with
#                          libFuzzer's coverage so the same tree builds the fuzzers
#   QVL_SANITIZER=thread   ThreadSanitizer, for the concurrency tests
# Any report aborts the program. JUCE's assertions print in these trees.
set(QVL_SANITIZER "" CACHE STRING "Sanitizer tree: empty, address or thread")

if(QVL_SANITIZER STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fsanitize=fuzzer-no-link)
    add_link_options(-fsanitize=address,undefined)
elseif(QVL_SANITIZER STREQUAL "thread")
    add_compile_options(-fsanitize=thread)
    add_link_options(-fsanitize=thread)
elseif(NOT QVL_SANITIZER STREQUAL "")
    message(FATAL_ERROR "QVL_SANITIZER must be empty, address or thread")
endif()

if(QVL_SANITIZER)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "The sanitizer trees are built with clang (CXX=clang++-14)")
    endif()
    add_compile_options(-fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_compile_definitions(JUCE_LOG_ASSERTIONS=1 JUCE_CHECK_MEMORY_LEAKS=1)
endif()

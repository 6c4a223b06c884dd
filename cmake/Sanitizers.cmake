# One sanitised build covers the whole project: every target, JUCE's modules included, is instrumented, so
# reports point into real code rather than into uninstrumented library calls.
# -O1 and line-table debug info keep the instrumented JUCE unity files within a small machine's memory.
if(NOT HLC_SANITIZE STREQUAL "")
    add_compile_options(-O1 -g1)
endif()

if(HLC_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(HLC_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT HLC_SANITIZE STREQUAL "")
    message(FATAL_ERROR "HLC_SANITIZE must be empty, 'address' or 'thread'")
endif()

# Our own sources stay warning-free; JUCE's headers are not held to that (g++ 12 warns inside them), so there
# is no global -Werror.
add_library(hlc_warnings INTERFACE)
target_compile_options(hlc_warnings INTERFACE -Wall -Wextra -Wshadow -Wno-missing-field-initializers)

// The replay program's table of harnesses: each harness's entry points under their renamed symbols.
#pragma once

#include <cstddef>
#include <cstdint>

struct FuzzHarness {
    const char* name;
    int (*testOneInput)(const uint8_t* data, size_t size);
    int (*initialize)(int* argc, char*** argv); // null when the harness has none
};

// Ends with a row whose name is null.
extern const FuzzHarness kFuzzHarnesses[];

// libFuzzer target: see fuzz_fat_run in fuzz_bodies.h.
#include "fuzz/fuzz_bodies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_fat_run(data, size);
    return 0;
}

// One libFuzzer target: QBM_FUZZ_TARGET names the entry of fuzz_entries.h it drives.
#include <cstdio>
#include <cstdlib>

#include "fuzz_entries.h"

#ifndef QBM_FUZZ_TARGET
#error "QBM_FUZZ_TARGET must name the target"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const qbm_fuzz::Entry entry = qbm_fuzz::entry_for(QBM_FUZZ_TARGET);
    if (entry == nullptr) std::abort();
    const std::string fault = entry(std::span<const uint8_t>(data, size));
    if (!fault.empty()) {
        // An abort is what libFuzzer keeps the input for.
        std::fprintf(stderr, "fault in %s: %s\n", QBM_FUZZ_TARGET, fault.c_str());
        std::abort();
    }
    return 0;
}

// Reads arbitrary bytes as the builder's key store. A store it accepts, written and read again, gives the
// same text and the same keys and values; one it refuses is left as it was and says why.
#include "AllocationScope.h"
#include "KeyStore.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void fail(const char* what) {
    std::fprintf(stderr, "fuzz_key_store: %s\n", what);
    std::abort();
}

// Every key with every value of the store, in the store's order.
std::string contents(const stimforge::KeyStore& store, const std::string& text) {
    std::string all;
    for (const std::string& key : store.keys())
        all += key + '\n';
    return all + text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    AllocationScope allocations;
    {
        stimforge::KeyStore store("");
        store.setString("HKEY_CURRENT_USER\\Before", "kept", "as it was");
        const std::string before = store.text();
        std::string error;
        if (!store.parse(text, &error)) {
            if (error.empty())
                fail("a refused store without a reason");
            if (store.text() != before)
                fail("a refused store changed the store");
        } else {
            const std::string written = store.text();
            stimforge::KeyStore back("");
            if (!back.parse(written, &error))
                fail("a written store does not read back");
            if (contents(back, back.text()) != contents(store, written))
                fail("a written store reads back as another");
            if (back.keyCount() != store.keyCount())
                fail("a written store reads back with another number of keys");
        }
    }
    // A few copies of the text, and the keys and values it holds.
    if (allocations.peak() > 32 * size + (1u << 20)) {
        std::fprintf(stderr, "fuzz_key_store: %zu bytes of input made a peak of %zu allocated bytes\n", size,
                     allocations.peak());
        std::abort();
    }
    return 0;
}

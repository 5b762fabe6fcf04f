// Reads arbitrary bytes as the builder's key store. A store it accepts, written and read again, gives the
// same text and as many keys; one it refuses is left as it was and says why. Reading and writing are held
// to a cost in proportion to the text, however deep its keys (the list of every key's whole path is not,
// and is left out).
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
            if (back.text() != written)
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

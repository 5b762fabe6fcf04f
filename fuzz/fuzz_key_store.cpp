// Reads arbitrary bytes as the builder's key store. A store it accepts, written and read again, gives the
// same text and as many keys; one it refuses is left as it was and says why. Reading and writing are held
// to a cost in proportion to the text, however deep its keys (the list of every key's whole path is not,
// and is left out). The same bytes, taken as values to set, must come back from the store's file as they
// were set.
#include "AllocationScope.h"
#include "KeyStore.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

void fail(const char* what) {
    std::fprintf(stderr, "fuzz_key_store: %s\n", what);
    std::abort();
}

std::string folded(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The input as values to set: fields separated by 0x01, three to a value (key, name, contents; a
// name of odd length makes the value binary). Whatever the store took, it keeps through its file.
void checkSetValues(const std::string& text) {
    std::vector<std::string> fields(1);
    for (char c : text) {
        if (c == '\x01')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    using Value = stimforge::KeyStore::Value;
    stimforge::KeyStore store("");
    std::map<std::pair<std::string, std::string>, std::pair<std::string, Value>> expected;
    for (size_t i = 0; i + 2 < fields.size(); i += 3) {
        const Value value{fields[i + 1].size() % 2 ? Value::Type::Binary : Value::Type::String,
                          fields[i + 2]};
        if (store.setValue(fields[i], fields[i + 1], value))
            expected[{folded(fields[i]), folded(fields[i + 1])}] = {fields[i], value};
    }
    stimforge::KeyStore back("");
    std::string error;
    if (!back.parse(store.text(), &error))
        fail("a store of set values does not read back");
    for (const auto& [where, written] : expected)
        if (back.value(written.first, where.second) != written.second)
            fail("a set value reads back as another");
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
    checkSetValues(text);
    // A few copies of the text, and the keys and values it holds.
    if (allocations.peak() > 32 * size + (1u << 20)) {
        std::fprintf(stderr, "fuzz_key_store: %zu bytes of input made a peak of %zu allocated bytes\n", size,
                     allocations.peak());
        std::abort();
    }
    return 0;
}

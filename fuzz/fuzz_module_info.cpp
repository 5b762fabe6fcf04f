// Registers the module-information entry with arbitrary bytes as the module's signature file and as the
// key store it goes into, in a scratch folder of its own. The first input byte tells how many of the
// following bytes are the store's file (times 16, at most the rest); the rest is the signature file.
// Where registration succeeds, the store reads back with the entry and what the store held before.
#include "AllocationScope.h"
#include "FileAccess.h"
#include "KeyStore.h"
#include "ModuleInfo.h"
#include "ScriptedUi.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

// Aborting is what makes libFuzzer report the input as a crash and keep it; the line on stderr
// tells which check failed.
void fail(const char* what) {
    std::fprintf(stderr, "fuzz_module_info: %s\n", what);
    std::abort();
}

// Stands in for a loaded module: the path is the one given at construction and the versions are
// constants, so checkRegistered can compare the stored strings with literals. Both reads succeed
// and leave their int argument untouched.
class FixedModule : public stimforge::ModuleFile {
public:
    explicit FixedModule(std::string path) : cPath(std::move(path)) {}
    const void* handle() const override { return this; }
    bool readPath(std::string& path, int&) const override {
        path = cPath;
        return true;
    }
    bool readVersionInfo(VersionInfo& info, int&) const override {
        info.fileVersion = "1.2.3.4";
        info.productVersion = "1.2";
        return true;
    }

private:
    std::string cPath;
};

// The run works in a folder of its own, removed at the end.
const std::filesystem::path& scratchFolder() {
    // The folder is made on the first call and reused by later inputs; the process id in its name
    // keeps fuzzers running side by side apart.
    static std::filesystem::path folder;
    if (folder.empty()) {
        folder = std::filesystem::temp_directory_path() / ("zel_fuzz_module_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        // Registered after the static path is constructed, so at exit the handler runs before that
        // path is destroyed. The error_code overload keeps a failed removal from throwing there.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        });
    }
    return folder;
}

void putText(const std::filesystem::path& path, const std::string& text) {
    if (!putFile(path.string(), std::string_view(text)))
        fail("the scratch folder cannot be written");
}

// Loads the store afresh from its path, so the checks see what reached the file and not what the
// registering object holds in memory.
void checkRegistered(const stimforge::CModuleInfo& info, const stimforge::KeyStore& before,
                     const std::string& storePath, const std::string& signature) {
    stimforge::KeyStore after(storePath);
    if (!after.load())
        fail("a registered store does not read back");
    if (after.stringValue(info.key(), "ModulePath") != info.modulePath() ||
        after.stringValue(info.key(), "FileVersion") != std::string("1.2.3.4") ||
        after.stringValue(info.key(), "ProductVersion") != std::string("1.2"))
        fail("the entry's strings are not in the store");
    const std::optional<stimforge::KeyStore::Value> stored = after.value(info.key(), "Signature");
    if (stored && (stored->type != stimforge::KeyStore::Value::Type::Binary || stored->data != signature))
        fail("the store holds another signature than the file");
    // The entry may lack its signature only when the file is empty or has at least a quarter of
    // kMostBytes.
    if (!stored && !signature.empty() && signature.size() < stimforge::KeyStore::kMostBytes / 4)
        fail("a small signature was left out");
    // Only the presence of the earlier keys is checked, not their values.
    for (const std::string& key : before.keys())
        if (!after.hasKey(key))
            fail("registration lost a key of the store");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The empty input has returned already, so data[0] exists and size - 1 cannot wrap. With size
    // 100 and a first byte of 3, the store gets min(99, 48) = 48 bytes and the signature the other
    // 51.
    const size_t storeSize = std::min<size_t>(size - 1, size_t{data[0]} * 16);
    const std::string store(reinterpret_cast<const char*>(data + 1), storeSize);
    const std::string signature(reinterpret_cast<const char*>(data + 1 + storeSize), size - 1 - storeSize);
    const std::filesystem::path& folder = scratchFolder();
    const std::string storePath = (folder / "keystore").string();
    // Both files are written for each input, because the folder outlasts a run and a registration
    // may have changed the store.
    putText(storePath, store);
    putText(folder / "stimforge.sig", signature);

    AllocationScope allocations;
    {
        stimforge::ScriptedMessageBox box;
        const FixedModule module((folder / "stimforge.so").string());
        const stimforge::CModuleInfo info(module, box);
        if (info.signature() != signature)
            fail("the signature read is not the file's bytes");
        // Loaded before the registration and kept apart from target, this holds the earlier keys
        // for comparison and tells whether the file can be read at all.
        stimforge::KeyStore before(storePath);
        const bool sound = before.load();
        stimforge::KeyStore target(storePath);
        const stimforge::HResult result = info.RegisterModuleInfo(target);
        // A sound store whose registration fails is accepted without further checks.
        if (sound && result == stimforge::hresult::ok)
            checkRegistered(info, before, storePath, signature);
        if (!sound && result == stimforge::hresult::ok)
            fail("a store that cannot be read was registered into");
    }
    // For 1000 bytes of input the limit is 64000 + 1048576 = 1112576 bytes.
    if (allocations.peak() > 64 * size + (1u << 20)) {
        std::fprintf(stderr, "fuzz_module_info: %zu bytes of input made a peak of %zu allocated bytes\n",
                     size, allocations.peak());
        std::abort();
    }
    return 0;
}

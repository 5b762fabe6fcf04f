// Registration and unregistration in random orders, from fixed seeds, against a model of the key store
// that holds what each step must leave: the class's keys written afresh, the program-id keys, the
// module-information entry with the signature of the module registered last, and every key of someone
// else's untouched. Between the steps the store gains others' keys, stale subkeys, a key written in
// another letter case, a signature file or none, and is removed or spoiled.
#include "ComServer.h"
#include "KeyStore.h"
#include "ModuleInfo.h"

#include "ScratchDir.h"
#include "ScriptedUi.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

using namespace stimforge;

namespace {

const std::string kRoot = "HKEY_CLASSES_ROOT";
const std::string kEntryRoot = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvel\\Kestrine IDE\\ProcAbout";
const std::string kVersion = "1, 20, 50, 0";

// Every value name a step of this test writes; the comparison asks each key for each of them.
const char* const kValueNames[] = {
    "", "ThreadingModel", "ModulePath", "FileVersion", "ProductVersion", "Signature", "Note"};

class PathModule : public ModuleFile {
public:
    std::string path;
    const void* handle() const override { return this; }
    bool readPath(std::string& out, int& errorCode) const override {
        errorCode = 0;
        out = path;
        return true;
    }
    bool readVersionInfo(VersionInfo& info, int& errorCode) const override {
        errorCode = 0;
        info = {kVersion, kVersion};
        return true;
    }
};

std::string folded(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The store as the registry's rules make it: keys by their path in any letter case, each with its
// parents, and named values.
class StoreModel {
public:
    using Value = KeyStore::Value;

    void createKey(const std::string& key) {
        for (size_t end = key.find('\\'); end != std::string::npos; end = key.find('\\', end + 1))
            cKeys[folded(key.substr(0, end))];
        cKeys[folded(key)];
    }
    void setString(const std::string& key, const std::string& name, const std::string& text) {
        setValue(key, name, {Value::Type::String, text});
    }
    void setValue(const std::string& key, const std::string& name, const Value& value) {
        createKey(key);
        cKeys[folded(key)][folded(name)] = value;
    }
    void removeValue(const std::string& key, const std::string& name) {
        auto found = cKeys.find(folded(key));
        if (found != cKeys.end())
            found->second.erase(folded(name));
    }
    void deleteTree(const std::string& key) {
        const std::string top = folded(key);
        for (auto it = cKeys.begin(); it != cKeys.end();)
            it = it->first == top || it->first.rfind(top + "\\", 0) == 0 ? cKeys.erase(it) : std::next(it);
    }
    bool hasSubkeys(const std::string& key) const {
        auto after = cKeys.upper_bound(folded(key));
        return after != cKeys.end() && after->first.rfind(folded(key) + "\\", 0) == 0;
    }
    bool hasKey(const std::string& key) const { return cKeys.count(folded(key)) != 0; }

    // Differences between the model and a store, one line each; empty when they agree.
    std::vector<std::string> differences(const KeyStore& store) const {
        std::vector<std::string> out;
        std::set<std::string> stored;
        for (const std::string& key : store.keys())
            stored.insert(folded(key));
        for (const auto& [key, values] : cKeys) {
            if (!stored.count(key)) {
                out.push_back("missing key " + key);
                continue;
            }
            for (const char* name : kValueNames) {
                auto expected = values.find(folded(name));
                std::optional<Value> got = store.value(key, name);
                std::optional<Value> want =
                    expected == values.end() ? std::nullopt : std::optional<Value>(expected->second);
                if (got != want)
                    out.push_back("value \"" + std::string(name) + "\" of " + key +
                                  (want ? " should be " + want->data : " should be missing") +
                                  (got ? ", is " + got->data : ", is missing"));
            }
        }
        for (const std::string& key : stored)
            if (!cKeys.count(key))
                out.push_back("extra key " + key);
        return out;
    }

private:
    std::map<std::string, std::map<std::string, Value>> cKeys;
};

std::string classKey() {
    return kRoot + "\\CLSID\\" + StimforgeClass::kClassId;
}

// What registering the module at `path` with `signature` (the bytes of its signature file, empty for
// none or an empty file) must leave in the store.
void modelRegister(StoreModel& model, const std::string& path, const std::string& signature) {
    const std::string progId = kRoot + "\\" + StimforgeClass::kProgId;
    const std::string independent = kRoot + "\\" + StimforgeClass::kVersionIndependentProgId;
    model.setString(progId, "", StimforgeClass::kDescription);
    model.setString(progId + "\\CLSID", "", StimforgeClass::kClassId);
    model.setString(independent, "", StimforgeClass::kDescription);
    model.setString(independent + "\\CLSID", "", StimforgeClass::kClassId);
    model.setString(independent + "\\CurVer", "", StimforgeClass::kProgId);
    const std::string clsid = classKey();
    model.deleteTree(clsid);
    model.setString(clsid, "", StimforgeClass::kDescription);
    model.setString(clsid + "\\ProgID", "", StimforgeClass::kProgId);
    model.setString(clsid + "\\VersionIndependentProgID", "", StimforgeClass::kVersionIndependentProgId);
    model.setString(clsid + "\\InprocServer32", "", path);
    model.setString(clsid + "\\InprocServer32", "ThreadingModel", "Apartment");
    model.setString(clsid + "\\TypeLib", "", StimforgeClass::kTypeLibraryId);
    const std::string entry = kEntryRoot + "\\" + CModuleInfo::moduleBaseName(path);
    model.setString(entry, "ModulePath", path);
    model.setString(entry, "FileVersion", kVersion);
    model.setString(entry, "ProductVersion", kVersion);
    // The entry tells of the module registered now: a signature of the one before is not its own.
    if (signature.empty())
        model.removeValue(entry, "Signature");
    else
        model.setValue(entry, "Signature", {KeyStore::Value::Type::Binary, signature});
}

void modelUnregister(StoreModel& model, const std::string& path) {
    model.deleteTree(kRoot + "\\" + StimforgeClass::kProgId);
    model.deleteTree(kRoot + "\\" + StimforgeClass::kVersionIndependentProgId);
    model.deleteTree(classKey());
    const std::string entry = kEntryRoot + "\\" + CModuleInfo::moduleBaseName(path);
    // The entry is deleted as a key alone: one that has subkeys stays.
    if (!model.hasSubkeys(entry))
        model.deleteTree(entry);
}

struct RandomRun {
    ScratchDir scratch;
    std::string storePath = scratch / "config/stimforge/keystore";
    StoreModel model;
    ScriptedMessageBox box;
    std::mt19937 random;

    explicit RandomRun(unsigned seed) : random(seed) {
        for (const char* folder : {"lib", "other", "config/stimforge"})
            scratch.makeDir(folder);
    }

    size_t pick(size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(random); }

    // Writes a change to the store as someone else would, and to the model.
    void change(const std::string& key, const std::string& name, const std::string& text) {
        KeyStore store(storePath);
        ASSERT_TRUE(store.load());
        ASSERT_TRUE(store.setString(key, name, text));
        ASSERT_TRUE(store.save());
        model.setString(key, name, text);
    }

    std::string modulePath() {
        static const char* const names[] = {"lib/Stimforge.so", "other/Stimforge.so", "lib/Stimforge",
                                            "lib/Alt.so"};
        return scratch / names[pick(4)];
    }

    // The module's signature file: none, empty, or some bytes; the bytes the entry must hold.
    std::string placeSignature(const std::string& module) {
        const std::string sig = CModuleInfo::signaturePath(module);
        std::remove(sig.c_str());
        switch (pick(3)) {
        case 0:
            return std::string();
        case 1:
            writeText(sig, "");
            return std::string();
        default: {
            std::string bytes;
            for (size_t n = 1 + pick(8); n > 0; --n)
                bytes += static_cast<char>(pick(256));
            writeText(sig, bytes);
            return bytes;
        }
        }
    }

    void step(std::vector<std::string>& log) {
        PathModule module;
        switch (pick(7)) {
        case 0:
        case 1: {
            module.path = modulePath();
            const std::string signature = placeSignature(module.path);
            log.push_back("register " + module.path + " signature " + std::to_string(signature.size()));
            ASSERT_EQ(registerServer(storePath, module, box), hresult::ok);
            modelRegister(model, module.path, signature);
            break;
        }
        case 2:
            module.path = modulePath();
            log.push_back("unregister " + module.path);
            ASSERT_EQ(unregisterServer(storePath, module, box), hresult::ok);
            modelUnregister(model, module.path);
            break;
        case 3: {
            static const char* const foreign[] = {
                "HKEY_CLASSES_ROOT\\CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32",
                "HKEY_CLASSES_ROOT\\Other.Class",
                "HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvel\\Kestrine IDE\\ProcAbout\\Other",
                "HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvel\\Kestrine IDE\\Help\\Debuggers"};
            const std::string key = foreign[pick(4)];
            log.push_back("foreign " + key);
            change(key, "Note", "someone else's " + std::to_string(pick(100)));
            break;
        }
        case 4: {
            // Stale subkeys below the keys registration writes, some in another letter case.
            const std::string keys[] = {classKey() + "\\Stale",
                                        folded(classKey()) + "\\Control",
                                        kRoot + "\\" + StimforgeClass::kProgId + "\\Stale",
                                        kRoot + "\\stimforge.stimforgedlg\\Insertable",
                                        kEntryRoot + "\\Stimforge",
                                        kEntryRoot + "\\STIMFORGE\\Sub"};
            const std::string& key = keys[pick(6)];
            log.push_back("stale " + key);
            change(key, "Note", "stale");
            break;
        }
        case 5:
            log.push_back("store removed");
            std::remove(storePath.c_str());
            model = StoreModel();
            break;
        default: {
            // A file that is no key store: refused by both, and left byte for byte.
            log.push_back("spoiled store");
            const std::string before = fileExists(storePath) ? readText(storePath) : std::string();
            const std::string spoiled = before + "not a key line\n";
            writeText(storePath, spoiled);
            module.path = modulePath();
            EXPECT_EQ(registerServer(storePath, module, box), hresult::fail);
            EXPECT_EQ(unregisterServer(storePath, module, box), hresult::fail);
            EXPECT_EQ(readText(storePath), spoiled);
            writeText(storePath, before);
            if (before.empty())
                std::remove(storePath.c_str());
            break;
        }
        }
    }
};

} // namespace

TEST(RegistrationModelTest, RandomOrdersOfRegisteringAndUnregisteringLeaveWhatTheModelSays) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        RandomRun run(seed);
        std::vector<std::string> log;
        for (int n = 0; n < 30; ++n) {
            run.step(log);
            if (::testing::Test::HasFatalFailure())
                return;
            KeyStore store(run.storePath);
            ASSERT_TRUE(store.load());
            const std::vector<std::string> differences = run.model.differences(store);
            if (!differences.empty()) {
                std::string trail;
                for (const std::string& line : log)
                    trail += "  " + line + "\n";
                FAIL() << "seed " << seed << " after\n" << trail << differences[0];
            }
        }
    }
}

// Registration against a key store in a scratch folder: the class keys, the module-information entry
// with and without its signature file, unregistering twice, module paths without an extension, and the
// messages and results when the module cannot be read.
#include "ComServer.h"
#include "KeyStore.h"
#include "ModuleInfo.h"

#include "ScratchDir.h"
#include "ScriptedUi.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace stimforge;

namespace {

// Registers and unregisters a fake module against a key store file, then reads the file back to
// check what was left. The fixture gives each test a scratch folder, a module description and a
// scripted message box; tests alter the module's fields, its signature file or the store before
// calling registerServer or unregisterServer. The checks go through a newly loaded KeyStore, so
// they see what reached the disk. The last test stands apart and checks the live object count. The
// constant ends in a backslash, so a module's base name can be appended to it directly.
const std::string kEntryRoot = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvel\\Kestrine IDE\\ProcAbout\\";

// A module file as a test describes it.
class FakeModule : public ModuleFile {
public:
    // When false, handle() answers null, which stands for a module that cannot be identified.
    bool known = true;
    std::string path;
    // Zero means the path can be read; a nonzero value makes readPath fail and is also the code it
    // hands out, so 122 here ends up as "(122)" in the message.
    int pathError = 0;
    bool hasVersionInfo = true;
    // Each string can be reset on its own. readVersionInfo then still succeeds, which tells a
    // missing string apart from version information that cannot be read at all.
    ModuleFile::VersionInfo info{"1, 20, 50, 0", "1, 20, 50, 0"};

    // The object's own address serves as a handle that is not null; nothing has to be loaded for
    // it.
    const void* handle() const override { return known ? this : nullptr; }
    // The path is handed out even on failure, so only the return value and the error code tell the
    // caller that it must not be used.
    bool readPath(std::string& out, int& errorCode) const override {
        errorCode = pathError;
        out = path;
        return pathError == 0;
    }
    bool readVersionInfo(VersionInfo& out, int& errorCode) const override {
        errorCode = hasVersionInfo ? 0 : 1813;
        out = info;
        return hasVersionInfo;
    }
};

// The order of the members matters: scratch is declared before storePath because the constructor
// builds the store's path from it, and members are initialized in order of declaration.
struct RegistrationFixture : ::testing::Test {
    ScratchDir scratch;
    ScriptedMessageBox box;
    FakeModule module;
    std::string storePath;

    // Only the module file is written here. No store file is made, so a test's first registration
    // starts without one unless the test writes it.
    RegistrationFixture() : storePath(scratch / "config/stimforge/keystore") {
        module.path = scratch / "lib/Stimforge.so";
        scratch.write("lib/Stimforge.so", "module bytes");
    }
    // Uses EXPECT because the ASSERT macros return without a value and so cannot stand in a
    // function that returns one. A failed load is recorded and the test goes on with whatever the
    // store then holds.
    KeyStore store() {
        KeyStore s(storePath);
        EXPECT_TRUE(s.load());
        return s;
    }
};

TEST_F(RegistrationFixture, RegisterWritesTheClassKeysAndTheModuleEntry) {
    ASSERT_EQ(registerServer(storePath, module, box), hresult::ok);
    KeyStore s = store();
    const std::string clsid = "HKEY_CLASSES_ROOT\\CLSID\\" + std::string(StimforgeClass::kClassId);
    EXPECT_EQ(s.stringValue("HKEY_CLASSES_ROOT\\Stimforge.StimforgeDlg.1", ""), "StimforgeDlg Class");
    EXPECT_EQ(s.stringValue("HKEY_CLASSES_ROOT\\Stimforge.StimforgeDlg.1\\CLSID", ""),
              StimforgeClass::kClassId);
    EXPECT_EQ(s.stringValue("HKEY_CLASSES_ROOT\\Stimforge.StimforgeDlg", ""), "StimforgeDlg Class");
    EXPECT_EQ(s.stringValue("HKEY_CLASSES_ROOT\\Stimforge.StimforgeDlg\\CurVer", ""),
              "Stimforge.StimforgeDlg.1");
    EXPECT_EQ(s.stringValue(clsid, ""), "StimforgeDlg Class");
    EXPECT_EQ(s.stringValue(clsid + "\\ProgID", ""), "Stimforge.StimforgeDlg.1");
    EXPECT_EQ(s.stringValue(clsid + "\\VersionIndependentProgID", ""), "Stimforge.StimforgeDlg");
    EXPECT_EQ(s.stringValue(clsid + "\\InprocServer32", ""), module.path);
    EXPECT_EQ(s.stringValue(clsid + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(s.stringValue(clsid + "\\TypeLib", ""), StimforgeClass::kTypeLibraryId);

    const std::string entry = kEntryRoot + "Stimforge";
    EXPECT_EQ(s.stringValue(entry, "ModulePath"), module.path);
    EXPECT_EQ(s.stringValue(entry, "FileVersion"), "1, 20, 50, 0");
    EXPECT_EQ(s.stringValue(entry, "ProductVersion"), "1, 20, 50, 0");
    // No signature file was put beside the module, so the entry must lack the value altogether
    // rather than hold an empty one.
    EXPECT_FALSE(s.value(entry, "Signature"));
    EXPECT_TRUE(box.shown().empty());
}

TEST_F(RegistrationFixture, SignatureIsWrittenOnlyFromANonEmptyFile) {
    scratch.write("lib/Stimforge.sig", "");
    ASSERT_EQ(registerServer(storePath, module, box), hresult::ok);
    EXPECT_FALSE(store().value(kEntryRoot + "Stimforge", "Signature"));

    // The length is given as 5: the bytes 1 and 2, then the letters s, i and g. The second escape
    // ends before the s, which is not a hexadecimal digit. Unprintable bytes show that the data
    // comes back as it was in the file.
    scratch.write("lib/Stimforge.sig", std::string("\x01\x02sig", 5));
    ASSERT_EQ(registerServer(storePath, module, box), hresult::ok);
    std::optional<KeyStore::Value> signature = store().value(kEntryRoot + "Stimforge", "Signature");
    ASSERT_TRUE(signature);
    EXPECT_EQ(signature->type, KeyStore::Value::Type::Binary);
    EXPECT_EQ(signature->data, std::string("\x01\x02sig", 5));

    // Registered again with its signature file emptied, gone, or too large for the store, the entry
    // keeps no signature of the registration before.
    const struct {
        const char* name;
        // An empty string leaves a file of no bytes, while no value at all means that the file is
        // removed.
        std::optional<std::string> file;
    } cases[] = {{"empty", std::string()},
                 {"gone", std::nullopt},
                 {"too large", std::string(KeyStore::kMostBytes, 'S')}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scratch.write("lib/Stimforge.sig", "old");
        ASSERT_EQ(registerServer(storePath, module, box), hresult::ok);
        // Without this check the absence tested below would prove nothing: a signature must first
        // be in the entry for the second registration to take it out.
        ASSERT_TRUE(store().value(kEntryRoot + "Stimforge", "Signature"));
        if (c.file)
            scratch.write("lib/Stimforge.sig", *c.file);
        else
            std::remove((scratch / "lib/Stimforge.sig").c_str());
        ASSERT_EQ(registerServer(storePath, module, box), hresult::ok);
        EXPECT_FALSE(store().value(kEntryRoot + "Stimforge", "Signature"));
        // Only the signature is dropped; the rest of the entry must still be written.
        EXPECT_EQ(store().stringValue(kEntryRoot + "Stimforge", "ModulePath"), module.path);
    }
}

// The signature is written as three characters a byte: one too large for the store is left out, and the
// store stays one that registration, unregistration and the host can read.
TEST_F(RegistrationFixture, ASignatureTooLargeForTheStoreIsLeftOut) {
    const struct {
        size_t bytes;
        bool kept;
    } cases[] = {{4096, true}, {KeyStore::kMostBytes / 3, false}, {KeyStore::kMostBytes, false}};
    // At three characters a byte, 4096 bytes take 12288 characters and fit. A third of kMostBytes
    // takes up the whole limit, give or take two characters, before any key or other value is
    // counted, so it must be left out although the file itself is far below the limit.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        // Each size starts without a store, so a signature found later can only come from this
        // pass.
        std::remove(storePath.c_str());
        scratch.write("lib/Stimforge.sig", std::string(c.bytes, 'S'));
        ASSERT_EQ(registerServer(storePath, module, box), hresult::ok);
        // Loaded here rather than through store(), so that a store that cannot be read ends the
        // test at once.
        KeyStore s(storePath);
        ASSERT_TRUE(s.load());
        EXPECT_EQ(s.stringValue(kEntryRoot + "Stimforge", "ModulePath"), module.path);
        EXPECT_EQ(s.value(kEntryRoot + "Stimforge", "Signature").has_value(), c.kept);
        EXPECT_EQ(s.stringValue(StimforgeClass::inprocServerKey(), ""), module.path);
        // Both calls have to read the store written just before, so they would fail if the
        // signature had made it too large.
        EXPECT_EQ(registerServer(storePath, module, box), hresult::ok);
        EXPECT_EQ(unregisterServer(storePath, module, box), hresult::ok);
        EXPECT_FALSE(store().hasKey(kEntryRoot + "Stimforge"));
        EXPECT_TRUE(box.shown().empty());
    }
}

TEST_F(RegistrationFixture, RegisteringAgainRewritesTheClassKeyAfresh) {
    ASSERT_EQ(registerServer(storePath, module, box), hresult::ok);
    KeyStore s = store();
    s.setString(StimforgeClass::classKey() + "\\Stale", "", "left over");
    s.setString("HKEY_CLASSES_ROOT\\Other.Class", "", "someone else's");
    // The additions live only in this object until they are saved; registerServer is given the
    // path and works from the file.
    ASSERT_TRUE(s.save());
    ASSERT_EQ(registerServer(storePath, module, box), hresult::ok);
    // The class key is replaced with everything below it, so a subkey that registration does not
    // write disappears, while keys outside it stay.
    EXPECT_FALSE(store().hasKey(StimforgeClass::classKey() + "\\Stale"));
    EXPECT_EQ(store().stringValue("HKEY_CLASSES_ROOT\\Other.Class", ""), "someone else's");
}

TEST_F(RegistrationFixture, UnregisteringTwiceFailsQuietlyTheSecondTime) {
    ASSERT_EQ(registerServer(storePath, module, box), hresult::ok);
    EXPECT_EQ(unregisterServer(storePath, module, box), hresult::ok);
    KeyStore s = store();
    EXPECT_FALSE(s.hasKey("HKEY_CLASSES_ROOT\\Stimforge.StimforgeDlg.1"));
    EXPECT_FALSE(s.hasKey("HKEY_CLASSES_ROOT\\Stimforge.StimforgeDlg"));
    EXPECT_FALSE(s.hasKey(StimforgeClass::classKey()));
    // Only the class's own key goes. The CLSID key above it is shared with other classes and must
    // remain.
    EXPECT_TRUE(s.hasKey("HKEY_CLASSES_ROOT\\CLSID"));
    EXPECT_FALSE(s.hasKey(kEntryRoot + "Stimforge"));

    // The module entry is gone: its deletion fails, the export still answers the class step's result.
    CModuleInfo info(module, box);
    KeyStore again(storePath);
    EXPECT_EQ(info.UnregisterModuleInfo(again), hresult::accessDenied);
    EXPECT_EQ(unregisterServer(storePath, module, box), hresult::ok);
    EXPECT_TRUE(box.shown().empty());
}

// Unregistering a class that is not registered changes nothing, so it succeeds where the store may not
// be written and makes no store where there is none; with the class's keys there, a store that may not
// be written is a failure.
TEST_F(RegistrationFixture, UnregisteringWhatIsNotRegisteredChangesNothing) {
    const struct {
        const char* name;
        const char* store; // null: no store
        bool writable;
        HResult result;
    } cases[] = {
        {"no store", nullptr, true, hresult::ok},
        {"others' keys", "[HKEY_CLASSES_ROOT\\Other.Class]\n", true, hresult::ok},
        {"others' keys, read-only", "[HKEY_CLASSES_ROOT\\Other.Class]\n", false, hresult::ok},
        {"the class, read-only", "[HKEY_CLASSES_ROOT\\Stimforge.StimforgeDlg]\n", false,
         hresult::accessDenied},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This also clears a read-only store left by the pass before, since removing a file needs
        // write permission on its folder, not on the file.
        std::remove(storePath.c_str());
        scratch.makeDir("config/stimforge");
        if (c.store) {
            scratch.write("config/stimforge/keystore", c.store);
            // Mode 0444 takes away write permission. With only others' keys there is nothing to
            // delete and the result is ok; with one of the class's keys present the deletion has
            // to be written, and the result is accessDenied.
            ASSERT_EQ(chmod(storePath.c_str(), c.writable ? 0644 : 0444), 0);
        }
        EXPECT_EQ(unregisterServer(storePath, module, box), c.result);
        // Comparing the whole text shows that the file was not changed in any way, even where the
        // call succeeded.
        if (c.store)
            EXPECT_EQ(readText(storePath), c.store);
        else
            EXPECT_FALSE(fileExists(storePath));
        EXPECT_TRUE(box.shown().empty());
    }
    // No configuration folder, no store: that the class is not registered cannot be known.
    EXPECT_EQ(unregisterServer("", module, box), hresult::accessDenied);
}

TEST_F(RegistrationFixture, ModulePathsWithoutAnExtension) {
    struct Case {
        std::string path;
        std::string base;
        std::string signature;
    };
    // Only the last extension is cut, so "/opt/lib.so.1" gives "lib.so". A dot in a folder name,
    // as in "kes.trine", does not count, and both slashes and backslashes separate folders.
    const Case cases[] = {
        {"/opt/kestrine/Stimforge.so", "Stimforge", "/opt/kestrine/Stimforge.sig"},
        {"/opt/kestrine/Stimforge", "Stimforge", "/opt/kestrine/Stimforge.sig"},
        {"/opt/kes.trine/Stimforge", "Stimforge", "/opt/kes.trine/Stimforge.sig"},
        {"C:\\Kestrine\\Stimforge.dll", "Stimforge", "C:\\Kestrine\\Stimforge.sig"},
        {"/opt/lib.so.1", "lib.so", "/opt/lib.so.sig"},
        {"Stimforge", "Stimforge", "Stimforge.sig"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CModuleInfo::moduleBaseName(c.path), c.base) << c.path;
        EXPECT_EQ(CModuleInfo::signaturePath(c.path), c.signature) << c.path;
    }

    // The same rule carried through a registration: a module without an extension must still find
    // Stimforge.sig beside it.
    module.path = scratch / "lib/Stimforge";
    scratch.write("lib/Stimforge.sig", "S");
    ASSERT_EQ(registerServer(storePath, module, box), hresult::ok);
    EXPECT_EQ(store().stringValue(kEntryRoot + "Stimforge", "ModulePath"), module.path);
    EXPECT_EQ(store().value(kEntryRoot + "Stimforge", "Signature")->data, "S");
}

TEST_F(RegistrationFixture, UnreadableModuleShowsItsMessageAndRegistersTheClassAlone) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, as the lambdas capture nothing and change only the
        // module passed to them.
        void (*spoil)(FakeModule&);
        const char* message;
        // The result carried by the exception, which is not what registerServer answers: without
        // version information it is fail here, yet the registration returns ok.
        HResult result;
    };
    const Case cases[] = {
        {"no handle", [](FakeModule& m) { m.known = false; }, "Bad module handle.", hresult::invalidArgument},
        {"no path", [](FakeModule& m) { m.pathError = 122; }, "Call to GetModuleFilename() failed. (122)",
         hresult::fail},
        {"no version information", [](FakeModule& m) { m.hasVersionInfo = false; },
         "Call to GetFileVersionInfo() failed. (1813)", hresult::fail},
        {"no file version", [](FakeModule& m) { m.info.fileVersion.reset(); },
         "Couldn't get FileVersion from module.", hresult::fail},
        {"no product version", [](FakeModule& m) { m.info.productVersion.reset(); },
         "Couldn't get ProductVersion from module.", hresult::fail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Works on a copy, so each case spoils an intact module and the faults do not add up.
        FakeModule spoiled = module;
        c.spoil(spoiled);
        ScriptedMessageBox messages;
        try {
            // The constructor itself reads the module, shows the message and throws, so reaching
            // the next line is a failure.
            CModuleInfo info(spoiled, messages);
            ADD_FAILURE() << "no exception";
        } catch (const CModuleInfo::XModuleInfo& x) {
            EXPECT_EQ(x.result, c.result);
        }
        ASSERT_EQ(messages.shown().size(), 1u);
        EXPECT_EQ(messages.shown()[0].caption, "CModuleInfo Error");
        EXPECT_EQ(messages.shown()[0].text, c.message);
        EXPECT_EQ(messages.shown()[0].icon, MessageIcon::Error);

        std::remove(storePath.c_str());
        HResult registered = registerServer(storePath, spoiled, messages);
        // The class keys need only the module's path. When that is known, registration succeeds
        // and writes them even if the version information is missing; when it is not, the class is
        // not registered. The module entry is absent in every case.
        bool pathKnown = spoiled.known && spoiled.pathError == 0;
        EXPECT_EQ(registered, pathKnown ? hresult::ok : hresult::fail);
        // The registering tool is told why, whichever step could not read the module.
        ASSERT_EQ(messages.shown().size(), 2u);
        EXPECT_EQ(messages.shown()[1].text, c.message);
        EXPECT_EQ(store().hasKey(StimforgeClass::classKey()), pathKnown);
        EXPECT_FALSE(store().hasKey(kEntryRoot + "Stimforge"));
    }
}

TEST_F(RegistrationFixture, AStoreThatIsNoKeyStoreIsLeftAlone) {
    scratch.write("config/stimforge/keystore", "[HKEY_CLASSES_ROOT\\Mine]\nnot a key store\n");
    EXPECT_EQ(registerServer(storePath, module, box), hresult::fail);
    EXPECT_EQ(unregisterServer(storePath, module, box), hresult::fail);
    EXPECT_EQ(readText(storePath), "[HKEY_CLASSES_ROOT\\Mine]\nnot a key store\n");
    const std::string refused =
        "The key store " + storePath + " is left as it was: line 2 is not a key or a value: not a key store.";
    EXPECT_EQ(box.texts(), (std::vector<std::string>{refused, refused}));

    // A folder in the store's place cannot be written.
    std::remove(storePath.c_str());
    scratch.makeDir("config/stimforge/keystore");
    EXPECT_EQ(registerServer(storePath, module, box), hresult::fail);
}

// Registrations in processes of their own, all let go at once: each reads the store, adds its keys and
// writes it back, and none may write back a store read before another's keys were in it.
TEST_F(RegistrationFixture, RegistrationsInSeveralProcessesAtOnceAllStay) {
    constexpr int kProcesses = 8;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        std::remove(storePath.c_str());
        // A starting gate: the children block reading from the pipe, nothing is ever written to
        // it, and the end of file that follows once every write end is closed releases them
        // together.
        int gate[2];
        ASSERT_EQ(pipe(gate), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < kProcesses; ++i) {
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // The child inherits a write end of its own. Left open, it would keep the end of
                // file from ever coming, and the reads would wait forever.
                close(gate[1]);
                char ignored;
                (void)!read(gate[0], &ignored, 1);
                FakeModule copy = module;
                // Each child needs its own file name, as the entry key comes from it: Copy0 to
                // Copy7 give eight entries that must all survive.
                copy.path = scratch / ("lib/Copy" + std::to_string(i) + ".so");
                ScriptedMessageBox quiet;
                // Ends the child without running destructors or exit handlers, so the scratch
                // folder and the test framework are wound up by the parent alone. The exit status
                // carries the result back.
                _exit(registerServer(storePath, copy, quiet) == hresult::ok ? 0 : 1);
            }
            children.push_back(child);
        }
        close(gate[0]);
        // Closing the parent's write end, the last one once the children have closed theirs, opens
        // the gate.
        close(gate[1]);
        for (pid_t child : children) {
            int status = 0;
            // Every child is waited for before the store is read, so no registration is still
            // under way when the entries are checked.
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        KeyStore s = store();
        for (int i = 0; i < kProcesses; ++i)
            EXPECT_EQ(s.stringValue(kEntryRoot + "Copy" + std::to_string(i), "ModulePath"),
                      scratch / ("lib/Copy" + std::to_string(i) + ".so"))
                << i;
        // All the children write the same class key, and which one comes last is left open, so
        // only the presence of a path is checked.
        EXPECT_TRUE(s.stringValue(StimforgeClass::inprocServerKey(), ""));
        EXPECT_EQ(scratch.entries().size(), 5u) << "no temporary file is left";
    }
}

TEST(ServerCountsTest, CanUnloadOnlyWithoutLiveObjects) {
    // Objects may already be live when this test runs, so the expectations depend on the starting
    // count instead of assuming zero.
    long before = ServerCounts::liveObjects();
    ServerCounts::objectCreated();
    EXPECT_EQ(ServerCounts::canUnloadNow(), before == 0 ? hresult::falseResult : hresult::falseResult);
    ServerCounts::objectDestroyed();
    // With the count back where it began, unloading is allowed if that was 0; had it been 1, the
    // object from elsewhere would still forbid it.
    EXPECT_EQ(ServerCounts::canUnloadNow(), before == 0 ? hresult::ok : hresult::falseResult);
}

} // namespace

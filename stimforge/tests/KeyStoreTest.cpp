// The key store: its file format read and written back, the registry's rules for keys and values, and
// the refusal of files that are not key stores.
#include "KeyStore.h"

#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

using namespace stimforge;

namespace {

// Drives a KeyStore along two routes: text given to parse() and taken back from text(), and files
// in a scratch folder read by load() and written by save(). Saved files are compared byte for
// byte, and some are loaded into a second store to show that nothing was lost on the way. Each
// test makes its own stores and folder; the process environment is shared, and the default path
// test changes it.
const char* const kHelpKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvel\\Kestrine IDE\\Help\\Debuggers";

TEST(KeyStoreTest, ValuesAndKeysRoundTripThroughTheFile) {
    ScratchDir scratch;
    KeyStore store(scratch / "sub/keystore");
    ASSERT_TRUE(store.load());
    ASSERT_TRUE(store.setString(kHelpKey, "Kestrine SIM", "/opt/help dir/sim \"new\".htm"));
    ASSERT_TRUE(store.setString("HKEY_CLASSES_ROOT\\X", "", "line\nbreak\\tab\t"));
    // The length 3 is passed because the data starts with a zero byte: built from the bare
    // literal, the string would be empty.
    ASSERT_TRUE(store.setValue("HKEY_CLASSES_ROOT\\X", "Signature",
                               {KeyStore::Value::Type::Binary, std::string("\0\x01\xFF", 3)}));
    ASSERT_TRUE(store.save());
    // Keys come out sorted, not in the order set: HKEY_CLASSES_ROOT was set second and is written
    // first. The unnamed value is written as @, and parents without values get no line of their
    // own.
    EXPECT_EQ(readText(scratch / "sub/keystore"),
              "; Stimforge key store\n"
              "[HKEY_CLASSES_ROOT\\X]\n"
              "@=\"line\\nbreak\\\\tab\\t\"\n"
              "\"Signature\"=hex:00,01,ff\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvel\\Kestrine IDE\\Help\\Debuggers]\n"
              "\"Kestrine SIM\"=\"/opt/help dir/sim \\\"new\\\".htm\"\n");

    KeyStore again(scratch / "sub/keystore");
    ASSERT_TRUE(again.load());
    // Two keys down to X and six down to Debuggers make 8, though the file has two key lines.
    EXPECT_EQ(again.keyCount(), 8u) << "a key line brings its parents";
    EXPECT_EQ(again.stringValue(kHelpKey, "kestrine sim"), "/opt/help dir/sim \"new\".htm");
    EXPECT_EQ(again.stringValue("hkey_classes_root\\x", ""), "line\nbreak\\tab\t");
    EXPECT_EQ(again.value("HKEY_CLASSES_ROOT\\X", "Signature")->data, std::string("\0\x01\xFF", 3));
    EXPECT_FALSE(again.stringValue("HKEY_CLASSES_ROOT\\X", "Signature"));
    EXPECT_EQ(again.text(), store.text());
}

TEST(KeyStoreTest, HandWrittenFilesWithCommentsAndCrLfRead) {
    KeyStore store("");
    // The second key line names the same key in lower case, so W joins v under it and keys() keeps
    // the spelling read first. A blank may part hex bytes as a comma does.
    ASSERT_TRUE(store.parse("# help\r\n\r\n[HKEY_LOCAL_MACHINE\\A]\r\n\"v\"=\"1\"\r\n; end\r\n"
                            "[hkey_local_machine\\a]\r\n\"W\"=hex:0A 0b\r\n"));
    EXPECT_EQ(store.stringValue("HKEY_LOCAL_MACHINE\\A", "V"), "1");
    EXPECT_EQ(store.value("HKEY_LOCAL_MACHINE\\A", "w")->data, "\n\x0b");
    EXPECT_EQ(store.keys(), (std::vector<std::string>{"HKEY_LOCAL_MACHINE", "HKEY_LOCAL_MACHINE\\A"}));
}

TEST(KeyStoreTest, MalformedFilesAreRefusedWithTheLine) {
    // The value cases end with an odd count of digits (012 is a byte and a half) and text after
    // the closing quote. The last three are keys with an empty name: the whole key, the middle and
    // the front.
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"\"v\"=\"1\"\n", "line 1"},
        {"[A]\nv=1\n", "line 2"},
        {"[A]\n\"v\"=\"open\n", "line 2"},
        {"[A]\n\"v\"=\"bad \\q escape\"\n", "line 2"},
        {"[A]\n\"v\"=hex:0g\n", "line 2"},
        {"[A]\n\"v\"=hex:012\n", "line 2"},
        {"[A]\n\"v\"=\"1\" trailing\n", "line 2"},
        {"[]\n", "line 1"},
        {"[A\\\\B]\n", "line 1"},
        {"[\\A]\n", "line 1"},
    };
    for (const auto& c : cases) {
        KeyStore store("");
        std::string error;
        EXPECT_FALSE(store.parse(c.text, &error)) << c.text;
        EXPECT_EQ(error.rfind(c.reason, 0), 0u) << c.text << ": " << error;
        EXPECT_TRUE(store.keys().empty());
    }
}

TEST(KeyStoreTest, DeletingKeysFollowsTheRegistry) {
    KeyStore store("");
    store.setString("R\\A\\B", "", "b");
    // A sibling whose name begins like R\A. A blank sorts before a backslash, so in plain path
    // order it stands between R\A and R\A\B, yet it must not count as a subkey.
    store.createKey("R\\A B");
    EXPECT_FALSE(store.deleteKey("R\\A")); // has a subkey
    EXPECT_TRUE(store.deleteKey("R\\A\\B"));
    EXPECT_FALSE(store.deleteKey("R\\A\\B")); // gone
    EXPECT_TRUE(store.deleteKey("r\\a"));
    store.setString("R\\T\\1\\2", "x", "y");
    EXPECT_TRUE(store.deleteTree("R\\T"));
    EXPECT_FALSE(store.deleteTree("R\\T"));
    EXPECT_EQ(store.keys(), (std::vector<std::string>{"R", "R\\A B"}));
    // A newline is refused in a key or value name, while value data may hold one because it is
    // written escaped.
    EXPECT_FALSE(store.createKey("R\\\nX"));
    EXPECT_FALSE(store.setString("R", "bad\nname", "x"));
}

TEST(KeyStoreTest, MissingFileIsEmptyAndAnUnreadableOneFails) {
    ScratchDir scratch;
    KeyStore missing(scratch / "none");
    EXPECT_TRUE(missing.load());
    EXPECT_TRUE(missing.keys().empty());
    scratch.makeDir("folder");
    KeyStore folder(scratch / "folder");
    EXPECT_FALSE(folder.load());
    EXPECT_FALSE(folder.save());
    // A store larger than any the builder writes is not read.
    scratch.write("large", "[A]\n" + std::string(KeyStore::kMostBytes, ';'));
    // The content would parse as one key and one long comment, so only its size, 4 bytes above
    // kMostBytes, can refuse it.
    KeyStore large(scratch / "large");
    std::string error;
    EXPECT_FALSE(large.load(&error));
    EXPECT_EQ(error, "it is larger than 1048576 bytes");
}

TEST(KeyStoreTest, DefaultPathFollowsTheConfigurationFolder) {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // Copied before the first setenv(), which may invalidate what getenv() returned. The checks
    // below are EXPECT, not ASSERT, so a failure still reaches the lines that restore the
    // variables.
    std::string savedXdg = xdg ? xdg : "";
    std::string savedHome = home ? home : "";
    setenv("XDG_CONFIG_HOME", "/tmp/conf", 1);
    EXPECT_EQ(KeyStore::defaultPath(), "/tmp/conf/stimforge/keystore");
    // The XDG rules ignore a relative path, so the default falls back to .config under HOME.
    setenv("XDG_CONFIG_HOME", "relative", 1);
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(KeyStore::defaultPath(), "/home/someone/.config/stimforge/keystore");
    if (xdg)
        setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    if (home)
        setenv("HOME", savedHome.c_str(), 1);
}

// What save() writes, load() reads: a store that grew past the size read is not written, and the file
// keeps the store it held.
TEST(KeyStoreTest, AStoreTooLargeToReadIsNotWritten) {
    ScratchDir scratch;
    KeyStore store(scratch / "keystore");
    ASSERT_TRUE(store.setString("R", "v", "kept"));
    ASSERT_TRUE(store.save());
    const std::string saved = readText(scratch / "keystore");
    // Binary data takes two digits and a comma a byte: 349525 bytes give 1048574 characters
    // without a last comma. The header, the key line and the value's name carry that past 1048576.
    // The store accepts the value; only save() refuses.
    ASSERT_TRUE(store.setValue("R", "Large",
                               {KeyStore::Value::Type::Binary, std::string(KeyStore::kMostBytes / 3, 'x')}));
    EXPECT_FALSE(store.save());
    EXPECT_EQ(readText(scratch / "keystore"), saved);
    EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"keystore"}));
    KeyStore again(scratch / "keystore");
    EXPECT_TRUE(again.load());
    EXPECT_EQ(again.stringValue("R", "v"), "kept");
}

// A key is held as the names on its way down: a deep key costs its depth, read and written, and the
// store written is the store read.
TEST(KeyStoreTest, DeepKeysCostTheirSize) {
    // With 32768 levels the path has 65535 characters. A full path held for each level would add
    // up to 32768 squared, over a thousand million characters.
    for (size_t levels : {size_t{8192}, size_t{32768}}) {
        std::string path = "K";
        for (size_t k = 1; k < levels; ++k)
            path += "\\k";
        const std::string text = "; Stimforge key store\n[" + path + "]\n\"v\"=\"1\"\n";
        KeyStore store("");
        ASSERT_TRUE(store.parse(text)) << levels;
        EXPECT_EQ(store.keyCount(), levels);
        EXPECT_EQ(store.text(), text) << levels;
        EXPECT_EQ(store.stringValue(path, "V"), "1");
        ASSERT_TRUE(store.setString(path + "\\last", "", "x"));
        EXPECT_EQ(store.text(), text + "[" + path + "\\last]\n@=\"x\"\n") << levels;
    }
}

TEST(KeyStoreTest, ALineTheStoreCannotTakeLeavesItAsItWas) {
    KeyStore store("");
    ASSERT_TRUE(store.parse("[R\\Kept]\n\"v\"=\"1\"\n"));
    std::string error;
    EXPECT_FALSE(store.parse("[R\\New]\n\"w\"=\"2\"\n\"" + std::string(65536, 'x') + "\n", &error));
    EXPECT_EQ(error.substr(0, 40), "line 3 is not a key or a value: \"xxxxxxx");
    EXPECT_LT(error.size(), 200u) << "the line is quoted in part";
    EXPECT_EQ(store.stringValue("R\\Kept", "v"), "1");
    EXPECT_FALSE(store.hasKey("R\\New"));

    ScratchDir scratch;
    scratch.write("keystore", "[A]\n\"v\"=\"1\"\nbroken\n");
    KeyStore file(scratch / "keystore");
    EXPECT_FALSE(file.load(&error));
    EXPECT_EQ(error, "line 3 is not a key or a value: broken");
    EXPECT_EQ(file.keyCount(), 0u);
}

// The store is replaced in one step: a link is followed, a replaced file keeps its mode, and a file that
// nobody may write is not replaced.
TEST(KeyStoreTest, SavingKeepsTheFilesNatureAndRefusesAReadOnlyOne) {
    ScratchDir scratch;
    scratch.write("real/keystore", "[Old]\n");
    ASSERT_EQ(symlink((scratch / "real/keystore").c_str(), (scratch / "keystore").c_str()), 0);
    ASSERT_EQ(chmod((scratch / "real/keystore").c_str(), 0640), 0);
    KeyStore store(scratch / "keystore");
    ASSERT_TRUE(store.load());
    ASSERT_TRUE(store.setString("New", "", "x"));
    ASSERT_TRUE(store.save());
    struct stat info;
    // lstat() looks at the link itself, stat() below at its target. Renaming a new file onto the
    // link's own path would have replaced the link.
    ASSERT_EQ(lstat((scratch / "keystore").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(stat((scratch / "real/keystore").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(readText(scratch / "real/keystore"), "; Stimforge key store\n[New]\n@=\"x\"\n[Old]\n");

    // A rename needs write permission on the folder, not on the file it replaces, so save() has to
    // heed the file's mode itself.
    ASSERT_EQ(chmod((scratch / "real/keystore").c_str(), 0444), 0);
    ASSERT_TRUE(store.setString("Newer", "", "y"));
    EXPECT_FALSE(store.save());
    EXPECT_EQ(readText(scratch / "real/keystore"), "; Stimforge key store\n[New]\n@=\"x\"\n[Old]\n");
    EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"keystore", "real", "real/keystore"}))
        << "no temporary file is left";
}

} // namespace

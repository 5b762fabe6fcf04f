// Objects of unusual contents made from fixed seeds go into a library, are replaced and deleted, and come
// out again: the library and every extracted object are held byte for byte against images computed from
// the objects' descriptions alone.
#include "CoffBuilder.h"
#include "ObjectModel.h"
#include "ZelarcRun.h"

#include <gtest/gtest.h>

#include <map>

namespace {

class MembersKept : public testing::Test {
protected:
    ModelObject object(uint32_t seed, const std::string& name, const std::string& tag) {
        ModelObject made = randomObject(seed, name, tag);
        EXPECT_TRUE(writeBytes((work / name).string(), modelImage(made)));
        return made;
    }

    void expectRun(std::vector<std::string> args) {
        RunResult result = work.run(args);
        EXPECT_EQ(result.exitCode, 0) << result.out;
    }

    void expectLibrary(const std::vector<ModelObject>& members) {
        EXPECT_EQ(readBytes((work / "lib.lib").string()), modelLibrary(members));
    }

    void expectExtracted(const std::vector<ModelObject>& members) {
        for (const ModelObject& member : members)
            std::filesystem::remove(work / member.fileName);
        expectRun({"/q", "/x", "lib.lib"});
        for (const ModelObject& member : members)
            EXPECT_EQ(readBytes((work / member.fileName).string()), modelImage(member)) << member.fileName;
    }

    ZelarcWorkDir work;
};

} // namespace

TEST_F(MembersKept, CreateReplaceDeleteAndExtractKeepEveryByte) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        std::vector<ModelObject> members = {object(seed * 7, "a.o", "a"), object(seed * 7 + 1, "b.o", "b"),
                                            object(seed * 7 + 2, "c.o", "c")};
        expectRun({"/q", "/c", "lib.lib", "a.o", "b.o", "c.o"});
        expectLibrary(members);
        expectExtracted(members);

        // A new object under an old name takes the old place; a new name goes to the end.
        members[1] = object(seed * 7 + 3, "b.o", "b");
        members.push_back(object(seed * 7 + 4, "d.o", "d"));
        expectRun({"/q", "/r", "lib.lib", "d.o", "b.o"});
        expectLibrary(members);
        expectExtracted(members);

        members.erase(members.begin());
        expectRun({"/q", "/d", "lib.lib", "a.o"});
        expectLibrary(members);
        expectExtracted(members);
        if (HasFailure())
            return;
    }
}

namespace {

// A function with two flagged lines in its section, and the image of it whose aux entry holds
// `linePointer` where the layout would put the position of the later line.
struct ProducerCase {
    const char* label;
    bool firstLine; // the pointer names the function's first flagged line, else it holds 0
};

std::vector<uint8_t> producerImage(const ModelObject& object, bool firstLine) {
    std::vector<uint8_t> image = modelImage(object);
    const uint32_t symbols = get32(image, 8);
    const uint32_t lines = get32(image, 36 + 28);
    set32(image, symbols + 18 + 8, firstLine ? lines : 0);
    return image;
}

ModelObject twoLineFunction() {
    ModelObject object;
    object.fileName = "fn.o";
    object.timdat = 1700000000;
    ModelSection text;
    text.name = ".text";
    text.flags = STYP_TEXT;
    text.bytes.assign(8, 0);
    for (uint16_t lnno : {3, 9}) {
        std::array<uint8_t, 16> line{};
        line[4] = static_cast<uint8_t>(lnno);
        line[10] = 1; // l_fcnndx names the function, index 0
        text.lines.push_back(line);
    }
    object.sections.push_back(text);
    std::array<uint8_t, 18> fn{'f', 'n'};
    fn[12] = 1;    // section 1
    fn[14] = 0x20; // a function
    fn[16] = C_EXT;
    fn[17] = 1;
    object.symbols = {fn, {}};
    return object;
}

} // namespace

// An object in the writer's layout keeps what its producer put in a function's line pointer: the
// library and the extracted file hold the object's own bytes.
TEST_F(MembersKept, LinePointersOfAnObjectInTheWritersLayoutStayAsTheyCame) {
    for (const ProducerCase& c :
         {ProducerCase{"first flagged line", true}, ProducerCase{"no pointer", false}}) {
        SCOPED_TRACE(c.label);
        const ModelObject object = twoLineFunction();
        const std::vector<uint8_t> image = producerImage(object, c.firstLine);
        ASSERT_TRUE(writeBytes((work / "fn.o").string(), image));
        expectRun({"/q", "/c", "lib.lib", "fn.o"});
        std::vector<uint8_t> library = readBytes((work / "lib.lib").string());
        ASSERT_GT(library.size(), SARMAG + sizeof(ar_hdr));
        EXPECT_EQ(std::vector<uint8_t>(library.begin() + SARMAG + sizeof(ar_hdr), library.end()), image);
        std::filesystem::remove(work / "fn.o");
        expectRun({"/q", "/x", "lib.lib", "fn.o"});
        EXPECT_EQ(readBytes((work / "fn.o").string()), image);
    }
}

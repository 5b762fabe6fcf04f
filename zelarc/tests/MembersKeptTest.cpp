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

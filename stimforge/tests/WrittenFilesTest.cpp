// The builder's workbooks and TSL files replace what stands under their names as the file layer
// promises, through the builder's own save paths: a read-only file is refused with the builder's
// message, a link is written through, a file's mode stays, a folder that does not exist and a full disk
// are said, and a signal meanwhile leaves the old file and no temporary one.
#include "BuilderFixture.h"
#include "ProgramRun.h"
#include "ScratchDir.h"
#include "TslFile.h"
#include "Workbook.h"
#include "WrittenFileCases.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>

using namespace stimforge;
using namespace stimforge::test;

namespace {

// A core on the doubles, its boxes kept with it.
struct SavingCore : BuilderDoubles {
    std::unique_ptr<BuilderCore> core = makeCore();
    std::string shown() const {
        std::vector<std::string> texts = messages.texts();
        return texts.empty() ? std::string() : texts.back();
    }
};

std::function<std::string()> workbookSaved(const std::string& target) {
    auto saving = std::make_shared<SavingCore>();
    return [saving, target] {
        Workbook(*saving->core).SaveWorkbook(target);
        return saving->shown();
    };
}

std::function<std::string()> tslGenerated(const std::string& target) {
    auto saving = std::make_shared<SavingCore>();
    return [saving, target] {
        TslGenerator(*saving->core).GenerateTslFile(target);
        return saving->shown();
    };
}

std::vector<WrittenFileKind> builderFiles() {
    return {
        {"Workbook", "book.swk", workbookSaved, "an earlier workbook\n",
         "Error saving TSL Generator Workbook."},
        {"TslFile", "book.tsl", tslGenerated, "an earlier stimulus\n", "Error writing to TSL file."},
    };
}

class WrittenFiles : public testing::TestWithParam<std::tuple<WrittenFileKind, TargetCase>> {};

} // namespace

TEST_P(WrittenFiles, ReplaceOnlyWhatTheyMay) {
    checkWrittenFile(std::get<0>(GetParam()), std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Stimforge, WrittenFiles, testing::ValuesIn(writtenFileCases(builderFiles())),
                         writtenFileCaseName);

// A builder started under a file size limit, its SIGXFSZ left at the default that ends a process: a save
// past the limit says so and the builder goes on, the old file whole and no temporary file beside it.
TEST(WrittenFilesUnderALimit, ASaveThatPassesTheLimitIsAFailureNotTheEndOfTheBuilder) {
    for (const WrittenFileKind& kind : builderFiles()) {
        ScratchDir dir;
        const std::string path = dir / kind.fileName;
        writeText(path, kind.old);
        const int outcome = runInChild(0, [&] {
            std::function<std::string()> step = kind.prepare(path);
            std::signal(SIGXFSZ, SIG_DFL);
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 16;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            const std::string shown = step();
            const bool defaultKept = std::signal(SIGXFSZ, SIG_DFL) == SIG_DFL;
            return shown.starts_with(kind.failure) && defaultKept ? 0 : 1;
        });
        EXPECT_EQ(outcome, 0) << kind.label << ": -1 is a builder ended by the signal";
        EXPECT_EQ(readText(path), kind.old) << kind.label;
        std::vector<std::string> hidden;
        for (const std::string& entry : dir.entries())
            if (std::filesystem::path(entry).filename().string().starts_with("."))
                hidden.push_back(entry);
        EXPECT_EQ(hidden, std::vector<std::string>{}) << kind.label << ": no temporary file stays";
    }
}

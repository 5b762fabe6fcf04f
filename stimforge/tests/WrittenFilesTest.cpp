// The builder's workbooks and TSL files replace what stands under their names as the file layer
// promises, through the builder's own save paths: a read-only file is refused with the builder's
// message, a link is written through, a file's mode stays, a folder that does not exist and a full disk
// are said, and a signal meanwhile leaves the old file and no temporary one.
#include "BuilderFixture.h"
#include "TslFile.h"
#include "Workbook.h"
#include "WrittenFileCases.h"

#include <gtest/gtest.h>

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

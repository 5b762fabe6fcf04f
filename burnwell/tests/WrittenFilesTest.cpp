// Every file the programmer writes replaces what stands under its name as the file layer promises,
// through the program's own save paths: a read-only file is refused with the program's message, a link
// is written through, a file's mode stays, a folder that does not exist and a full disk are said, and a
// signal meanwhile leaves the old file and no temporary one. (The result file is no such file: it is
// removed before every write, so that no earlier "ok" outlives a failed one.)
#include "FlowFixture.h"
#include "SimDeviceFile.h"
#include "WrittenFileCases.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

std::string folderOf(const std::string& target) {
    return std::filesystem::path(target).parent_path().string() + "/";
}

std::string lastOf(const std::vector<std::string>& shown) {
    return shown.empty() ? std::string() : shown.back();
}

// The program's files lie in the target's folder; it starts, and the user leaves.
std::function<std::string()> settingsLeft(const std::string& target) {
    auto f = std::make_shared<FlowFixture>();
    f->paths = AppPaths{folderOf(target), "burnwell"};
    f->activate();
    return [f] {
        f->view.closeWindow();
        return lastOf(f->view.errors);
    };
}

std::function<std::string()> deviceTableOk(const std::string& target) {
    auto f = std::make_shared<FlowFixture>();
    f->paths = AppPaths{folderOf(target), "burnwell"};
    f->activate();
    f->view.deviceTableDialog = [](DeviceTableDialog& d) {
        d.knop_addClick();
        d.rows().back()[0] = "NEW";
        return true;
    };
    return [f] {
        f->flow->KMCdefinitions1Click();
        return lastOf(f->view.errors);
    };
}

std::function<std::string()> hexFileSaved(const std::string& target) {
    auto f = std::make_shared<FlowFixture>();
    f->activate({f->hexFile(), "KM14T128"});
    f->view.saveChoice = target;
    return [f] {
        f->flow->Save1Click();
        return lastOf(f->view.errors);
    };
}

// The simulated device keeps its memories in the file once a write changed them and the port closed.
std::function<std::string()> simulatedDeviceWritten(const std::string& target) {
    auto f = std::make_shared<SimFixture>();
    std::string error;
    if (!f->box.keepMemoriesIn(target, error))
        return [error] { return error; };
    f->showImage(SimFixture::testImage());
    return [f] {
        f->ops.WriteDevice1Click(WriteOptions{});
        return f->box.fileError();
    };
}

std::vector<WrittenFileKind> burnwellFiles() {
    return {
        {"Settings", "burnwell.ini", settingsLeft, "[Mine]\r\nkept=1\r\n",
         "The settings could not be saved:\r"},
        {"DeviceTable", "KmcDefs.ini", deviceTableOk, FlowFixture::DeviceTableText,
         "The device table could not be saved:\r"},
        {"HexFile", "saved.hex", hexFileSaved, ":00000001FF\r\n", "Could not write HEX file '"},
        {"SimulatedDevice", "device.hex", simulatedDeviceWritten,
         simDeviceText(SimulatedDevice(SimFixture::smallDevice())), "simulated device file '"},
    };
}

class WrittenFiles : public testing::TestWithParam<std::tuple<WrittenFileKind, TargetCase>> {};

} // namespace

TEST_P(WrittenFiles, ReplaceOnlyWhatTheyMay) {
    checkWrittenFile(std::get<0>(GetParam()), std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Burnwell, WrittenFiles, testing::ValuesIn(writtenFileCases(burnwellFiles())),
                         writtenFileCaseName);

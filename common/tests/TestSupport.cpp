#include "TestSupport.h"

#include <filesystem>
#include <unistd.h>

std::string tempPath(const std::string& name) {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("zel_common_tests_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

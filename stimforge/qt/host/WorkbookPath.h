#pragma once
// The workbook a host names for the builder to load: the path it was given, made absolute, so that the
// builder's project-relative names do not depend on the host's current folder.
#include "HostInterfaces.h"

#include <filesystem>
#include <string>

namespace stimforge {

class WorkbookPath : public PathProvider {
public:
    explicit WorkbookPath(const std::string& path) : cPath(std::filesystem::absolute(path).string()) {}
    std::optional<std::string> workbookPath() override { return cPath; }

private:
    std::string cPath;
};

} // namespace stimforge

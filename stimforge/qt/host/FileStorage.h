#pragma once
// The host's storage of the control's state: a folder with one file per stream, written atomically.
#include "ControlInterfaces.h"

#include <string>

namespace stimforge {

class FileStorage : public Storage {
public:
    explicit FileStorage(std::string folder) : cFolder(std::move(folder)) {}
    // $XDG_CONFIG_HOME/stimforge/state, or the same under $HOME/.config; empty when neither is set.
    static std::string defaultFolder();

    const std::string& folder() const { return cFolder; }
    std::string streamPath(const std::string& name) const { return cFolder + "/" + name; }
    bool hasStream(const std::string& name) const;

    std::optional<std::string> readStream(const std::string& name, size_t limit) override;
    bool writeStream(const std::string& name, const std::string& bytes) override;

private:
    std::string cFolder;
};

} // namespace stimforge

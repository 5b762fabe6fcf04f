#pragma once
#include <ostream>
#include <string>

// A directory name with an existence test.
class DirInfo {
public:
    explicit DirInfo(const std::string& name) : cName(name) {}

    const std::string& name() const { return cName; }
    bool dirExists() const;
    void print(std::ostream& out) const;

private:
    std::string cName;
};

#pragma once
#include <map>
#include <string>

// A named trace switch. A trace point tests a temporary switch named after the traced operation; no run
// of the programs turns one on, so trace output stays silent.
class Debug {
public:
    explicit Debug(const std::string& name);
    Debug(const std::string& name, int value);

    explicit operator bool() const;

    static void cleanup();

    static std::map<std::string, int> cSwitch;

private:
    std::string cName;
};

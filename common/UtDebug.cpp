/*
 * Keeps trace switches in one map shared by name; testing a name that cleanup removed adds it
 * again as 0.
 */
#include "UtDebug.h"

std::map<std::string, int> Debug::cSwitch;

Debug::Debug(const std::string& name) : cName(name) {
    // An existing value stays, so a temporary made at a trace point cannot reset a switch.
    cSwitch.try_emplace(name, 0);
}

Debug::Debug(const std::string& name, int value) : cName(name) {
    cSwitch[name] = value;
}

Debug::operator bool() const {
    return cSwitch[cName] != 0;
}

void Debug::cleanup() {
    cSwitch.clear();
}

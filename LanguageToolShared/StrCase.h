#pragma once
// Whole-string equality with letters compared without regard to case and every other character exactly,
// as mnemonics and device names are compared.

// True when both strings are equal ignoring the case of ASCII letters; a null pointer equals nothing.
inline bool equalsIgnoreCase(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) {
        return false;
    }
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (lower(*a) != lower(*b)) {
            return false;
        }
    }
    return *a == *b;
}

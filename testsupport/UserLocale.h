#pragma once
// A user's language settings for the length of a test: the C library's locale as a desktop program takes
// it from the environment when it starts, with the one before it put back at the end. Locales are
// installed one by one on a machine; a test asks whether this one was before it relies on it.
#include <clocale>
#include <string>

class UserLocale {
public:
    explicit UserLocale(const char* name) : cPrevious(std::setlocale(LC_ALL, nullptr)) {
        cInstalled = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~UserLocale() { std::setlocale(LC_ALL, cPrevious.c_str()); }
    UserLocale(const UserLocale&) = delete;
    UserLocale& operator=(const UserLocale&) = delete;

    bool installed() const { return cInstalled; }

private:
    std::string cPrevious;
    bool cInstalled = false;
};

// The locales whose letter classes and case folding differ most from the C locale's: in a Turkish one
// the C library's 'I' and 'i' are no case pair (and in its single-byte form they fold to other letters),
// and a single-byte Western one counts accented bytes as letters.
inline const char* const kUserLocales[] = {"tr_TR.UTF-8", "tr_TR.ISO-8859-9", "de_DE.ISO-8859-1",
                                           "de_DE.UTF-8"};

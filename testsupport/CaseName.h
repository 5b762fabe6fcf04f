#pragma once
// Names of parameterised tests made of their cases' labels, so that a failure names its case.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

// The label's letters and digits; every other run of characters becomes one '_', none at either end.
// The labels of one table must stay distinct in this form: the test program refuses duplicate names.
inline std::string caseName(std::string_view label) {
    std::string name;
    bool gap = false;
    for (char c : label) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            if (gap && !name.empty())
                name += '_';
            name += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    return name.empty() ? "unnamed" : name;
}

// For INSTANTIATE_TEST_SUITE_P: names each test after its case's `label`.
struct ByLabel {
    template <typename Case> std::string operator()(const testing::TestParamInfo<Case>& info) const {
        return caseName(info.param.label);
    }
};

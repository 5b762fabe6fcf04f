#pragma once
// How the page models read the numbers and "h:m:s" times a user types, written from the pages' rules and
// not from the builder's code.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace stimforge::test {

// The decimal number of the text's leading digits; 0 when it starts with none.
inline uint64_t leadingNumber(const std::string& text) {
    uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    return n;
}

// Seconds of an "h:m:s" text (empty fields skipped, at most three read), or nothing when no field is
// given or minutes or seconds pass 59.
inline std::optional<uint64_t> hmsSeconds(const std::string& text) {
    std::vector<std::string> fields;
    std::string field;
    for (char c : text + ":") {
        if (c != ':') {
            field += c;
        } else if (!field.empty()) {
            fields.push_back(field);
            field.clear();
        }
    }
    if (fields.empty())
        return std::nullopt;
    uint64_t total = leadingNumber(fields[0]);
    for (size_t i = 1; i < fields.size() && i < 3; ++i) {
        const uint64_t part = leadingNumber(fields[i]);
        if (part > 59)
            return std::nullopt;
        total = total * 60 + part;
    }
    return total;
}

} // namespace stimforge::test

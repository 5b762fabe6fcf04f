#pragma once
// The enumerations of HostInterfaces.h served from a list that the enumeration keeps: the in-memory
// doubles and the host application hand the builder their names and symbols this way.
#include "HostInterfaces.h"

#include <utility>
#include <vector>

namespace stimforge {

template <class Enum, class Item> class ListEnum : public Enum {
public:
    explicit ListEnum(std::vector<Item> items) : cItems(std::move(items)) {}
    bool next(Item& item) override {
        if (cNext >= cItems.size())
            return false;
        item = cItems[cNext++];
        return true;
    }

protected:
    std::vector<Item> cItems;
    size_t cNext = 0;
};

// A list of signal names, which the builder may read again from its start.
class SignalListEnum final : public ListEnum<StimSignalEnum, StimSignal> {
public:
    using ListEnum::ListEnum;
    void reset() override { cNext = 0; }
};

using SymbolListEnum = ListEnum<ProgramSymbolEnum, ProgramSymbol>;

} // namespace stimforge

#pragma once
// The model of the "Add/Remove Pin/Registers" dialog (help topic 1303): the signals a page has chosen and
// the ones still available under a filter. A front end shows it and calls these operations for its
// buttons; the page takes `selected()` after OK.
#include "HostInterfaces.h"

#include <string>
#include <vector>

namespace stimforge {

struct PickedSignal {
    std::string name;
    int kind = 0;  // SignalKind
    int width = 0; // bits
};

enum class PickerFilter { SfrAndBitfield = 0, PinOnly = 1, AllSignals = 2 };

class SignalPicker {
public:
    static constexpr int kHelpTopic = 1303;
    static constexpr const char* kCaption = "Add/Remove Pin/Registers";
    // Entries one press of Add or Remove handles at most.
    static constexpr size_t kMostPerPress = 100;

    // The filter starts at "All Signals".
    SignalPicker(StimCtrl* stimCtrl, std::vector<PickedSignal> selected);

    // "SFR and Bitfield", "Pin Only", "All Signals".
    static const char* filterName(PickerFilter filter);
    PickerFilter filter() const { return cFilter; }
    // Refills the available list from the stimulus controller: registers and bit fields, pins, or all
    // three; names already selected are not offered (their selected entries take the kind and width read).
    void setFilter(PickerFilter filter);

    // Sorted by name.
    const std::vector<PickedSignal>& available() const { return cAvailable; }
    // In the page's order.
    const std::vector<PickedSignal>& selected() const { return cSelected; }

    // "Add" (or a double-click): the available entries at these indexes, in list order, go to the end of
    // the selected list.
    void add(std::vector<size_t> availableIndexes);
    // "Remove" (or a double-click): the selected entries at these indexes leave; each returns to the
    // available list when the filter offers it.
    void remove(std::vector<size_t> selectedIndexes);
    // "Move Up" / "Move Down" of the selected entry at `index`; the entry's new index.
    size_t moveUp(size_t index);
    size_t moveDown(size_t index);

    // Conveniences for scripts: the same by name (names not in the list are ignored).
    void addNames(const std::vector<std::string>& names);
    void removeNames(const std::vector<std::string>& names);

private:
    bool offeredByFilter(const PickedSignal& signal) const;
    void sortAvailable();

    StimCtrl* cStimCtrl;
    PickerFilter cFilter = PickerFilter::AllSignals;
    std::vector<PickedSignal> cAvailable;
    std::vector<PickedSignal> cSelected;
};

} // namespace stimforge

/*
 * Moves signals between an available list and a selected list, as the dialog's buttons ask.
 * setFilter rebuilds the available side from the stimulus controller, leaving out names already
 * selected, and the constructor runs it once so that the model is usable at once. Add and remove
 * take indexes into the lists as they stand before the call; both lists shift afterwards, so a
 * front end must read them again. The available list is kept sorted, while the selected one keeps
 * the order the user gives it.
 */
#include "SignalPicker.h"

#include "AsciiText.h"
#include "SignalCatalog.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace stimforge {

namespace {

// Sorted as a sorted list box shows its entries: letter case aside first. Only ASCII letters fold: the
// C library's folding follows the user's language, and in a Turkish one 'I' and 'i' are no pair.
bool listOrder(const PickedSignal& a, const PickedSignal& b) {
    // Names that differ only in letter case fall through both tests to the exact comparison, which
    // gives them a fixed order as well.
    if (lessIgnoringCase(a.name, b.name))
        return true;
    if (lessIgnoringCase(b.name, a.name))
        return false;
    return a.name < b.name;
}

// The indexes inside 0..size-1, ascending, each once, at most `most` of them.
std::vector<size_t> pressed(std::vector<size_t> indexes, size_t size, size_t most) {
    // Sorting comes first because unique drops only neighbouring repeats. Indexes out of range go
    // before the cut, so they use up none of the `most` places: 3, 1, 3, 9 in a list of five
    // become 1, 3.
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    std::erase_if(indexes, [size](size_t i) { return i >= size; });
    if (indexes.size() > most)
        indexes.resize(most);
    return indexes;
}

} // namespace

SignalPicker::SignalPicker(StimCtrl* stimCtrl, std::vector<PickedSignal> selected)
    : cStimCtrl(stimCtrl), cSelected(std::move(selected)) {
    // Besides filling the available list, this overwrites the kind and width of the given entries
    // whose names the controller reports.
    setFilter(PickerFilter::AllSignals);
}

const char* SignalPicker::filterName(PickerFilter filter) {
    switch (filter) {
    case PickerFilter::SfrAndBitfield:
        return "SFR and Bitfield";
    case PickerFilter::PinOnly:
        return "Pin Only";
    case PickerFilter::AllSignals:
        break;
    }
    return "All Signals";
}

void SignalPicker::setFilter(PickerFilter filter) {
    cFilter = filter;
    cAvailable.clear();
    std::vector<std::pair<int, int>> kinds; // idType, kind
    if (filter != PickerFilter::PinOnly) {
        kinds.push_back({SignalCatalog::kRegisterIdType, kRegisterSignal});
        kinds.push_back({SignalCatalog::kBitFieldIdType, kBitFieldSignal});
    }
    if (filter != PickerFilter::SfrAndBitfield)
        kinds.push_back({SignalCatalog::kPinIdType, kPinSignal});
    // A name reported under two kinds is offered once, with the kind read first: register, then
    // bit field, then pin.
    std::unordered_set<std::string> offered;
    // The first selected entry of each name, looked up for every signal offered.
    std::unordered_map<std::string, size_t> selectedIndexOf;
    // emplace keeps the index already stored, so with a repeated name the first entry is the one
    // updated.
    for (size_t i = 0; i < cSelected.size(); ++i)
        selectedIndexOf.emplace(cSelected[i].name, i);
    for (auto [idType, kind] : kinds) {
        // Without a controller, or when it returns no enumerator, the kind adds nothing; the
        // selected entries stay.
        std::unique_ptr<StimSignalEnum> names = cStimCtrl ? cStimCtrl->GetStimNames(idType) : nullptr;
        if (!names)
            continue;
        names->reset();
        StimSignal signal;
        while (names->next(signal)) {
            auto chosen = selectedIndexOf.find(signal.name);
            if (chosen != selectedIndexOf.end()) {
                cSelected[chosen->second].kind = kind;
                cSelected[chosen->second].width = signal.bitLen;
            } else if (offered.insert(signal.name).second) {
                cAvailable.push_back({signal.name, kind, signal.bitLen});
            }
        }
    }
    sortAvailable();
}

void SignalPicker::sortAvailable() {
    std::stable_sort(cAvailable.begin(), cAvailable.end(), listOrder);
}

bool SignalPicker::offeredByFilter(const PickedSignal& signal) const {
    if (cFilter == PickerFilter::AllSignals)
        return true;
    // A name whose field type the controller knows counts as a register or bit field, and the rest
    // count as pins. The stored kind is not consulted, so without a controller everything counts
    // as a pin.
    bool known = cStimCtrl && cStimCtrl->GetSFRFieldType(signal.name).has_value();
    return cFilter == PickerFilter::SfrAndBitfield ? known : !known;
}

void SignalPicker::add(std::vector<size_t> availableIndexes) {
    std::vector<size_t> moving = pressed(std::move(availableIndexes), cAvailable.size(), kMostPerPress);
    // All entries are copied before the first erase, while the indexes still fit the list.
    for (size_t i : moving)
        cSelected.push_back(cAvailable[i]);
    // Erases from the back, so the lower indexes stay valid: of 1 and 3, taking 1 first would move
    // entry 3 to 2. What remains is still sorted.
    for (auto it = moving.rbegin(); it != moving.rend(); ++it)
        cAvailable.erase(cAvailable.begin() + static_cast<std::ptrdiff_t>(*it));
}

void SignalPicker::remove(std::vector<size_t> selectedIndexes) {
    std::vector<size_t> leaving = pressed(std::move(selectedIndexes), cSelected.size(), kMostPerPress);
    for (auto it = leaving.rbegin(); it != leaving.rend(); ++it) {
        // A copy, because the erase on the next line ends the entry's place in the list.
        PickedSignal signal = cSelected[*it];
        cSelected.erase(cSelected.begin() + static_cast<std::ptrdiff_t>(*it));
        if (offeredByFilter(signal))
            cAvailable.push_back(signal);
    }
    // Returned entries were appended in reverse order, so one sort at the end puts them in place.
    sortAvailable();
}

size_t SignalPicker::moveUp(size_t index) {
    // The first entry, or an index outside the list, changes nothing and comes back as it was, so
    // a front end can select the result directly.
    if (index == 0 || index >= cSelected.size())
        return index;
    std::swap(cSelected[index], cSelected[index - 1]);
    return index - 1;
}

size_t SignalPicker::moveDown(size_t index) {
    // Adding to the index rather than subtracting from size() keeps the test right for an empty
    // list, where size() - 1 would wrap around.
    if (index + 1 >= cSelected.size())
        return index;
    std::swap(cSelected[index], cSelected[index + 1]);
    return index + 1;
}

void SignalPicker::addNames(const std::vector<std::string>& names) {
    // Each name is a press of its own, so kMostPerPress does not limit the number of names, and
    // they are selected in the order given instead of list order.
    for (const std::string& name : names)
        for (size_t i = 0; i < cAvailable.size(); ++i)
            if (cAvailable[i].name == name) {
                add({i});
                break;
            }
}

void SignalPicker::removeNames(const std::vector<std::string>& names) {
    for (const std::string& name : names)
        for (size_t i = 0; i < cSelected.size(); ++i)
            if (cSelected[i].name == name) {
                remove({i});
                // The list has just shifted, so the scan stops here; a name given twice removes
                // two entries of that name if there are two.
                break;
            }
}

} // namespace stimforge

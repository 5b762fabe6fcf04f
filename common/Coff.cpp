/*
 * Reads and writes the names of COFF section headers, symbols and file aux records, and converts
 * between section flags and section kinds. Names of up to eight characters sit in the header or
 * symbol itself, longer ones are kept as a key into the string table. Small overloads for the two
 * record types let one storeName template serve both. A name's key is found by searching the table
 * directly or through a StringIndex built over it; both give the smallest key.
 */
#include "Coff.h"

#include "UtError.h"
#include "UtMisc.h"

#include <cstring>

namespace {

std::string_view lookup(const Coff::StringTable& strTbl, uint32_t key, const char* missing,
                        const char* where) {
    auto it = strTbl.find(static_cast<int>(key));
    // The table's keys are ints, so a key above 0x7FFFFFFF would turn negative in the cast and is
    // refused whatever find gave. The report must not return, as `it` is dereferenced next.
    if (key > 0x7FFFFFFFu || it == strTbl.end())
        Error::report(Error::error, where, missing, true);
    return it->second;
}

int smallestKeyOf(const Coff::StringTable& strTbl, const std::string& name) {
    // Walks the table for each name, so setting many names is cheaper through a StringIndex.
    for (const auto& [key, text] : strTbl)
        if (text == name)
            return key;
    return -1;
}

void failMissing(const char* what, const std::string& name) {
    Error::report(
        Error::error, "Coff::setName()",
        std::string("Could not find ") + what + " name '" + printableText(name) + "' in string table.", true);
}

char (&nameField(scnhdr& h))[8] {
    return h._s_name;
}
char (&nameField(syment& s))[8] {
    return s._n_name;
}
void setKey(scnhdr& h, uint32_t key) {
    // Zero in the first half of the name field is COFF's mark that the second half is a string
    // table key.
    h._s_zeroes = 0;
    h._s_offset = key;
}
void setKey(syment& s, uint32_t key) {
    s._n_zeroes = 0;
    s._n_offset = key;
}
const char* recordKind(const scnhdr&) {
    return "section";
}
const char* recordKind(const syment&) {
    return "symbol";
}

// Up to 8 characters inline, NUL-padded; longer names by the key that `findKey` gives.
template <class Record, class FindKey> void storeName(Record& r, const std::string& name, FindKey findKey) {
    if (name.size() <= 8) {
        // Clearing first keeps bytes of an earlier name out of a shorter one: "main" is followed
        // by four zeros. A name of exactly eight characters fills the field and has no NUL.
        std::memset(nameField(r), 0, 8);
        std::memcpy(nameField(r), name.data(), name.size());
        return;
    }
    int key = findKey(name);
    // Nothing is added to the table here: a long name must be in it before its record is named.
    if (key < 0)
        failMissing(recordKind(r), name);
    setKey(r, static_cast<uint32_t>(key));
}

} // namespace

std::string Coff::getName(const scnhdr& h, const StringTable& strTbl) {
    if (!needsString(h))
        return inlineName(h._s_name);
    return std::string(
        lookup(strTbl, h._s_offset, "Unable to find section name in string table.", "Coff::getName()"));
}

std::string Coff::getName(const syment& s, const StringTable& strTbl) {
    if (!needsString(s))
        return inlineName(s._n_name);
    return std::string(
        lookup(strTbl, s._n_offset, "Unable to find symbol name in string table.", "Coff::getName()"));
}

std::string_view Coff::getNameView(const syment& s, const StringTable& strTbl) {
    // A short name is viewed inside `s` itself, so the view must not outlive that record. strnlen
    // stops at 8 because a full field has no NUL.
    if (!needsString(s))
        return std::string_view(s._n_name, strnlen(s._n_name, 8));
    return lookup(strTbl, s._n_offset, "Unable to find symbol name in string table.", "Coff::getName()");
}

std::string Coff::getName(const aux_file& f, const StringTable& strTbl) {
    return std::string(getNameView(f, strTbl));
}

std::string_view Coff::getNameView(const aux_file& f, const StringTable& strTbl) {
    // x_offset is taken as a key whatever the name's length; no inline form is tried.
    return lookup(strTbl, f.x_offset, "Unable to find aux_file name in string table.", "Coff::getName()");
}

void Coff::setName(scnhdr& h, const StringTable& strTbl, const std::string& name) {
    storeName(h, name, [&](const std::string& text) { return smallestKeyOf(strTbl, text); });
}

void Coff::setName(syment& s, const StringTable& strTbl, const std::string& name) {
    storeName(s, name, [&](const std::string& text) { return smallestKeyOf(strTbl, text); });
}

Coff::ScnType Coff::getScnType(const scnhdr& h) {
    // The order of the tests decides when several kind flags are set: a header with both STYP_TEXT
    // and STYP_DATA counts as code.
    if (h.s_flags & STYP_TEXT)
        return code;
    if (h.s_flags & STYP_DATA)
        return idata;
    if (h.s_flags & STYP_BSS)
        return udata;
    if (h.s_flags & STYP_ROMDATA)
        return romdata;
    if (h.s_flags & STYP_ACTREC)
        return actrec;
    return unknown;
}

void Coff::setScnFlags(scnhdr& h, ScnType type, bool abs, bool shared, bool access) {
    // Indexed by the ScnType value, so the entries must stay in the order of the enumerators.
    static constexpr uint32_t kindFlag[] = {0, STYP_TEXT, STYP_DATA, STYP_BSS, STYP_ROMDATA, STYP_ACTREC};
    uint32_t flags = (abs ? STYP_ABS : 0) | (shared ? STYP_SHARED : 0) | (access ? STYP_ACCESS : 0);
    if (type >= unknown && type <= actrec)
        flags |= kindFlag[type];
    // Replaces the whole field: flags set earlier and not among the arguments are lost.
    h.s_flags = flags;
}

StringIndex::StringIndex(const Coff::StringTable& strTbl) : cTable(strTbl) {
    cKeys.reserve(strTbl.size());
    // Ascending key order, so the first key entered for a text is its smallest.
    for (const auto& [key, text] : strTbl)
        cKeys.try_emplace(std::string(text), key);
}

int StringIndex::find(const std::string& text) const {
    auto it = cKeys.find(text);
    // The same -1 as smallestKeyOf, which storeName reports as a missing name.
    return it == cKeys.end() ? -1 : it->second;
}

void setName(scnhdr& h, const StringIndex& index, const std::string& name) {
    storeName(h, name, [&](const std::string& text) { return index.find(text); });
}

void setName(syment& s, const StringIndex& index, const std::string& name) {
    storeName(s, name, [&](const std::string& text) { return index.find(text); });
}

// Trace dumps of the records and of a whole model.
#include "Coff.h"

#include "AsciiText.h"
#include "UtMisc.h"

namespace {

// Names come from the file as they are: a control character of theirs would end a line of the dump or
// reach the terminal as a command, so the dump shows it as \x and two hexadecimal digits.
std::string shownName(const char (&name)[8]) {
    // The name is cut at its first NUL before escaping, so the padding bytes are not shown as
    // \x00.
    return printableText(inlineName(name));
}

// Turns the output argument of ctimeText into a return value, so that the text can stand inside a
// chain of << operators.
std::string timeText(uint32_t stamp) {
    std::string text;
    ctimeText(stamp, text);
    return text;
}

// int8_t is a character type, which a stream would write as a character. Widened to int it prints
// as a signed number: C_EXT appears as 2.
int sdec(int8_t value) {
    return value;
}

} // namespace

void print(const filehdr& r, std::ostream& out) {
    out << "File Header: " << std::endl;
    out << "f_magic=" << r.f_magic << std::endl;
    out << "f_nscns=" << r.f_nscns << std::endl;
    out << "f_timdat=" << r.f_timdat << " (" << timeText(r.f_timdat) << ") " << std::endl;
    // The second argument of hexPrint follows the width of the field in bytes: 4 for a 32-bit
    // field, 2 for a 16-bit one, 1 for an 8-bit one. Keep the two in step when a field changes.
    out << "f_symptr=" << hexPrint(r.f_symptr, 4) << std::endl;
    out << "f_nsyms=" << r.f_nsyms << std::endl;
    out << "f_opthdr=" << r.f_opthdr << std::endl;
    out << "f_flags=" << hexPrint(r.f_flags, 2) << std::endl;
}

void print(const opthdr& r, std::ostream& out) {
    out << "Optional Header: " << std::endl;
    out << "magic=" << r.magic << std::endl;
    out << "vstamp=" << r.vstamp << std::endl;
    out << "proc_type=" << hexPrint(r.proc_type, 4) << std::endl;
    out << "rom_width_bits=" << r.rom_width_bits << std::endl;
    out << "ram_width_bits=" << r.ram_width_bits << std::endl;
}

void print(const scnhdr& r, std::ostream& out) {
    out << "Section Header: " << std::endl;
    // A record printed alone has no string table at hand, so a long name is shown as its key,
    // which can be looked up in the string table at the end of a model's dump. This also avoids
    // getName, for which a missing key is fatal.
    if (!Coff::needsString(r))
        out << "_s_name=" << shownName(r._s_name) << std::endl;
    else
        out << "_s_offset=" << r._s_offset << std::endl;
    out << "s_paddr=" << hexPrint(r.s_paddr, 4) << std::endl;
    out << "s_vaddr=" << hexPrint(r.s_vaddr, 4) << std::endl;
    out << "s_size=" << hexPrint(r.s_size, 4) << std::endl;
    out << "s_scnptr=" << hexPrint(r.s_scnptr, 4) << std::endl;
    out << "s_relptr=" << hexPrint(r.s_relptr, 4) << std::endl;
    out << "s_lnnoptr=" << hexPrint(r.s_lnnoptr, 4) << std::endl;
    out << "s_nreloc=" << r.s_nreloc << std::endl;
    out << "s_nlnno=" << r.s_nlnno << std::endl;
    out << "s_flags=" << hexPrint(r.s_flags, 4) << std::endl;
}

void print(const gnu_lineno& r, std::ostream& out) {
    out << "Gnu Line Number: " << std::endl;
    // The line number decides which member of the union is valid. Zero marks a record that names a
    // function symbol, which the reader applies to the records after it; another value means that
    // the union holds an address.
    if (r.l_lnno != 0) {
        out << "l_paddr=" << hexPrint(r.l_paddr, 4) << std::endl;
        out << "l_lnno=" << r.l_lnno << std::endl;
    } else {
        out << "l_symndx=" << r.l_symndx << std::endl;
    }
}

void print(const reloc& r, std::ostream& out) {
    out << "Relocation: r_vaddr=" << hexPrint(r.r_vaddr, 4) << ", r_symndx=" << r.r_symndx
        << ", r_offset=" << r.r_offset << ", r_type=" << r.r_type << std::endl;
}

void print(const coff_lineno& r, std::ostream& out) {
    out << "Line Number: l_srcndx=" << r.l_srcndx << ", l_lnno=" << r.l_lnno
        << ", l_paddr=" << hexPrint(r.l_paddr, 4) << ", l_flags=" << hexPrint(r.l_flags, 2)
        << ", l_fcnndx=" << r.l_fcnndx << std::endl;
}

void print(const syment& r, std::ostream& out) {
    out << "Symbol: ";
    // The same choice as for a section header: with the first four name bytes zero, the other four
    // are a string-table key and not text.
    if (!Coff::needsString(r))
        out << "_n_name=" << shownName(r._n_name);
    else
        out << "_n_offset=" << r._n_offset;
    // n_sclass and n_numaux are one byte wide and would print as characters, hence sdec for the
    // signed one and the widening to unsigned for the other.
    out << ", n_value=" << hexPrint(r.n_value, 4) << ", n_scnum=" << r.n_scnum
        << ", n_type=" << hexPrint(r.n_type, 2) << ", n_sclass=" << sdec(r.n_sclass)
        << ", n_numaux=" << unsigned{r.n_numaux} << std::endl;
}

void print(const aux_file& r, std::ostream& out) {
    out << "Aux File: x_offset=" << r.x_offset << ", x_incline=" << r.x_incline
        << ", x_flags=" << hexPrint(r.x_flags, 1) << std::endl;
}

void print(const aux_scn& r, std::ostream& out) {
    out << "Aux Scn: x_scnlen=" << r.x_scnlen << ", x_nreloc=" << r.x_nreloc << ", x_nlinno=" << r.x_nlinno
        << std::endl;
}

void print(const aux_tag& r, std::ostream& out) {
    out << "Aux Tag: x_size=" << r.x_size << ", x_endndx=" << r.x_endndx << std::endl;
}

void print(const aux_eos& r, std::ostream& out) {
    out << "Aux Eos: x_tagndx=" << r.x_tagndx << ", x_size=" << r.x_size << std::endl;
}

void print(const aux_fcn& r, std::ostream& out) {
    out << "Aux Fcn: x_tagndx=" << r.x_tagndx << " (unused?), x_size=" << r.x_size
        << " (unused?), x_lnnoptr=" << hexPrint(r.x_lnnoptr, 4) << ", x_endndx=" << r.x_endndx
        << ", x_actscnum=" << r.x_actscnum << std::endl;
}

void print(const aux_arr& r, std::ostream& out) {
    out << "Aux Arr: x_tagndx=" << r.x_tagndx << " (unused?), x_lnno=" << r.x_lnno
        << " (unused?), x_size=" << r.x_size;
    // The four dimensions are printed even when zero, since the record holds no count of those in
    // use.
    for (int d = 0; d < 4; ++d)
        out << ", x_dimen[" << d << "]=" << r.x_dimen[d];
    out << std::endl;
}

void print(const aux_eobf& r, std::ostream& out) {
    out << "Aux Eobf: x_srcndx=" << r.x_srcndx << ", x_lnno=" << r.x_lnno << std::endl;
}

void print(const aux_bobf& r, std::ostream& out) {
    out << "Aux Bobf: x_srcndx=" << r.x_srcndx << ", x_lnno=" << r.x_lnno << ", x_endndx=" << r.x_endndx
        << std::endl;
}

void print(const aux_var& r, std::ostream& out) {
    out << "Aux Var: x_tagndx=" << r.x_tagndx << ", x_size=" << r.x_size << std::endl;
}

void print(const aux_field& r, std::ostream& out) {
    out << "Aux Field: x_size=" << r.x_size << std::endl;
}

void print(const aux_fcn_calls& r, std::ostream& out) {
    out << "Aux Calls: x_calleendx=" << r.x_calleendx << ", x_is_interrupt=" << r.x_is_interrupt << std::endl;
}

namespace {

// Shows one symbol-table slot as the record that `kind` names. The kind must come from the caller,
// because the 18 bytes carry no mark of their own. auxOf copies them into the chosen type, and
// that type selects the print overload.
void printSlot(int kind, const syment& slot, std::ostream& out) {
    switch (kind) {
    case AUX_FILE:
        return print(auxOf<aux_file>(slot), out);
    case AUX_SCN:
        return print(auxOf<aux_scn>(slot), out);
    case AUX_TAG:
        return print(auxOf<aux_tag>(slot), out);
    case AUX_EOS:
        return print(auxOf<aux_eos>(slot), out);
    case AUX_FCN:
        return print(auxOf<aux_fcn>(slot), out);
    case AUX_ARR:
        return print(auxOf<aux_arr>(slot), out);
    case AUX_EOBF:
        return print(auxOf<aux_eobf>(slot), out);
    case AUX_BOBF:
        return print(auxOf<aux_bobf>(slot), out);
    case AUX_VAR:
        return print(auxOf<aux_var>(slot), out);
    // hasAux does not return this kind; the reader gives it to the second and later auxiliary
    // entries of a symbol.
    case AUX_FCN_CALLS:
        return print(auxOf<aux_fcn_calls>(slot), out);
    case AUX_FIELD:
        return print(auxOf<aux_field>(slot), out);
    // AUX_NONE arrives here, which is how an ordinary symbol is printed.
    default:
        return print(slot, out);
    }
}

// Serves both the line-number and the relocation map; the entry type selects the print overload. A
// section with no list, or an empty one, prints nothing, not even the closing blank line.
template <class Map> void printList(const Map& lists, const std::string& name, std::ostream& out) {
    auto it = lists.find(name);
    if (it == lists.end() || it->second.empty())
        return;
    for (const auto& entry : it->second)
        print(entry, out);
    out << std::endl;
}

} // namespace

// Dumps headers, then sections, then symbols and strings. Inside this member the name `print`
// means Coff::print, so the record overloads need the leading `::`.
void Coff::print(std::ostream& out) const {
    out << "CoffFile: " << std::endl << std::endl;
    ::print(cFileHdr, out);
    out << std::endl;
    ::print(cOptHdr, out);
    out << std::endl;
    // Walking cScnNum gives the sections in number order; cScnHdr would give them sorted by name.
    for (const auto& [number, name] : cScnNum) {
        // The maps are searched with find because operator[] would insert a missing name and
        // cannot be used in a const method. A section without a header or raw data is still listed
        // with what it has.
        auto header = cScnHdr.find(name);
        if (header != cScnHdr.end())
            ::print(header->second, out);
        out << std::endl;
        printList(cLineNum, name, out);
        printList(cReloc, name, out);
        out << "Raw Data: " << std::endl;
        auto raw = cRawData.find(name);
        if (raw != cRawData.end()) {
            raw->second.print(out);
            out << std::endl << std::endl;
        }
    }
    out << "Symbol Table: " << std::endl;
    // Auxiliary entries take indexes of their own: a symbol at 5 with two of them fills slots 5 to
    // 7, and the next symbol is Index[8].
    for (size_t i = 0; i < cSymTbl.size(); ++i) {
        out << "Index[" << i << "]= ";
        // A slot beyond the end of cAuxType is printed as a plain symbol instead of being read out
        // of range.
        printSlot(i < cAuxType.size() ? cAuxType[i] : AUX_NONE, cSymTbl[i], out);
    }
    if (!cSymTbl.empty())
        out << std::endl;
    out << "String Table: " << std::endl;
    // Keys are byte offsets that count the 4-byte length in front of the table: in a table read
    // from a file the first string has key 4, and if it is "abc" the next has key 8, its NUL
    // included.
    for (const auto& [key, text] : cStrTbl)
        out << "Offset[" << key << "]= " << printableText(text) << std::endl;
    if (!cStrTbl.empty())
        out << std::endl;
}

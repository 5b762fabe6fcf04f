#pragma once
// The on-disk records of the object format, with the flag values, storage classes, auxiliary kinds,
// relocation types and the small predicates on records. Every record is a packed little-endian structure
// whose in-memory layout is its file layout, so that it is read and written as one block.
#include <bit>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

static_assert(std::endian::native == std::endian::little, "records are stored in host byte order");

constexpr uint16_t COFF_MAGIC = 0x1234;
constexpr uint16_t OPTHDR_SIZE = 16;

// File-header flags.
constexpr uint16_t F_RELFLG = 0x0001;
constexpr uint16_t F_EXEC = 0x0002;
constexpr uint16_t F_LNNO = 0x0004;
constexpr uint16_t F_LSYMS = 0x0080;
constexpr uint16_t F_EXTENDED = 0x4000;
constexpr uint16_t F_GENERIC = 0x8000;

// Section flags.
constexpr uint32_t STYP_TEXT = 0x00020;
constexpr uint32_t STYP_DATA = 0x00040;
constexpr uint32_t STYP_BSS = 0x00080;
constexpr uint32_t STYP_ROMDATA = 0x00100;
constexpr uint32_t STYP_ABS = 0x01000;
constexpr uint32_t STYP_SHARED = 0x02000;
constexpr uint32_t STYP_OVERLAY = 0x04000;
constexpr uint32_t STYP_ACCESS = 0x08000;
constexpr uint32_t STYP_ACTREC = 0x10000;

// Storage classes.
constexpr int8_t C_EXT = 2;
constexpr int8_t C_STAT = 3;
constexpr int8_t C_LABEL = 6;
constexpr int8_t C_STRTAG = 10;
constexpr int8_t C_UNTAG = 12;
constexpr int8_t C_ENTAG = 15;
constexpr int8_t C_FIELD = 18;
constexpr int8_t C_BLOCK = 100;
constexpr int8_t C_FCN = 101;
constexpr int8_t C_EOS = 102;
constexpr int8_t C_FILE = 103;
constexpr int8_t C_SECTION = 109;

// Auxiliary-entry kinds (not stored in the file).
enum AuxKind {
    AUX_NONE = 0,
    AUX_FILE = 1,
    AUX_SCN = 2,
    AUX_TAG = 3,
    AUX_EOS = 4,
    AUX_FCN = 5,
    AUX_ARR = 6,
    AUX_EOBF = 7,
    AUX_BOBF = 8,
    AUX_VAR = 9,
    AUX_FCN_CALLS = 10,
    AUX_FIELD = 11,
};

// Relocation types, numbered from 1 in this order.
enum RelocType {
    RELOCT_CALL = 1,
    RELOCT_GOTO,
    RELOCT_HIGH,
    RELOCT_LOW,
    RELOCT_P,
    RELOCT_BANKSEL,
    RELOCT_PAGESEL,
    RELOCT_ALL,
    RELOCT_IBANKSEL,
    RELOCT_F,
    RELOCT_TRIS,
    RELOCT_MOVLR,
    RELOCT_MOVLB,
    RELOCT_CALL2,
    RELOCT_FF1,
    RELOCT_FF2,
    RELOCT_LFSR1,
    RELOCT_LFSR2,
    RELOCT_BRA,
    RELOCT_CONDBRA,
    RELOCT_UPPER,
    RELOCT_ACCESS,
    RELOCT_PAGESEL_WREG,
    RELOCT_PAGESEL_BITS,
    RELOCT_SCNSZ_LOW,
    RELOCT_SCNSZ_HIGH,
    RELOCT_SCNSZ_UPPER,
    RELOCT_SCNEND_LOW,
    RELOCT_SCNEND_HIGH,
    RELOCT_SCNEND_UPPER,
    RELOCT_SCNEND_LFSR1,
    RELOCT_SCNEND_LFSR2,
    RELOCT_TRIS_4BIT,
};

#pragma pack(push, 1)

struct filehdr {
    uint16_t f_magic;
    uint16_t f_nscns;
    uint32_t f_timdat;
    uint32_t f_symptr;
    uint32_t f_nsyms;
    uint16_t f_opthdr;
    uint16_t f_flags;
};

struct opthdr {
    uint16_t magic;
    uint16_t vstamp;
    uint32_t proc_type;
    uint32_t rom_width_bits;
    uint32_t ram_width_bits;
};

struct scnhdr {
    union {
        char _s_name[8];
        struct {
            uint32_t _s_zeroes;
            uint32_t _s_offset;
        };
    };
    uint32_t s_paddr;
    uint32_t s_vaddr;
    uint32_t s_size;
    uint32_t s_scnptr;
    uint32_t s_relptr;
    uint32_t s_lnnoptr;
    uint16_t s_nreloc;
    uint16_t s_nlnno;
    uint32_t s_flags;
};

struct reloc {
    uint32_t r_vaddr;
    uint32_t r_symndx;
    int16_t r_offset;
    uint16_t r_type;
};

struct coff_lineno {
    uint32_t l_srcndx;
    uint16_t l_lnno;
    uint32_t l_paddr;
    uint16_t l_flags;
    uint32_t l_fcnndx;
};

// Line-number record of the older layout (read only).
struct gnu_lineno {
    union {
        uint32_t l_paddr;
        uint32_t l_symndx;
    };
    uint16_t l_lnno;
};

struct syment {
    union {
        char _n_name[8];
        struct {
            uint32_t _n_zeroes;
            uint32_t _n_offset;
        };
    };
    uint32_t n_value;
    int16_t n_scnum;
    uint16_t n_type;
    int8_t n_sclass;
    uint8_t n_numaux;
};

// Auxiliary records: each fills one 18-byte slot of the symbol table. Bytes not named are reserved.
struct aux_file {
    uint32_t x_offset;
    uint32_t x_incline;
    uint8_t x_flags;
    uint8_t _reserved[9];
};

struct aux_scn {
    uint32_t x_scnlen;
    uint16_t x_nreloc;
    uint16_t x_nlinno;
    uint8_t _reserved[10];
};

struct aux_tag {
    uint8_t _reserved1[6];
    uint16_t x_size;
    uint8_t _reserved2[4];
    uint32_t x_endndx;
    uint8_t _reserved3[2];
};

struct aux_eos {
    uint32_t x_tagndx;
    uint8_t _reserved1[2];
    uint16_t x_size;
    uint8_t _reserved2[10];
};

struct aux_fcn {
    uint32_t x_tagndx;
    uint32_t x_size;
    uint32_t x_lnnoptr;
    uint32_t x_endndx;
    int16_t x_actscnum;
};

struct aux_arr {
    uint32_t x_tagndx;
    uint16_t x_lnno;
    uint16_t x_size;
    uint16_t x_dimen[4];
    uint8_t _reserved[2];
};

struct aux_eobf {
    uint32_t x_srcndx;
    uint16_t x_lnno;
    uint8_t _reserved[12];
};

struct aux_bobf {
    uint32_t x_srcndx;
    uint16_t x_lnno;
    uint8_t _reserved1[6];
    uint32_t x_endndx;
    uint8_t _reserved2[2];
};

struct aux_var {
    uint32_t x_tagndx;
    uint8_t _reserved1[2];
    uint16_t x_size;
    uint8_t _reserved2[10];
};

struct aux_field {
    uint8_t _reserved1[6];
    uint16_t x_size;
    uint8_t _reserved2[10];
};

struct aux_fcn_calls {
    uint32_t x_calleendx;
    uint32_t x_is_interrupt;
    uint8_t _reserved[10];
};

#pragma pack(pop)

static_assert(sizeof(filehdr) == 20);
static_assert(sizeof(opthdr) == 16);
static_assert(sizeof(scnhdr) == 40);
static_assert(sizeof(reloc) == 12);
static_assert(sizeof(coff_lineno) == 16);
static_assert(sizeof(gnu_lineno) == 6);
static_assert(sizeof(syment) == 18);
static_assert(sizeof(aux_file) == 18 && sizeof(aux_scn) == 18 && sizeof(aux_tag) == 18);
static_assert(sizeof(aux_eos) == 18 && sizeof(aux_fcn) == 18 && sizeof(aux_arr) == 18);
static_assert(sizeof(aux_eobf) == 18 && sizeof(aux_bobf) == 18 && sizeof(aux_var) == 18);
static_assert(sizeof(aux_field) == 18 && sizeof(aux_fcn_calls) == 18);

constexpr uint32_t RELOC_SIZE = sizeof(reloc);
constexpr uint32_t LINENO_SIZE = sizeof(coff_lineno);
constexpr uint32_t SYMENT_SIZE = sizeof(syment);
constexpr uint32_t SCNHDR_SIZE = sizeof(scnhdr);
constexpr uint32_t OLD_RELOC_SIZE = 10;

// An auxiliary record is held inline in its symbol-table slot; these view a slot as a record and back.
template <class Aux> Aux auxOf(const syment& slot) {
    static_assert(sizeof(Aux) == sizeof(syment));
    Aux aux;
    std::memcpy(&aux, &slot, sizeof aux);
    return aux;
}
template <class Aux> syment slotOf(const Aux& aux) {
    static_assert(sizeof(Aux) == sizeof(syment));
    syment slot;
    std::memcpy(&slot, &aux, sizeof slot);
    return slot;
}

// Predicates on records. Those that the linker asks of every symbol are defined here, so that a walk over
// a hundred thousand symbols makes no call for them.
bool isAry(const syment& s);
// The first derived type of the symbol's type is "function" (2).
inline bool isFcn(const syment& s) {
    return (s.n_type >> 4 & 3) == 2;
}
bool isTag(const syment& s);
bool isField(const syment& s);
bool isVar(const syment& s);
bool isScn(const syment& s);
inline bool isRelocatable(const syment& s) {
    if (s.n_scnum <= 0)
        return false;
    switch (s.n_sclass) {
    case C_EXT:
    case C_STAT:
    case C_LABEL:
    case C_BLOCK:
    case C_FCN:
        return true;
    default:
        return false;
    }
}
bool hasRelocation(const filehdr& h);
bool isExecutable(const filehdr& h);
bool hasLineNumbers(const filehdr& h);
bool hasLocalSymbols(const filehdr& h);
bool hasFcnIndex(const coff_lineno& l);
bool isTextScn(const scnhdr& h);
bool isDataScn(const scnhdr& h);
bool isBssScn(const scnhdr& h);
// A section whose contents a reader gives as zeros: uninitialised data, or no bytes in the file.
bool isZeroFilledScn(const scnhdr& h);
bool isRomDataScn(const scnhdr& h);
bool isActRecScn(const scnhdr& h);

// The kind of a symbol's first auxiliary entry.
int hasAux(const syment& s);

// The inline name of a record: the 8 name bytes up to the first NUL.
std::string inlineName(const char (&name)[8]);

bool operator<(const reloc& a, const reloc& b);
bool operator==(const reloc& a, const reloc& b);
bool operator<(const coff_lineno& a, const coff_lineno& b);
bool operator==(const coff_lineno& a, const coff_lineno& b);

// Trace dumps of the records.
void print(const filehdr& r, std::ostream& out);
void print(const opthdr& r, std::ostream& out);
void print(const scnhdr& r, std::ostream& out);
void print(const gnu_lineno& r, std::ostream& out);
void print(const reloc& r, std::ostream& out);
void print(const coff_lineno& r, std::ostream& out);
void print(const syment& r, std::ostream& out);
void print(const aux_file& r, std::ostream& out);
void print(const aux_scn& r, std::ostream& out);
void print(const aux_tag& r, std::ostream& out);
void print(const aux_eos& r, std::ostream& out);
void print(const aux_fcn& r, std::ostream& out);
void print(const aux_arr& r, std::ostream& out);
void print(const aux_eobf& r, std::ostream& out);
void print(const aux_bobf& r, std::ostream& out);
void print(const aux_var& r, std::ostream& out);
void print(const aux_field& r, std::ostream& out);
void print(const aux_fcn_calls& r, std::ostream& out);

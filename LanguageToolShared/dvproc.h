#pragma once
// The device table: every supported device with its processor index, name, 16-bit processor type code,
// core family (instruction set) and the geometry of its program and data memory, plus the arithmetic of
// data-memory banks.
//
// A device is met by its processor type code (the `proc_type` of an object file's optional header) or by
// its name, turned into its processor index (1 to DVS_PROC_COUNT) and from then on asked one getter per
// column. Every function is pure: the table is constant, keeps no state and reads no file.
//
// An index that names no row, and in `convertDvsProcType` a type code that no row has, is an internal
// consistency failure: the program aborts with an assertion naming "LanguageToolShared/dvproc". Callers
// that meet a type code from a file test it with `isDvsProcTypeSupported` first.
//
// Program-memory counts are in program locations (one location holds one program word of ROM-width bits,
// so on Core16E, whose ROM width is 8, they count bytes); data-memory counts are in 8-bit locations.

// Number of rows of the table; the processor indexes are 1 to DVS_PROC_COUNT without gaps.
constexpr int DVS_PROC_COUNT = 303;

// Identity.
const char* getDvsProcName(int procIndex);           // constant text of 5 to 8 characters, never freed
unsigned short getDvsProcType(int procIndex);        // the 16-bit processor type code
int convertDvsProcType(unsigned short procType);     // index of the row with that code; aborts if none
int isDvsProcTypeSupported(unsigned short procType); // 1 when some row has the code, else 0; never fails
// Case-insensitive whole-name lookup: 1 and *procIndex set when found, else 0 and *procIndex unchanged.
int convertDvsProcName(const char* name, int* procIndex);

// Core family: the instruction set (1 Core14, 2 Core16, 3 Core12, 4 Core16E).
int getInstSet(int procIndex);

// Geometry.
unsigned short getRomWidth(int procIndex);        // bits of one program location: 12, 14, 16 or 8
unsigned short getRamWidth(int procIndex);        // bits of one data location: 8
unsigned short getNumberOfPages(int procIndex);   // pages of program memory
unsigned long getProgramLocations(int procIndex); // size of program memory
unsigned long getLocationsPerPage(int procIndex); // family constant
unsigned short getNumberOfBanks(int procIndex);   // banks of data memory
unsigned long getDataLocations(int procIndex);    // size of data memory
unsigned long getLocationsPerBank(int procIndex); // family constant
unsigned long getMaxROMAddr(int procIndex);       // highest program address, family constant
unsigned long getMaxRAMAddr(int procIndex);       // highest data address, family constant
int supports_extended_mode(int procIndex);        // 1 when the device has the Core16E extended mode

// Data-memory banks. The address is never checked against the device's data memory.
unsigned short getDataBankNumber(int procIndex, unsigned long address); // bank, cut to 16 bits
unsigned int getDataBankOffset(int procIndex, unsigned long address);   // offset within the bank
// 1 when the address's offset within its bank is at or above the device's first general-purpose
// register offset (the offsets below it hold special function registers in every bank), else 0.
int isGpr(int procIndex, unsigned long address);

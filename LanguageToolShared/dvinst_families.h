/*
 * Declares the per-family instruction functions and supplies one macro that defines the ones whose
 * bodies differ only in family name and table. On the way in, a program word goes to
 * getInstType_*, and the type it yields is what the operand, relocation and second-word queries
 * take. On the way out, setInstType_* writes the opcode and the setOperand* functions then change
 * the same word in place. No state is kept between calls: whatever sets the families apart sits in
 * the table handed to the engine. The macro's definitions are not inline, so a given family may be
 * expanded in only one source file.
 */
#pragma once
// The family functions behind the dispatchers of dvinst.h, one set per core family. Internal to the unit
// dvinst, except getWord2Reloct_* and getWord2Arg_*, which dvinst.h also declares.
#include "dvinst_engine.h"

#include <cstddef>
#include <cstdint>

// Each family: a decoder, operand getters and setters, the opcode encoder, the property queries, the
// validity test, the disassembler and the mnemonic lookup.
int getInstType_Core12(uint16_t word);
// Operands are numbered from one in the names and from zero in the engine: this one asks for
// position 0, getOperandTwo_* for position 1 and getOperandThree_* for position 2. It takes the
// whole word, not a type, since the value has to be read out of the word's bits.
uint16_t getOperandOne_Core12(uint16_t word);
uint16_t getOperandTwo_Core12(uint16_t word);
uint16_t getOperandThree_Core12(uint16_t word);
// Works on the caller's word through the pointer, which must therefore point to a real word. The
// type has to be one of this family's, because the engine looks it up in the family's own table.
void setInstType_Core12(uint16_t* word, int instType);
// The engine is given the table, the word, the value and position 0, but no instruction type. The
// word's own bits are then all that can tell which instruction it holds, so write the opcode with
// setInstType_Core12 before any operand.
void setOperandOne_Core12(uint16_t* word, uint16_t value);
void setOperandTwo_Core12(uint16_t* word, uint16_t value);
void setOperandThree_Core12(uint16_t* word, uint16_t value);
// Takes a type instead of a word, so an encoder can ask which operands an instruction has before
// it has built a word. The same holds for the other queries by type.
int hasOperandOne_Core12(int instType);
int hasOperandTwo_Core12(int instType);
int hasOperandThree_Core12(int instType);
// Asks whether the instruction goes on into a second program word. A caller that steps through
// code needs this to avoid decoding that second word as an instruction of its own.
int hasWord2_Core12(int instType);
// The relocation queries use the same positions 0 to 2 as the operand getters, so the answer here
// belongs to the value that getOperandOne_Core12 reads.
int getOperandOneReloct_Core12(int instType);
int getOperandTwoReloct_Core12(int instType);
int getOperandThreeReloct_Core12(int instType);
// The second word has a relocation query of its own, because the operand positions 0 to 2 concern
// the first word.
int getWord2Reloct_Core12(int instType);
int getWord2Arg_Core12(int instType);

// Same set as for Core12, resolved against the Core14 table. A type obtained here should go back
// only to Core14 functions, since another family's function would look the number up in a
// different table.
int getInstType_Core14(uint16_t word);
uint16_t getOperandOne_Core14(uint16_t word);
uint16_t getOperandTwo_Core14(uint16_t word);
uint16_t getOperandThree_Core14(uint16_t word);
void setInstType_Core14(uint16_t* word, int instType);
void setOperandOne_Core14(uint16_t* word, uint16_t value);
void setOperandTwo_Core14(uint16_t* word, uint16_t value);
void setOperandThree_Core14(uint16_t* word, uint16_t value);
int hasOperandOne_Core14(int instType);
int hasOperandTwo_Core14(int instType);
int hasOperandThree_Core14(int instType);
int hasWord2_Core14(int instType);
int getOperandOneReloct_Core14(int instType);
int getOperandTwoReloct_Core14(int instType);
int getOperandThreeReloct_Core14(int instType);
int getWord2Reloct_Core14(int instType);
int getWord2Arg_Core14(int instType);

// The signatures match those of Core12 and Core14 exactly, which lets a caller choose by family
// alone. A change to one signature has to be made in all four sets and in the macro, or
// declarations and definitions stop agreeing.
int getInstType_Core16(uint16_t word);
uint16_t getOperandOne_Core16(uint16_t word);
uint16_t getOperandTwo_Core16(uint16_t word);
uint16_t getOperandThree_Core16(uint16_t word);
void setInstType_Core16(uint16_t* word, int instType);
void setOperandOne_Core16(uint16_t* word, uint16_t value);
void setOperandTwo_Core16(uint16_t* word, uint16_t value);
void setOperandThree_Core16(uint16_t* word, uint16_t value);
int hasOperandOne_Core16(int instType);
int hasOperandTwo_Core16(int instType);
int hasOperandThree_Core16(int instType);
int hasWord2_Core16(int instType);
int getOperandOneReloct_Core16(int instType);
int getOperandTwoReloct_Core16(int instType);
int getOperandThreeReloct_Core16(int instType);
int getWord2Reloct_Core16(int instType);
int getWord2Arg_Core16(int instType);

// Decoding takes no extended mode even in this family: the flag enters only at the validity test,
// the disassembler and the mnemonic lookup. That is why these functions still fit the common
// macro.
int getInstType_Core16E(uint16_t word);
uint16_t getOperandOne_Core16E(uint16_t word);
uint16_t getOperandTwo_Core16E(uint16_t word);
uint16_t getOperandThree_Core16E(uint16_t word);
void setInstType_Core16E(uint16_t* word, int instType);
void setOperandOne_Core16E(uint16_t* word, uint16_t value);
void setOperandTwo_Core16E(uint16_t* word, uint16_t value);
void setOperandThree_Core16E(uint16_t* word, uint16_t value);
int hasOperandOne_Core16E(int instType);
int hasOperandTwo_Core16E(int instType);
int hasOperandThree_Core16E(int instType);
int hasWord2_Core16E(int instType);
int getOperandOneReloct_Core16E(int instType);
int getOperandTwoReloct_Core16E(int instType);
int getOperandThreeReloct_Core16E(int instType);
int getWord2Reloct_Core16E(int instType);
int getWord2Arg_Core16E(int instType);

// Takes the raw word, so it can be asked before getInstType_Core12 and needs no type.
int isOpcodeValid_Core12(uint16_t word);
int isOpcodeValid_Core14(uint16_t word);
int isOpcodeValid_Core16(uint16_t word);
// The extra argument lets the answer for one and the same word depend on the mode. The caller has
// to pass the mode that the code was built for.
int isOpcodeValid_Core16E(uint16_t word, int extendedMode);

// The disassemblers write the line as disasmInto does and give its length.
size_t disasm_Core12(char* line, uint32_t address, uint16_t word, uint16_t word2, uint8_t* wordsUsed);
// The text goes into the caller's line, and no size is passed with it, so the buffer must be long
// enough for the longest line. Both program words are passed in; wordsUsed reports how many were
// consumed, which tells the caller how far to advance.
size_t disasm_Core14(char* line, uint32_t address, uint16_t word, uint16_t word2, uint8_t* wordsUsed);
size_t disasm_Core16(char* line, uint32_t address, uint16_t word, uint16_t word2, uint8_t* wordsUsed);
// Takes the mode last, after the parameters shared with the other families, so the common part of
// the call stays the same.
size_t disasm_Core16E(char* line, uint32_t address, uint16_t word, uint16_t word2, uint8_t* wordsUsed,
                      int extendedMode);

// The lookup runs from text to type, opposite to the disassembler. The type is handed out through
// instType and can then go to setInstType_Core12.
int mnemonic2type_Core12(const char* name, int* instType);
int mnemonic2type_Core14(const char* name, int* instType);
int mnemonic2type_Core16(const char* name, int* instType);
// Needs the mode because a mnemonic may be meaningful in one mode and not in the other. Pass the
// same mode here as to isOpcodeValid_Core16E and disasm_Core16E, so that the three agree on one
// program.
int mnemonic2type_Core16E(const char* name, int* instType, int extendedMode);

// The seventeen functions that every family has in the same shape, each handing its arguments with the
// family's table to the engine. isOpcodeValid_*, disasm_* and mnemonic2type_* stand in the family files,
// since only Core16E takes the extended mode.
#define DVINST_DEFINE_FAMILY(Family, table)                                                                  \
    int getInstType_##Family(uint16_t word) {                                                                \
        return engineGetInstType(table, word);                                                               \
    }                                                                                                        \
    uint16_t getOperandOne_##Family(uint16_t word) {                                                         \
        return engineGetOperand(table, word, 0);                                                             \
    }                                                                                                        \
    uint16_t getOperandTwo_##Family(uint16_t word) {                                                         \
        return engineGetOperand(table, word, 1);                                                             \
    }                                                                                                        \
    uint16_t getOperandThree_##Family(uint16_t word) {                                                       \
        return engineGetOperand(table, word, 2);                                                             \
    }                                                                                                        \
    void setInstType_##Family(uint16_t* word, int instType) {                                                \
        engineSetInstType(table, word, instType);                                                            \
    }                                                                                                        \
    void setOperandOne_##Family(uint16_t* word, uint16_t value) {                                            \
        engineSetOperand(table, word, value, 0);                                                             \
    }                                                                                                        \
    void setOperandTwo_##Family(uint16_t* word, uint16_t value) {                                            \
        engineSetOperand(table, word, value, 1);                                                             \
    }                                                                                                        \
    void setOperandThree_##Family(uint16_t* word, uint16_t value) {                                          \
        engineSetOperand(table, word, value, 2);                                                             \
    }                                                                                                        \
    int hasOperandOne_##Family(int instType) {                                                               \
        return engineHasOperand(table, instType, 0);                                                         \
    }                                                                                                        \
    int hasOperandTwo_##Family(int instType) {                                                               \
        return engineHasOperand(table, instType, 1);                                                         \
    }                                                                                                        \
    int hasOperandThree_##Family(int instType) {                                                             \
        return engineHasOperand(table, instType, 2);                                                         \
    }                                                                                                        \
    int hasWord2_##Family(int instType) {                                                                    \
        return engineHasWord2(table, instType);                                                              \
    }                                                                                                        \
    int getOperandOneReloct_##Family(int instType) {                                                         \
        return engineGetOperandReloct(table, instType, 0);                                                   \
    }                                                                                                        \
    int getOperandTwoReloct_##Family(int instType) {                                                         \
        return engineGetOperandReloct(table, instType, 1);                                                   \
    }                                                                                                        \
    int getOperandThreeReloct_##Family(int instType) {                                                       \
        return engineGetOperandReloct(table, instType, 2);                                                   \
    }                                                                                                        \
    int getWord2Reloct_##Family(int instType) {                                                              \
        return engineGetWord2Reloct(table, instType);                                                        \
    }                                                                                                        \
    int getWord2Arg_##Family(int instType) {                                                                 \
        return engineGetWord2Arg(table, instType);                                                           \
    }

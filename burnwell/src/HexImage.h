#pragma once
// The image's HEX files, in the INHX8M layout: 14-bit words stored low byte first at byte address twice
// the word address, program memory from 0, the configuration words in one record at byte address 0x4000.
// Data memory is not stored in these files.
#include "ImageBuffer.h"

#include <cstdint>
#include <string>
#include <string_view>

class UserSink;

// HEX files of the programmer hold a few hundred kilobytes at most.
constexpr size_t HexFileSizeLimit = 32u << 20;

// Reads HEX text into `image`, which is first made blank. Data records starting below word `prog` go to
// program memory, the others, and always those starting at word addresses 0x2000 to 0x2007, to the
// configuration words (word address 0x2000 onwards); each byte goes to
// the word of its own byte address, a low byte at an even address making the whole word with high byte
// 0 unless a record, in whatever order, gave that word's high byte. Records of
// other types are skipped (the end record too: every line is read). False at the first faulty line, with
// `error` naming the line ("line 3: the checksum is wrong"); `image` is then partly filled.
bool readHexImage(std::string_view text, int32_t prog, ImageSet& image, std::string& error);

// The HEX text of the program words below (prog / 8) * 8, one record per group of 8 words that is not
// all blank (program words 0x2000 to 0x2007 of a device that large are left out: their place is the
// configuration record's), and the configuration record; lines end in CR LF.
std::string hexImageText(const ImageSet& image, int32_t prog);

// The first program word at or above word `prog` that is not blank: a file saved for a device of `prog`
// words leaves it out, and reading that file back gives a blank in its place. -1 when there is none.
int32_t programWordPastTheDevice(const ImageSet& image, int32_t prog);

// The first program word below `prog` at word addresses 0x2000 to 0x2007 that is not blank: a file keeps
// the configuration words there, so a save leaves it out. -1 when there is none.
int32_t programWordInTheConfigurationPlace(const ImageSet& image, int32_t prog);

// LoadHexFile: reads the file into a scratch set and, only when all of it is sound, replaces `set` with it
// and shows `path` in the file-name box. A fault is shown in an error box and changes nothing.
bool LoadHexFile(const std::string& path, ImageSet& set, int32_t prog, UserSink& sink);

// SaveHexFile: writes the set's program and configuration words, replacing the file only when it was
// written completely. A failure is shown in an error box.
bool SaveHexFile(const std::string& path, const ImageSet& set, int32_t prog, UserSink& sink);

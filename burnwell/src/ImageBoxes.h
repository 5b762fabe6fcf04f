#pragma once
// The three image boxes of the main window as text: the program-memory box (8 words a line), the data box
// (16 bytes a line, editable) and the one-line configuration box (editable), and the parser that takes the
// edited boxes back into an image.
#include "ImageBuffer.h"
#include "UserSink.h"

#include <cstdint>
#include <string>

// ShowImage: the box texts of `set` for a device of `prog` words and `data` bytes. Program lines are left
// out where all 8 words are blank; upper-case hexadecimal, every value followed by one blank.
ImageBoxTexts ShowImage(const ImageSet& set, int32_t prog, int32_t data);

// NextHexToken: the next blank-separated token of `text` read as hexadecimal, removed from `text`; 0 when
// `text` is empty, 0x3FFF when the token is not a hexadecimal number of at most 32 bits.
uint32_t NextHexToken(std::string& text);

// TakeEditedImage: reads the configuration box (its address field, then 8 words) and the data box (per
// line its address field, then 16 bytes; missing values read as 0, invalid ones as 0xFF) into a copy of
// `set`, and replaces `set` with it only when both are sound. Tabs and line breaks inside a line part
// values as blanks do. Refused, with `error` saying why: a configuration line with fewer than 8 values or
// a value above 0xFFFF, a data box of more than 64 lines, a data line headed with another address than
// the one of its place (a line deleted, added or moved above it, or its address typed away).
bool TakeEditedImage(const std::string& configText, const std::string& dataText, ImageSet& set,
                     std::string& error);

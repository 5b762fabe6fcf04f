/*
 * Keeps the complete usage text in one string, so that the tests which compare against it share a
 * single expected value and a change of wording is made in one place.
 */
#pragma once
// The help screen as the linker prints it, for the tests of the parser and of the built program.
#include <string>

// The adjacent literals join into one string, so each line needs its own \n; without it two lines
// of the screen would run together. The blanks before many of the line ends are part of the text,
// and trimming them would break an exact comparison. Being inline, the constant can be included by
// several test sources of one program without a duplicate definition.
inline const std::string HELP_SCREEN =
    "Syntax:   zelbind { cmdfile | [objfile] | [libfile] | [option] } ...  \n"
    "  'cmdfile' is the name of a linker command file.              \n"
    "       All linker command files must have the extension '.lkr' \n"
    "  'objfile' is the name of an assembler or compiler generated object file. \n"
    "       All object files must have the extension '.o'.          \n"
    "  'libfile' is the name of a librarian created library file.   \n"
    "       All library files must have the extension '.lib'.       \n"
    "  'option'  is a linker command line option described below.   \n"
    "\n"
    "Linker command line options:                                   \n"
    "   /o <filename>   : specify output file 'filename', default is 'a.out'  \n"
    "   /m <filename>   : create map file 'filename'                          \n"
    "   /l <pathlist>   : list of directories to search for library/object files\n"
    "   /k <pathlist>   : list of directories to search for linker command files\n"
    "   /n <length>     : number of lines per listing page (0 = no pagination)\n"
    "   /h, /?          : show this help screen                   \n"
    "   /a <hexformat>  : specify format of hex programming file  \n"
    "                     valid formats are INHX8M, INHX8S, INHX32\n"
    "   /d              : do not create listing file              \n"
    "   /w              : do not invoke ZELSYM (no .COD or .LST file)\n"
    "   /x              : do not invoke ZELIMG (no .HEX, .HXL, or .HXH file)\n"
    "   /q              : quiet mode operation (display no warnings or errors)\n"
    "   /v              : verbose mode operation (display all warnings and errors)\n";

#pragma once
// The help screen as the librarian prints it, for the tests of its command line and of the built program.
#include <string>

inline const std::string HELP_SCREEN = "Syntax:   zelarc [/q] /{ctdrxh} LIBRARY [MEMBER...]  \n"
                                       "  /q      : quiet mode                       \n"
                                       "  /c      : create library LIBRARY           \n"
                                       "  /t      : list library LIBRARY             \n"
                                       "  /d      : delete MEMBER from LIBRARY       \n"
                                       "  /r      : add or replace MEMBER in LIBRARY \n"
                                       "  /x      : extract MEMBER from LIBRARY      \n"
                                       "  /h, /?  : show this help screen            \n"
                                       "\n";

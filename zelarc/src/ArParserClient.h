#pragma once
// The receiver of the one command that the librarian's command line names.
#include <list>
#include <string>

class ArParserClient {
public:
    enum Command { Create = 0, List = 1, Delete = 2, Replace = 3, Extract = 4 };

    virtual ~ArParserClient();

    // Takes the command over; false refuses it with the reason in `err` (left empty, the parser shows its
    // usage line instead).
    virtual bool AddCommand(Command cmd, std::string library, std::list<std::string> members,
                            std::string& err) = 0;
};

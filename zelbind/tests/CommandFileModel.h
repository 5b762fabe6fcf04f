#pragma once
// An independent reader of linker command files, written from what a user is told of them, with random
// command files made from fixed seeds to run both it and the linker on. It knows nothing of the parser's
// code: it reads the text its own way and says which declarations a parser must hand over, in order, and
// the message the read ends with.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cmdmodel {

// What reading one command file must give: the declarations handed over (written as RecordingClient
// writes them) and, when the read is refused, the message without "Error - ".
struct Outcome {
    std::vector<std::string> calls;
    std::optional<std::string> error;
};

// The command file `text`, known as `file` (its name as found), read from the current directory, in
// which `includable` names the only other command file there is and `includedText` is its text. An
// INCLUDE of any other name finds nothing.
Outcome readCommandFile(const std::string& text, const std::string& file, const std::string& includable,
                        const std::string& includedText);

// What the linker's intake does with the declarations in order: the first refusal's text, if any.
std::optional<std::string> intakeRefusal(const std::vector<std::string>& calls);
// How a link of declarations that were all accepted ends when none of its object files exists.
std::string linkStartFailure(const std::vector<std::string>& calls);

// A random command file from `seed`: directives right and wrong, numbers of every form, names quoted and
// not, comments, blank lines, every kind of line end, control and non-ASCII bytes, long tokens. With
// `declarations`, most lines are well-formed regions, sections, stacks, heaps and files, for the linker's
// rules on them.
std::string randomCommandFile(uint32_t seed, bool declarations = false);

// Which kind of ending a read had, for the check that the seeds reach every one.
std::string endingOf(const Outcome& outcome);

// The directories of a path list, as a user writes it on the command line or in LIBPATH and LKRPATH:
// parted at each ';', a ';' at the end giving no empty field (the fields between may be empty).
inline std::vector<std::string> pathListFields(const std::string& list) {
    std::vector<std::string> fields;
    std::string field;
    for (char c : list) {
        if (c == ';') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    if (!field.empty())
        fields.push_back(field);
    return fields;
}

} // namespace cmdmodel

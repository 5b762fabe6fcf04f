/*
 * Starts the program at ZELARC_PATH in the test's own directory and builds the banner and summary
 * that tests put around expected messages to compare whole output.
 */
#include "ZelarcRun.h"

#include "ProgramRun.h"
#include "Version.h"

#include <gtest/gtest.h>

RunResult ZelarcWorkDir::run(const std::vector<std::string>& args) const {
    ProgramRun program = runProgram(ZELARC_PATH, args, cWork.path());
    EXPECT_EQ(program.errorText, "") << "zelarc run in " << cWork.path();
    return RunResult{program.exitCode, program.output};
}

std::string banner() {
    return std::string(Version::librarian()) + "\n" + Version::notice() + "\n\n";
}

std::string summary(int errors) {
    return "Errors    : " + std::to_string(errors) + "\n\n";
}

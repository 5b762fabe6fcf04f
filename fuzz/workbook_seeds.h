#pragma once
#include <string>

// Writes the workbook fuzz target's starting inputs into `directory`.
bool writeWorkbookSeeds(const std::string& directory);

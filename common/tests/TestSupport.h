#pragma once
// Helpers of the foundation's tests.
#include "ReporterCapture.h"

#include <gtest/gtest.h>

#include <string>

// A path in a directory of this test run.
std::string tempPath(const std::string& name);

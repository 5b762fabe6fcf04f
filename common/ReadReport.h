#pragma once
// A console program's reading: the messages a reader gave back, reported through the reporter as errors
// in their order, the last one fatal when the reader says so.
#include "ReadOutcome.h"

#include <memory>
#include <string>
#include <vector>

void reportReadMessages(const std::vector<std::string>& messages, bool fatal, const char* where);

template <class Model> std::unique_ptr<Model> reported(ReadOutcome<Model> outcome, const char* where) {
    reportReadMessages(outcome.messages, outcome.fatal, where);
    return std::move(outcome.model);
}

/*
 * Reports messages in order; only the last can be fatal: of three, index 2.
 */
#include "ReadReport.h"

#include "UtError.h"

void reportReadMessages(const std::vector<std::string>& messages, bool fatal, const char* where) {
    for (size_t k = 0; k < messages.size(); ++k)
        Error::report(Error::error, where, messages[k], fatal && k + 1 == messages.size());
}

/*
 * Gives the client interface's virtual destructor its single out-of-line definition.
 */
#include "ArParserClient.h"

ArParserClient::~ArParserClient() = default;

#pragma once
// A data set's stream form as written by its own writer, and its reading back by
// its own reader: each generated set passes through both before it is written out.
#include <cstdint>
#include <string>
#include <vector>

#include "Core/Services/CDataSet.h"

namespace gfxgen {

// The stream form of set; a failed store throws with the writer's error lines.
std::vector<uint8_t> storeSet(kor::CDataSet& set, const std::string& what);

// Loads bytes into set with its reader; a failed load, or one that leaves bytes
// unread, throws naming what.
void loadSet(kor::CDataSet& set, const std::vector<uint8_t>& bytes, const std::string& what);

// Writes bytes to path (to a temporary file renamed over it); throws on failure.
void writeOutput(const std::string& path, const std::vector<uint8_t>& bytes);

// The text of an error chain, released after.
std::string errorText(unsigned long code);

} // namespace gfxgen

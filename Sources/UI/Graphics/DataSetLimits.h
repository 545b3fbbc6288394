#pragma once
// Limits on what a graphics data set may declare. Data sets are outside input: a
// count read from one is checked against a cap and, where the stream can tell,
// against the bytes still to read (each entry needing at least a known number of
// bytes) before anything is sized by it.
#include "Core/Streams/CInputStream.h"

namespace kor {

// The bytes still to read from stream when it is a positioned stream that knows
// its size, else -1 (the caps alone then bound a count).
long long getBytesLeft(CInputStream* stream);

// True when count entries of at least minBytes bytes each may follow: count is at
// most cap and count × minBytes is at most the bytes left (when known). A count
// of 0 or less always fits (it reads nothing).
bool countFits(CInputStream* stream, long long count, long long minBytes, long long cap);

// True when the stream reads an embedded resource, whose bytes stay in memory
// for the life of the process: only then may a reader keep pointers into them
// instead of copying (a memory reader's buffer may die before its reader).
bool readsEmbeddedMemory(CInputStream* stream);

} // namespace kor

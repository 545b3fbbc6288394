#pragma once
// The handful of basic platform types and result codes that the system's code
// names. Values are those the calling code compares against.
#include <cstdint>

typedef int32_t OSStatus;
typedef int16_t OSErr;
typedef uint32_t OSType;
typedef unsigned char Boolean;
typedef uint32_t UInt32;
typedef int32_t SInt32;
typedef uint16_t UInt16;
typedef int16_t SInt16;
typedef uint8_t UInt8;
typedef int8_t SInt8;
typedef int64_t SInt64;
typedef uint64_t UInt64;
typedef double Float64;
typedef float Float32;
typedef int32_t Duration;

// QuickDraw's point and rectangle: 16-bit global or window coordinates, y downwards.
// A rectangle holds the pixels from left to right - 1 and from top to bottom - 1.
struct Point {
    SInt16 v;
    SInt16 h;
};

struct Rect {
    SInt16 top;
    SInt16 left;
    SInt16 bottom;
    SInt16 right;
};

enum : int32_t {
    noErr = 0,
    paramErr = -50,
    memFullErr = -108,
    dskFulErr = -34,
    ioErr = -36,
    bdNamErr = -37,
    eofErr = -39,
    posErr = -40,
    tmfoErr = -42,
    fnfErr = -43,
    fBsyErr = -47,
    dupFNErr = -48,
    rfNumErr = -51,
    permErr = -54,
    wrPermErr = -61,
    dirNFErr = -120,
    notAFileErr = -1302,
    kMPTimeoutErr = -29296,
};

// Wait forever, as every critical region of the system is entered.
constexpr Duration kDurationForever = 0x7FFFFFFF;
constexpr Duration kDurationImmediate = 0;

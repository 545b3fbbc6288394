#pragma once
// Critical regions, events and thread identity in the form the system's code
// calls them. A critical region may be entered again by the thread that holds it;
// the system always enters with kDurationForever.
#include "Platform/MacTypes.h"

struct OpaqueMPCriticalRegionID;
typedef OpaqueMPCriticalRegionID* MPCriticalRegionID;

OSStatus MPCreateCriticalRegion(MPCriticalRegionID* region);
OSStatus MPDeleteCriticalRegion(MPCriticalRegionID region);
// kDurationForever waits; kDurationImmediate only tries (kMPTimeoutErr when held
// by another thread); any other duration is milliseconds.
OSStatus MPEnterCriticalRegion(MPCriticalRegionID region, Duration timeout);
OSStatus MPExitCriticalRegion(MPCriticalRegionID region);

// Event groups: a word of flags that setters OR in and a waiter takes out whole.
struct OpaqueMPEventID;
typedef OpaqueMPEventID* MPEventID;
typedef UInt32 MPEventFlags;

OSStatus MPCreateEvent(MPEventID* event);
OSStatus MPDeleteEvent(MPEventID event);
OSStatus MPSetEvent(MPEventID event, MPEventFlags flags);
// Waits until a flag is set (or the timeout passes: kMPTimeoutErr), then returns
// and clears all set flags.
OSStatus MPWaitForEvent(MPEventID event, MPEventFlags* flags, Duration timeout);

// An id of the calling thread, unique among live threads, never 0.
typedef uintptr_t MPTaskID;
MPTaskID MPCurrentTaskID();
// Lets other threads run.
void MPYield();

#pragma once
// The child-process helper lives in Tests/Support; this name stays for the tests that use it.
#include "Support/ChildProcess.h"

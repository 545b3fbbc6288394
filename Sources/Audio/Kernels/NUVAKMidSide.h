#pragma once
// Mid/side coding of a channel pair: mid = (left + right) / 2,
// side = (left - right) / 2, and back.
#include "Audio/Kernels/CNUVAKSchedule.h"

// Mid (0), side (1), left (2), right (3).
void NUVAK_msenc(const CNUVAKSchedule& s);
// Left (0), right (1), mid (2), side (3).
void NUVAK_msdec(const CNUVAKSchedule& s);
// With gains: outputs (0, 1), inputs (2, 3), gain pair {mid gain, side gain} (4).
void NUVAK_msmodenc(const CNUVAKSchedule& s);
void NUVAK_msmoddec(const CNUVAKSchedule& s);
void NUVAK_msmodinl(const CNUVAKSchedule& s);

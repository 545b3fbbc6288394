#pragma once
// The product's two tables for the application object: every class tag the
// descriptions may use, and every embedded resource by its exact name.
#include "Core/Services/CApplication.h"

namespace kor {

// Ended by a row whose create function is null.
extern const CApplication::CCreatorEntry ProductCreators[];
// Ended by a row whose block is null.
extern const CApplication::CResourceEntry ProductResources[];

} // namespace kor

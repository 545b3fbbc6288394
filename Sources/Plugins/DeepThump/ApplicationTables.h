#pragma once
// The product's two tables for the application object: every class tag the
// descriptions may use, and every embedded resource by its exact name.
#include "Core/Services/CApplication.h"

namespace kor {

// Every folder's creator rows and the product's own, in tag order
// (ApplicationTables.cpp); ended by a row whose create function is null.
extern const CApplication::CCreatorEntry* const ProductCreators;
// Ended by a row whose block is null.
extern const CApplication::CResourceEntry ProductResources[];

} // namespace kor

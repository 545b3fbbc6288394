/*
 * Gives the cursor-move handler interface its out-of-line virtual destructor.
 */
#include "UI/Views/CHIDInfo.h"

namespace kor {

CHIDInfoUpdateHandler::~CHIDInfoUpdateHandler() = default;

} // namespace kor

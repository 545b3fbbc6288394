// The component's load and unload: when the host loads the module, every
// process-wide object is built before any entry point can be called; when it
// unloads the module, they are destroyed again in reverse order. The module links
// this object last, so its load runs after every other static initialiser of the
// module and its unload before every other static destructor.
#include "Plugins/DeepThump/Application.h"

namespace {

struct CComponentLoad {
    CComponentLoad() { kor::startUpApplication(); }
    ~CComponentLoad() { kor::unloadApplication(); }
    CComponentLoad(const CComponentLoad&) = delete;
    CComponentLoad& operator=(const CComponentLoad&) = delete;
};

CComponentLoad ComponentLoad;

} // namespace

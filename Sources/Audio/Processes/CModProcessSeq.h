#pragma once
// kor::CModProcessSeq: a process that stands for an ordered chain of child
// processes it creates and destroys itself while audio runs. Its input feeds
// the first child, each child feeds the next, and the last child serves the
// sequence's consumers; with no child the input passes straight on to them.
// Children are inserted and taken out between blocks (from the owner's
// update), the graph's routes being rewired so that consumers outside see no
// more than a change of configuration. The base of the resampler.
#include "Audio/Graph/CAudioProcessBase.h"
#include "Audio/Graph/CAudioProcessDefBase.h"
#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CPtrKeeper.h"
#include "Core/Text/CString.h"

#include <cstdint>

namespace kor {

class CModProcessSeq : public CAudioProcessBase {
public:
    // One child: its full name and the owning pointer to its process.
    struct CChild : CCheckedObject {
        CString name;
        CPtrKeeper<CAudioProcessBase*> process;
    };

    CModProcessSeq();
    // Destroys the children from the last to the first (without disconnecting them).
    ~CModProcessSeq() override;

    void clear() override;
    void process() override;
    void disconnect() override;

    // Creates a process from def as child `index` (0 first; the child count
    // appends), named "<own name>.<name><running number>", for the stack index
    // (-1: the sequence's own). A child that cannot be created is logged and
    // left out: the chain stays as it was. index must lie in 0 .. child count.
    void insertProcess(int index, const CString& childName, const CAudioProcessDefBase* childDef, int stackIndex);
    // Takes child `index` out, rejoins its neighbours, disconnects and destroys
    // it. index must lie in 0 .. child count - 1.
    void removeProcess(int index);

    int getChildCount() const { return children.getCount(); }
    CAudioProcessBase* getChild(int index) const { return children[index]->process.get(); }
    const CString& getChildName(int index) const { return children[index]->name; }

    // Children's names end in the running number while this is set.
    int32_t numbering = 1;
    // The number the next inserted child receives; never goes back.
    int32_t runningNumber = 0;
    CArray<CChild*, 8 * static_cast<int>(sizeof(void*))> children;
};

} // namespace kor

/*
 * Creates composite process definitions and, once their children are initialised, sorts those
 * children by type into the lists a composite process reads. Link definitions are grouped by
 * stateId in linkTable. This object allocates and frees those groups.
 */
#include "Audio/Graph/CAudioProcessDef.h"

#include "Audio/Graph/CAudioProcess.h"
#include "Audio/Graph/CAudioProcessBypassStateDef.h"
#include "Audio/Graph/CAudioProcessLinkDef.h"
#include "Audio/Graph/CAudioProcessLinkState.h"
#include "Audio/Params/CAudioParamFilter.h"
#include "Core/System/CErrorCodeInfo.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/Audio/CAudioProcessDef")

CObject* CAudioProcessDef::create(const CObjectHandlers* handlers) {
    auto* def = new CAudioProcessDef;
    def->setHandlers(handlers);
    return def;
}

CAudioProcessDef::~CAudioProcessDef() { freeLinkTable(); }

void CAudioProcessDef::freeLinkTable() {
    // Only the groups are deleted; the link definitions inside them stay with the object tree.
    for (auto* n = linkTable.getFirstNode(); n != linkTable.getEnd(); n = linkTable.getNextNode(n))
        delete n->value;
    linkTable.clear();
}

unsigned long CAudioProcessDef::initChilds() {
    const unsigned long error = CAudioProcessDefBase::initChilds();
    if (error)
        return thisSource.at(getFullName()).passOn(error);
    isAutoLinks = getBoolAttribute("is-auto-links", true) ? 1 : 0;
    // The lists are emptied first, so a repeated initChilds does not add duplicates.
    subDefs.setItemCount(0);
    filterDefs.setItemCount(0);
    freeLinkTable();
    linkStateDefs.setItemCount(0);
    bypassStateDefs.setItemCount(0);
    for (int i = 0; i < getChildCount(); ++i) {
        CObject* child = getChild(i);
        // Each child goes into the first list whose type it matches; a child of none of these
        // types is ignored.
        if (auto* sub = dynamic_cast<CAudioProcessDefBase*>(child)) {
            subDefs.add(sub);
        } else if (auto* filter = dynamic_cast<CAudioParamFilterDef*>(child)) {
            filterDefs.add(filter);
        } else if (auto* link = dynamic_cast<CAudioProcessLinkDef*>(child)) {
            // Links that share a stateId go into one group, created on first use, in document
            // order.
            auto* node = linkTable.findNode(link->stateId);
            if (node == nullptr) {
                node = linkTable.insertNode(link->stateId);
                node->value = new CLinkGroup;
            }
            node->value->add(link);
        } else if (auto* linkState = dynamic_cast<CAudioProcessLinkStateDef*>(child)) {
            linkStateDefs.add(linkState);
        } else if (auto* bypass = dynamic_cast<CAudioProcessBypassStateDef*>(child)) {
            bypassStateDefs.add(bypass);
        }
    }
    return 0;
}

CAudioProcessBase* CAudioProcessDef::createProcessObject() const { return new CAudioProcess; }

} // namespace kor

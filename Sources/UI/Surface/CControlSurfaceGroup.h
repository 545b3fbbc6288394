#pragma once
// kor::CControlSurfaceGroup, class tag "ui:control-surface-group": one group of
// points of its parent control surface. Its init adds the group's record to the
// surface; its attributes become the record's flags, range objects, linked group
// and colour swatch; it builds the group's points (a given "point-count" placed
// evenly, else one point per "ui:cs-point" child); and it owns the group's
// ui-params: they register with it under fixed names, and their reports go on to
// the surface, which reads them into the points.
//
// The group keeps no points of its own: points, ui-params and flags live in the
// surface's record groupIndex. Main thread only.
#include <cstdint>

#include "Core/Objects/CObject.h"
#include "UI/Binding/CUIParam.h"
#include "UI/Surface/CControlSurfaceRecords.h"

namespace kor {

class CControlSurface;

class CControlSurfaceGroup : public CObject, public CUIParamUpdateHandler {
public:
    using CObject::operator new;
    using CObject::operator delete;

    static CObject* create(const CObjectHandlers* handlers);
    static void registerHandlers(CObjectHandlers& table);
    static unsigned long _attrColor(CObject* object);
    static unsigned long _attrColorSwatch(CObject* object);
    static unsigned long _attrIsBalanced(CObject* object);
    static unsigned long _attrIsDragSegments(CObject* object);
    static unsigned long _attrIsEditable(CObject* object);
    static unsigned long _attrIsFixedX(CObject* object);
    static unsigned long _attrIsFixedY(CObject* object);
    static unsigned long _attrIsSorted(CObject* object);
    static unsigned long _attrIsVertical(CObject* object);
    static unsigned long _attrIsHidden(CObject* object);
    static unsigned long _attrLinkedGroup(CObject* object);
    static unsigned long _attrKind(CObject* object);
    static unsigned long _attrMinDistance(CObject* object);
    static unsigned long _attrMinMaxX(CObject* object);
    static unsigned long _attrMinMaxY(CObject* object);
    static unsigned long _attrMinMaxYAlt(CObject* object);

    // The kind image of a kind name: "anchor" 3, "point" 0, otherwise current.
    static int getImageFromKind(const CString& kind, int current);
    // A count written as text: an optional leading "-", digits, optionally a "."
    // or "," and more digits; an empty or malformed text gives 0.
    static double parseCountText(const CString& text);

    ~CControlSurfaceGroup() override;

    // Finds the parent surface and adds the group's record to it.
    unsigned long init() override;
    // The children's init, then the points.
    unsigned long initChilds() override;

    // --- The ui-params' owner ---
    void registerParam(CUIParam* param) override;
    void activateParam(CUIParam* param) override;
    void deactivateParam(CUIParam* param) override;
    // The count ui-param first sets "point-count" and rebuilds the points; every
    // report then goes on to the surface.
    unsigned long updateParamState(CUIParam* param, int offset, int count) override;

    // --- Attribute handlers ---
    virtual unsigned long attrColor();
    virtual unsigned long attrColorSwatch();
    virtual unsigned long attrIsBalanced();
    virtual unsigned long attrIsDragSegments();
    virtual unsigned long attrIsEditable();
    virtual unsigned long attrIsFixedX();
    virtual unsigned long attrIsFixedY();
    virtual unsigned long attrIsSorted();
    virtual unsigned long attrIsVertical();
    virtual unsigned long attrIsHidden();
    virtual unsigned long attrLinkedGroup();
    virtual unsigned long attrKind();
    virtual unsigned long attrMinDistance();
    virtual unsigned long attrMinMaxX();
    virtual unsigned long attrMinMaxY();
    virtual unsigned long attrMinMaxYAlt();

    // Builds the points from "point-count" (held to 0..256) or, when that is 0,
    // from the "ui:cs-point" children, and hands them to the surface.
    unsigned long rebuildPoints();
    // The rebuild after a changed attribute: from the first build (initChilds) on.
    unsigned long rebuildChanged();

    // What "color", "kind", "is-fixed-x" and "is-fixed-y" set; the template of
    // generated points and the record's defaultPoint.
    CCSPointStruct templatePoint;
    // Not owned.
    CControlSurface* surface = nullptr;
    int32_t isBalanced = 0;
    int32_t isVertical = 0;
    int32_t groupIndex = -1;
    // The ui-param registered as "ui-param-count"; not owned.
    CUIParam* countParam = nullptr;
    // initChilds has built the points once.
    bool isBuilt = false;

protected:
    CControlSurfaceGroup() = default;

private:
    // The surface's record of this group, null before init has added it.
    CCSGroupStruct* record() const;
    // The count that the count ui-param gives (0 while it is inactive), held to
    // 0..256, non-finite as 0.
    double readCount(CUIParam* param) const;
    // A flag of templatePoint or of the group from a boolean attribute; rebuilds
    // the points when it changed.
    unsigned long setRebuildingFlag(int32_t& flag, const char* attribute);
};

} // namespace kor

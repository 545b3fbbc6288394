// The parameter bridge's write side: change records with gap filling, the value
// setters, gestures with their undo records, adopted records, reset and group
// copy. Every message goes through the interface client, in the order of the
// calls; the mirror changes only when the engine sends the change back.
#include "UI/Binding/CParamBridgeAudio.h"

#include "Audio/Converters/CAudioParamConverter.h"
#include "Audio/Link/CAudioInterfaceClient.h"
#include "Audio/Params/CAudioParamChangeData.h"

namespace kor {

void CParamBridgeAudio::setElements(int g, int offset, int count, const double* values, bool replacing) {
    if (!isActive() || interfaceClient == nullptr)
        return;
    // Callers' arguments, checked before any buffer is made: the engine takes no
    // run below element 0 or past kMaxElements.
    const int size = mirror.info.elementSize;
    if (g < 0 || offset < 0 || count < 0 || static_cast<long long>(offset) + count > kMaxElements || size < 1 ||
        (count > 0 && values == nullptr))
        return;
    hasChanged = true;

    CAudioParamChangeData change;
    change.group = g;
    change.replace = replacing ? 1 : 0;
    change.source = this;
    change.setInfo(mirror.info);
    change.items = &mirror.data;

    const int held = getElementCount(g);
    if (held >= offset) {
        change.firstElement = offset;
        change.count = count;
        change.values = values;
        interfaceClient->changeParam(listenId, change, undoDataId);
        return;
    }

    // The change starts past the group's end: the gap is filled with default
    // elements and the record starts at the group's end, so the engine never
    // receives a group with a hole in it.
    const int total = offset + count - held;
    CValueBuffer buffer;
    buffer.setItemCount(total * size);
    for (int e = held; e < offset; ++e) {
        const double* def = mirror.getDefElement(e);
        if (def == nullptr)
            return;
        for (int c = 0; c < size; ++c)
            buffer[(e - held) * size + c] = def[c];
    }
    for (int i = 0; i < count * size; ++i)
        buffer[(offset - held) * size + i] = values[i];
    change.firstElement = held;
    change.count = total;
    change.values = &buffer[0];
    interfaceClient->changeParam(listenId, change, undoDataId);
}

bool CParamBridgeAudio::toRealValues(int count, const double* values, CValueBuffer& real) const {
    const int size = mirror.info.elementSize;
    real.setItemCount(count * size);
    for (int e = 0; e < count; ++e)
        for (int c = 0; c < size; ++c) {
            const CAudioParamConverter* converter = converterOf(c);
            if (converter == nullptr)
                return false;
            const int i = e * size + c;
            real[i] = converter->convertAutomationToReal(&description, c, values[i]);
        }
    return true;
}

void CParamBridgeAudio::setRealValue(int g, int e, const double* values) {
    setElements(g, e, 1, values, false);
}

void CParamBridgeAudio::setAutomationValue(int g, int e, const double* values) {
    if (!isActive() || values == nullptr)
        return;
    CValueBuffer real;
    if (toRealValues(1, values, real))
        setElements(g, e, 1, &real[0], false);
}

void CParamBridgeAudio::setAutomationValues(int g, int firstElement, int elementCount, const double* values,
                                            bool replacing) {
    // The count bounds the conversion buffer before it is made.
    if (!isActive() || elementCount < 0 || elementCount > kMaxElements || (elementCount > 0 && values == nullptr))
        return;
    CValueBuffer real;
    if (!toRealValues(elementCount, values, real))
        return;
    setElements(g, firstElement, elementCount, elementCount > 0 ? &real[0] : nullptr, replacing);
}

void CParamBridgeAudio::setStringValue(int g, int e, int c, const CString& text) {
    const int size = mirror.info.elementSize;
    if (!isActive() || c < 0 || c >= size)
        return;
    double value = 0.0;
    if (mirror.isStringData()) {
        // The text becomes a new item of the mirror; the record carries it.
        value = mirror.data.addString(text);
    } else {
        const CAudioParamConverter* converter = converterOf(c);
        if (converter == nullptr)
            return;
        bool ok = false;
        value = converter->convertStringToReal(&description, c, text, &ok);
        if (!ok)
            return;
    }
    const double* element = findElement(g, e);
    if (element == nullptr)
        return;
    CValueBuffer copy;
    copy.setItemCount(size);
    for (int i = 0; i < size; ++i)
        copy[i] = element[i];
    copy[c] = value;
    setElements(g, e, 1, &copy[0], false);
}

void CParamBridgeAudio::copyGroupToGroup(int sourceGroup, int targetGroup, int undoId) {
    if (!isActive() || interfaceClient == nullptr)
        return;
    const int count = getElementCount(sourceGroup);
    CAudioParamChangeData change;
    change.group = targetGroup;
    change.firstElement = 0;
    change.count = count;
    change.replace = 1;
    change.source = this;
    change.setInfo(mirror.info);
    change.values = count > 0 ? mirror.getGroupValues(sourceGroup) : nullptr;
    change.items = &mirror.data;
    interfaceClient->changeParam(listenId, change, undoId);
}

CString CParamBridgeAudio::undoName(const char* kind, int g, bool wholeParam) const {
    CString name(description.visualName);
    name.append(kind);
    if (wholeParam)
        return name;
    name.append(" (");
    name.append(interfaceClient->getGroupName(g));
    name.append(")");
    return name;
}

void CParamBridgeAudio::startParamChange(int g, bool combinable, int combineId) {
    if (!isActive() || interfaceClient == nullptr)
        return;
    if (undoDataId != -1)
        interfaceClient->removeUndoData(undoDataId);
    undoDataId = interfaceClient->createUndoData(undoName(" change", g, isSingleGroup()), combinable, combineId);
    hasChanged = false;
}

void CParamBridgeAudio::finishParamChange() {
    if (undoDataId == -1 || interfaceClient == nullptr)
        return;
    // An empty name keeps the one the record was opened with.
    interfaceClient->submitUndoData(undoDataId, CString::EmptyString);
    undoDataId = -1;
}

void CParamBridgeAudio::setUndoDataId(int id) {
    if (id == -1) {
        // The record stays open: whoever opened it closes or discards it.
        undoDataId = -1;
        return;
    }
    // Adopting the record it already records into keeps it and what was sent into
    // it: several ui-params of one bridge join one gesture's record in turn.
    if (!isActive() || id == undoDataId)
        return;
    if (undoDataId != -1 && interfaceClient != nullptr)
        interfaceClient->removeUndoData(undoDataId);
    undoDataId = id;
    hasChanged = false;
}

void CParamBridgeAudio::resetParam(int g, int e, int undoId, bool withUndo) {
    if (interfaceClient == nullptr)
        return;
    if (undoId != -1 || !withUndo) {
        interfaceClient->resetParam(listenId, g, e, undoId);
        return;
    }
    const int own = interfaceClient->createUndoData(undoName(" reset", g, g == -1 || isSingleGroup()), false, -1);
    interfaceClient->resetParam(listenId, g, e, own);
    interfaceClient->submitUndoData(own, CString::EmptyString);
}

} // namespace kor

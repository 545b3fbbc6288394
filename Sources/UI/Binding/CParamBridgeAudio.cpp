// The parameter bridge: creation and release, listening, the description and the
// changes from the engine, reads and conversions. The write side is
// CParamBridgeAudioChanges.cpp.
#include "UI/Binding/CParamBridgeAudio.h"

#include "Audio/Converters/CAudioParamConverter.h"
#include "Audio/Link/CAudioInterfaceClient.h"
#include "Audio/Params/CAudioParamChangeData.h"
#include "Core/Foundation/cptr.h"
#include "Core/System/CConsole.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Core/System/CSystem.h"

// thisSource is what this file's error returns tag with the object's full name, through at(),
// before passing the code on to the caller.
KOR_ERROR_SOURCE("Sources/UI/CParamBridgeAudio")

namespace kor {

// The factory entry: a fresh bridge that is not listening (listenId -1) and has no undo record
// (undoDataId -1), with the handler table attached.
CObject* CParamBridgeAudio::create(const CObjectHandlers* handlers) {
    CParamBridgeAudio* object = new CParamBridgeAudio;
    object->setHandlers(handlers);
    return object;
}

// Base handlers are registered first, then "param", so that applying that attribute reaches
// _attrParam.
void CParamBridgeAudio::registerHandlers(CObjectHandlers& table) {
    CObject::registerHandlers(table);
    table.regAttr("param", &CParamBridgeAudio::_attrParam);
}

// The static trampoline the handler table calls: it casts to the bridge and tags any nonzero error
// with the object's full name.
unsigned long CParamBridgeAudio::_attrParam(CObject* object) {
    if (unsigned long err = static_cast<CParamBridgeAudio*>(object)->attrParam())
        return thisSource.at(object->getFullName()).passOn(err);
    return 0;
}

// Only the mirror is cleared here; stopping the listen and discarding an open record happen in
// releaseBridges.
CParamBridgeAudio::~CParamBridgeAudio() {
    mirror.clear();
}

// The base init runs first. interfaceClient takes whatever the lookup left in client before the
// error is checked, and a failed lookup is returned tagged.
unsigned long CParamBridgeAudio::init() {
    if (unsigned long err = CParamBridge::init())
        return thisSource.at(getFullName()).passOn(err);
    cptr<CAudioInterfaceClient*> client;
    const unsigned long err = findObjectByAttr(client, CString("interface-client"), true);
    interfaceClient = client;
    if (err)
        return thisSource.at(getFullName()).passOn(err);
    return 0;
}

// Both ids are released only while a client is known. Neither is reset to -1 here.
void CParamBridgeAudio::releaseBridges() {
    if (interfaceClient != nullptr) {
        if (listenId != -1)
            interfaceClient->unlistenParam(listenId);
        if (undoDataId != -1)
            interfaceClient->removeUndoData(undoDataId);
    }
    CParamBridge::releaseBridges();
}

// --- Listening -----------------------------------------------------------------

unsigned long CParamBridgeAudio::attrParam() {
    // Without a client, the attribute is accepted without error and nothing is listened to.
    if (interfaceClient == nullptr)
        return 0;
    const CString path = getStringAttribute(CString("param"));
    // The old listen is dropped before the new one, so at most one is held. Reapplying the same
    // path listens again. Clearing valid makes isActive false: reads fall back to their inert
    // answers and writes are dropped until a new description arrives.
    if (listenId != -1) {
        interfaceClient->unlistenParam(listenId);
        listenId = -1;
        // Inactive at once; the mirror keeps what it holds until a new description.
        description.valid = 0;
    }
    // An empty path leaves the bridge not listening and inactive.
    if (path.empty())
        return 0;
    // The engine answers this listen with a description, which arrives in onParamInfoChange.
    listenId = interfaceClient->listenParam(path, this);
    return 0;
}

// The handler returns nothing, so a load error is released here rather than passed on.
void CParamBridgeAudio::onParamInfoChange(CInputStream& stream) {
    if (unsigned long err = description.load(stream)) {
        // A description that cannot be read leaves the bridge inactive, silently.
        CErrorCodeInfo::release(err);
        description.valid = 0;
        return;
    }
    // A description that loads but is marked invalid leaves the mirror as it was and announces
    // nothing.
    if (!description.valid)
        return;
    // The mirror takes the layout first and then the defaults. Only the first default value set is
    // used, and only when one exists.
    mirror.setInfo(description.storageInfo);
    if (description.defValues.getCount() > 0)
        mirror.setDefElements(description.defValues[0], description.defData);
    // A count of 0 asks every receiver to refresh all it shows of the group.
    for (int g = 0; g < kGroupCount; ++g)
        sendParamChange(g, 0, 0, nullptr);
}

// Changes are dropped while inactive, and when their layout does not fit the mirror's.
void CParamBridgeAudio::onParamChange(const CAudioParamChangeData& change) {
    if (!description.valid || !change.fits(mirror.info))
        return;
    // The sum is taken in 64 bits, so a first element near the int maximum cannot wrap below the
    // limit. For example, first 4000 + count 100 gives an end of 4100, which is over 4096, so the
    // change is logged.
    const long long end = static_cast<long long>(change.firstElement) + change.count;
    if (change.group < 0 || change.group >= kGroupCount || change.firstElement < 0 || change.count < 0 ||
        end > kMaxElements) {
        // A log line reads, for example, "<name>: parameter change ignored (group 9, elements 0 +
        // 4)."
        CString line(getFullName());
        line.append(": parameter change ignored (group ");
        line.append(itos(change.group));
        line.append(", elements ");
        line.append(itos(change.firstElement));
        line.append(" + ");
        line.append(itos(change.count));
        line.append(").");
        CConsole::writeToLog(line);
        return;
    }
    // The mirror is updated before the announcement, so receivers that read in response see the
    // new values.
    mirror.setElements(change);
    // replace is normalised to 0 or 1. Passing it by pointer adds "is-replacing"; the description
    // refresh passes null and leaves that argument out.
    const int replacing = change.replace != 0 ? 1 : 0;
    sendParamChange(change.group, change.firstElement, change.count, &replacing);
}

// A failed send is echoed to the system, not returned, since both callers are listener handlers.
void CParamBridgeAudio::sendParamChange(int g, int offset, int count, const int* replacing) {
    CMap<CString, CAttribute> args;
    args.insertNode("group")->value.setInt(g);
    args.insertNode("element-offset")->value.setInt(offset);
    args.insertNode("element-count")->value.setInt(count);
    if (replacing != nullptr)
        args.insertNode("is-replacing")->value.setInt(*replacing);
    if (unsigned long err = sendEvent(CString("param-change"), args, false))
        CSystem::echoErrorCodeInfo(err);
}

// --- Reads and conversions -----------------------------------------------------

const double* CParamBridgeAudio::findElement(int g, int e) const {
    // A mirror with no layout, or with an element size below 1, yields null for every read and
    // write.
    if (!mirror.infoSet || mirror.info.elementSize < 1)
        return nullptr;
    // An element inside the mirror is found at values + e * elementSize, computed in 64 bits. For
    // example, e 3 with size 2 gives values + 6. Group 2 holding 3 elements, asked for e 5, falls
    // through to default element 5.
    if (g >= 0 && e >= 0 && g < mirror.getGroupCount() && e < mirror.getElementCount(g)) {
        if (const double* values = mirror.getGroupValues(g))
            return values + static_cast<long long>(e) * mirror.info.elementSize;
    }
    // A negative e reads default element 0. The result is null when the mirror has no such
    // default.
    return mirror.getDefElement(e < 0 ? 0 : e);
}

// The component must lie inside the description's element size and have an entry in its converter
// list.
const CAudioParamConverter* CParamBridgeAudio::converterOf(int c) const {
    if (c < 0 || c >= description.storageInfo.elementSize || c >= description.converters.getCount())
        return nullptr;
    return description.converters[c];
}

// The description's flag is cleared on a path change or when a description cannot be read.
bool CParamBridgeAudio::isActive() const {
    return description.valid != 0;
}

// A pointer to the bridge's own member, valid for as long as the bridge lives.
CAudioParamInfo* CParamBridgeAudio::getParamInfo() {
    return &description;
}

bool CParamBridgeAudio::isDiscrete() {
    return description.isDiscrete != 0;
}

bool CParamBridgeAudio::isSingleGroup() {
    return description.isSingleGroup != 0;
}

bool CParamBridgeAudio::getHasChanged() const {
    return hasChanged;
}

// An out-of-range group counts 0 elements.
int CParamBridgeAudio::getElementCount(int g) {
    if (g < 0 || g >= mirror.getGroupCount())
        return 0;
    return mirror.getElementCount(g);
}

// out must hold mirror.info.elementSize doubles. With no element, out is left untouched.
void CParamBridgeAudio::getRealValue(int g, int e, double* out) {
    const double* element = findElement(g, e);
    if (element == nullptr)
        return;
    for (int c = 0; c < mirror.info.elementSize; ++c)
        out[c] = element[c];
}

// A component with no converter keeps whatever out held.
void CParamBridgeAudio::getAutomationValue(int g, int e, double* out) {
    const double* element = findElement(g, e);
    if (element == nullptr)
        return;
    for (int c = 0; c < mirror.info.elementSize; ++c)
        if (const CAudioParamConverter* converter = converterOf(c))
            out[c] = converter->convertRealToAutomation(&description, c, element[c]);
}

// The component is checked against the mirror's size before any lookup. Any failure yields empty
// text. The converter receives the mirror's text items.
void CParamBridgeAudio::getStringValue(int g, int e, int c, CString& text, int mode) {
    const double* element = c >= 0 && c < mirror.info.elementSize ? findElement(g, e) : nullptr;
    const CAudioParamConverter* converter = converterOf(c);
    if (element == nullptr || converter == nullptr) {
        text = CString();
        return;
    }
    text = converter->convertRealToString(&description, c, element[c], &mirror.data, mode);
}

void CParamBridgeAudio::getStringValue(int g, int e, int c, CString& text) {
    getStringValue(g, e, c, text, 0);
}

// Only component 0 of the default element is answered. The answer is 0.0 while inactive or when
// there is no default.
double CParamBridgeAudio::getDefRealValue(int e) {
    if (!isActive())
        return 0.0;
    const double* element = mirror.getDefElement(e < 0 ? 0 : e);
    return element != nullptr ? element[0] : 0.0;
}

// The answer is 0.5 while inactive or when component 0 has no converter; otherwise it is the
// default real value converted.
double CParamBridgeAudio::getDefAutomationValue(int e) {
    if (!isActive())
        return 0.5;
    const CAudioParamConverter* converter = converterOf(0);
    return converter != nullptr ? converter->convertRealToAutomation(&description, 0, getDefRealValue(e)) : 0.5;
}

// The default text takes a round trip: default real to automation, then back to real, then to
// text, all through component 0's converter.
CString CParamBridgeAudio::getDefStringValue(int e, int mode) {
    return convertAutomationToStringValue(getDefAutomationValue(e), 0, mode);
}

CString CParamBridgeAudio::getDefStringValue(int e) {
    return getDefStringValue(e, 0);
}

// Answered from the description even while inactive. An index outside the list gives 0.0.
double CParamBridgeAudio::getMinValue(int c) const {
    return c >= 0 && c < description.minValues.getCount() ? description.minValues[c] : 0.0;
}

double CParamBridgeAudio::getMaxValue(int c) const {
    return c >= 0 && c < description.maxValues.getCount() ? description.maxValues[c] : 0.0;
}

// The answer is 0.0 while inactive or when the component has no converter.
double CParamBridgeAudio::convertAutomationToRealValue(double value, int c) {
    const CAudioParamConverter* converter = isActive() ? converterOf(c) : nullptr;
    return converter != nullptr ? converter->convertAutomationToReal(&description, c, value) : 0.0;
}

CString CParamBridgeAudio::convertRealToStringValue(double value, int c, int mode) {
    const CAudioParamConverter* converter = isActive() ? converterOf(c) : nullptr;
    if (converter == nullptr)
        return CString();
    return converter->convertRealToString(&description, c, value, &mirror.data, mode);
}

CString CParamBridgeAudio::convertRealToStringValue(double value, int c) {
    return convertRealToStringValue(value, c, 0);
}

// The real value goes through the virtual convertRealToStringValue, which checks activity and the
// converter again.
CString CParamBridgeAudio::convertAutomationToStringValue(double value, int c, int mode) {
    const CAudioParamConverter* converter = isActive() ? converterOf(c) : nullptr;
    if (converter == nullptr)
        return CString();
    return convertRealToStringValue(converter->convertAutomationToReal(&description, c, value), c, mode);
}

CString CParamBridgeAudio::convertAutomationToStringValue(double value, int c) {
    return convertAutomationToStringValue(value, c, 0);
}

} // namespace kor

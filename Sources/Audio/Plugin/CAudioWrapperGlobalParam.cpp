// Global parameters: four parameters of every instance bound to string items of
// the application data stores, so that all instances share their values.
//
// The stored item wins at open; a change of the parameter that the binding did
// not make rewrites the item; a write by another instance reloads the
// parameter. The item is written only after the change's lock scope has been
// left (deferred as host notices are): the store announces the write to every
// instance's data bridge, which takes that instance's parameter lock, so a
// write made while holding a parameter lock could deadlock two instances.
#include "Audio/Plugin/CAudioWrapper.h"

#include "Audio/Converters/CAudioParamConverter.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamSync.h"
#include "Core/Services/CApplicationData.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/System/CSystem.h"


namespace kor {

namespace {

// The first converter of a described parameter, else null.
CAudioParamConverter* converterOf(CAudioParam& param) {
    if (!param.isAssigned() || param.info.converters.getCount() == 0)
        return nullptr;
    return param.info.converters[0];
}

} // namespace

CAudioWrapper::CGlobalParam::CGlobalParam() { dataBridge.m_owner = this; }

CAudioWrapper::CGlobalParam::~CGlobalParam() {
    dataBridge.setBridgeBase(nullptr, nullptr);
    setBridgeBase(nullptr, nullptr);
}

CAudioWrapper::CGlobalParam::CDataBridge::~CDataBridge() { setBridgeBase(nullptr, nullptr); }

void CAudioWrapper::CGlobalParam::attach(CAudioParamCollector* collector, const CString& paramName,
                                         CApplicationData* store, const CString& item) {
    appData = store;
    key = item;
    param = collector->getParam(paramName);
    CSyncObjectLock lock(param->lock);
    if (CAudioParamConverter* cvt = converterOf(*param)) {
        const double* defaults =
            param->values.getDefElementCount() > 0 ? param->values.getDefElement(0) : nullptr;
        if (defaults != nullptr)
            lastText = cvt->convertRealToString(&param->info, 0, defaults[0], &param->values.data, 0);
    }
    setBridgeBase(collector, param);
    updateParam();
    dataBridge.setBridgeBase(store, &key);
}

void CAudioWrapper::CGlobalParam::updateParam() {
    const CString text = appData->getString(key, lastText);
    CAudioParamSync scope(nullptr, param->lock);
    CAudioParamConverter* cvt = converterOf(*param);
    if (cvt == nullptr || param->info.isStringData())
        return;
    bool ok = false;
    const double value = cvt->convertStringToReal(&param->info, 0, text, &ok);
    if (!ok)
        return;
    CAudioParamChangeData change;
    change.group = 0;
    change.firstElement = 0;
    change.count = 1;
    change.source = this;
    change.setInfo(param->values.info);
    change.values = &value;
    change.items = &param->values.data;
    param->setElements(change, &scope, CAudioParamDist());
}

void CAudioWrapper::CGlobalParam::onEvent(const CBridgeEventData* data) {
    const auto* event = static_cast<const CAudioParamEventData*>(data);
    if (event == nullptr || event->sender == this || param == nullptr)
        return;
    // The change's own scope, else a root of our own: either way the write runs
    // once the region has been left.
    CAudioParamSync own(event->sync != nullptr ? event->sync->getRoot() : nullptr, param->lock);
    const CAudioParamStorage& values = param->values;
    if (converterOf(*param) == nullptr || values.getGroupCount() < 1 || values.getElementCount(0) < 1)
        return;
    own.getRoot()->deferAutomationValue(this, 0, values.getGroupValues(0)[0]);
}

void CAudioWrapper::CGlobalParam::setAutomationValue(int, double value) {
    CString text;
    {
        CSyncObjectLock lock(param->lock);
        CAudioParamConverter* cvt = converterOf(*param);
        if (cvt == nullptr)
            return;
        text = cvt->convertRealToString(&param->info, 0, value, &param->values.data, 0);
    }
    CMemoryWriteBuffer out;
    if (unsigned long err = out.writeString(text))
        CSystem::echoErrorCodeInfo(err);
    CByteBuffer bytes;
    out.exportToBuffer(bytes);
    appData->setData(key, bytes, this, CApplicationData::kStringTag);
}

void CAudioWrapper::CGlobalParam::CDataBridge::onEvent(const CBridgeEventData* data) {
    if (data != nullptr && data->sender == m_owner)
        return;
    m_owner->updateParam();
}

} // namespace kor

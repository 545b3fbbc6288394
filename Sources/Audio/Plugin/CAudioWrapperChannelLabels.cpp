// The plug-in core's channel label import: the short labels of the host's input
// layout become the routing's input channel names, as one undoable step.
#include "Audio/Plugin/CAudioWrapper.h"

#include "Audio/Link/CAudioInterfaceBase.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamData.h"
#include "Audio/Params/CAudioParamSync.h"
#include "Audio/Presets/CAudioParamUndo.h"

namespace kor {

unsigned long CAudioWrapper::importChannelLabels() {
    if (paramCollector == nullptr)
        return 0;
    CAudioParam* param = paramCollector->getParam(CString("plugin.modMain.io-params.in-channel-names"));
    if (param == nullptr)
        return 0;
    CPtrKeeper<CAudioParamUndoRecord*> record;
    {
        CAudioParamSync scope(nullptr, param->lock);
        CAudioParamData items;
        CArray<double, 32 * static_cast<int>(sizeof(double))> ids;
        {
            CSyncObjectLock labelsLock(channelLabelsLock);
            const int count = channelLabels.getCount();
            bool same = true;
            for (int i = 0; i < count && same; ++i)
                same = channelLabels[i] == param->getStringElement(0, i);
            if (count == 0 || same)
                return 0;
            for (int i = 0; i < count; ++i)
                ids.add(static_cast<double>(items.addString(channelLabels[i])));
        }
        if (param->values.info.elementSize != 1 ||
            param->values.info.dataType != CAudioParamStorageInfo::kStringData)
            return 0;
        record = new CAudioParamUndoRecord(CString("Channel label import"), false, 0);
        CAudioParamChangeData change;
        change.group = 0;
        change.firstElement = 0;
        change.count = ids.getCount();
        change.replace = 1;
        change.source = this;
        change.setInfo(param->values.info);
        change.values = &ids[0];
        change.items = &items;
        CAudioParamDist dist;
        dist.undo = record;
        param->setElements(change, &scope, dist);
    }
    // The history takes the record once the parameter's lock is left: the
    // history locks parameters inside its own lock, never the other way round.
    if (interfaceBase != nullptr)
        interfaceBase->addUndoData(record.release());
    return 0;
}

} // namespace kor

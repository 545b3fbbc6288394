// The editor end of the link: what it does with each message from the engine
// (types 30 to 39), the group-names mirror and getGroupName. Read errors inside
// an update are dropped; the connector never sees them.
#include "Audio/Converters/CAudioParamConverter.h"
#include "Audio/Link/CAudioInterfaceClient.h"
#include "Audio/Params/CAudioParamChangeData.h"
#include "Audio/Presets/CAudioPreset.h"
#include "Core/Streams/CInputStream.h"
#include "Core/System/CErrorCodeInfo.h"

namespace kor {

namespace {

// Drops an error chain; true when there was none.
bool ok(unsigned long err) {
    // Every read result in the updates passes through here, so each error chain is released and
    // only success or failure is kept.
    CErrorCodeInfo::release(err);
    return err == 0;
}

} // namespace

void CAudioInterfaceClient::updateUndoHistory(CInputStream& stream) {
    // The old history is dropped before reading, so a failed message never leaves the previous
    // names mixed with new ones.
    m_undoNames.setItemCount(0);
    int position = 0;
    int count = 0;
    bool good = ok(stream.readInt32(position)) && ok(stream.readInt32(count));
    // Each name is read as it comes, so a count beyond the message allocates
    // nothing beyond what the message holds.
    for (int i = 0; good && i < count; ++i)
        good = ok(stream.readString(m_undoNames.add()));
    if (good) {
        m_undoPosition = position;
    } else {
        // On any read failure, the names read so far stay, including the slot added for the failed
        // read. One more empty entry is appended and the position becomes 0. For example, a count
        // of 3 with only the first name readable leaves three entries.
        m_undoNames.add();
        m_undoPosition = 0;
    }
    // The event is raised on success and on failure alike.
    raise("undo-history-changed");
}

void CAudioInterfaceClient::updateParamInfo(int lid, CInputStream& stream) {
    auto* node = m_paramListeners.findNode(lid);
    // An id with no entry, such as a listener removed after its request went out, is ignored and
    // the stream is not read.
    if (node == nullptr || node->value.listener == nullptr)
        return;
    node->value.listener->onParamInfoChange(stream);
}

void CAudioInterfaceClient::updateParam(int lid, CInputStream& stream) {
    auto* node = m_paramListeners.findNode(lid);
    if (node == nullptr || node->value.listener == nullptr)
        return;
    CAudioParamChangeData change;
    CAudioParamChangeData::CLoader loader;
    // A change record that fails to load is dropped without telling the listener.
    if (!ok(loader.load(stream, change)))
        return;
    node->value.listener->onParamChange(change);
}

void CAudioInterfaceClient::updateRegistry(int lid, CInputStream& stream) {
    auto* node = m_registryListeners.findNode(lid);
    if (node == nullptr)
        return;
    int flag = 0;
    int current = 0;
    int count = 0;
    CString registryId;
    CStructArray<CString, 32> names;
    bool good = ok(stream.readInt32(flag)) && ok(stream.readString(registryId)) && ok(stream.readInt32(current)) &&
                ok(stream.readInt32(count));
    // All fields are read before the listener is called, and any failing read drops the whole
    // update.
    for (int i = 0; good && i < count; ++i)
        good = ok(stream.readString(names.add()));
    if (!good || node->value.listener == nullptr)
        return;
    node->value.listener->onRegistryChange(flag != 0, registryId, names, current);
}

void CAudioInterfaceClient::clearClient() {
    raise("clear");
}

void CAudioInterfaceClient::updateInternalChannelCount(int count) {
    m_internalChannelCount = count;
    raise("update-internal-channel-count");
}

void CAudioInterfaceClient::updateGroupCount(int count) {
    m_groupCount = count;
    raise("update-group-count");
}

void CAudioInterfaceClient::updateIOChannelCounts(int inputs, int outputs, int sideChain) {
    m_inputChannelCount = inputs;
    m_outputChannelCount = outputs;
    m_sideChainChannelCount = sideChain;
    raise("update-io-channel-counts");
}

void CAudioInterfaceClient::updateSampleRate(double rate) {
    m_sampleRate = rate;
    raise("update-sample-rate");
}

void CAudioInterfaceClient::processRegistryData(int lid, int tag, bool isPreset, CInputStream& stream) {
    auto* node = m_registryListeners.findNode(lid);
    if (node == nullptr)
        return;
    CAudioInterfaceRegistryListener* listener = node->value.listener;
    // The flag chooses which kind of data to decode. An import error, or a missing listener, drops
    // the data silently.
    if (isPreset) {
        CAudioPreset preset;
        if (ok(preset.importData(stream)) && listener != nullptr)
            listener->onRegistryPresetData(tag, preset);
    } else {
        CAudioPresetBank bank;
        if (ok(bank.importData(stream)) && listener != nullptr)
            listener->onRegistryBankData(tag, bank);
    }
}

// --- The group-names mirror ----------------------------------------------------

void CAudioInterfaceClient::CGroupNamesParamListener::onParamInfoChange(CInputStream& stream) {
    CAudioParamInfo& info = m_client->m_groupNamesInfo;
    // A description that fails to load, or is marked invalid, leaves the stored values as they
    // were.
    if (!ok(info.load(stream)) || !info.valid)
        return;
    CAudioParamStorage& values = m_client->m_groupNamesValues;
    values.setInfo(info.storageInfo);
    // Only the first set of default values is used.
    if (info.defValues.getCount() > 0)
        values.setDefElements(info.defValues[0], info.defData);
}

void CAudioInterfaceClient::CGroupNamesParamListener::onParamChange(const CAudioParamChangeData& change) {
    const CAudioParamInfo& info = m_client->m_groupNamesInfo;
    // Changes are ignored until a valid description has arrived, and also when a change does not
    // fit the current storage layout.
    if (info.valid && change.fits(info.storageInfo))
        m_client->m_groupNamesValues.setElements(change);
}

CString CAudioInterfaceClient::getGroupName(int group) const {
    const CAudioParamInfo& info = m_groupNamesInfo;
    const CAudioParamStorage& values = m_groupNamesValues;
    // The fallback is the 1-based number, so group 0 gives "1".
    if (!info.valid || info.converters.getCount() == 0 || info.storageInfo.elementSize < 1)
        return itos(group + 1);
    const double* value = nullptr;
    // The value is chosen in this order: the current value of that group in value group 0 if the
    // index fits, else the default element of that index, else default element 0. For example,
    // with elementSize 2, group 3 starts 6 doubles into the values.
    if (values.infoSet && values.getGroupCount() >= 1 && group >= 0 && group < values.getElementCount(0))
        value = values.getGroupValues(0) + static_cast<long long>(group) * info.storageInfo.elementSize;
    else if (group >= 0 && group < values.getDefElementCount())
        value = values.getDefElement(group);
    else
        value = values.getDefElement(0);
    if (value == nullptr)
        return itos(group + 1);
    // The first converter formats the chosen value in its full form.
    return info.converters[0]->convertRealToString(&info, 0, *value, &values.data, CAudioParamConverter::kFormFull);
}

} // namespace kor

#pragma once
// The messages of the engine-editor link. One message is one byte buffer: an
// int32 type, then the type's fields in a fixed order, little-endian, no padding
// and no length field (the buffer's size delimits it). Types 0 to 29 go from an
// editor to the engine, 30 to 41 from the engine to one editor or to all.
//
// Ids that an editor makes (listeners of each kind, undo records) are
// client id x 65536 + a serial of the kind; the engine answers everything about an
// id to the client in its upper half (clientOfId).
//
// CAudioInterfaceMessage builds one message: the type at construction, then the
// fields; a failing write is written to the log and dropped, and the message goes
// out with what was written (the senders of both ends work that way).
#include <cstdint>

#include "Core/Foundation/CBuffer.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Core/Text/CString.h"

namespace kor {

enum CAudioInterfaceMessageType : int32_t {
    // Editor to engine.
    kLinkCreateUndoData = 0,
    kLinkRemoveUndoData = 1,
    kLinkSubmitUndoData = 2,
    kLinkRequestUndoHistory = 3,
    kLinkSetUndoHistoryPos = 4,
    kLinkRegisterParamListener = 5,
    kLinkUnregisterParamListener = 6,
    kLinkChangeParam = 7,
    kLinkResetParam = 8,
    kLinkRegisterRegistryListener = 9,
    kLinkUnregisterRegistryListener = 10,
    kLinkSetCurrentProgram = 11,
    kLinkRenamePreset = 12,
    kLinkActivateFactoryPreset = 13,
    kLinkActivatePreset = 14,
    kLinkRequestPreset = 15,
    kLinkRequestBank = 16,
    kLinkSetDefaultPreset = 17,
    kLinkActivateDefaultPreset = 18,
    kLinkExchangeShadowPreset = 19,
    kLinkUpdateShadowPreset = 20,
    kLinkRegisterVizListener = 21,
    kLinkUnregisterVizListener = 22,
    kLinkRequestVizData = 23,
    kLinkRequestExportSlotNames = 24,
    kLinkRequestInternalChannelCount = 25,
    kLinkRequestGroupCount = 26,
    kLinkRequestIOChannelCounts = 27,
    kLinkRequestSampleRate = 28,
    kLinkImportChannelLabels = 29,
    // Engine to editor.
    kLinkUndoHistory = 30,
    kLinkParamInfo = 31,
    kLinkParamChange = 32,
    kLinkRegistryChange = 33,
    kLinkClearClient = 34,
    kLinkInternalChannelCount = 35,
    kLinkGroupCount = 36,
    kLinkIOChannelCounts = 37,
    kLinkSampleRate = 38,
    kLinkRegistryData = 39,
    kLinkVizData = 40,
    kLinkExportSlotNames = 41,

    kLinkLastBaseType = kLinkImportChannelLabels,
    kLinkFirstClientType = kLinkUndoHistory,
    kLinkLastClientType = kLinkExportSlotNames,
};

// The editor that an id belongs to: its upper 16 bits as a signed number.
inline int clientOfId(int id) {
    return static_cast<int16_t>(static_cast<uint32_t>(id) >> 16);
}

class CAudioInterfaceMessage {
public:
    typedef CBuffer<unsigned char, 32, int, CBufferDefaultAllocator> CByteBuffer;

    // Starts a message of that type.
    explicit CAudioInterfaceMessage(int type);
    CAudioInterfaceMessage(const CAudioInterfaceMessage&) = delete;
    CAudioInterfaceMessage& operator=(const CAudioInterfaceMessage&) = delete;

    void writeInt32(int value);
    // 0 or 1.
    void writeBool(bool value);
    // 8 bytes, little-endian.
    void writeDouble(double value);
    void writeString(const CString& text);
    // Logs and drops a failure of a record's own write into stream().
    void check(unsigned long error);

    // The stream for records that write themselves (change records, descriptions).
    CMemoryWriteBuffer& stream() { return m_out; }
    // The message as one byte buffer of exactly its size.
    void exportTo(CByteBuffer& buffer) const;

private:
    CMemoryWriteBuffer m_out;
};

} // namespace kor

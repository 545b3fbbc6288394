// Building one link message; write failures are logged and dropped.
#include "Audio/Link/CAudioInterfaceMessage.h"

#include "Core/System/CErrorCodeInfo.h"
#include "Core/System/CSystem.h"

namespace kor {

CAudioInterfaceMessage::CAudioInterfaceMessage(int type) {
    // The type is written first, which is what the connector's decodeMessage reads before any
    // field.
    writeInt32(type);
}

// A failed write is only logged and later writes go on, so the receiver may find the message
// short.
void CAudioInterfaceMessage::check(unsigned long error) {
    if (error)
        CSystem::echoErrorCodeInfo(error);
}

void CAudioInterfaceMessage::writeInt32(int value) {
    check(m_out.writeInt32(value));
}

void CAudioInterfaceMessage::writeBool(bool value) {
    // A bool travels as an int32 of 1 or 0, and the reader treats any nonzero value as true.
    check(m_out.writeInt32(value ? 1 : 0));
}

void CAudioInterfaceMessage::writeDouble(double value) {
    check(m_out.writeDouble(value));
}

void CAudioInterfaceMessage::writeString(const CString& text) {
    check(m_out.writeString(text));
}

void CAudioInterfaceMessage::exportTo(CByteBuffer& buffer) const {
    m_out.exportToBuffer(buffer);
}

} // namespace kor

/*
 * Reads one link definition from its attributes when it is initialised. After the base
 * initialisation, "src" and "dst" must both be non-empty, and parseEnd splits each into a process
 * name and a port. Then the optional "state-id" and the space-separated "bypass-state-id" list are
 * read. Each failing check returns at once with a raised message carrying the offending text, so
 * fields parsed before it keep their new values.
 */
#include "Audio/Graph/CAudioProcessLinkDef.h"

#include "Core/System/CErrorCodeInfo.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/Audio/CAudioProcessLinkDef")

namespace {

// The two messages for one end: port is raised for a bad port number, name for an empty process
// name.
struct CEndMessages {
    const char* port;
    const char* name;
};

// Splits "name/port" (port 0 without a "/"); false with the message of the fault.
bool parseEnd(const CString& text, CString& name, int32_t& port, const CEndMessages& messages, const char*& fault) {
    // Only the first '/' splits the text. "mix/2" gives name "mix" and port 2, "mix" gives port 0,
    // and "mix/-1" fails with the port message.
    int slash = 0;
    while (slash < text.length() && text.charAt(slash) != '/')
        ++slash;
    if (slash < text.length()) {
        port = text.substr(slash + 1, -1).getInt(-1);
        if (port < 0) {
            fault = messages.port;
            return false;
        }
        name = text.substr(0, slash);
    } else {
        port = 0;
        name = text;
    }
    // This is checked after the port, so "/3" fails with the name message.
    if (name.empty()) {
        fault = messages.name;
        return false;
    }
    return true;
}

// The attribute's text; a missing one reads as empty without a log line, as its
// absence is reported by the caller's own message.
CString textOf(const CObject& object, const char* name) {
    const CAttribute* value = object.getAttribute(name);
    if (value == nullptr)
        return CString();
    const CString* text = value->getString();
    return text != nullptr ? *text : CString();
}
} // namespace

CObject* CAudioProcessLinkDef::create(const CObjectHandlers* handlers) {
    auto* def = new CAudioProcessLinkDef;
    def->setHandlers(handlers);
    return def;
}

unsigned long CAudioProcessLinkDef::init() {
    unsigned long error = CObject::init();
    if (error)
        return thisSource.at(getFullName()).passOn(error);
    const CString src = textOf(*this, "src");
    if (src.empty())
        return thisSource.at(getFullName())
            .raise("@korstr_CAudioProcessLinkDef_init_NoSrc No 'src' attribute defined.");
    const CString dst = textOf(*this, "dst");
    if (dst.empty())
        return thisSource.at(getFullName())
            .raise("@korstr_CAudioProcessLinkDef_init_NoDst No 'dst' attribute defined.");
    const char* fault = nullptr;
    if (!parseEnd(src, srcName, srcPort,
                  {"@korstr_CAudioProcessLinkDef_init_SrcPortError Invalid port in the 'src' attribute value '%1' "
                   "specified.",
                   "@korstr_CAudioProcessLinkDef_init_SrcNameError Invalid process in the 'src' attribute value '%1' "
                   "specified."},
                  fault))
        return thisSource.at(getFullName()).raise(fault, src);
    if (!parseEnd(dst, dstName, dstPort,
                  {"@korstr_CAudioProcessLinkDef_init_DstPortError Invalid port in the 'dst' attribute value '%1' "
                   "specified.",
                   "@korstr_CAudioProcessLinkDef_init_DstNameError Invalid process in the 'dst' attribute value '%1' "
                   "specified."},
                  fault))
        return thisSource.at(getFullName()).raise(fault, dst);

    const CString state = getStringAttribute("state-id", CString());
    // The current stateId (-1 unless set earlier) is passed to getInt as its fallback. -1 itself
    // is accepted and anything lower fails.
    stateId = state.getInt(stateId);
    if (stateId < -1)
        return thisSource.at(getFullName())
            .raise("@korstr_CAudioProcessLinkDef_init_StateError Invalid state identifier '%1' specified.",
                   state);

    CStructArray<CString, 32> pieces;
    getStringAttribute("bypass-state-id", CString()).split(pieces, ' ', true);
    // Ids that do not parse or are negative are skipped without an error: "1 x -2 3" adds 1 and 3.
    // Repeated ids are added again.
    for (int i = 0; i < pieces.getCount(); ++i) {
        bool ok = false;
        const int id = pieces[i].getInt(-1, &ok);
        if (ok && id >= 0)
            bypassStateIds.add(static_cast<int32_t>(id));
    }
    return 0;
}

} // namespace kor

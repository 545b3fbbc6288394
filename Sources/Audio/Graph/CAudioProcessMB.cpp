/*
 * Splits its input into frequency bands and runs one sub-process per band, made from this
 * process's own definition. Each band sits behind low-pass, high-pass and optional pre
 * sub-processes made from the definitions its attributes name. init resolves those definitions and
 * the sub-process names. update applies due changes of the crossover-frequency and band-count
 * parameters, derives the band count, matches each band's per-port filters to the ports in use,
 * adds or removes bands and rebuilds processSeq. process then runs processSeq once for each input
 * block acquired.
 */
#include "Audio/Graph/CAudioProcessMB.h"

#include "Audio/Graph/CAudioDueEvents.h"
#include "Audio/Graph/CAudioProcessDefBase.h"
#include "Core/Foundation/cptr.h"
#include "Core/System/CErrorCodeInfo.h"

#include <cmath>

namespace kor {

KOR_ERROR_SOURCE("Sources/Audio/CAudioProcessMB")

namespace {

void logError(unsigned long error) {
    if (error == 0)
        return;
    CErrorCodeInfo::fromCode(error)->echoLines();
    CErrorCodeInfo::release(error);
}

// Element 0 of group g of the storage, else its default element 0, else the fallback.
double firstValue(const CAudioParamStorageP& storage, int g, double fallback) {
    if (!storage.infoSet)
        return fallback;
    // For example, group 1 holding {500, 5000} gives 500. Without values for group 1, the first
    // value of default element 0 is used.
    if (g >= 0 && g < storage.getGroupCount() && storage.getElementCount(g) > 0) {
        const double* values = storage.getGroupValues(g);
        if (values != nullptr)
            return values[0];
    }
    const double* element = storage.getDefElement(0);
    return element != nullptr ? element[0] : fallback;
}

} // namespace

CAudioProcessBase* CAudioProcessDefBase::createMultibandProcess() const { return new CAudioProcessMB; }

CAudioProcessMB::CAudioProcessMB() { hasOwnOutput = 0; }

// processSeq is emptied first because it only points at processes the bands hold; the bands are
// then deleted last to first.
CAudioProcessMB::~CAudioProcessMB() {
    processSeq.setItemCount(0);
    for (int i = bands.getCount() - 1; i >= 0; --i)
        delete bands[i];
    bands.setItemCount(0);
}

// Both parameter names are required, and so is the low-pass definition, whose lookup error is
// passed on. Pre and high-pass are optional: they are null when their attribute is empty or names
// no CAudioProcessDefBase.
unsigned long CAudioProcessMB::init() {
    const CString& path = name != nullptr ? *name : CString::EmptyString;
    if (def->multibandFreqParam.empty())
        return thisSource.at(path).raise(
            "@korstr_CAudioProcessMB_init_NoMBFreqParamDefined No 'multiband-freq-param' attribute defined.");
    if (def->multibandCountParam.empty())
        return thisSource.at(path).raise(
            "@korstr_CAudioProcessMB_init_NoMBCountParamDefined No 'multiband-count-param' attribute defined.");
    // The band layout reads every element of the frequency list and element 0
    // of the count, whatever this process's own element: both follow all elements.
    attachParamByName(def->expandParamName(def->multibandFreqParam, path), freqStorage, true, false);
    attachParamByName(def->expandParamName(def->multibandCountParam, path), countStorage, true, false);
    processSeq.setItemCount(0);

    auto findDef = [&](const char* attribute) -> const CAudioProcessDefBase* {
        const CString& target = def->getStringAttribute(attribute);
        if (target.empty())
            return nullptr;
        return dynamic_cast<const CAudioProcessDefBase*>(def->findObjectInternal(target));
    };
    preDef = findDef("multiband-pre");
    cptr<const CAudioProcessDefBase*> found;
    if (const unsigned long error = def->findObjectByAttr(found, "multiband-lp", true))
        return thisSource.at(path).passOn(error);
    lowPassDef = found.get();
    highPassDef = findDef("multiband-hp");

    // Sub-processes take this process's name plus a role suffix.
    lowPassName = path;
    lowPassName.append(".lp");
    highPassName = path;
    highPassName.append(".hp");
    preName = path;
    preName.append(".pre");
    bandName = path;
    bandName.append(".mod");
    return 0;
}

void CAudioProcessMB::createProcess(const CAudioProcessDefBase* subDef, const CString* subName,
                                    CPtrKeeper<CAudioProcessBase*>& keeper, int element) {
    // The band index is passed as the element. A failure is only logged, and callers check the
    // created process for null.
    logError(subDef->createProcess(keeper, subName, env, time, groupIndex, element, true, isPerItem != 0, true));
}

// For example, take a count of 3, crossovers {200, 2000} and a rate of 48000. 200 lies below
// 24000, giving 2 bands, and 2000 ≥ 200 gives 3, where the loop stops. With {200, 100} the result
// is 2. A count rounding to 1 or less gives 1, and n crossovers allow at most n + 1 bands.
int CAudioProcessMB::computeBandCount() const {
    const int g = def->isGroup0 ? 0 : groupIndex;
    const double requested = std::round(firstValue(countStorage, g, 1.0));
    if (!(requested > 1.0) || !freqStorage.infoSet)
        return 1;
    // The group's own list, else the parameter's default elements.
    const bool own = g >= 0 && g < freqStorage.getGroupCount() && freqStorage.getElementCount(g) > 0;
    const int length = own ? freqStorage.getElementCount(g) : freqStorage.getDefElementCount();
    const double* values = own ? freqStorage.getGroupValues(g) : nullptr;
    // An own list holds elementSize values per element, and only the first of each is a crossover.
    const int stride = freqStorage.info.elementSize > 0 ? freqStorage.info.elementSize : 1;
    auto frequency = [&](int i) {
        if (own)
            return values[static_cast<long long>(i) * stride];
        const double* element = freqStorage.getDefElement(i);
        return element != nullptr ? element[0] : std::nan("");
    };
    if (length == 0 || (own && values == nullptr))
        return 1;
    const double limit = sampleRate * 0.5;
    // A crossover must lie in [0, half the rate); each further one at or above
    // the one before. The first that fails ends the list.
    if (!(frequency(0) >= 0.0 && frequency(0) < limit))
        return 1;
    int count = 2;
    for (int i = 1; i < length && count < requested; ++i) {
        const double f = frequency(i);
        if (!(f < limit && f >= frequency(i - 1)))
            break;
        count += 1;
    }
    return count;
}

// --- Wiring ---

void CAudioProcessMB::wire(CAudioProcessBase* from, int port, CAudioProcessBase* dest, int destPort) {
    // A null source routes the multiband's own input port to dest. Otherwise from's output 0 is
    // attached to dest's destPort. A null dest makes no route.
    if (dest == nullptr)
        return;
    if (from == nullptr)
        logError(addInputRoute(port, dest, destPort));
    else
        logError(from->attachProcessToOutput(dest, destPort, 0));
}

CAudioProcessBase* CAudioProcessMB::previousHighPass(const CBand& band, int port) const {
    // Band 0, or an index past the band list, has no band below it.
    if (band.index == 0 || band.index > bands.getCount())
        return nullptr;
    const CBand& below = *bands[band.index - 1];
    return port < below.highPass.getCount() ? below.highPass[port].get() : nullptr;
}

// Wires input port p of one band. With a high-pass definition the bands form a cascade: band 0
// takes the input, and each later band takes what the band below's high-pass passed on. A band
// that is not last splits that feed (through its pre, if any) into a low-pass to its own process
// and a high-pass for the next band; the last band takes the feed whole. Without a high-pass,
// every band low-passes the input in parallel, except a lone band, which takes the input directly.
void CAudioProcessMB::addBandInputPort(CBand& band, int p, bool isLast) {
    const int k = band.index;
    // The role arrays grow to reach p, so the per-port keepers line up with the port numbers.
    if (band.pre.getCount() <= p)
        band.pre.setItemCount(p + 1);
    if (band.lowPass.getCount() <= p)
        band.lowPass.setItemCount(p + 1);
    if (band.highPass.getCount() <= p)
        band.highPass.setItemCount(p + 1);
    CAudioProcessBase* copy = band.copy.get();

    if (highPassDef != nullptr) {
        CAudioProcessBase* below = k > 0 ? previousHighPass(band, p) : nullptr;
        // The source of this band's part of the cascade: the input for band 0,
        // else what the band below's high-pass left (nothing when that is missing).
        const bool fromInput = k == 0;
        auto feed = [&](CAudioProcessBase* dest, int destPort) {
            if (fromInput)
                wire(nullptr, p, dest, destPort);
            else if (below != nullptr)
                wire(below, p, dest, destPort);
        };
        if (!isLast) {
            createProcess(lowPassDef, &lowPassName, band.lowPass[p], k);
            createProcess(highPassDef, &highPassName, band.highPass[p], k);
            CAudioProcessBase* lp = band.lowPass[p].get();
            CAudioProcessBase* hp = band.highPass[p].get();
            if (preDef != nullptr) {
                createProcess(preDef, &preName, band.pre[p], k);
                CAudioProcessBase* pre = band.pre[p].get();
                if (pre != nullptr) {
                    feed(pre, 0);
                    wire(pre, p, lp, 0);
                    wire(pre, p, hp, 0);
                }
            } else {
                feed(lp, 0);
                feed(hp, 0);
            }
            if (lp != nullptr)
                wire(lp, p, copy, p);
        } else if (preDef != nullptr) {
            createProcess(preDef, &preName, band.pre[p], k);
            CAudioProcessBase* pre = band.pre[p].get();
            if (pre != nullptr) {
                feed(pre, 0);
                wire(pre, p, copy, p);
            }
        } else {
            feed(copy, p);
        }
        return;
    }
    if (isLast && k == 0) {
        wire(nullptr, p, copy, p);
        return;
    }
    createProcess(lowPassDef, &lowPassName, band.lowPass[p], k);
    CAudioProcessBase* lp = band.lowPass[p].get();
    if (lp != nullptr) {
        wire(nullptr, p, lp, 0);
        wire(lp, p, copy, p);
    }
}

void CAudioProcessMB::removeBandInputPort(CBand& band, int p) {
    // Each role's process for port p is unrouted from the input and from the band below's
    // high-pass, then disconnected and freed. The band process stays but loses its port-p feeds.
    CAudioProcessBase* below = previousHighPass(band, p);
    CKeeperArray* roles[] = {&band.highPass, &band.lowPass, &band.pre};
    for (CKeeperArray* role : roles) {
        if (p >= role->getCount() || (*role)[p].get() == nullptr)
            continue;
        CAudioProcessBase* sub = (*role)[p].get();
        removeInputRoute(p, sub, 0);
        if (below != nullptr)
            below->detachProcessFromOutput(sub, 0, 0);
        sub->disconnect();
        (*role)[p].reset();
    }
    if (CAudioProcessBase* copy = band.copy.get()) {
        removeInputRoute(p, copy, p);
        if (below != nullptr)
            below->detachProcessFromOutput(copy, p, 0);
    }
}

void CAudioProcessMB::updateBandInputPorts(CBand& band, bool isLast, const CPortFlags& portFlags) {
    // Walks the longer of the two lists and touches only ports whose flag differs. For example,
    // ports {on, on} against flags {on} removes port 1 and trims ports to {on}.
    const int n = portFlags.getCount() > band.ports.getCount() ? portFlags.getCount() : band.ports.getCount();
    for (int p = 0; p < n; ++p) {
        if (p < portFlags.getCount()) {
            const bool wanted = portFlags[p];
            if (p < band.ports.getCount()) {
                if (band.ports[p] == wanted)
                    continue;
                band.ports[p] = wanted;
                if (wanted)
                    addBandInputPort(band, p, isLast);
                else
                    removeBandInputPort(band, p);
            } else {
                band.ports.add(wanted);
                if (wanted)
                    addBandInputPort(band, p, isLast);
            }
        } else if (band.ports[p]) {
            band.ports[p] = false;
            removeBandInputPort(band, p);
        }
    }
    // Trailing off flags are trimmed, so the length of ports tracks the highest port in use.
    while (band.ports.getCount() > 0 && !band.ports[band.ports.getCount() - 1])
        band.ports.setItemCount(band.ports.getCount() - 1);
}

// --- Bands ---

void CAudioProcessMB::addBand(bool isLast) {
    // The band process is created before its inputs, so addBandInputPort can wire into it.
    auto* band = new CBand;
    band->index = bands.getCount();
    bands.add(band);
    createProcess(def, &bandName, band->copy, band->index);
    updateBandInputPorts(*band, isLast, usedPorts);
    if (CAudioProcessBase* copy = band->copy.get())
        attachChildOutput(copy);
}

void CAudioProcessMB::removeBand(int index) {
    // Unwires every port and detaches the band process. The CBand itself is freed later by cutTo
    // in updateBandCount.
    CBand& band = *bands[index];
    const CPortFlags none{};
    updateBandInputPorts(band, index == bands.getCount() - 1, none);
    if (CAudioProcessBase* copy = band.copy.get()) {
        detachChildOutput(copy);
        copy->disconnect();
    }
}

// With a high-pass, or when one band remains, the last band is wired unlike the others, so it is
// removed and added again as last. For example, with a high-pass 4 → 2 removes bands 3, 2 and 1
// and adds one last band; without one, 4 → 3 removes only band 3.
void CAudioProcessMB::updateBandCount(int count) {
    const int old = bands.getCount();
    if (count == old)
        return;
    auto cutTo = [&](int keep) {
        for (int i = bands.getCount() - 1; i >= keep; --i) {
            delete bands[i];
            bands.removeAt(i);
        }
    };
    if (count < old) {
        const int keep = highPassDef != nullptr || count == 1 ? count - 1 : count;
        for (int i = old - 1; i >= keep; --i)
            removeBand(i);
        cutTo(keep);
        if (highPassDef != nullptr || count == 1)
            addBand(true);
        return;
    }
    // The last band is wired differently from the others: it is rebuilt.
    if (old == 1 || (highPassDef != nullptr && old >= 1)) {
        // For example, with a high-pass 2 → 4 removes band 1, then adds bands 1 and 2 and a last
        // band 3. A single band, wired straight from the input, is rebuilt either way.
        removeBand(old - 1);
        cutTo(old - 1);
    }
    while (bands.getCount() < count)
        addBand(bands.getCount() + 1 == count);
}

void CAudioProcessMB::updateProcessSeq() {
    // Within a band, pre runs before low-pass and high-pass, and the band process runs after them.
    // Bands go in index order, so a high-pass runs before the band above that it feeds.
    processSeq.setItemCount(0);
    for (int b = 0; b < bands.getCount(); ++b) {
        CBand& band = *bands[b];
        for (const CKeeperArray* role : {&band.pre, &band.lowPass, &band.highPass})
            for (int p = 0; p < role->getCount(); ++p)
                if (CAudioProcessBase* sub = (*role)[p].get())
                    processSeq.add(sub);
        if (CAudioProcessBase* copy = band.copy.get())
            processSeq.add(copy);
    }
}

void CAudioProcessMB::update() {
    bool changed = false;
    // Only events of the two layout parameters are applied. The layout is rebuilt when one of them
    // arrived or configChanged is set.
    takeDueEvents(eventList, eventHorizon, [&](const CAudioEvent& event) {
        if (freqStorage.param != nullptr && event.param == freqStorage.param) {
            freqStorage.setElements(event.change);
            changed = true;
        } else if (countStorage.param != nullptr && event.param == countStorage.param) {
            countStorage.setElements(event.change);
            changed = true;
        }
    });
    if (!changed && !configChanged)
        return;
    const int count = computeBandCount();

    // Builds one flag per input port index in use; indices outside [0, kMaxBandPorts) are left
    // out.
    usedPorts.setItemCount(0);
    for (int i = 0; i < ports.getCount(); ++i) {
        const int p = ports[i]->index;
        if (p < 0 || p >= kMaxBandPorts)
            continue;
        while (usedPorts.getCount() <= p)
            usedPorts.add(false);
        usedPorts[p] = true;
    }
    // Existing bands take the new port set first, last to first, before the band count changes.
    for (int b = bands.getCount() - 1; b >= 0; --b)
        updateBandInputPorts(*bands[b], b == bands.getCount() - 1, usedPorts);
    updateBandCount(count);
    updateProcessSeq();
}

// --- Per block ---

void CAudioProcessMB::process() {
    for (;;) {
        // Handles input blocks until none can be acquired or closeInputData reports the input used
        // up. time moves by one block's length before each run.
        if (!acquireInputData())
            return;
        time += sampleCount / sampleRate;
        const int32_t usedUp = closeInputData();
        const int n = processSeq.getCount();
        for (int i = 0; i < n; ++i)
            processSeq[i]->process();
        if (usedUp)
            return;
    }
}

void CAudioProcessMB::clear() {
    CAudioProcessBase::clear();
    for (int i = 0; i < processSeq.getCount(); ++i)
        processSeq[i]->clear();
}

void CAudioProcessMB::disconnect() {
    for (int i = 0; i < processSeq.getCount(); ++i)
        processSeq[i]->disconnect();
    CAudioProcessBase::disconnect();
}

} // namespace kor

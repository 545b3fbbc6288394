#pragma once
// kor::CAudioProcessMB, the multiband process: it stands wherever a definition
// with "is-multiband" is made (unless the caller asks for a process without
// multiband). It splits each of its input ports into frequency bands with a
// cascade of crossover sub-processes and runs one copy of its own definition per
// band; the band copies are its output.
//
// The definition names its parts: "multiband-freq-param" (element k of the group:
// the crossover between band k and k+1, Hz), "multiband-count-param" (element 0:
// the requested band count), "multiband-lp" (the low-pass definition, required),
// "multiband-hp" (the high-pass, optional) and "multiband-pre" (a sub-process in
// front of a band's filters, optional). Every sub-process is made with the
// process's group and the band index as its element, and named after the process
// with ".lp", ".hp", ".pre" or ".mod".
//
// With a high-pass definition the bands form a cascade: band 0 is the low-pass of
// the input, band k the low-pass of what the high-pass of band k-1 left, the last
// band what the last high-pass left. Without one every band is the low-pass of
// the input at its own frequency. Bands are rebuilt in update(), on the render
// thread, when the input layout or one of the two parameters changes; per block
// only the flat process sequence is walked.
//
// A sub-process or band copy whose creation failed has no process: it gets no
// routes and is not in the sequence.
#include "Audio/Graph/CAudioParamStorageP.h"
#include "Audio/Graph/CAudioProcessBase.h"
#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CPtrKeeper.h"
#include "Core/Text/CString.h"

#include <cstdint>

namespace kor {

class CAudioProcessMB : public CAudioProcessBase {
public:
    // Input port indices a band is wired for (higher ones are left unsplit).
    static constexpr int kMaxBandPorts = 32;

    using CKeeperArray = CInitArray<CPtrKeeper<CAudioProcessBase*>, 4 * static_cast<int>(sizeof(void*))>;
    using CPortFlags = CArray<bool, 32>;

    struct CBand : CCheckedObject {
        int32_t index = 0;
        // Per input port index: whether the band is wired for it (no trailing false).
        CPortFlags ports;
        // Per input port index: the band's sub-processes of that port, or empty.
        CKeeperArray pre;
        CKeeperArray lowPass;
        CKeeperArray highPass;
        CPtrKeeper<CAudioProcessBase*> copy;
    };

    CAudioProcessMB();
    ~CAudioProcessMB() override;

    // Checks the attributes, attaches both parameters, finds the three
    // sub-process definitions and builds the four names.
    unsigned long init() override;
    void clear() override;
    void update() override;
    void process() override;
    void disconnect() override;

    // The number of bands the parameters give at the current sample rate.
    int computeBandCount() const;

    // --- Fields ---
    CString lowPassName;
    CString highPassName;
    CString preName;
    CString bandName;
    CAudioParamStorageP freqStorage;
    CAudioParamStorageP countStorage;
    CArray<CAudioProcessBase*, 8 * static_cast<int>(sizeof(void*))> processSeq;
    CPortFlags usedPorts;
    // Owned, band 0 (lowest frequencies) first.
    CArray<CBand*, 8 * static_cast<int>(sizeof(void*))> bands;
    const CAudioProcessDefBase* preDef = nullptr;
    const CAudioProcessDefBase* lowPassDef = nullptr;
    const CAudioProcessDefBase* highPassDef = nullptr;

private:
    // Makes a sub-process; a failure is logged and leaves the keeper empty.
    void createProcess(const CAudioProcessDefBase* subDef, const CString* subName, CPtrKeeper<CAudioProcessBase*>& keeper,
                       int element);
    void addBand(bool isLast);
    void removeBand(int index);
    void updateBandCount(int count);
    void addBandInputPort(CBand& band, int port, bool isLast);
    void removeBandInputPort(CBand& band, int port);
    void updateBandInputPorts(CBand& band, bool isLast, const CPortFlags& portFlags);
    void updateProcessSeq();
    // The high-pass of the band below for the port, or null.
    CAudioProcessBase* previousHighPass(const CBand& band, int port) const;
    // from feeds input port destPort of dest: from null is this process's input
    // port `port`. Nothing when either end is missing.
    void wire(CAudioProcessBase* from, int port, CAudioProcessBase* dest, int destPort);
};

} // namespace kor

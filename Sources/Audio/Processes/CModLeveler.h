#pragma once
// The leveler ("audio:modLeveler"): links the level signals of the channels it
// is given. Per sample it forms one linked level from all its inputs (their
// maximum or minimum, their mean, or a blend of the extreme and the mean) and
// gives each channel a blend of its own signal and the linked level; fully
// linked it puts the linked level out once. It keeps no signal memory.
#include "Audio/Graph/CAudioModule.h"
#include "Audio/Graph/CAudioProcessDefOf.h"
#include "Audio/Graph/CAudioProcessTerminal.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectHandlers.h"

#include <cstdint>

namespace kor {

// Folds a list of blocks into one through chained kernel calls: the four-input
// kernel takes the first four, then the running result and three more; a two-
// or three-input kernel (or none) finishes.
struct CBlockReducer {
    CNUVAKContext* context = nullptr;
    int32_t sampleCount = 0;
    int32_t pending[4] = {-1, -1, -1, -1};
    int32_t pendingCount = 0;
    // The first pending block is an intermediate block of the reducer's own.
    int32_t ownsFirst = 0;

    void start(CNUVAKContext* engine, int32_t samples) {
        context = engine;
        sampleCount = samples;
        pendingCount = 0;
        ownsFirst = 0;
    }
    // Appends one input block (the kernel folds four pending blocks into one).
    // False when a kernel could not run (no block or schedule).
    bool add(int32_t block, int32_t fold4);
    // The extreme: the single pending block itself (one more use when it is an
    // input's), or a new block of the two- or three-input kernel. -1 on failure.
    int32_t finishExtreme(int32_t fold2, int32_t fold3);
    // The mean: always a new block: mulc, add2mul or add3mul with the constant.
    int32_t finishMean(int32_t mulc, int32_t add2mul, int32_t add3mul, double scale);
    // Releases the intermediate block after a failure.
    void abandon();
};

class CModLevelerModule : public CAudioModule {
public:
    void regParam0() override;
    void init();
    void update();
    void process();

    // The settings the parameters give (the derived switches and values).
    struct CSettings {
        int32_t linked = 0;
        int32_t partial = 1;
        int32_t useMean = 0;
        int32_t useExtreme = 1;
        int32_t minimum = 0;
        double mix = 0.0;
        // 1 - linking.
        double ownWeight = 1.0;
    };
    // From raw values: mode rounded within 0..1 (not a number: 0), mix and
    // linking as fractions (not a number: 0).
    static void derive(CSettings& s, double mode, double mix, double linking, bool modeChanged, bool mixChanged,
                       bool linkingChanged);

    CAudioParamStorageP* modeStorage = nullptr;
    int32_t modeChanged = 0;
    CAudioParamStorageP* mixStorage = nullptr;
    int32_t mixChanged = 0;
    CAudioParamStorageP* linkingStorage = nullptr;
    int32_t linkingChanged = 0;
    CSettings settings;
    CBlockReducer minReducer;
    CBlockReducer maxReducer;
    CBlockReducer meanReducer;
    double inverseCount = 1.0;

private:
    bool isBound() const { return modeStorage != nullptr && mixStorage != nullptr && linkingStorage != nullptr; }
    void passAll();
    bool linkLevels();
};

// The terminal for this module is compiled once, in CModLeveler.cpp, not in every file
// that makes the process or its definition.
extern template class CAudioProcessTerminal<CModLevelerModule>;

class CModLeveler : public CAudioProcessTerminal<CModLevelerModule> {};

using CModLevelerDef = CAudioProcessDefOf<CModLeveler>;

} // namespace kor

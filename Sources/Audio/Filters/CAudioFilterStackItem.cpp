/*
 * Manages one filter section's coefficients, held either as lists a and b or as a
 * reference-counted block of a CNUVAKContext. The copy constructor, destructor and setBlock keep
 * one retain per item that holds a block. acquireCoefficientBlock gives the kernel a block
 * reference with a retain of its own; when the item has no block, it first copies a and then b
 * into a new one.
 */
#include "Audio/Filters/CAudioFilterStackItem.h"

#include "Audio/Engine/CNUVAKContext.h"
#include "Core/System/CErrorCodeInfo.h"

#include <cstdio>

namespace kor {

KOR_ERROR_SOURCE("Sources/Audio/Filters/CAudioFilterStackItem")

namespace {

void copyList(CArray<double, 32>& to, const CArray<double, 32>& from) {
    const int n = from.getCount();
    to.getBuffer().realloc(n);
    to.setItemCount(n);
    for (int i = 0; i < n; ++i)
        to[i] = from[i];
}

} // namespace

CAudioFilterStackItem::CAudioFilterStackItem(const CAudioFilterStackItem& source)
    : type(source.type), gain(source.gain), delay(source.delay), blockLength(source.blockLength) {
    copyList(a, source.a);
    copyList(b, source.b);
    // A block is shared only when both the context and the reference are set. The copy takes its
    // own retain, so each item's destructor releases just its share.
    if (source.blockContext != nullptr && source.block != -1) {
        blockContext = source.blockContext;
        block = source.block;
        blockContext->retainBlock(block);
    }
}

CAudioFilterStackItem::~CAudioFilterStackItem() {
    if (blockContext != nullptr && block != -1)
        blockContext->releaseBlock(block);
}

void CAudioFilterStackItem::setBlock(CNUVAKContext* context, int32_t blockRef, int32_t length) {
    // The new block is retained before the old one is released, so passing in the block the item
    // already holds never lets its count reach zero in between.
    if (context != nullptr && blockRef != -1)
        context->retainBlock(blockRef);
    if (blockContext != nullptr && block != -1)
        blockContext->releaseBlock(block);
    // A reference of -1 or a null context leaves the item with no block and length 0, so
    // setBlock(ctx, -1, 8) clears the block.
    blockContext = blockRef != -1 ? context : nullptr;
    block = blockContext != nullptr ? blockRef : -1;
    blockLength = block != -1 ? length : 0;
}

// Returns how many coefficients a section type needs, or -1 for an unknown type.
int CAudioFilterStackItem::coefficientCount(int sectionType) {
    if (sectionType >= 0 && sectionType <= 4)
        return 4;
    if (sectionType >= kTypeLowPass1 && sectionType <= 12)
        return 1;
    // Counts rise by two per type from kTypeHalfBand on: kTypeHalfBand needs 2 and the next type
    // needs 4.
    if (sectionType >= kTypeHalfBand && sectionType <= 20)
        return 2 * (sectionType - kTypeHalfBand + 1);
    if (sectionType == kTypeImpulseResponse)
        return 0;
    if (sectionType == kTypeLevelBiquad)
        return 10;
    if (sectionType == kTypeAllPassChain)
        return 6;
    return -1;
}

unsigned long CAudioFilterStackItem::acquireCoefficientBlock(CNUVAKContext& context, int32_t& ref,
                                                             int32_t& length) const {
    // These are reset first, so every error return leaves no reference and length 0.
    ref = -1;
    length = 0;
    const int needed = coefficientCount(type);
    const bool prepared = blockContext != nullptr && block != -1;
    // A prepared block's length counts as its coefficients; otherwise a and b are counted
    // together, so 2 and 3 give 5.
    const int have = prepared ? blockLength : a.getCount() + b.getCount();
    if (needed < 0 || have < needed) {
        char typeText[16], haveText[16], neededText[16];
        std::snprintf(typeText, sizeof typeText, "%d", static_cast<int>(type));
        std::snprintf(haveText, sizeof haveText, "%d", have);
        std::snprintf(neededText, sizeof neededText, "%d", needed < 0 ? 0 : needed);
        if (needed < 0)
            return thisSource.raise(
                "@korstr_CAudioFilterStackItem_InvalidType Invalid filter section type %1.", typeText);
        return thisSource.raise("@korstr_CAudioFilterStackItem_TooFewCoefficients A filter section of type "
                                "%1 has %2 coefficients; it needs %3.",
                                typeText, haveText, neededText);
    }
    if (prepared) {
        if (blockContext != &context)
            return thisSource.raise(
                "@korstr_CAudioFilterStackItem_ForeignBlock The filter section's coefficient block "
                "belongs to another kernel engine.");
        // The caller receives its own retain on the shared block.
        context.retainBlock(block);
        ref = block;
        length = blockLength;
        return 0;
    }
    // At least one double, so that the block always has a buffer.
    const int count = have > 0 ? have : 1;
    // The size is in bytes: 5 coefficients take 40 bytes, an empty item 8.
    unsigned long error = context.acquireBlock(static_cast<int32_t>(sizeof(double)) * count, ref);
    if (error)
        return thisSource.passOn(error);
    double* data = context.blockData(ref);
    int k = 0;
    // a is written first, then b, in one contiguous run.
    for (int i = 0; i < a.getCount(); ++i)
        data[k++] = a[i];
    for (int i = 0; i < b.getCount(); ++i)
        data[k++] = b[i];
    // An empty item still gets one zeroed double but reports length 0.
    if (k == 0)
        data[0] = 0.0;
    length = have;
    return 0;
}

} // namespace kor

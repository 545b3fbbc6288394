#pragma once
// Creator rows and how the folders' rows become one creator table.
//
// Every folder with creatable classes keeps its rows in a table of its own, the
// function in its Creators.h, one creatorRow per class tag. The product joins
// those tables, and its own rows, into the table that the application registers
// (joinCreators): every row in byte order of its tag, so that a row added to a
// folder's table takes its place without the product naming it.
//
// Everything here is constexpr: the product's table is built by the compiler, and
// a tag entered twice stops the build (hasUniqueTags).
#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "Core/Services/CApplication.h"

namespace kor {

// The row of a class tag: class C's static create, and the handler registration
// of class R, by default C's own or the one C inherits. Name R only where a row
// keeps a base class's registration although a class between them has its own.
template <class C, class R = C> constexpr CApplication::CCreatorEntry creatorRow(const char* tag) {
    return {tag, &C::create, &R::registerHandlers};
}

// Whether tag a comes before tag b in byte order (as strcmp orders them).
constexpr bool tagBefore(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b);
}

// One creator table from several: every row of every table, in byte order of
// its tag (rows of one tag keep the order of the tables), then the closing row
// whose create function is null.
template <std::size_t... N>
constexpr std::array<CApplication::CCreatorEntry, (N + ... + 0) + 1>
joinCreators(const std::array<CApplication::CCreatorEntry, N>&... tables) {
    std::array<CApplication::CCreatorEntry, (N + ... + 0) + 1> joined{};
    auto at = joined.begin();
    ((at = std::copy(tables.begin(), tables.end(), at)), ...);
    // Insertion sort: stable, and usable by the compiler (std::stable_sort is not).
    for (auto next = joined.begin() + 1; next < at; ++next)
        for (auto row = next; row != joined.begin() && tagBefore(row->tag, (row - 1)->tag); --row)
            std::swap(*row, *(row - 1));
    return joined;
}

// The table with the row of tag moved to just before the row of anchor, every
// other row in its place. Both tags must be in the table: a missing one is not a
// constant expression, so the product's table fails to compile.
template <std::size_t N>
constexpr std::array<CApplication::CCreatorEntry, N>
placeBefore(std::array<CApplication::CCreatorEntry, N> table, const char* tag, const char* anchor) {
    auto sameTag = [](const char* a, const char* b) { return !tagBefore(a, b) && !tagBefore(b, a); };
    auto row = std::find_if(table.begin(), table.end(), [&](const CApplication::CCreatorEntry& r) {
        return r.tag != nullptr && sameTag(r.tag, tag);
    });
    auto before = std::find_if(table.begin(), table.end(), [&](const CApplication::CCreatorEntry& r) {
        return r.tag != nullptr && sameTag(r.tag, anchor);
    });
    if (row == table.end() || before == table.end())
        throw "placeBefore: a tag that the table does not hold";
    if (row < before)
        std::rotate(row, row + 1, before);
    else
        std::rotate(before, row, row + 1);
    return table;
}

// Whether no two rows before the closing row name the same tag. (The closing row
// is told by its null tag: the compiler cannot always compare a function's
// address with null, under the sanitizers for one.)
template <std::size_t N>
constexpr bool hasUniqueTags(const std::array<CApplication::CCreatorEntry, N>& table) {
    for (std::size_t i = 0; i < N && table[i].tag != nullptr; ++i)
        for (std::size_t j = i + 1; j < N && table[j].tag != nullptr; ++j)
            if (!tagBefore(table[i].tag, table[j].tag) && !tagBefore(table[j].tag, table[i].tag))
                return false;
    return true;
}

} // namespace kor

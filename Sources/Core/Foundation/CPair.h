#pragma once
// An A followed by a B.
namespace kor {

template <class A, class B>
struct CPair {
    A first{};
    B second{};

    bool operator==(const CPair&) const = default;
};

} // namespace kor

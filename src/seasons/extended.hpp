#pragma once

// The arithmetic that the season computation is written over.
//
// An Extended value is an IEEE 754 double-extended number: a 64-bit
// significand, every operation rounded to nearest with ties to even. The
// computation evaluates each right-hand side in Extended and stores a double
// with store(); that store is the only place where a value is narrowed.

#include <concepts>

namespace quadrix::seasons {

template <class E>
concept Extended = std::copyable<E> && std::constructible_from<E, double> && requires(const E& a, const E& b)
{
    {
        a + b
        } -> std::same_as<E>;
    {
        a - b
        } -> std::same_as<E>;
    {
        a* b
        } -> std::same_as<E>;
    {
        a / b
        } -> std::same_as<E>;
    {
        a > b
        } -> std::same_as<bool>;
    {
        sin(a)
        } -> std::same_as<E>;
    {
        atan(a)
        } -> std::same_as<E>;
    {
        floor_of(a)
        } -> std::same_as<E>;
    {
        abs(a)
        } -> std::same_as<E>;
    {
        store(a)
        } -> std::same_as<double>;
};

}  // namespace quadrix::seasons

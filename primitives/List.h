#pragma once

#include <cassert>
#include <cstdint>
#include <iterator>
#include <list>
#include <utility>

namespace prim
{
// A doubly linked list with indexed access. The list remembers the position of the last
// indexed access and walks from whichever of the front, the back or that position is
// nearest, so visiting the elements in index order costs one step per access.
template <class T>
class List
{
public:
    using Iterator = typename std::list<T>::iterator;
    using ConstIterator = typename std::list<T>::const_iterator;

    List() = default;

    List (const List& other) : elements (other.elements)
    {
        forgetPosition();
    }

    List (List&& other) noexcept : elements (std::move (other.elements))
    {
        forgetPosition();
        other.forgetPosition();
    }

    List& operator= (const List& other)
    {
        if (this != &other)
        {
            elements = other.elements;
            forgetPosition();
        }
        return *this;
    }

    List& operator= (List&& other) noexcept
    {
        if (this != &other)
        {
            elements = std::move (other.elements);
            forgetPosition();
            other.forgetPosition();
        }
        return *this;
    }

    std::int32_t size() const noexcept { return std::int32_t (elements.size()); }
    bool isEmpty() const noexcept { return elements.empty(); }

    // The element at i, which must lie in [0, size()).
    T& operator[] (std::int32_t i) noexcept { return *seek (i); }
    const T& operator[] (std::int32_t i) const noexcept { return *seek (i); }

    T& first() noexcept { return elements.front(); }
    const T& first() const noexcept { return elements.front(); }
    T& last() noexcept { return elements.back(); }
    const T& last() const noexcept { return elements.back(); }

    // Adds a default element at the back and returns it. A remembered position at the end
    // stays at the end, whose index has grown by one.
    T& append()
    {
        const bool cachedAtEnd = cachedPosition == elements.end();
        elements.emplace_back();
        if (cachedAtEnd)
        {
            cachedPosition = elements.end();
            cachedIndex = size();
        }
        return elements.back();
    }

    // Adds a copy of value at the back and returns the new element.
    T& add (const T& value)
    {
        T& element = append();
        element = value;
        return element;
    }

    // Removes the element at i; the remembered position becomes the element that followed
    // it, at index i.
    void remove (std::int32_t i) noexcept
    {
        const Iterator position = seek (i);
        cachedPosition = elements.erase (position);
        cachedIndex = i;
    }

    void removeLast() noexcept { remove (size() - 1); }

    void clear() noexcept
    {
        elements.clear();
        forgetPosition();
    }

    // Stable sort by a less-than comparison; the remembered position returns to the front.
    template <class Less>
    void sort (Less less)
    {
        elements.sort (less);
        forgetPosition();
    }

    Iterator begin() noexcept { return elements.begin(); }
    Iterator end() noexcept { return elements.end(); }
    ConstIterator begin() const noexcept { return elements.begin(); }
    ConstIterator end() const noexcept { return elements.end(); }

private:
    void forgetPosition() noexcept
    {
        cachedPosition = elements.begin();
        cachedIndex = 0;
    }

    // Walks to index i from the front, the back or the remembered position, and remembers
    // where it arrived.
    Iterator seek (std::int32_t i) const noexcept
    {
        assert (i >= 0 && i < size());
        const std::int32_t c = cachedIndex;
        const std::int32_t s = size();
        // The walk changes no element; the cast only lets a const list hand out the same
        // iterator type that it remembers.
        auto& list = const_cast<std::list<T>&> (elements);
        Iterator position;
        if (i <= c / 2)
            position = std::next (list.begin(), i);
        else if (i > (s + c) / 2)
            position = std::prev (list.end(), s - i);
        else
            position = std::next (cachedPosition, i - c);
        cachedPosition = position;
        cachedIndex = i;
        return position;
    }

    std::list<T> elements;

    // Indexed reads through a const list still move the remembered position, which is not
    // part of the list's value.
    mutable Iterator cachedPosition = elements.begin();
    mutable std::int32_t cachedIndex = 0;
};
} // namespace prim

#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>

// An ordered, indexable sequence of owned elements split into Gaps + 1 parts (std::deque
// each). The sequence is the concatenation of the parts; the boundary between part i and
// part i + 1 is gap i. Every insertion and erasure first moves the gap to its position by
// moving the elements between the old and the new gap from one part to the other, then
// appends to the back of the part in front of the gap or erases from the front of the part
// behind it. A run of edits at one place (the caret while the user types or deletes)
// therefore costs constant time per element, and moving the place by d elements costs d
// element moves.
//
// The element type only has to be movable: elements are always moved, never copied.
// Iterators are random-access; any insertion or erasure invalidates them.
template <typename T, std::size_t Gaps = 1, typename Allocator = std::allocator<T>>
class GapBuffer
{
    static_assert (Gaps >= 1, "a gap buffer needs at least one gap");

public:
    using value_type = T;
    using allocator_type = Allocator;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;
    using Part = std::deque<T, Allocator>;
    using Parts = std::array<Part, Gaps + 1>;

private:
    template <bool IsConst>
    class Iterator
    {
        using PartPtr = std::conditional_t<IsConst, const Part*, Part*>;
        using PartIterator = std::conditional_t<IsConst, typename Part::const_iterator, typename Part::iterator>;

    public:
        using iterator_category = std::random_access_iterator_tag;
        using iterator_concept = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = std::conditional_t<IsConst, const T*, T*>;
        using reference = std::conditional_t<IsConst, const T&, T&>;

        Iterator() = default;

        // A mutable iterator converts to a const one.
        template <bool WasConst, typename = std::enable_if_t<IsConst && ! WasConst>>
        Iterator (const Iterator<WasConst>& other) : part (other.part), partsEnd (other.partsEnd), position (other.position)
        {
        }

        reference operator*() const { return *position; }
        pointer operator->() const { return std::addressof (*position); }
        reference operator[] (difference_type n) const { return *(*this + n); }

        Iterator& operator++()
        {
            ++position;
            normalise();
            return *this;
        }

        Iterator operator++ (int)
        {
            auto old = *this;
            ++*this;
            return old;
        }

        Iterator& operator--()
        {
            while (position == beginOf (part))
            {
                --part;
                position = endOf (part);
            }

            --position;
            return *this;
        }

        Iterator operator-- (int)
        {
            auto old = *this;
            --*this;
            return old;
        }

        Iterator& operator+= (difference_type n)
        {
            if (n >= 0)
            {
                // Whole parts are skipped while the step reaches or passes their end; the
                // loop also carries the result past the ends of the parts it reaches.
                while (part + 1 != partsEnd && n >= endOf (part) - position)
                {
                    n -= endOf (part) - position;
                    ++part;
                    position = beginOf (part);
                }

                position += n;
            }
            else
            {
                auto back = -n;

                while (back > position - beginOf (part))
                {
                    back -= position - beginOf (part);
                    --part;
                    position = endOf (part);
                }

                position -= back;
            }

            return *this;
        }

        Iterator& operator-= (difference_type n) { return *this += -n; }

        friend Iterator operator+ (Iterator it, difference_type n) { return it += n; }
        friend Iterator operator+ (difference_type n, Iterator it) { return it += n; }
        friend Iterator operator- (Iterator it, difference_type n) { return it -= n; }

        friend difference_type operator- (const Iterator& a, const Iterator& b)
        {
            if (a.part == b.part)
                return a.position - b.position;

            if (a.part < b.part)
                return -(b - a);

            // a lies in a later part than b.
            difference_type n = endOf (b.part) - b.position;

            for (auto p = b.part + 1; p != a.part; ++p)
                n += static_cast<difference_type> (p->size());

            return n + (a.position - beginOf (a.part));
        }

        friend bool operator== (const Iterator& a, const Iterator& b)
        {
            return a.part == b.part && a.position == b.position;
        }

        friend bool operator!= (const Iterator& a, const Iterator& b) { return ! (a == b); }

        friend bool operator< (const Iterator& a, const Iterator& b)
        {
            return a.part != b.part ? a.part < b.part : a.position < b.position;
        }

        friend bool operator> (const Iterator& a, const Iterator& b) { return b < a; }
        friend bool operator<= (const Iterator& a, const Iterator& b) { return ! (b < a); }
        friend bool operator>= (const Iterator& a, const Iterator& b) { return ! (a < b); }

    private:
        friend class GapBuffer;
        template <bool>
        friend class Iterator;

        Iterator (PartPtr p, PartPtr end, PartIterator pos) : part (p), partsEnd (end), position (pos)
        {
            normalise();
        }

        static PartIterator beginOf (PartPtr p) { return p->begin(); }
        static PartIterator endOf (PartPtr p) { return p->end(); }

        // An iterator never rests at the end of a part that is not the last one: it is
        // carried to the beginning of the next part, past any empty parts.
        void normalise()
        {
            while (position == endOf (part) && part + 1 != partsEnd)
            {
                ++part;
                position = beginOf (part);
            }
        }

        PartPtr part = nullptr;
        PartPtr partsEnd = nullptr;
        PartIterator position {};
    };

public:
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    GapBuffer() = default;
    GapBuffer (GapBuffer&&) = default;
    GapBuffer& operator= (GapBuffer&&) = default;
    GapBuffer (const GapBuffer&) = delete;
    GapBuffer& operator= (const GapBuffer&) = delete;

    size_type size() const noexcept
    {
        size_type n = 0;

        for (const auto& p : parts)
            n += p.size();

        return n;
    }

    bool empty() const noexcept { return size() == 0; }

    iterator begin() noexcept { return { parts.data(), partsEnd(), parts.front().begin() }; }
    iterator end() noexcept { return { &parts.back(), partsEnd(), parts.back().end() }; }
    const_iterator begin() const noexcept { return { parts.data(), partsEnd(), parts.front().begin() }; }
    const_iterator end() const noexcept { return { &parts.back(), partsEnd(), parts.back().end() }; }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }

    // The element at the index, which must be smaller than size(); costs one step per part.
    reference operator[] (size_type index) { return begin()[static_cast<difference_type> (index)]; }
    const_reference operator[] (size_type index) const { return begin()[static_cast<difference_type> (index)]; }

    // Inserts the value in front of the position; the result refers to the new element.
    iterator insert (const_iterator position, T&& value)
    {
        auto& target = moveGapTo (position);
        target.push_back (std::move (value));
        return iteratorInto (target, target.size() - 1);
    }

    // Moves the elements of the range, in order, in front of the position; the result
    // refers to the first of them (or is the position when the range is empty).
    template <typename InputIterator>
    iterator insert (const_iterator position, InputIterator first, InputIterator last)
    {
        auto& target = moveGapTo (position);
        const auto firstIndex = target.size();

        for (; first != last; ++first)
            target.push_back (std::move (*first));

        return iteratorInto (target, firstIndex);
    }

    iterator push_back (T&& value) { return insert (end(), std::move (value)); }

    template <typename... Args>
    iterator emplace_back (Args&&... args)
    {
        auto& target = moveGapTo (end());
        target.emplace_back (std::forward<Args> (args)...);
        return iteratorInto (target, target.size() - 1);
    }

    // Erases the elements from first up to last; the result refers to the element that
    // followed them. An empty range only moves the gap to its position.
    iterator erase (const_iterator first, const_iterator last)
    {
        auto count = static_cast<size_type> (last - first);
        auto& front = moveGapTo (first);
        auto* p = &front + 1;
        auto n = count;

        for (;;)
        {
            if (p->size() < n && p + 1 != partsEnd())
            {
                n -= p->size();
                p->clear();
                ++p;
                continue;
            }

            p->erase (p->begin(), p->begin() + static_cast<difference_type> (n));
            return { p, partsEnd(), p->begin() };
        }
    }

    void clear() noexcept
    {
        for (auto& p : parts)
            p.clear();
    }

    // Number of elements in one part; the gap's position is the size of part 0.
    size_type getPartSize (size_type part) const noexcept { return parts[part].size(); }

private:
    Part* partsEnd() noexcept { return parts.data() + parts.size(); }
    const Part* partsEnd() const noexcept { return parts.data() + parts.size(); }

    iterator iteratorInto (Part& part, size_type index)
    {
        return { &part, partsEnd(), part.begin() + static_cast<difference_type> (index) };
    }

    // Moves the gap that borders the part holding the position so that the returned part
    // ends exactly at the position. Only the elements between the old gap and the position
    // move; nothing moves when the position is already at the gap.
    Part& moveGapTo (const_iterator position)
    {
        auto& p = parts[static_cast<size_type> (position.part - parts.data())];
        const auto k = static_cast<size_type> (position.position - p.cbegin());
        const bool isFirst = &p == &parts.front();
        const bool isLast = &p == &parts.back();

        if ((! isFirst && k < p.size() - k) || isLast)
        {
            auto& previous = *(&p - 1);

            for (size_type i = 0; i < k; ++i)
                previous.push_back (std::move (p[i]));

            p.erase (p.begin(), p.begin() + static_cast<difference_type> (k));
            return previous;
        }

        auto& next = *(&p + 1);

        for (auto i = p.size(); i > k; --i)
            next.push_front (std::move (p[i - 1]));

        p.erase (p.begin() + static_cast<difference_type> (k), p.end());
        return p;
    }

    Parts parts;
};

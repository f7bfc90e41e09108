/*
 * Converts typed C++ values to and from numbered object entries, choosing each value's encoding at
 * compile time from its type. On saving, saveValue writes scalars and text directly and passes
 * records and pointees to saveObject, which puts their fields in an entry of their own and leaves
 * an index in the parent's bytes. On loading, loadValue reads a slice, and loadRecord or
 * loadPointer follows such an index, parses the entry and runs serializeObject on the target. The
 * saving and loading branches for a type must agree, since neither side can detect a layout change
 * in the other. Tracked objects share tables of saved and loaded objects, so shared pointers and
 * cycles come back as one object.
 */
#pragma once

// Template part of TwoWayArchive: the bind kinds. Included by TwoWayArchive.h only.

#include <bit>

//==============================================================================
template <class RootType>
bool TwoWayArchive::writeToStream (RootType& root)
{
    if (! isWriting())
        return false;

    // Both totals restart for each write, so that what an earlier write on the same archive
    // counted does not carry over into this one.
    writtenElementMemory = writtenXmlObjects = 0;
    beginStreaming();
    save ("", root);
    return finishWriting();
}

// Makes the same walk over root as writeToStream, but skips beginStreaming and hands the assembled
// body to the caller's vector.
template <class RootType>
bool TwoWayArchive::writeBody (RootType& root, std::vector<std::uint8_t>& body)
{
    if (! isWriting())
        return false;

    writtenElementMemory = writtenXmlObjects = 0;
    save ("", root);
    return assembleBody (body);
}

template <class RootType>
bool TwoWayArchive::readFromStream (RootType& root)
{
    // The header is read here, and only on an archive that is loading; a failure at this point
    // leaves root untouched.
    if (! isLoading() || ! loadHeader())
        return false;

    load ("", root);
    // The verdict comes from the archive's malformed state, not from what load returns. Entries
    // that the load never reached are checked too, but only when nothing was found malformed
    // before. This must come before releaseBody.
    const bool ok = ! isMalformed() && unparsedEntriesAreSound();
    // The body is released on success and on failure alike, which is why the verdict is stored in
    // ok first.
    releaseBody();

    if (! ok)
        refuse ("a record of its body, or what the record holds, is malformed");

    return ok;
}

//==============================================================================
template <class T>
std::uint32_t TwoWayArchive::saveObject (T& object)
{
    using R = archive_detail::Root<T>;
    constexpr bool tracked = archive_detail::isTracked<T>();
    // The address is taken after conversion to R, because a base part can lie at another address
    // than the whole object. The same object reached through different static types is thus looked
    // up under one address.
    const void* address = static_cast<const R*> (&object);
    std::uint32_t index = 0;

    // An object saved before answers with its existing index and its fields are not written again.
    // A new one is remembered before its fields are visited, so a cycle that leads back to it ends
    // here. Untracked types skip the lookup and get a new entry on each call.
    if (tracked && findOrRememberSavedObject (address, typeid (R), index))
        return index;

    index = newObjectEntry();

    ObjectSaveScope depth (*this);

    // When the depth scope refuses, the entry already exists and its index is still returned; it
    // simply receives no fields.
    if (depth.ok)
    {
        EntryScope scope (*this, index);
        serializeObject (*this, object);
    }

    return index;
}

// Common last step of loadRecord and loadPointer: makes the parsed fields current, registers the
// object if asked, then lets the object bind its own members.
template <class T>
void TwoWayArchive::loadObjectFields (EntryFields& fields, T& object, std::uint32_t index, bool registerObject)
{
    FieldListScope fieldScope (*this, fields.list, &fields.pending);

    // Registration comes before serializeObject, so that a pointer inside the object that refers
    // back to it finds it. The object is a part of something else, so ownable is false and
    // loadPointer will refuse to hand it to an owning pointer.
    if (registerObject)
    {
        using R = archive_detail::Root<T>;
        auto& loaded = loadedObject (index);
        loaded.object = static_cast<R*> (&object);
        loaded.root = &typeid (R);
        loaded.ownable = false;
    }

    ContextScope contextScope (*this);
    serializeObject (*this, object);
}

template <class T>
bool TwoWayArchive::loadRecord (const ArchiveSlice& slice, T& member, bool inPlace)
{
    std::uint32_t index = 0;

    // An empty slice is a failure here, whereas loadPointer reads it as a null pointer: a record
    // held by value has no null state.
    if (slice.isEmpty() || ! validReference (slice, index))
        return false;

    ObjectLoadScope guard (*this, index);
    EntryFields fields (*this);

    if (! guard.ok || ! parseEntry (index, fields))
        return false;

    // Only an object that stays where it is may be registered by address. Callers pass inPlace as
    // false for temporaries, such as the element that loadSequence moves into its container;
    // registering one would leave a dangling pointer in the table.
    const bool registerObject = inPlace && getVersion() == 2 && archive_detail::isTracked<T>();
    loadObjectFields (fields, member, index, registerObject);
    return true;
}

// A null result has two meanings, told apart by ok: true for a stored null pointer, false for a
// reference that could not be loaded.
template <class T>
T* TwoWayArchive::loadPointer (const ArchiveSlice& slice, bool owning, bool& ok)
{
    ok = true;

    if (slice.isEmpty())
        return nullptr;

    std::uint32_t index = 0;

    if (! validReference (slice, index))
    {
        ok = false;
        return nullptr;
    }

    // The entry was loaded before, so the same object is handed out again. It is refused when it
    // cannot be cast to T, or when an owning pointer asks for an object that is already owned or
    // lies inside another.
    if (auto& loaded = loadedObject (index); loaded.object != nullptr)
    {
        T* existing = castLoaded<T> (loaded);

        if (existing == nullptr || (owning && ! loaded.ownable))
        {
            ok = false;
            return nullptr;
        }

        // Ownership is given out once. If a raw pointer loads the entry first, ownable is true; a
        // unique_ptr that follows takes the same object and clears the flag, and a second
        // unique_ptr to that entry then fails.
        if (owning)
            loaded.ownable = false;

        return existing;
    }

    ObjectLoadScope guard (*this, index);
    EntryFields fields (*this);

    if (! guard.ok || ! parseEntry (index, fields))
    {
        ok = false;
        return nullptr;
    }

    T* object = createObject<T>();

    if (object == nullptr)
    {
        ok = false;
        return nullptr;
    }

    // The object enters the table before its fields are loaded, so that cycles resolve to it. For
    // an untracked type nothing is registered, and each reference creates an object of its own.
    if constexpr (archive_detail::isTracked<T>())
    {
        using R = archive_detail::Root<T>;
        auto& loaded = loadedObject (index);
        loaded.object = static_cast<R*> (object);
        loaded.root = &typeid (R);
        // An object created for a raw pointer has no owner yet and may be claimed later; one
        // created for a unique_ptr is taken from the start.
        loaded.ownable = ! owning;
    }

    // False because registration was done above; passing true would reset ownable to false and
    // keep a later unique_ptr from taking the object.
    loadObjectFields (fields, *object, index, false);
    return object;
}

//==============================================================================
template <class T>
bool TwoWayArchive::loadValue (const ArchiveSlice& slice, T& member, bool inPlace)
{
    using namespace archive_detail;

    // The order of the branches matters. Bindings and specific types come before the general
    // sequence test near the end: std::string, for one, has size, resize and [] and would
    // otherwise be read as a sequence of characters.
    if constexpr (IsPolymorphicBinding<T>::value)
        return loadPolymorphic (slice, member);
    else if constexpr (IsListBinding<T>::value)
        return loadSequence (slice, member.items, true);
    else if constexpr (std::is_same_v<T, bool>)
        member = slice.asBool();
    else if constexpr (std::is_same_v<T, std::int16_t>)
        member = slice.asShort();
    else if constexpr (std::is_same_v<T, std::uint16_t>)
        member = std::uint16_t (slice.asShort());
    else if constexpr (std::is_same_v<T, std::int32_t>)
        member = slice.asInt();
    else if constexpr (std::is_same_v<T, std::uint32_t>)
        member = slice.asUInt32();
    else if constexpr (std::is_same_v<T, std::int64_t>)
        member = slice.asInt64();
    else if constexpr (std::is_same_v<T, float>)
        member = slice.asFloat();
    else if constexpr (std::is_same_v<T, double>)
        member = slice.asDouble();
    else if constexpr (std::is_enum_v<T>)
    {
        static_assert (sizeof (T) <= 4, "enumerations are archived as 32-bit integers");
        member = static_cast<T> (slice.asInt());
    }
    else if constexpr (std::is_same_v<T, std::string>)
        member = slice.toStdString();
    else if constexpr (std::is_same_v<T, juce::String>)
        member = slice.toString();
    else if constexpr (std::is_same_v<T, juce::Uuid>)
    {
        // The constructor below reads 16 bytes from a bare pointer, so a shorter slice would be
        // read past its end.
        if (slice.length < 16)
            return false;

        member = juce::Uuid (slice.data);
    }
    else if constexpr (std::is_same_v<T, juce::MemoryBlock>)
        member.replaceAll (slice.data, size_t (std::max (slice.length, 0)));
    else if constexpr (std::is_same_v<T, Ratio>)
    {
        // A ratio travels as a record of two integers. The group refers to parts, so loading it
        // fills the array, and the Ratio is built only once the record has loaded. On failure
        // member keeps its value.
        std::int64_t parts[2] = { 0, 0 };
        auto entry = archiveValueGroup (parts[0], parts[1]);

        if (! loadRecord (slice, entry, false))
            return false;

        member = Ratio (parts[0], parts[1]);
    }
    else if constexpr (std::is_same_v<T, std::unique_ptr<juce::XmlElement>>)
    {
        // The text is charged before it is turned into a string, and checked before it is parsed,
        // so a refused field stops ahead of the costlier steps.
        if (! chargeXmlText (slice))
            return false;

        const juce::String text = slice.toString();

        if (! xmlTextIsSafe (slice, text))
            return false;

        // No text stands for a null element; saveValue writes no bytes for one.
        if (text.isEmpty())
            member = nullptr;
        else if (! parseXmlField (slice, text, member))
            return false;
    }
    else if constexpr (std::is_same_v<T, std::unique_ptr<juce::MemoryBlock>>)
    {
        // The entry refers to member, so loading the temporary creates, fills or resets the
        // caller's block.
        OptionalBytesEntry entry { member };
        return loadRecord (slice, entry, false);
    }
    else if constexpr (IsUniquePtr<T>::value)
    {
        using E = typename IsUniquePtr<T>::element;
        bool ok = false;
        E* object = loadPointer<E> (slice, true, ok);

        if (! ok)
            return false;

        // Resetting a unique_ptr to the pointer it already holds would delete the object and keep
        // its address.
        if (object != member.get())
            member.reset (object);
    }
    else if constexpr (std::is_pointer_v<T>)
    {
        using E = std::remove_pointer_t<T>;
        bool ok = false;
        E* object = loadPointer<E> (slice, false, ok);

        if (! ok)
            return false;

        member = object;
    }
    else if constexpr (Record<T>)
        return loadRecord (slice, member, inPlace);
    else if constexpr (IsStringTable<T>::value)
    {
        // Keys and values lie in the slice as alternating elements. The count is read only to move
        // the cursor past it; its value is not used.
        member.clear();
        const std::uint8_t* cursor = slice.data;
        std::uint32_t count = 0;

        if (getVersion() == 2 && ! readVarint (cursor, slice.data + std::max (slice.length, 0), count))
            return false;

        typename T::key_type key;
        bool haveKey = false;

        return slice.forEachElement (size_t (cursor - slice.data), [&] (const ArchiveSlice& element)
        {
            // The first element fills key, the second is loaded into that key's entry, the third
            // is a key again. A last key with no value after it adds nothing, and a repeated key
            // loads into the entry it already has.
            if (! haveKey)
                loadValue (element, key, false);
            else
                loadValue (element, member[key], false);

            haveKey = ! haveKey;
            return true;
        });
    }
    else if constexpr (std::is_same_v<T, juce::StringArray>)
    {
        // Loaded into a separate vector first, so member keeps its old strings if the sequence is
        // refused.
        std::vector<juce::String> strings;

        if (! loadSequence (slice, strings))
            return false;

        member.clear();

        for (auto& s : strings)
            member.add (s);
    }
    else if constexpr (IndexableSequence<T> || AppendableList<T>)
        return loadSequence (slice, member);
    else
        static_assert (sizeof (T) == 0, "this type cannot be archived");

    // Reached by the branches that assign and do not return by themselves; plain scalars therefore
    // report success whatever the slice held.
    return true;
}

template <class T>
void TwoWayArchive::saveValue (ArchiveBytes& bytes, T& member)
{
    using namespace archive_detail;

    if constexpr (IsPolymorphicBinding<T>::value)
        savePolymorphic (bytes, member);
    else if constexpr (IsListBinding<T>::value)
        saveSequence (bytes, member.items, true);
    else if constexpr (ScalarValue<T>)
    {
        ArchiveValueType type {};
        const std::uint64_t bits = scalarBits (member, type);
        appendScalar (bytes, type, bits);
    }
    else if constexpr (std::is_same_v<T, std::string>)
        appendBytes (bytes, member.data(), member.size());
    else if constexpr (std::is_same_v<T, juce::String>)
    {
        // The text's own UTF-8 bytes, up to its terminator.
        static_assert (std::is_same_v<juce::String::CharPointerType, juce::CharPointer_UTF8>);
        const char* utf8 = member.toRawUTF8();
        appendBytes (bytes, utf8, std::strlen (utf8));
    }
    else if constexpr (std::is_same_v<T, juce::Uuid>)
        appendBytes (bytes, member.getRawData(), 16);
    else if constexpr (std::is_same_v<T, juce::MemoryBlock>)
        appendBytes (bytes, member.getData(), member.getSize());
    else if constexpr (std::is_same_v<T, Ratio>)
    {
        std::int64_t parts[2] = { member.numerator(), member.denominator() };
        auto entry = archiveValueGroup (parts[0], parts[1]);
        setReference (bytes, saveObject (entry));
    }
    else if constexpr (std::is_same_v<T, std::unique_ptr<juce::XmlElement>>)
    {
        if (member != nullptr)
        {
            auto format = juce::XmlElement::TextFormat().singleLine();
            format.lineWrapLength = 60;
            const juce::String text = member->toString (format);
            appendBytes (bytes, text.toRawUTF8(), text.getNumBytesAsUTF8());
            countWrittenXml (text);
        }
    }
    else if constexpr (std::is_same_v<T, std::unique_ptr<juce::MemoryBlock>>)
    {
        OptionalBytesEntry entry { member };
        setReference (bytes, saveObject (entry));
    }
    else if constexpr (IsUniquePtr<T>::value)
    {
        // A null pointer adds no bytes, and the empty record is what loadPointer reads back as
        // null. Owned and raw pointers both go through saveObject, so a tracked object reached by
        // both kinds is written once.
        if (member != nullptr)
            setReference (bytes, saveObject (*member));
    }
    else if constexpr (std::is_pointer_v<T>)
    {
        if (member != nullptr)
            setReference (bytes, saveObject (*member));
    }
    else if constexpr (Record<T>)
        setReference (bytes, saveObject (member));
    else if constexpr (IsStringTable<T>::value)
    {
        // Takes the place of the element count, which loading a table steps over without using.
        bytes.push_back (0);

        // Entries that hold the table's default value (left by lookups of missing keys)
        // are not written; they read back the same without them.
        for (auto& [key, value] : member)
        {
            if (value == typename T::mapped_type {})
                continue;

            size_t at = beginElement (bytes);
            // The cast only satisfies the non-const parameter that saveValue has for every type.
            // The key must not change while it is in the table, or lookups would fail.
            saveValue (bytes, const_cast<typename T::key_type&> (key));
            endRecord (bytes, at);
            at = beginElement (bytes);
            saveValue (bytes, value);
            endRecord (bytes, at);
        }
    }
    else if constexpr (std::is_same_v<T, juce::StringArray>)
    {
        bytes.push_back (0);

        for (auto& s : member)
        {
            const size_t at = beginElement (bytes);
            appendBytes (bytes, s.toRawUTF8(), s.getNumBytesAsUTF8());
            endRecord (bytes, at);
        }
    }
    else if constexpr (IndexableSequence<T> || AppendableList<T>)
        saveSequence (bytes, member);
    else
        static_assert (sizeof (T) == 0, "this type cannot be archived");
}

template <class T>
std::uint64_t TwoWayArchive::scalarBits (const T& member, ArchiveValueType& type) noexcept
{
    if constexpr (std::is_same_v<T, bool>)
    {
        type = ArchiveValueType::UInt8;
        return member ? 1 : 0;
    }
    else if constexpr (std::is_same_v<T, std::int16_t>)
    {
        type = ArchiveValueType::Int16;
        // Goes through the unsigned type of the same width so that the sign does not spread into
        // the upper bits: -1 becomes 0xFFFF, not 64 set bits.
        return std::uint16_t (member);
    }
    else if constexpr (std::is_same_v<T, std::uint16_t>)
    {
        type = ArchiveValueType::UInt16;
        return member;
    }
    else if constexpr (std::is_same_v<T, std::int32_t>)
    {
        type = ArchiveValueType::Int32;
        return std::uint32_t (member);
    }
    else if constexpr (std::is_same_v<T, std::uint32_t>)
    {
        type = ArchiveValueType::UInt32;
        return member;
    }
    else if constexpr (std::is_same_v<T, std::int64_t>)
    {
        type = ArchiveValueType::Int64;
        return std::uint64_t (member);
    }
    else if constexpr (std::is_same_v<T, float>)
    {
        type = ArchiveValueType::Float32;
        // Copies the bit pattern instead of converting the number: 1.0f gives 0x3F800000, where a
        // plain cast would give 1.
        return std::bit_cast<std::uint32_t> (member);
    }
    else if constexpr (std::is_same_v<T, double>)
    {
        type = ArchiveValueType::Float64;
        return std::bit_cast<std::uint64_t> (member);
    }
    else
    {
        static_assert (std::is_enum_v<T>);
        type = ArchiveValueType::Int32;
        return std::uint32_t (std::int32_t (member));
    }
}

//==============================================================================
// Sequences. Containers with size, resize and [] are arrays (a counted, pre-sized
// sequence) unless their elements are strings or owned pointers; those, and containers
// that only append, are lists (count 0, elements appended).
namespace archive_detail
{
    // Asked by both saveSequence and loadSequence, so the two agree on the layout of a type. A
    // std::vector<int> is counted; a std::vector<std::string> is not.
    template <class C>
    constexpr bool isCountedSequence()
    {
        if constexpr (IndexableSequence<C>)
        {
            using E = ElementOf<C>;
            return ! IsString<E> && ! IsUniquePtr<E>::value;
        }
        else
            return false;
    }

    template <class C, class E>
    void appendElement (C& container, E&& element)
    {
        if constexpr (IndexableSequence<C>)
        {
            const auto n = container.size();
            container.resize (decltype (n) (n + 1));

            // A container that did not grow drops the element, since writing at index n would then
            // be past its end.
            if (container.size() == n + 1)
                container[n] = std::move (element);
        }
        else
            container.push_back (std::move (element));
    }
}

template <class C>
void TwoWayArchive::saveSequence (ArchiveBytes& bytes, C& container, bool asList)
{
    if constexpr (archive_detail::isCountedSequence<C>())
    {
        // A list binding forces the uncounted layout on a container that would otherwise be
        // counted. loadValue passes the same true to loadSequence, which then appends.
        if (asList)
        {
            bytes.push_back (0);

            for (decltype (container.size()) i = 0; i < container.size(); ++i)
            {
                // A position, not a pointer, marks where the element began, because saving the
                // value can grow the vector and move its storage.
                const size_t at = beginElement (bytes);
                saveValue (bytes, container[i]);
                endRecord (bytes, at);
            }

            return;
        }

        appendCount (bytes, std::uint32_t (container.size()));
        // Uses the same per-element memory figure that loadSequence charges, so the writer's total
        // is in the loader's units.
        countWrittenSequence (std::uint64_t (container.size()), archive_detail::sequenceElementMemory<archive_detail::ElementOf<C>>());

        for (decltype (container.size()) i = 0; i < container.size(); ++i)
        {
            const size_t at = beginElement (bytes);
            saveValue (bytes, container[i]);
            endRecord (bytes, at);
        }
    }
    else
    {
        bytes.push_back (0);

        for (auto& element : container)
        {
            const size_t at = beginElement (bytes);
            saveValue (bytes, element);
            endRecord (bytes, at);
        }
    }
}

template <class C>
bool TwoWayArchive::loadSequence (const ArchiveSlice& slice, C& container, bool asList)
{
    using namespace archive_detail;

    // Old elements go before anything is read, so a refused sequence leaves the container empty
    // and never a mix of old and new.
    if constexpr (IndexableSequence<C>)
        container.resize (0);
    else
        container.clear();

    const std::uint8_t* cursor = slice.data;
    const std::uint8_t* const end = slice.data + std::max (slice.length, 0);
    std::uint32_t count = 0;

    if (getVersion() == 2 && ! readVarint (cursor, end, count))
        return false;

    // The number of bytes the count took. In other versions no count is read, the cursor has not
    // moved and elements start at offset 0.
    const size_t skip = size_t (cursor - slice.data);

    if constexpr (isCountedSequence<C>())
    {
        if (getVersion() == 2 && ! asList)
        {
            // Every element record takes at least one byte, so a count beyond the bytes
            // that remain cannot be right.
            if (count > size_t (end - cursor))
                return false;

            // Elements take far more memory than their records take bytes (an empty record
            // is one byte): the whole load has a memory allowance for counted elements.
            if (! chargeElementMemory (count, sequenceElementMemory<ElementOf<C>>(), slice))
                return false;

            // Full size is reached before the first element loads. Elements are loaded in place
            // and may be registered by address, so growing the container later could move them
            // away from those addresses.
            container.resize (decltype (container.size()) (count));

            if (size_t (container.size()) != count)
                return false;

            // An identifier's own default is a new random one; elements that the file
            // leaves unfilled are the null identifier.
            if constexpr (std::is_same_v<ElementOf<C>, juce::Uuid>)
                for (std::uint32_t i = 0; i < count; ++i)
                    container[decltype (container.size()) (i)] = juce::Uuid::null();

            std::uint32_t i = 0;

            return slice.forEachElement (skip, [&] (const ArchiveSlice& element)
            {
                // More elements than the count promised make the load fail. With fewer, the
                // remaining elements keep what they held after the resize.
                if (i >= count)
                    return false;

                // The result is ignored and the index moves on, so an element that fails keeps its
                // slot. If the second of three fails, a counted sequence still has three elements,
                // while the appending loop below ends with two.
                loadValue (element, container[decltype (container.size()) (i++)], true);
                return true;
            });
        }
    }

    using E = ElementOf<C>;

    return slice.forEachElement (skip, [&] (const ArchiveSlice& element)
    {
        // Loaded into a temporary that is then moved, hence inPlace is false: its address must not
        // be registered.
        E value {};

        if (loadValue (element, value, false))
            appendElement (container, std::move (value));

        return true;
    });
}

//==============================================================================
template <class Base>
template <class Derived>
ArchiveClassList<Base>& ArchiveClassList<Base>::add (std::string name)
{
    // Base has to be polymorphic because savePolymorphic finds the entry through typeid (*object),
    // which gives the dynamic type only for such classes.
    static_assert (std::is_base_of_v<Base, Derived> && std::is_polymorphic_v<Base>);

    entries.push_back ({ std::move (name), &typeid (Derived),
        [] (TwoWayArchive& archive, Base* object) -> std::uint32_t
        {
            // The downcast is valid because the entry is looked up by the object's dynamic type,
            // the one stored beside this function.
            return archive.saveObject (*static_cast<Derived*> (object));
        },
        [] (TwoWayArchive& archive, const ArchiveSlice& slice, bool owning, bool& ok) -> Base*
        {
            return archive.loadPointer<Derived> (slice, owning, ok);
        } });

    return *this;
}

// Writes each element as a reference to a small entry of its own, which holds the class name and
// then a reference to the object's entry. The name lets the loader pick the class before it
// creates the object.
template <class Base, class Container>
void TwoWayArchive::savePolymorphic (ArchiveBytes& bytes, PolymorphicPointers<Base, Container>& binding)
{
    bytes.push_back (0);

    const auto objectOf = [] (auto& element) -> Base*
    {
        if constexpr (std::is_pointer_v<std::remove_cvref_t<decltype (element)>>)
            return element;
        else
            return element.get();
    };

    // The objects of a long list lie all over the heap: each is asked for a few elements
    // ahead of its turn, with its place in the table of saved objects.
    constexpr int lookAhead = 4;
    auto ahead = binding.list.begin();

    // Moves ahead up to four places. With ten elements, element 4 is prefetched during the turn of
    // element 0; with four or fewer, ahead is at the end at once and nothing is prefetched.
    for (int k = 0; k < lookAhead && ahead != binding.list.end(); ++k)
        ++ahead;

    for (auto& element : binding.list)
    {
        if (ahead != binding.list.end())
            prefetchSavedObject (objectOf (*ahead++));

        // An element whose pointer cannot be written stays an empty record.
        bytes.push_back (0);
        Base* object = objectOf (element);

        // Skipped elements keep their empty record, so the positions of the others hold; the
        // loader turns each such record into a null pointer.
        if (object == nullptr || recursionFlag)
            continue;

        const auto* entry = binding.classes.findType (typeid (*object));

        if (entry == nullptr)
            continue;

        ClassRecursionGuard guard (*this, entry->name);
        const std::uint32_t refIndex = newObjectEntry();
        // Overwrites the placeholder byte pushed for this element. Nothing may be appended to
        // bytes between that push and this line, or back() would be another byte.
        bytes.back() = 5;
        setReference (bytes, refIndex);

        ObjectSaveScope depth (*this);

        if (depth.ok)
        {
            EntryScope scope (*this, refIndex);
            // Name first, then object: loadPolymorphicElement takes the two fields in this order.
            save ("", const_cast<std::string&> (entry->name));
            const std::uint32_t nodeIndex = entry->save (*this, object);
            ArchiveBytes& refFields = fieldBytes();
            const size_t at = beginField (refFields, "");
            setReference (refFields, nodeIndex);
            endRecord (refFields, at);
        }
    }
}

template <class Base>
bool TwoWayArchive::loadPolymorphicElement (const ArchiveSlice& slice, const ArchiveClassList<Base>& classes,
                                            bool owning, Base*& result)
{
    // Cleared first, so every early return leaves the caller with null.
    result = nullptr;

    if (recursionFlag)
        return false;

    // An empty record is a valid null element and counts as success, unlike a bad reference, which
    // makes the caller drop the element.
    if (slice.isEmpty())
        return true;

    std::uint32_t index = 0;

    if (! validReference (slice, index))
        return false;

    ObjectLoadScope guard (*this, index);
    EntryFields fields (*this);

    if (! guard.ok || ! parseEntry (index, fields))
        return false;

    FieldListScope fieldScope (*this, fields.list, &fields.pending);
    ContextScope contextScope (*this);
    // The class name is compared where it lies in the body.
    ArchiveSlice classField;

    if (! takeField ("", classField))
        return false;

    const auto* entry = classes.findName (std::string_view (reinterpret_cast<const char*> (classField.data),
                                                            size_t (std::max (classField.length, 0))));

    // A class name that is not in the list fails this one element; loadPolymorphic leaves it out
    // and goes on with the next.
    if (entry == nullptr)
        return false;

    ClassRecursionGuard classGuard (*this, entry->name);
    ArchiveSlice pointer;

    if (! takeField ("", pointer))
        return false;

    bool ok = false;
    result = entry->load (*this, pointer, owning, ok);
    return ok;
}

template <class Base, class Container>
bool TwoWayArchive::loadPolymorphic (const ArchiveSlice& slice, PolymorphicPointers<Base, Container>& binding)
{
    using E = typename Container::value_type;
    // Ownership follows from the container's element type: unique_ptr elements claim their
    // objects, raw pointers leave them open to a later owner.
    constexpr bool owning = archive_detail::IsUniquePtr<E>::value;

    binding.list.clear();
    const std::uint8_t* cursor = slice.data;
    std::uint32_t count = 0;

    if (getVersion() == 2 && ! readVarint (cursor, slice.data + std::max (slice.length, 0), count))
        return false;

    return slice.forEachElement (size_t (cursor - slice.data), [&] (const ArchiveSlice& element)
    {
        Base* object = nullptr;

        // The object goes into an element of the container as soon as it is loaded. Failed
        // elements are left out, so the list can end up shorter than the stored one.
        if (loadPolymorphicElement (element, binding.classes, owning, object))
            binding.list.push_back (E (object));

        return true;
    });
}

//==============================================================================
inline void CountedArrayRef::serialize (TwoWayArchive& archive)
{
    std::int32_t n = *count;
    archive.bindWithDefault ("", n, 0);

    // The stored number is limited before it drives the loop, and written back so that count
    // matches the elements visited. With a capacity of 8, a stored 20 becomes 8 and a stored -3
    // becomes 0.
    if (archive.isLoading())
        *count = n = std::clamp (n, 0, capacity);

    for (std::int32_t i = 0; i < n; ++i)
        archive.bind ("", array[i]);
}

template <class... Members>
void ArchiveValueGroup<Members...>::serialize (TwoWayArchive& archive)
{
    // The comma fold binds the members strictly from left to right, so a Ratio has its numerator
    // bound before its denominator in both directions.
    std::apply ([&archive] (auto&... m) { (archive.bind ("", m), ...); }, members);
}

template <class Enum>
void ArchiveEnumEntry<Enum>::serialize (TwoWayArchive& archive)
{
    std::int32_t v = std::int32_t (value);

    // The enum is assigned only when the bind succeeded during a load; otherwise value stays as it
    // was.
    if (archive.bind ("", v) && archive.isLoading())
        value = Enum (v);
}

inline void OptionalBytesEntry::serialize (TwoWayArchive& archive)
{
    bool exists = block != nullptr;
    archive.bindWithDefault ("", exists, false);

    if (archive.isWriting())
    {
        // The contents follow the flag only when there is a block, so an empty block and a missing
        // one remain distinct.
        if (exists)
            archive.save ("", *block);
        return;
    }

    if (! exists)
    {
        // A stored absence also removes a block that the target held before the load.
        block.reset();
        return;
    }

    // A block that is already there is reused; one is created only when load would have nothing to
    // fill.
    if (block == nullptr)
        block = std::make_unique<juce::MemoryBlock>();

    archive.load ("", *block);
}

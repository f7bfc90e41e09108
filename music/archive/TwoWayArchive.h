#pragma once

#include "music/archive/ArchiveBodyCompressor.h"
#include "music/archive/ArchiveBytes.h"
#include "music/archive/ArchiveRecord.h"
#include "primitives/OpenContext.h"
#include "primitives/OpenCosts.h"
#include "primitives/Ratio.h"

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

class TwoWayArchive;

//==============================================================================
// How a type takes part in an archive.
//
// - A record type has `void serialize (TwoWayArchive&)`, which binds its members by key
//   (a colour type with float members red, green, blue and alpha is a record too).
// - It is tracked unless it declares `static constexpr bool archiveTracked = false`.
// - A class hierarchy whose objects may be reached through pointers of different static
//   types declares `using ArchiveRoot = Base;` in the base class: objects are then
//   identified by their address as Base, and a loaded object is handed to a pointer of
//   another class of the hierarchy only when dynamic_cast says it is one.
// - A pointer load creates an object with `static T* createForArchive (void* context,
//   void* contextWord)` when the class has one, else with `new T()`.
namespace archive_detail
{
    template <class T>
    concept HasSerialize = requires (T& t, TwoWayArchive& a) { t.serialize (a); };

    template <class T>
    concept ColourLike = requires (T& c) {
        requires std::is_same_v<decltype (c.red), float>;
        requires std::is_same_v<decltype (c.green), float>;
        requires std::is_same_v<decltype (c.blue), float>;
        requires std::is_same_v<decltype (c.alpha), float>;
    };

    template <class T>
    concept Record = std::is_class_v<T> && (HasSerialize<T> || ColourLike<T>);

    template <class T>
    constexpr bool isTracked()
    {
        if constexpr (requires { T::archiveTracked; })
            return T::archiveTracked;
        else
            return true;
    }

    template <class T>
    struct RootOf { using type = T; };

    template <class T>
        requires requires { typename T::ArchiveRoot; }
    struct RootOf<T> { using type = typename T::ArchiveRoot; };

    template <class T>
    using Root = typename RootOf<T>::type;

    template <class T>
    concept IsString = std::is_same_v<T, std::string> || std::is_same_v<T, juce::String>;

    template <class T> struct IsUniquePtr : std::false_type {};
    template <class T> struct IsUniquePtr<std::unique_ptr<T>> : std::true_type { using element = T; };

    template <class C>
    concept IndexableSequence = ! IsString<C> && requires (C& c, std::int32_t n) {
        c.size();
        c.resize (n);
        c[n];
    };

    template <class C>
    concept AppendableList = ! IndexableSequence<C> && ! IsString<C> && requires (C& c) {
        typename C::value_type;
        c.clear();
        c.push_back (std::declval<typename C::value_type>());
    };

    template <class C>
    struct ElementTypeOf { using type = typename C::value_type; };

    template <class C>
        requires IndexableSequence<C>
    struct ElementTypeOf<C> { using type = std::remove_cvref_t<decltype (std::declval<C&>()[0])>; };

    template <class C>
    using ElementOf = typename ElementTypeOf<C>::type;

    // Values saved as one type code and its little-endian bytes.
    template <class T>
    concept ScalarValue = std::is_same_v<T, bool> || std::is_same_v<T, std::int16_t> || std::is_same_v<T, std::uint16_t>
                  || std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::uint32_t> || std::is_same_v<T, std::int64_t>
                  || std::is_same_v<T, float> || std::is_same_v<T, double> || std::is_enum_v<T>;

    // The memory an element of a counted sequence takes once loaded, the same in every build
    // (prim::costs): a value its own width, a reference, an identifier or a nested sequence
    // their amounts in the table of costs, and a class of the program's own the amount it
    // names (archiveElementMemory(), from the table).
    template <class E>
    constexpr std::uint64_t sequenceElementMemory() noexcept
    {
        if constexpr (ScalarValue<E>)
            return sizeof (E);
        else if constexpr (std::is_pointer_v<E>)
            return prim::costs::sequenceReferenceMemory;
        else if constexpr (std::is_same_v<E, juce::Uuid>)
            return prim::costs::sequenceIdMemory;
        else if constexpr (IndexableSequence<E>)
            return prim::costs::nestedSequenceMemory;
        else
            return E::archiveElementMemory();
    }

    template <class T> struct IsStringTable : std::false_type {};
    template <class K, class V>
        requires IsString<K> && IsString<V>
    struct IsStringTable<std::map<K, V>> : std::true_type {};
}

//==============================================================================
// An array of doubles of fixed capacity with its element count, archived in place.
// The capacity is the count at construction; a loaded count is kept within it.
struct CountedArrayRef
{
    CountedArrayRef (double* elements, std::int32_t* elementCount) noexcept
        : array (elements), count (elementCount), capacity (*elementCount) {}

    double* array;
    std::int32_t* count;
    std::int32_t capacity;

    static constexpr bool archiveTracked = false;
    void serialize (TwoWayArchive& archive);
};

// A group of members archived as one untracked entry, each under the empty key in
// order: pairs and quadruples of numbers, and enumerations wrapped in an entry.
template <class... Members>
struct ArchiveValueGroup
{
    explicit ArchiveValueGroup (Members&... m) : members (m...) {}

    std::tuple<Members&...> members;

    static constexpr bool archiveTracked = false;
    void serialize (TwoWayArchive& archive);
};

template <class... Members>
ArchiveValueGroup<Members...> archiveValueGroup (Members&... members) { return ArchiveValueGroup<Members...> (members...); }

// An enumeration archived as an entry with one Int32 field.
template <class Enum>
struct ArchiveEnumEntry
{
    explicit ArchiveEnumEntry (Enum& e) : value (e) {}
    Enum& value;

    static constexpr bool archiveTracked = false;
    void serialize (TwoWayArchive& archive);
};

// An optional block of bytes, archived as an entry holding a bool and, when the block
// exists, its bytes.
struct OptionalBytesEntry
{
    std::unique_ptr<juce::MemoryBlock>& block;

    static constexpr bool archiveTracked = false;
    void serialize (TwoWayArchive& archive);
};

//==============================================================================
// The classes of a polymorphic pointer list, in the order they are tested, each with
// the name written for it.
template <class Base>
class ArchiveClassList
{
public:
    struct Entry
    {
        std::string name;
        const std::type_info* type;
        std::uint32_t (*save) (TwoWayArchive&, Base*);
        Base* (*load) (TwoWayArchive&, const ArchiveSlice&, bool owning, bool& ok);
    };

    template <class Derived>
    ArchiveClassList& add (std::string name);

    const Entry* findType (const std::type_info& type) const noexcept
    {
        // The same type_info object in nearly every case, found without comparing names.
        for (auto& e : entries)
            if (e.type == &type)
                return &e;
        for (auto& e : entries)
            if (*e.type == type)
                return &e;
        return nullptr;
    }

    const Entry* findName (std::string_view name) const noexcept
    {
        for (auto& e : entries)
            if (e.name == name)
                return &e;
        return nullptr;
    }

private:
    std::vector<Entry> entries;
};

// Binds a list of pointers to classes of a polymorphic hierarchy. The container holds
// Base* (not owning) or std::unique_ptr<Base>.
template <class Base, class Container>
struct PolymorphicPointers
{
    Container& list;
    const ArchiveClassList<Base>& classes;
};

// Binds an indexable container as a list rather than an array: saved as a sequence with
// the count 0 and loaded by appending each element that reads (null pointers included),
// whatever count the file holds. The stored form of some pointer members (a markup token's
// notes and coloured notes, a container's markup tokens) is a list although they are held
// in arrays; arrays stored with their count are bound directly.
template <class Container>
struct ArchiveList
{
    Container& items;
};

template <class Container>
ArchiveList<Container> archiveList (Container& items)
{
    return { items };
}

namespace archive_detail
{
    template <class T> struct IsPolymorphicBinding : std::false_type {};
    template <class Base, class Container>
    struct IsPolymorphicBinding<PolymorphicPointers<Base, Container>> : std::true_type {};

    template <class T> struct IsListBinding : std::false_type {};
    template <class Container>
    struct IsListBinding<ArchiveList<Container>> : std::true_type {};
}

template <class Base, class Container>
PolymorphicPointers<Base, Container> polymorphicPointers (Container& list, const ArchiveClassList<Base>& classes)
{
    return { list, classes };
}

//==============================================================================
// The program's keyed binary archive. Created over an input stream it loads, created
// over an output stream it saves; every serialisable type has one serialize operation
// that binds its members by key, and the archive's mode decides the direction.
//
// Stream: "VSt2", the MD5 of everything after offset 20, then a zlib stream whose body is
// the object table (varint byte length, then one entry per object) and the root field
// list (varint byte length, then named records).
//
// Loading is safe on any input: every length, count and index read from the body is
// checked against what remains, inflation stops where the file's open context
// refuses, pointers are only
// resolved to objects of the requested class, and nesting and the total work of object
// loads are bounded, and XML text is only parsed when it nests no deeper than maximumDepth
// and declares no entities. A body found malformed makes readFromStream fail.
class TwoWayArchive
{
public:
    // Loading archive over source; context is handed to every object factory. What the load
    // costs (the bytes its body inflates to, the objects its table lists, the memory of its
    // counted sequences) is charged to the open context of the file it belongs to, shared with
    // the file's other archives and readers (it must outlive the load); a charge refused
    // refuses the load, and getLoadProblem then gives the context's words.
    TwoWayArchive (juce::InputStream& source, void* context, prim::OpenContext& openContext);

    // Saving archive over destination.
    explicit TwoWayArchive (juce::OutputStream& destination);

    ~TwoWayArchive();

    TwoWayArchive (const TwoWayArchive&) = delete;
    TwoWayArchive& operator= (const TwoWayArchive&) = delete;

    bool isLoading() const noexcept { return mode == 0; }
    bool isWriting() const noexcept { return mode == 1; }

    // 0 before the header is read, then 1 ("VSt1") or 2 ("VSt2"); 2 when saving.
    int getVersion() const noexcept;

    // Memory a load may give counted array elements: an element costs bytes of the body that
    // holds it, this many bytes of memory per byte of the body (plus 1 MiB), besides what the
    // file's open context allows. Arrays read by this program's own files stay far below it.
    static constexpr std::uint64_t elementMemoryPerBodyByte = 16;
    // That memory for a body of bodyBytes bytes.
    static std::uint64_t bodyElementMemory (std::uint64_t bodyBytes) noexcept;
    // The memory a load charges for a counted sequence of count elements of elementSize bytes
    // each (archive_detail::sequenceElementMemory),
    // and for the text of an XML field of textBytes bytes (its string, before it is parsed):
    // one rule for the load that charges them and the save that counts them.
    static std::uint64_t elementMemoryOf (std::uint64_t count, std::uint64_t elementSize) noexcept
    {
        return count * elementSize;
    }
    static std::uint64_t xmlTextMemoryOf (std::uint64_t textBytes) noexcept { return textBytes; }

    // Loading: why the load was refused, in words that name what the file claims (empty
    // while nothing was refused, and for a refusal without a known reason).
    const std::string& getLoadProblem() const noexcept { return loadProblem; }

    // zlib level of a saved body: the default level, whose stream header is 0x78 0x9C.
    // Any level reads back the same body bytes; level 1 saves about twice as fast with
    // a third larger files.
    static constexpr int compressionLevel = -1;

    // A body larger than this is compressed in blocks of at most this size on several
    // threads, still one zlib stream at the default level; a smaller body is one deflate run.
    static constexpr size_t compressionBlockSize = archive_body_compressor::blockSize;

    // Deepest nesting of object transfers, loading and saving alike.
    static constexpr int maximumDepth = 200;

    // Reads and checks the header, inflates the body and indexes the object table and
    // root fields. Runs once; later calls return the first result.
    bool loadHeader();

    // The block of a finished load's inflated body, with the load's tables of object
    // entries, is kept for the next load, so that a long score's body does not take fresh
    // pages on every load: at most keptBodyBlocks blocks holding at most keptBodyBytes
    // each, and only one holding more than largeBodyBytes.
    static constexpr size_t keptBodyBytes = size_t (80) << 20;
    static constexpr size_t largeBodyBytes = size_t (16) << 20;
    static constexpr size_t keptBodyBlocks = 2;
    // The memory each block kept now holds.
    static std::vector<size_t> keptBodyCapacities();

    // How many bodies this process inflated in two streams at once (see inflateBody).
    static size_t bodiesInflatedInTwo() noexcept;

    // Top-level save of a root record: magic, digest, compressed body.
    template <class RootType>
    bool writeToStream (RootType& root);

    // The save of writeToStream in two steps. writeBody walks the root record into the
    // uncompressed body (the archive's destination receives nothing); sealBody then writes
    // the magic, digest and compressed body, the very bytes writeToStream writes. Sealing
    // reads only the body, so it may run later and on another thread than the walk.
    template <class RootType>
    bool writeBody (RootType& root, std::vector<std::uint8_t>& body);
    static bool sealBody (const std::vector<std::uint8_t>& body, juce::OutputStream& destination);

    // After a save: what loading it will charge, kind by kind as the load charges it: the
    // bytes of its body (at most 10 more than they are), the objects of its table and of its
    // XML fields, and the memory of its counted sequences and XML fields (elementMemoryOf,
    // xmlTextMemoryOf and the XML parse's own count), for the save to check against what a
    // file of its size may cost (prim::OpenContext::chargeOpening). A save whose sequences would take
    // more memory than its body may give them (bodyElementMemory) fails instead.
    struct WrittenCost
    {
        std::uint64_t bodyBytes = 0;
        std::uint64_t objects = 0;
        std::uint64_t elementMemory = 0;
    };
    WrittenCost getWrittenCost() const noexcept { return written; }

    // Top-level load into an existing root record. False when the header fails or the
    // body turns out to be malformed; a missing root field leaves the root unchanged.
    template <class RootType>
    bool readFromStream (RootType& root);

    //==========================================================================
    // Binding.

    // Loading: loads the member from the field with the key and returns whether that
    // succeeded (the key was found and, for records and pointers, the payload was
    // usable). Saving: appends the field and returns true.
    template <class T>
    bool bind (std::string_view key, T&& member)
    {
        if (isLoading())
            return load (key, member);

        save (key, member);
        return true;
    }

    // As bind, but a failed load sets the member to the default. The 64-bit form acts
    // only when loading: its values are saved with saveOnly, so saving writes nothing here.
    template <class T, class D>
    void bindWithDefault (std::string_view key, T& member, const D& defaultValue)
    {
        if (isLoading())
        {
            if (! load (key, member))
                member = T (defaultValue);
        }
        else if constexpr (! std::is_same_v<T, std::int64_t>)
            save (key, member);
    }

    template <class T>
    void saveOnly (std::string_view key, T&& member)
    {
        if (isWriting())
            save (key, member);
    }

    template <class T>
    bool loadOnly (std::string_view key, T&& member)
    {
        return isLoading() ? load (key, member) : true;
    }

    // Loading: rowCount rows of 32-bit integers, each row one field per key in order, into
    // values (row after row), each field taken as load takes it; a field in the very form a
    // save of a 32-bit integer writes is read in place. False when a field does not load
    // (the values before it are stored), and when not loading.
    bool loadInt32Rows (const std::string_view* keys, size_t keyCount, std::int32_t* values, size_t rowCount);

    template <class T>
    bool load (std::string_view key, T&& member)
    {
        ArchiveSlice slice;
        return takeField (key, slice) && loadValue (slice, member, true);
    }

    template <class T>
    void save (std::string_view key, T&& member)
    {
        ArchiveBytes& bytes = fieldBytes();

        if constexpr (archive_detail::ScalarValue<std::remove_cvref_t<T>>)
        {
            ArchiveValueType type {};
            const std::uint64_t bits = scalarBits (member, type);
            appendScalarField (bytes, key, type, bits);
        }
        else
        {
            const size_t lengthAt = beginField (bytes, key);
            saveValue (bytes, member);
            endRecord (bytes, lengthAt);
        }

        // A field saved whole: the bytes before its end are final.
        if (&bytes == streamTap && bytes.size() > streamTapNext)
            offerTappedFields();
    }

    // Saving: rows of 32-bit integers, each row one field per key in order, with the very
    // bytes of a save of each field in turn, made in one pass (a table of many rows saves
    // several times faster than field by field). Nothing when loading.
    void saveInt32Rows (const std::string_view* keys, size_t keyCount, const std::int32_t* values, size_t rowCount);

    // The arguments of one saveInt32Rows.
    struct Int32Rows
    {
        const std::string_view* keys = nullptr;
        size_t keyCount = 0;
        const std::int32_t* values = nullptr;
        size_t rowCount = 0;
    };

    // Saving: tells the save that, after fieldsBefore more bytes of other fields, the next
    // fields of the object being saved are these tables, each saved by saveInt32Rows in
    // this order with these very arguments (the values unchanged meanwhile). A streaming save
    // then compresses those bytes while the fields before them are still being saved. The
    // saved bytes do not depend on it: when the saves do not come as told, what was made of
    // them is dropped. Nothing when loading.
    void willSaveInt32Rows (const Int32Rows* tables, size_t tableCount, size_t fieldsBefore);

    // Saving: the bytes that saves (a callable that saves scalars and texts) adds to the
    // fields of the object being saved, without adding them. 0 when loading.
    template <class Saves>
    size_t sizeOfSaves (Saves&& saves)
    {
        if (! isWriting())
            return 0;

        // The save goes on into the object's own fields afterwards, even when saves throws.
        struct Aside
        {
            TwoWayArchive& archive;
            ArchiveBytes* const fields = archive.writerFields;
            ArchiveBytes* const tap = archive.streamTap;
            ~Aside()
            {
                archive.writerFields = fields;
                archive.streamTap = tap;
            }
        };
        ArchiveBytes scratch;
        const Aside aside { *this };
        writerFields = &scratch;
        streamTap = nullptr;
        saves();
        return scratch.size();
    }

    // The bytes of a field of count polymorphic pointers that all have a class in the list
    // bound for them (as bind saves it).
    static size_t sizeOfPointerField (std::string_view key, size_t count) noexcept;

    template <class Colour>
    void serializeColour (Colour& colour)
    {
        bindWithDefault ("R", colour.red, 0.0f);
        bindWithDefault ("G", colour.green, 0.0f);
        bindWithDefault ("B", colour.blue, 0.0f);
        bindWithDefault ("A", colour.alpha, 1.0f);
    }

    //==========================================================================
    // Objects.

    // Writes the object's entry (once for a tracked object) and returns its index.
    template <class T>
    std::uint32_t saveObject (T& object);

    // Resolves a reference to an object of class T: null for an empty payload, the
    // object already loaded for the entry, or a new object. ok is false when the
    // reference is unusable: malformed, out of range, naming an object of another
    // class, or (owning) naming an object that someone else already holds.
    template <class T>
    T* loadPointer (const ArchiveSlice& slice, bool owning, bool& ok);

    std::unique_ptr<ArchiveSlice> findField (std::string_view key);

    // Parses the named records in [start, start + byteCount) onto the end of list. False
    // when a record is malformed or runs past the range.
    static bool parseRecords (ArchiveSliceList& list, const std::uint8_t* start, size_t byteCount);

    void* getContext() const noexcept;
    void* getContextWord() const noexcept;
    void setContextWord (void* word) noexcept;

    //==========================================================================
    // Scopes.

    // The records of an entry that no field has been asked of yet: an entry's records are
    // parsed as its fields are taken, in order.
    struct PendingRecords
    {
        const std::uint8_t* cursor = nullptr;
        const std::uint8_t* end = nullptr;
    };

    // Fields are taken from list, then from the records still pending after it (if any).
    class FieldListScope
    {
    public:
        FieldListScope (TwoWayArchive& archive, ArchiveSliceList& list, PendingRecords* pending = nullptr);
        ~FieldListScope();
    private:
        TwoWayArchive& owner;
        ArchiveSliceList* previous;
        PendingRecords* previousPending;
    };

    // Fields saved inside the scope are added to the record's fields (as records whose
    // payload holds the field's whole encoded value).
    class RecordScope
    {
    public:
        RecordScope (TwoWayArchive& archive, ArchiveRecord& record);
        ~RecordScope();
    private:
        TwoWayArchive& owner;
        ArchiveRecord& target;
        ArchiveBytes* previous;
        ArchiveBytes bytes;
    };

    class ContextScope
    {
    public:
        explicit ContextScope (TwoWayArchive& archive);
        ~ContextScope();
    private:
        TwoWayArchive& owner;
        void* saved;
    };

    class ClassRecursionGuard
    {
    public:
        ClassRecursionGuard (TwoWayArchive& archive, const std::string& className);
        ~ClassRecursionGuard();
    private:
        TwoWayArchive& owner;
    };

private:
    struct LoadedObject
    {
        void* object = nullptr;                 // as a pointer to its root class
        const std::type_info* root = nullptr;
        bool ownable = false;                   // created by a pointer load, not yet owned
    };

    struct ReaderState;
    struct BodyBytes;
    struct WriterState;
    struct WriterMemory;

    // Where a finished object entry's bytes are kept while the rest of the body is saved.
    struct EntrySpan
    {
        const std::uint8_t* data = nullptr;
        size_t size = 0;
    };

    // The fields of one object entry being loaded: the records not yet reached, and in
    // list those passed over on the way to a field asked for (an object that takes its
    // fields in the order it wrote them passes over none). The list's slices live in the
    // reader's slice arena, which gets the room back when this goes: entries are loaded
    // inside one another, so the arena is used as a stack. When this goes, records never
    // reached are checked: a malformed one marks the body malformed.
    class EntryFields
    {
    public:
        explicit EntryFields (TwoWayArchive& archive) noexcept;
        ~EntryFields();
        EntryFields (const EntryFields&) = delete;
        EntryFields& operator= (const EntryFields&) = delete;

        ArchiveSliceList list;
        PendingRecords pending;

    private:
        TwoWayArchive& owner;
        struct
        {
            size_t chunk = 0;
            ArchiveSlice* next = nullptr;
        } mark;
    };

    // Takes bytes from the load's allowance of memory for counted array elements; when it
    // runs out the body is marked malformed, a line says why and the answer is false.
    bool chargeElementMemory (std::uint64_t count, std::uint64_t elementSize, const ArchiveSlice& slice);

    // Guards one object load: depth and total work. ok is false when either limit is hit,
    // which marks the body malformed.
    class ObjectLoadScope
    {
    public:
        ObjectLoadScope (TwoWayArchive& archive, std::uint32_t index);
        ~ObjectLoadScope();
        bool ok = false;
    private:
        TwoWayArchive& owner;
    };

    class ObjectSaveScope
    {
    public:
        explicit ObjectSaveScope (TwoWayArchive& archive);
        ~ObjectSaveScope();
        bool ok = false;
    private:
        TwoWayArchive& owner;
    };

    // While an object's fields are saved, they go to a byte buffer of the object's
    // nesting depth; at scope end the bytes become the object's entry.
    class EntryScope
    {
    public:
        EntryScope (TwoWayArchive& archive, std::uint32_t index);
        ~EntryScope();
    private:
        TwoWayArchive& owner;
        std::uint32_t entry;
        ArchiveBytes* previous;
    };

    int mode;
    std::unique_ptr<ReaderState> reader;
    std::unique_ptr<WriterState> writer;
    std::vector<std::string> classStack;
    bool recursionFlag = false;
    // The open context of the file a loading archive belongs to (null when saving).
    prim::OpenContext* open = nullptr;
    WrittenCost written;
    // While saving: the memory and XML objects of what is written so far (see WrittenCost).
    std::uint64_t writtenElementMemory = 0;
    std::uint64_t writtenXmlObjects = 0;
    std::string loadProblem;

    // Records the first reason a load is refused; returns false.
    bool refuse (std::string why);

    // While a save streams its body: the buffer of the open entry whose fields are handed
    // to the compressor as each is saved (see WriterState).
    ArchiveBytes* streamTap = nullptr;

    // While saving: the bytes the next field goes to (those of the object being saved).
    ArchiveBytes* writerFields = nullptr;
    size_t streamTapNext = 0;

    // Inflates a compressed body within limit (what the file's open context has left), up
    // to the end its two declared lengths give; false when a declared length or the inflated
    // bytes pass the limit, the refusal then kept by the open context. inflated is every byte
    // inflated, those past the declared end included; why says what was wrong when it fails.
    bool inflateBody (const std::uint8_t* compressed, size_t compressedSize, BodyBytes& body, size_t limit,
                      size_t& inflated, std::string& why) const;

    // Runs the object's serialize operation over an entry's fields.
    template <class T>
    void loadObjectFields (EntryFields& fields, T& object, std::uint32_t index, bool registerObject);

    // The fields a loading archive takes from now: those passed over, then the records still
    // pending after them (see FieldListScope).
    ArchiveSliceList* readerFields = nullptr;
    PendingRecords* readerPending = nullptr;

    // An object takes its fields in the order it wrote them: the field asked for is most
    // often the next pending record, with a length of one byte, taken here in place. Keys
    // are texts without zero bytes.
    forcedinline bool takeField (std::string_view key, ArchiveSlice& slice)
    {
        if (readerPending != nullptr && readerFields->isEmpty())
        {
            const std::uint8_t* const cursor = readerPending->cursor;
            const size_t n = key.size();

            if (size_t (readerPending->end - cursor) > n + 1 && cursor[n + 1] < 0x80 && keyAt (cursor, key))
            {
                const std::uint8_t* const payload = cursor + n + 2;
                const std::uint32_t length = cursor[n + 1];

                if (length <= size_t (readerPending->end - payload))
                {
                    readerPending->cursor = payload + length;
                    slice = ArchiveSlice (std::string_view (reinterpret_cast<const char*> (cursor), n), payload,
                                          std::int32_t (length));
                    return true;
                }
            }
        }

        return takeFieldSlowly (key, slice);
    }

    // Whether the record at p has exactly key as its key: key's bytes and then the zero byte
    // that ends a key. The caller makes sure that key.size() + 1 bytes lie at p. Keys are
    // short texts without zero bytes, compared a word at a time.
    static bool keyAt (const std::uint8_t* p, std::string_view key) noexcept
    {
        const size_t n = key.size();
        const char* q = key.data();

        if (p[n] != 0)
            return false;

        const auto word64 = [] (const void* a) { std::uint64_t w; std::memcpy (&w, a, 8); return w; };
        const auto word32 = [] (const void* a) { std::uint32_t w; std::memcpy (&w, a, 4); return w; };

        if (n >= 8)
        {
            for (size_t i = 0; i + 8 < n; i += 8)
                if (word64 (p + i) != word64 (q + i))
                    return false;

            return word64 (p + n - 8) == word64 (q + n - 8);
        }

        if (n >= 4)
            return word32 (p) == word32 (q) && word32 (p + n - 4) == word32 (q + n - 4);

        for (size_t i = 0; i < n; ++i)
            if (p[i] != std::uint8_t (q[i]))
                return false;

        return true;
    }

    // Non-template helpers (TwoWayArchive.cpp).
    bool takeFieldSlowly (std::string_view key, ArchiveSlice& slice);
    bool takePendingField (PendingRecords& pending, std::string_view key, ArchiveSlice& slice);
    // Charges the room that records passed over on the way to key newly take to the file's
    // open context; false, the archive malformed, when the context refuses it.
    bool chargePassedRecords (std::uint64_t bytes, std::string_view key);
    ArchiveBytes& fieldBytes() noexcept { return *writerFields; }
    bool loadingRecursionBlocked() const noexcept { return recursionFlag; }
    bool validReference (const ArchiveSlice& slice, std::uint32_t& index) const noexcept;
    bool parseEntry (std::uint32_t index, EntryFields& fields);
    // Whether every entry that the load did not parse holds well-formed records: a damaged
    // entry fails the load even when nothing refers to it.
    bool unparsedEntriesAreSound() const noexcept;
    LoadedObject& loadedObject (std::uint32_t index) noexcept;
    void markMalformed() noexcept;
    // The text of an XML field becomes a string of its own before it is read: its bytes are
    // charged to the file's open context as sequence memory first; false, the archive
    // malformed, when the context refuses them.
    bool chargeXmlText (const ArchiveSlice& slice);
    bool xmlTextIsSafe (const ArchiveSlice& slice, const juce::String& text);
    // Parses the XML text of a field that xmlTextIsSafe passed into element (null when it
    // is no XML), each element, text and attribute charged as it is made to the file's open
    // context as an object and as the memory it holds; false, the archive malformed, when the
    // context refuses one.
    bool parseXmlField (const ArchiveSlice& slice, const juce::String& text, std::unique_ptr<juce::XmlElement>& element);
    // Saving: adds what loading the XML text just written will charge (its text, then each
    // node as parseXmlField charges it) to what the save has written.
    void countWrittenXml (const juce::String& text);
    // Saving: the counted sequence of count elements of elementSize bytes just written.
    void countWrittenSequence (std::uint64_t count, std::uint64_t elementSize) noexcept;
    bool isMalformed() const noexcept;
    void releaseBody() noexcept;
    std::uint32_t newObjectEntry();
    // True with the object's index when it was saved; else false, having remembered it
    // with the index of the entry newObjectEntry makes next.
    bool findOrRememberSavedObject (const void* address, const std::type_info& root, std::uint32_t& index);
    // Starts bringing an object (when not null) and its place in the table of saved objects
    // into the cache, for a save that comes to it soon.
    void prefetchSavedObject (const void* address) const noexcept;
    void markSaveFailed() noexcept;
    void beginStreaming();
    void offerTappedFields();
    bool finishWriting();
    bool assembleBody (std::vector<std::uint8_t>& body);
    static bool writeSealedBody (const std::vector<std::uint8_t>& body, juce::OutputStream& destination);
    static bool writeDigestAndBytes (const std::vector<std::uint8_t>& compressed, juce::OutputStream& destination);
    bool beginSaveObject();

    template <class T>
    static void serializeObject (TwoWayArchive& archive, T& object)
    {
        if constexpr (archive_detail::HasSerialize<T>)
            object.serialize (archive);
        else
            archive.serializeColour (object);
    }

    template <class T>
    T* createObject()
    {
        if constexpr (requires { T::createForArchive (getContext(), getContextWord()); })
            return T::createForArchive (getContext(), getContextWord());
        else
            return new T();
    }

    template <class T>
    T* castLoaded (const LoadedObject& loaded) const
    {
        using R = archive_detail::Root<T>;

        if (loaded.root == nullptr || *loaded.root != typeid (R))
            return nullptr;

        R* r = static_cast<R*> (loaded.object);

        if constexpr (std::is_same_v<R, T>)
            return r;
        else
            return dynamic_cast<T*> (r);
    }

    template <class T>
    bool loadRecord (const ArchiveSlice& slice, T& member, bool inPlace);

    template <class T>
    bool loadValue (const ArchiveSlice& slice, T& member, bool inPlace);

    template <class T>
    void saveValue (ArchiveBytes& bytes, T& member);

    template <class C>
    bool loadSequence (const ArchiveSlice& slice, C& container, bool asList = false);

    template <class C>
    void saveSequence (ArchiveBytes& bytes, C& container, bool asList = false);

    template <class Base, class Container>
    bool loadPolymorphic (const ArchiveSlice& slice, PolymorphicPointers<Base, Container>& binding);

    template <class Base, class Container>
    void savePolymorphic (ArchiveBytes& bytes, PolymorphicPointers<Base, Container>& binding);

    template <class Base>
    bool loadPolymorphicElement (const ArchiveSlice& slice, const ArchiveClassList<Base>& classes,
                                 bool owning, Base*& result);

    // Record framing in a byte buffer: a key and its zero byte (named records only), then
    // one placeholder byte for the length, which endRecord replaces by the shortest varint
    // of the payload length once the payload is complete.
    static size_t beginField (ArchiveBytes& bytes, std::string_view key)
    {
        std::uint8_t* p = bytes.extend (key.size() + 2);

        if (! key.empty())
            std::memcpy (p, key.data(), key.size());

        p[key.size()] = 0;
        p[key.size() + 1] = 0;
        return bytes.size() - 1;
    }

    static size_t beginElement (ArchiveBytes& bytes)
    {
        bytes.push_back (0);
        return bytes.size() - 1;
    }

    void endRecord (ArchiveBytes& bytes, size_t lengthAt)
    {
        const size_t length = bytes.size() - lengthAt - 1;

        // Nearly every record is short: its length is the placeholder byte.
        if (length < 0x80)
            bytes[lengthAt] = std::uint8_t (length);
        else
            endLongRecord (bytes, lengthAt, length);
    }

    void endLongRecord (ArchiveBytes& bytes, size_t lengthAt, size_t length);

    // Bytes of the value of each type code (as archiveValueSize), known here so that a
    // save of a scalar of known type needs no look-up.
    static constexpr size_t valueSize (ArchiveValueType type) noexcept
    {
        switch (type)
        {
            case ArchiveValueType::Int8: case ArchiveValueType::UInt8: return 1;
            case ArchiveValueType::Int16: case ArchiveValueType::UInt16: return 2;
            case ArchiveValueType::Int32: case ArchiveValueType::UInt32: case ArchiveValueType::Float32: return 4;
            case ArchiveValueType::Int64: case ArchiveValueType::UInt64: case ArchiveValueType::Float64: return 8;
        }

        return 0;
    }

    static void appendScalar (ArchiveBytes& bytes, ArchiveValueType type, std::uint64_t bits)
    {
        const size_t size = valueSize (type);
        std::uint8_t* p = bytes.extend (1 + size);
        *p++ = std::uint8_t (type);

        for (size_t i = 0; i < size; ++i)
            p[i] = std::uint8_t (bits >> (8 * i));
    }

    // A whole named record of a scalar in one step: key, zero byte, length, type code and
    // value bytes (the length of a scalar payload is always a one-byte varint).
    static void appendScalarField (ArchiveBytes& bytes, std::string_view key, ArchiveValueType type, std::uint64_t bits)
    {
        const size_t size = valueSize (type);
        std::uint8_t* p = bytes.extend (key.size() + 3 + size);

        if (! key.empty())
            std::memcpy (p, key.data(), key.size());

        p += key.size();
        *p++ = 0;
        *p++ = std::uint8_t (1 + size);
        *p++ = std::uint8_t (type);

        for (size_t i = 0; i < size; ++i)
            p[i] = std::uint8_t (bits >> (8 * i));
    }

    template <class T>
    static std::uint64_t scalarBits (const T& member, ArchiveValueType& type) noexcept;

    static void appendBytes (ArchiveBytes& bytes, const void* data, size_t size)
    {
        bytes.append (data, size);
    }

    // The shortest varint of value (a sequence's count).
    static void appendCount (ArchiveBytes& bytes, std::uint32_t value)
    {
        std::uint8_t* p = bytes.extend (5);
        size_t n = 0;

        for (; value >= 0x80; value >>= 7)
            p[n++] = std::uint8_t (value | 0x80);

        p[n++] = std::uint8_t (value);
        bytes.dropLast (5 - n);
    }

    static void setReference (ArchiveBytes& bytes, std::uint32_t index)
    {
        appendScalar (bytes, ArchiveValueType::UInt32, index);
    }

    template <class T> friend class ArchiveClassList;
};

#include "music/archive/TwoWayArchiveBinding.h"

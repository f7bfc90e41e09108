/*
 * Supplies the object types that archive tests save and load, plus a filled sample of the largest
 * one. Each archived class names its members to a TwoWayArchive in a single serialize, which
 * serves both directions, so a key and its member are stated once. Objects behind raw pointers are
 * made by createForArchive, which receives the load's context and hands the new object to the Pool
 * found there. The raw pointers own nothing, so the Pool must outlive every loaded graph that
 * points into it.
 */
#pragma once

// Small serialisable types that exercise every bind kind of the archive.

#include "music/archive/TwoWayArchive.h"

#include <list>
#include <memory>
#include <vector>

namespace archive_test
{
    // Owns the objects that pointer loads create (handed to factories as the context).
    struct Pool
    {
        // Closures rather than pointers, so one pool can hold objects of unrelated types such as
        // Item and Token.
        std::vector<std::function<void()>> deleters;
        ~Pool() { for (auto& d : deleters) d(); }

        template <class T>
        T* adopt (T* object)
        {
            // The closure keeps the pointer's static type, so delete runs the right destructor
            // even for Item, which has no virtual one. Adopt an object only once, or it is deleted
            // twice.
            deleters.push_back ([object] { delete object; });
            return object;
        }
    };

    // The context must be null or point to a Pool, because the cast is unchecked. With null,
    // nobody owns the new object and the caller has to delete it.
    template <class T>
    T* create (void* context)
    {
        auto* object = new T();
        return context != nullptr ? static_cast<Pool*> (context)->adopt (object) : object;
    }

    struct Colour
    {
        float red = 0.0f, green = 0.0f, blue = 0.0f, alpha = 1.0f;
        bool operator== (const Colour&) const = default;
    };

    // Virtual serialize lets a walk through a Node pointer reach the derived members. Token and
    // Island inherit ArchiveRoot, so for them too it names Node.
    struct Node
    {
        using ArchiveRoot = Node;
        virtual ~Node() = default;
        virtual void serialize (TwoWayArchive& a) { a.bind ("id", id); }
        std::int32_t id = 0;
    };

    struct Island;
    // Declared ahead of its definition because Island::serialize calls it, while the definition
    // needs Token and Island complete.
    const ArchiveClassList<Node>& nodeClasses();

    // The parent pointer can close a cycle: an Island lists a Token in kids and that Token points
    // back to the Island.
    struct Token : Node
    {
        static Token* createForArchive (void* context, void*) { return create<Token> (context); }
        void serialize (TwoWayArchive& a) override { Node::serialize (a); a.bind ("parent", parent); }
        Island* parent = nullptr;
    };

    struct Island : Node
    {
        static Island* createForArchive (void* context, void*) { return create<Island> (context); }
        void serialize (TwoWayArchive& a) override
        {
            Node::serialize (a);
            a.bind ("Kids", polymorphicPointers (kids, nodeClasses()));
        }
        std::vector<Node*> kids;
    };

    // A node class that is not in the class list.
    struct Stray : Node {};

    inline const ArchiveClassList<Node>& nodeClasses()
    {
        // Built once, on the first call; later calls return the same list.
        static const ArchiveClassList<Node> classes = []
        {
            ArchiveClassList<Node> c;
            c.add<Token> ("Token").add<Island> ("Island");
            return c;
        }();
        return classes;
    }

    struct Graph
    {
        void serialize (TwoWayArchive& a) { a.bind ("Nodes", polymorphicPointers (nodes, nodeClasses())); }
        std::vector<Node*> nodes;
    };

    // The values leave gaps and skip 0, so a Mode is neither an index nor valid when zeroed.
    enum class Mode : std::int32_t { a = 1, b = 7 };

    struct Info
    {
        void serialize (TwoWayArchive& a) { a.bind ("title", title); a.bind ("n", n); }
        juce::String title;
        std::int32_t n = 0;
        static constexpr std::uint64_t archiveElementMemory() { return 16; }
        bool operator== (const Info&) const = default;
    };

    struct Item
    {
        static Item* createForArchive (void* context, void*) { return create<Item> (context); }
        void serialize (TwoWayArchive& a) { a.bind ("v", v); }
        std::int32_t v = 0;
    };

    // Has no createForArchive, unlike Item: Everything holds it only through unique_ptr, so no
    // Pool is involved.
    struct OwnedItem
    {
        void serialize (TwoWayArchive& a) { a.bind ("v", v); }
        std::int32_t v = 0;
    };

    // Every bind kind at once.
    struct Everything
    {
        bool lock = false;
        std::int16_t s16 = 0;
        std::uint16_t u16 = 0;
        std::int32_t s32 = 0;
        std::uint32_t u32 = 0;
        std::int64_t s64 = 0;
        float f = 0.0f;
        double d = 0.0;
        Mode mode = Mode::a;
        Mode wrappedMode = Mode::a;
        std::string bytes;
        juce::String text;
        juce::Uuid uuid = juce::Uuid::null();
        juce::MemoryBlock block;
        std::unique_ptr<juce::MemoryBlock> optionalBlock;
        std::unique_ptr<juce::XmlElement> xml;
        Ratio ratio;
        Colour colour;
        double points[16] = {};
        // Bound by address together with points, so it must stay within 0 to 16, the size of that
        // array.
        std::int32_t pointCount = 16;
        float px = 0.0f, py = 0.0f;
        std::vector<std::int32_t> ints;
        std::vector<std::uint16_t> shorts;
        std::vector<std::vector<std::int32_t>> nested;
        std::vector<float> floats;
        std::vector<std::string> strings;
        juce::StringArray stringArray;
        std::map<std::string, std::string> table;
        Info info;
        std::vector<Info> infos;
        Item* item = nullptr;
        Item* sameItem = nullptr;
        std::vector<Item*> itemArray;
        std::list<Item*> itemList;
        std::unique_ptr<OwnedItem> owned;
        std::vector<std::unique_ptr<OwnedItem>> ownedList;

        // Some keys differ from their members: lock goes under "lockSystems", optionalBlock under
        // "Data", and px and py share "pair".
        void serialize (TwoWayArchive& a)
        {
            a.bind ("lockSystems", lock);
            a.bind ("s16", s16);
            a.bind ("u16", u16);
            a.bind ("s32", s32);
            a.bind ("u32", u32);
            a.bind ("s64", s64);
            a.bind ("f", f);
            a.bind ("d", d);
            a.bind ("mode", mode);
            a.bind ("wrappedMode", ArchiveEnumEntry<Mode> (wrappedMode));
            a.bind ("bytes", bytes);
            a.bind ("text", text);
            a.bind ("uuid", uuid);
            a.bind ("block", block);
            a.bind ("Data", optionalBlock);
            a.bind ("xml", xml);
            a.bind ("ratio", ratio);
            a.bind ("colour", colour);
            a.bind ("points", CountedArrayRef (points, &pointCount));
            a.bind ("pair", archiveValueGroup (px, py));
            a.bind ("ints", ints);
            a.bind ("shorts", shorts);
            a.bind ("nested", nested);
            a.bind ("floats", floats);
            a.bind ("strings", strings);
            a.bind ("stringArray", stringArray);
            a.bind ("table", table);
            a.bind ("info", info);
            a.bind ("infos", infos);
            a.bind ("item", item);
            a.bind ("sameItem", sameItem);
            a.bind ("itemArray", itemArray);
            a.bind ("itemList", itemList);
            a.bind ("owned", owned);
            a.bind ("ownedList", ownedList);
        }
    };

    // Every member of Everything set to a value other than its default; the items it points
    // to are shared and the two in items.
    inline Everything makeEverything (Item& shared, std::vector<Item>& items)
    {
        Everything e;
        e.lock = true;
        e.s16 = -12345;
        // Above 32767, so reading it as signed 16 bits would change it; u32 below does the same
        // for 32 bits, and s64 and d exceed the range of int32 and float.
        e.u16 = 65000;
        e.s32 = -2000000000;
        e.u32 = 4000000000u;
        e.s64 = -(std::int64_t (1) << 60);
        e.f = 1.5f;
        e.d = -2.25e100;
        e.mode = Mode::b;
        e.wrappedMode = Mode::b;
        // The explicit length keeps the zero byte and what follows it; the plain literal
        // constructor would stop after "a".
        e.bytes = std::string ("a\0b", 3);
        // The literal is split after \x9f because the following "e" would otherwise be read as
        // another hex digit.
        e.text = juce::CharPointer_UTF8 ("Stra\xc3\x9f" "e \xe2\x99\xaf");
        // A fresh random value on each call, so compare a loaded copy with this object, not with a
        // constant.
        e.uuid = juce::Uuid();
        e.block.append ("\x01\x02\x00\x03", 4);
        e.optionalBlock = std::make_unique<juce::MemoryBlock> ("xyz", 3);
        e.xml = juce::parseXML ("<root a=\"1\"><child/></root>");
        e.ratio = Ratio (3, 4);
        // Fractions that a float holds exactly, which suits Colour's exact comparison.
        e.colour = { 0.25f, 0.5f, 0.75f, 0.125f };
        // Fills all 16 slots, 0 to 7.5, matching pointCount, which keeps its initial 16.
        for (int i = 0; i < 16; ++i)
            e.points[i] = i * 0.5;
        e.px = 2.0f;
        e.py = -3.0f;
        e.ints = { 1, -2, 300000 };
        e.shorts = { 0, 65535 };
        e.nested = { { 1, 2 }, {}, { 3 } };
        e.floats = { 0.5f, 1.5f };
        e.strings = { "one", "", "three" };
        e.stringArray = juce::StringArray ({ "x", "y" });
        e.table = { { "k1", "v1" }, { "k2", "" } };
        e.info = { "Title", 42 };
        e.infos = { { "a", 1 }, { "b", 2 } };
        shared.v = 17;
        // Two members point to one object, so a test can check that a load yields one Item and not
        // two equal ones.
        e.item = &shared;
        e.sameItem = &shared;
        // Sized before any address is taken: growing the vector later would leave itemArray and
        // itemList dangling. Both shared and items must outlive the result.
        items.resize (2);
        items[0].v = 5;
        items[1].v = 6;
        // A null sits between two items, and items[1] appears again in itemList, so sharing also
        // spans containers.
        e.itemArray = { &items[0], nullptr, &items[1] };
        e.itemList = { nullptr, &items[1] };
        e.owned = std::make_unique<OwnedItem>();
        e.owned->v = 99;
        e.ownedList.push_back (std::make_unique<OwnedItem>());
        e.ownedList.push_back (nullptr);
        e.ownedList[0]->v = 3;
        return e;
    }
}

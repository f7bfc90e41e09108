/*
 * Checks a sortable table that takes ownership of an XML catalog: its columns, row order,
 * selection, column widths and the cost of opening it. Tests call the table model's callbacks
 * directly, cellClicked, sortOrderChanged and returnKeyPressed, and read the outcome through
 * getRowElement or the hooks recorded by the derived viewer. Row numbers refer to the current
 * sorted order, so a number taken before a sort may name another entry after it.
 */
#include "musicxml/dialogs/XmlTableViewer.h"
#include "support/CpuGrowth.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// A viewer that counts what its hooks were told.
struct RecordingTableViewer : XmlTableViewer
{
    using XmlTableViewer::XmlTableViewer;
    using XmlTableViewer::returnKeyPressed;
    // Reached through cellClicked, which passes on the row and the click count.
    void rowClicked (int row, int, int numberOfClicks) override
    {
        clickedRow = row;
        clicks = numberOfClicks;
    }
    // This declaration alone would hide the base overload that takes a row, which the
    // using-declaration above keeps callable. A test calls returnKeyPressed (0) and expects to
    // arrive here.
    void returnKeyPressed() override { ++returns; }
    int clickedRow = -1, clicks = 0, returns = 0;
};

std::unique_ptr<juce::XmlElement> viewerCatalog (const juce::String& text)
{
    auto xml = juce::parseXML (text);
    EXPECT_NE (xml, nullptr);
    return xml;
}

// The values are picked to expose a wrong comparison: as plain text "10" sorts before "2", and
// with case respected "Charlie" sorts before "beta". Each file name occurs once, so it identifies
// a row across sorts.
const char* const fiveRowCatalog = R"(<xmltable title="Test">
  <xmlcolumns><column name="number"/><column name="title"/><column name="file" visible="NO"/></xmlcolumns>
  <xmlrows>
    <row number="10" title="beta" file="a.xml"/>
    <row number="2" title="Alpha" file="b.xml"/>
    <row number="1" title="delta" file="c.xml"/>
    <row number="30" title="Charlie" file="d.xml"/>
    <row number="3" title="echo" file="e.xml"/>
  </xmlrows>
</xmltable>)";

juce::StringArray columnOf (XmlTableViewer& viewer, const char* attribute)
{
    juce::StringArray values;
    // Stops at the first null, so it relies on getRowElement returning null just past the last
    // row.
    for (int row = 0; auto* element = viewer.getRowElement (row); ++row)
        values.add (element->getStringAttribute (attribute));
    return values;
}

juce::MouseEvent clickEvent (juce::Component& component, int clicks)
{
    return { juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component,
             &component, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), clicks, false };
}

// A display and JUCE's GUI are enough here: no application, main window or message pumping, since
// the viewers are called directly.
struct XmlTableViewerTest : ::testing::Test
{
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display (the test scripts start Xvfb)";
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};
} // namespace

TEST_F (XmlTableViewerTest, ColumnsFollowTheCatalogAndHiddenOnesAreNotShown)
{
    RecordingTableViewer viewer (viewerCatalog (fiveRowCatalog));
    auto& header = viewer.getTable().getHeader();
    // With false the count includes hidden columns, with true only visible ones; "file" makes the
    // difference. Column ids start at 1 and follow the catalog's order, hidden columns included.
    EXPECT_EQ (header.getNumColumns (false), 3);
    EXPECT_EQ (header.getNumColumns (true), 2);
    EXPECT_EQ (header.getColumnName (1), "Number");
    EXPECT_EQ (header.getColumnName (2), "Title");
    EXPECT_EQ (header.getColumnName (3), "File");
    EXPECT_FALSE (header.isColumnVisible (3));
    EXPECT_TRUE (header.isColumnVisible (1));
    EXPECT_EQ (viewer.getNumRows(), 5);
    // No row has been clicked yet, and 0 would be a valid row.
    EXPECT_EQ (viewer.getLastRow(), -1);
    // The rows still carry the hidden attribute.
    EXPECT_EQ (columnOf (viewer, "file").size(), 5);
    EXPECT_EQ (viewer.getRowElement (5), nullptr);
    EXPECT_EQ (viewer.getRowElement (-1), nullptr);
}

TEST_F (XmlTableViewerTest, SortingUsesNaturalOrderAndIgnoresCase)
{
    struct Case
    {
        int column;
        bool forwards;
        const char* attribute;
        juce::StringArray expected;
    };
    const Case cases[] {
        { 1, true, "number", { "1", "2", "3", "10", "30" } },
        { 1, false, "number", { "30", "10", "3", "2", "1" } },
        { 2, true, "title", { "Alpha", "beta", "Charlie", "delta", "echo" } },
        { 2, false, "title", { "echo", "delta", "Charlie", "beta", "Alpha" } },
    };
    // One viewer serves all the cases, so each sort starts from the order the previous one left
    // and not from the catalog's.
    RecordingTableViewer viewer (viewerCatalog (fiveRowCatalog));
    // Constructed sorted by the first column, ascending.
    EXPECT_EQ (columnOf (viewer, "number"), (juce::StringArray { "1", "2", "3", "10", "30" }));
    for (const auto& c : cases)
    {
        viewer.sortOrderChanged (c.column, c.forwards);
        EXPECT_EQ (columnOf (viewer, c.attribute), c.expected) << c.attribute << " " << c.forwards;
    }
}

TEST_F (XmlTableViewerTest, TheClickedEntryStaysSelectedAfterASort)
{
    RecordingTableViewer viewer (viewerCatalog (fiveRowCatalog));
    viewer.setSize (400, 300);
    auto& table = viewer.getTable();
    struct Case
    {
        int clickedRow;
        int sortColumn;
        bool forwards;
    };
    // Each clicked row refers to the order left by the case before. First, row 4 of the ascending
    // numbers is 30, "Charlie", which moves to row 2 by title. Then row 0, "Alpha", moves to row 4
    // in descending titles. Row 2 is "Charlie" again and goes to row 0 by descending number. Last,
    // row 3 is number 2, which ends at row 1.
    const Case cases[] { { 4, 2, true }, { 0, 2, false }, { 2, 1, false }, { 3, 1, true } };
    for (const auto& c : cases)
    {
        // Calling cellClicked directly bypasses the list's own mouse handling, so the selection is
        // made by hand first.
        table.selectRow (c.clickedRow);
        viewer.cellClicked (c.clickedRow, 1, clickEvent (viewer, 1));
        EXPECT_EQ (viewer.clickedRow, c.clickedRow);
        EXPECT_EQ (viewer.clicks, 1);
        // Remembers the entry by its file, as its row number is about to change.
        const auto file = viewer.getRowElement (viewer.getLastRow())->getStringAttribute ("file");
        viewer.sortOrderChanged (c.sortColumn, c.forwards);
        ASSERT_NE (viewer.getRowElement (viewer.getLastRow()), nullptr);
        EXPECT_EQ (viewer.getRowElement (viewer.getLastRow())->getStringAttribute ("file"), file);
        // The table's selection and the viewer's last row have to move together, or what is
        // highlighted would differ from what is used.
        EXPECT_EQ (table.getSelectedRow(), viewer.getLastRow());
        EXPECT_EQ (table.getNumSelectedRows(), 1);
    }
    viewer.returnKeyPressed (0);
    EXPECT_EQ (viewer.returns, 1);
}

TEST_F (XmlTableViewerTest, CatalogsWithoutRowsOrColumnsGiveEmptyTables)
{
    struct Case
    {
        const char* text;
        int rows;
        int columns;
    };
    // Rows are counted even when no column describes them, and a missing section counts as empty.
    const Case cases[] {
        { "<xmltable><xmlcolumns><column name='title'/></xmlcolumns></xmltable>", 0, 1 },
        { "<xmltable><xmlrows><row title='a'/><row title='b'/></xmlrows></xmltable>", 2, 0 },
        { "<xmltable/>", 0, 0 },
    };
    for (const auto& c : cases)
    {
        RecordingTableViewer viewer (viewerCatalog (c.text));
        EXPECT_EQ (viewer.getNumRows(), c.rows) << c.text;
        EXPECT_EQ (viewer.getTable().getHeader().getNumColumns (true), c.columns) << c.text;
        // Column 1 does not exist in the last two catalogs; sorting by it has to leave the rows as
        // they are.
        viewer.sortOrderChanged (1, true);
        EXPECT_EQ (viewer.getNumRows(), c.rows);
    }
}

TEST_F (XmlTableViewerTest, ColumnWidthsFitTheirLongestText)
{
    const juce::String longTitle = juce::String::repeatedString ("Very long title ", 12);
    RecordingTableViewer viewer (viewerCatalog ("<xmltable><xmlcolumns><column name='title'/><column name='n'/></xmlcolumns>"
                                                "<xmlrows><row title='" + longTitle + "' n='1'/><row title='x' n='2'/></xmlrows></xmltable>"));
    const juce::Font font (14.0f);
    // The text width is rounded up before the margin of 8 is added, so that a fraction of a pixel
    // never cuts the text.
    const int expected = (int) std::ceil (font.getStringWidthFloat (longTitle)) + 8;
    EXPECT_EQ (viewer.getColumnAutoSizeWidth (1), expected);
    // Short texts get at least 32 plus 8.
    EXPECT_EQ (viewer.getColumnAutoSizeWidth (2), 40);
    // The narrow window keeps the columns inside: the long title is cut in its cell.
    viewer.setSize (300, 200);
    auto& header = viewer.getTable().getHeader();
    // The widths wanted are expected + 40, far more than 300, so the long title's column has to
    // give way.
    EXPECT_LE (header.getColumnWidth (1) + header.getColumnWidth (2), 300);
    EXPECT_LT (header.getColumnWidth (1), expected);
}

namespace
{
// A catalog of count rows in four columns, each cell a text of its own.
std::unique_ptr<juce::XmlElement> catalogOfRows (std::int64_t count)
{
    auto root = std::make_unique<juce::XmlElement> ("xmltable");
    auto* columns = root->createNewChildElement ("xmlcolumns");
    for (auto* name : { "number", "title", "composer", "file" })
        columns->createNewChildElement ("column")->setAttribute ("name", name);
    auto* rows = root->createNewChildElement ("xmlrows");
    // Made at the front, in reverse: the framework's append walks the whole list.
    for (auto i = count; --i >= 0;)
    {
        auto* row = new juce::XmlElement ("row");
        // Scatters the numbers so that the rows do not arrive sorted: row 12 gets 95028 and row 13
        // gets 102947 - 100003 = 2944. They stay distinct for the row counts used here, so the
        // sort has real work and no ties.
        row->setAttribute ("number", juce::String ((i * 7919) % 100003));
        row->setAttribute ("title", "Title " + juce::String (i));
        row->setAttribute ("composer", "Composer " + juce::String (i % 500));
        row->setAttribute ("file", juce::String (i) + ".xml");
        // The parent takes ownership of the row. Since i counts down, row 0 ends up first.
        rows->prependChildElement (row);
    }
    return root;
}
} // namespace

// Opening a catalog fits every column to its texts and sorts the rows: work linear in the
// rows (and the rows found by number are the catalog's children in their sorted order).
TEST_F (XmlTableViewerTest, OpeningACatalogGrowsLinearlyWithItsRows)
{
    // The catalog is built in a callback of its own and moved into the viewer in the next, so
    // every run consumes a fresh one and the viewer's destruction belongs to the run.
    const auto growth = cpugrowth::measure (
        2000, [] (std::int64_t count) { return catalogOfRows (count); },
        [] (std::unique_ptr<juce::XmlElement>& catalog)
        {
            RecordingTableViewer viewer (std::move (catalog));
            EXPECT_GT (viewer.getNumRows(), 0);
        });
    // The sort grows as n log n (8x times 1.27 from 2,000 to 16,000 rows) and the rows' texts
    // leave the caches at 8n: 11x idle, and once 29x on a machine loaded with builds. A
    // search from the start for each row grows 91x.
    EXPECT_LE (growth.ratio(), 1.5 * cpugrowth::growthLimit)
        << "2,000 rows against 16,000: " << growth.describe();

    RecordingTableViewer viewer (catalogOfRows (50));
    viewer.sortOrderChanged (2, false);
    int row = 0;
    // Walks the XML in document order and compares pointers: sorting has to reorder the catalog's
    // own children, and the lookup by number has to follow that order, not the one from before the
    // sort.
    for (auto* child : viewer.getCatalog()->getChildByName ("xmlrows")->getChildIterator())
        EXPECT_EQ (viewer.getRowElement (row++), child);
    // Catches a walk that ended early, which the loop alone would let pass.
    EXPECT_EQ (row, 50);
    EXPECT_EQ (viewer.getRowElement (50), nullptr);
    EXPECT_EQ (viewer.getColumnAttribute (4), "file");
    // An id past the last column gives an empty name.
    EXPECT_EQ (viewer.getColumnAttribute (5), "");
}

/*
 * Shows an XML catalog as a sortable table: the children of "xmlcolumns" give the columns and
 * those of "xmlrows" the rows, with each cell read from the row attribute named after its column.
 * Sorting reorders the XML elements themselves, and rowElements is an index rebuilt afterwards so
 * that painting and row lookup need no list walk. lastRow follows clicks, selection changes and
 * sorting, and is a position in the current order.
 */
#include "musicxml/dialogs/XmlTableViewer.h"

#include <algorithm>

// The viewer owns the catalog; columns, rows and rowElements only point into it. Without a catalog
// the table stays empty.
XmlTableViewer::XmlTableViewer (std::unique_ptr<juce::XmlElement> catalog_) : table ({}, this), catalog (std::move (catalog_))
{
    if (catalog != nullptr)
    {
        columns = catalog->getChildByName ("xmlcolumns");
        rows = catalog->getChildByName ("xmlrows");
    }
    if (columns != nullptr)
        for (auto* column : columns->getChildIterator())
            columnNames.push_back (column->getStringAttribute ("name"));
    // Names and rows must be in place before the columns are added, since getColumnAutoSizeWidth
    // reads both.
    indexRows();

    addAndMakeVisible (table);
    table.setColour (juce::ListBox::outlineColourId, juce::Colour (0xFF808080));
    table.setColour (juce::ListBox::textColourId, juce::Colour (0xFFFFFFFF));
    table.setOutlineThickness (1);
    auto& header = table.getHeader();
    header.setStretchToFitActive (true);

    if (columns != nullptr)
    {
        int id = 1;
        for (auto* column : columns->getChildIterator())
        {
            auto name = column->getStringAttribute ("name");
            auto text = name.substring (0, 1).toUpperCase() + name.substring (1);
            const bool hidden = column->getStringAttribute ("visible").equalsIgnoreCase ("no");
            // At least 75 wide, else the wider of heading and content: a widest cell of 100 gives
            // 100 + 8 = 108, while short cells give 32 + 8 = 40 and the column stays at 75 unless
            // its heading is wider.
            const int width = juce::jmax (75, (int) std::ceil (cellFont.getStringWidthFloat (text)), getColumnAutoSizeWidth (id));
            // A hidden column is still added, so ids keep matching positions in columnNames.
            const int flags = hidden ? 0
                                     : (juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable
                                        | juce::TableHeaderComponent::draggable | juce::TableHeaderComponent::appearsOnColumnMenu
                                        | juce::TableHeaderComponent::sortable);
            header.addColumn (text, id, width, 50, -1, flags);
            ++id;
        }
    }
    if (header.getNumColumns (false) > 0)
    {
        header.setSortColumnId (1, true);
        // The header reports a new sort column only later, so this call sorts the rows before
        // construction ends.
        sortOrderChanged (1, true);
    }
}

XmlTableViewer::~XmlTableViewer() { table.setModel (nullptr); }

void XmlTableViewer::indexRows()
{
    rowElements.clear();
    if (rows != nullptr)
        for (auto* row : rows->getChildIterator())
            rowElements.push_back (row);
    numRows = (int) rowElements.size();
}

void XmlTableViewer::sortRows (const juce::String& attribute, int direction)
{
    // Each row's text is read once: a comparison that read both rows' attributes read each
    // row's again at every step of the sort. The order is the framework's stable sort of the
    // rows by natural order, case ignored, times the direction.
    std::vector<juce::String> keys;
    keys.reserve (rowElements.size());
    for (auto* row : rowElements)
        keys.push_back (row->getStringAttribute (attribute));
    std::vector<std::size_t> order (rowElements.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort (order.begin(), order.end(),
                      [&keys, direction] (std::size_t a, std::size_t b) { return keys[a].compareNatural (keys[b], false) * direction < 0; });

    // The rows put back in that order: each taken from the front, then each put at the front
    // from the last (the framework appends by walking the whole list).
    while (auto* first = rows->getFirstChildElement())
        rows->removeChildElement (first, false);
    // The order holds positions in the old rowElements, which must stay untouched until indexRows.
    // For the order 2, 0, 1 the rows 1, 0 and 2 are prepended in turn, which leaves 2, 0, 1.
    // Removal did not delete the elements, so the pointers still hold.
    for (auto i = order.rbegin(); i != order.rend(); ++i)
        rows->prependChildElement (rowElements[*i]);
    indexRows();
}

juce::XmlElement* XmlTableViewer::getRowElement (int row) const
{
    if (row < 0 || row >= numRows)
        return nullptr;
    return rowElements[(size_t) row];
}

juce::String XmlTableViewer::getColumnAttribute (int columnId) const
{
    if (columnId < 1 || columnId > (int) columnNames.size())
        return {};
    return columnNames[(size_t) columnId - 1];
}

int XmlTableViewer::getColumnAutoSizeWidth (int columnId)
{
    const auto attribute = getColumnAttribute (columnId);
    int width = 32;
    for (int row = numRows - 1; row >= 0; --row)
        if (auto* element = getRowElement (row))
            width = juce::jmax (width, (int) std::ceil (cellFont.getStringWidthFloat (element->getStringAttribute (attribute))));
    return width + 8;
}

void XmlTableViewer::paintRowBackground (juce::Graphics& g, int, int, int, bool selected)
{
    if (selected)
        g.fillAll (juce::Colour (0xFF87CEFA).withAlpha (0.75f));
}

void XmlTableViewer::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    g.setColour (juce::Colour (0xFFFFFFFF));
    g.setFont (cellFont);
    if (auto* element = getRowElement (row))
        g.drawText (element->getStringAttribute (getColumnAttribute (columnId)), 2, 0, width - 4, height,
                    juce::Justification::centredLeft, true);
}

void XmlTableViewer::cellClicked (int row, int columnId, const juce::MouseEvent& event)
{
    // Set before the hook so that an override of rowClicked can already use getLastRow.
    lastRow = row;
    rowClicked (row, columnId, event.getNumberOfClicks());
}

void XmlTableViewer::selectedRowsChanged (int lastRowSelected) { lastRow = lastRowSelected; }

void XmlTableViewer::returnKeyPressed (int) { returnKeyPressed(); }

void XmlTableViewer::sortOrderChanged (int columnId, bool forwards)
{
    if (columnId == 0 || rows == nullptr)
        return;
    // Kept as an element because its row number can change with the sort while the element lives
    // on.
    auto* remembered = getRowElement (lastRow);
    sortRows (getColumnAttribute (columnId), forwards ? 1 : -1);
    table.updateContent();
    if (table.getSelectedRow() >= 0 && remembered != nullptr)
    {
        const int position = (int) (std::find (rowElements.begin(), rowElements.end(), remembered) - rowElements.begin());
        lastRow = position;
        table.selectRow (position, false, true);
        table.scrollToEnsureRowIsOnscreen (position);
        // selectRow can call selectedRowsChanged, which also writes lastRow, so the sorted
        // position is set again last.
        lastRow = position;
    }
    table.repaint();
}

void XmlTableViewer::resized() { table.setBounds (getLocalBounds()); }

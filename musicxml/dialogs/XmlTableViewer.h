#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// One catalog in the xmltable format as a sortable table: a column per child of
// "xmlcolumns" (ids from 1), a row per child of "xmlrows" (from 0), each cell the row's
// attribute named by the column's "name". Owns the catalog. What a click or the Return key
// does belongs to a derived class.
class XmlTableViewer : public juce::Component, public juce::TableListBoxModel
{
public:
    explicit XmlTableViewer (std::unique_ptr<juce::XmlElement> catalog);
    ~XmlTableViewer() override;

    virtual void rowClicked (int row, int columnId, int numberOfClicks) = 0;
    virtual void returnKeyPressed() {}

    // The row's element; null when the row is below 0 or not below the number of rows.
    juce::XmlElement* getRowElement (int row) const;
    int getLastRow() const noexcept { return lastRow; }
    juce::XmlElement* getCatalog() const noexcept { return catalog.get(); }
    juce::TableListBox& getTable() noexcept { return table; }

    // The column's width when it fits its texts: 32 or the widest cell text, plus 8.
    int getColumnAutoSizeWidth (int columnId) override;

    int getNumRows() override { return numRows; }
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool selected) override;
    void cellClicked (int row, int columnId, const juce::MouseEvent& event) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void returnKeyPressed (int lastRowSelected) override;
    void sortOrderChanged (int columnId, bool forwards) override;

    void resized() override;

    // The attribute name of a column id; empty when there is no such column.
    juce::String getColumnAttribute (int columnId) const;

private:
    // The rows in their order, found again after each sort: the catalog's list of children
    // reaches its nth only by walking the n before it, and every cell drawn and every
    // column's width asks for rows by number.
    void indexRows();
    // Sorts the rows by the attribute, in natural order with case ignored, times direction (1
    // or -1); rows that compare the same keep their order.
    void sortRows (const juce::String& attribute, int direction);

    juce::Font cellFont { 14.0f };
    int numRows = 0;
    int lastRow = -1;
    juce::TableListBox table;
    std::unique_ptr<juce::XmlElement> catalog;
    juce::XmlElement* columns = nullptr;
    juce::XmlElement* rows = nullptr;
    std::vector<juce::XmlElement*> rowElements;
    std::vector<juce::String> columnNames; // by column id, from 1
};

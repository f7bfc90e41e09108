/*
 * Runs the four-part exercise panel. Choosing a category loads its groups into a new
 * PGGListBoxModel, whose TemplateGroupRow objects hold the Add, Major and Minor choices. The
 * PGGListBoxRow components keep no copy of those choices: they write each click straight into the
 * row object they point at, so a row component can be handed another group at any time. generate()
 * then reads the choices back from the model, has generateFromRows() build the scores and inserts
 * them one by one.
 */
#include "generators/SATBGeneratorPanel.h"

//==============================================================================
PGGListBoxRow::PGGListBoxRow (TemplateGroupRow* row, PGGListBoxModel* owner) : group (nullptr), model (owner)
{
    add.setTooltip ("Include this group's scores.");
    major.setTooltip ("Include scores in major mode.");
    minor.setTooltip ("Include scores in minor mode.");
    // The casts give the list one element type, because a TextButton pointer and a ToggleButton
    // pointer share none that could be deduced.
    for (juce::Button* b : { (juce::Button*) &name, (juce::Button*) &add, (juce::Button*) &major, (juce::Button*) &minor })
    {
        b->addListener (this);
        addAndMakeVisible (*b);
    }
    // The look-and-feel draws check boxes light for dark panels; these sit on a light row.
    for (auto* toggle : { &add, &major, &minor })
    {
        toggle->setColour (juce::ToggleButton::tickColourId, juce::Colour (tickArgb));
        toggle->setColour (juce::ToggleButton::tickDisabledColourId, juce::Colour (disabledTickArgb));
    }
    setGroup (row);
}

PGGListBoxRow::~PGGListBoxRow() = default;

void PGGListBoxRow::setGroup (TemplateGroupRow* row)
{
    group = row;
    // Without a group the controls keep what they last showed, and buttonClicked() ignores clicks.
    if (group == nullptr)
        return;
    const juce::String groupName = group->group["gengroup"].toString();
    // getArray() gives null when "gens" is not an array; the tooltip then tells 0 variants.
    const auto* gens = group->group["gens"].getArray();
    name.setButtonText (groupName);
    name.setTooltip (groupName + ": " + group->group["doc"].toString() + " (" + juce::String (gens != nullptr ? gens->size() : 0)
                     + " variants)");
    // No notification is sent, since it would run buttonClicked() as if the user had clicked and
    // could switch on a mode in the group just being shown.
    add.setToggleState (group->included != 0, juce::dontSendNotification);
    major.setToggleState (group->major, juce::dontSendNotification);
    minor.setToggleState (group->minor, juce::dontSendNotification);
    setModeTogglesEnabled (add.getToggleState());
}

void PGGListBoxRow::setModeTogglesEnabled (bool enabled)
{
    // A mode needs both Add on and a group that holds it. The toggle states are left alone, so
    // switching Add off and on again brings back the same choice of modes.
    major.setEnabled (enabled && (group == nullptr || group->holdsMajor));
    minor.setEnabled (enabled && (group == nullptr || group->holdsMinor));
    for (auto* toggle : { &major, &minor })
        toggle->setAlpha (toggle->isEnabled() ? 1.0f : disabledAlpha);
}

// The toggle has already flipped when this runs, so its state is the new one.
void PGGListBoxRow::buttonClicked (juce::Button* button)
{
    if (group == nullptr)
        return;
    if (button == &add)
    {
        group->included = add.getToggleState() ? 1 : 0;
        setModeTogglesEnabled (add.getToggleState());
    }
    else if (button == &major || button == &minor)
    {
        auto& other = button == &major ? minor : major;
        // Mode toggles take clicks only while Add is on, so a disabled partner here means that the
        // group lacks the other mode. The field still holds true, as nothing was written yet.
        if (! button->getToggleState() && ! other.isEnabled())
        {
            // The only mode the group holds stays on.
            button->setToggleState (true, juce::dontSendNotification);
            return;
        }
        (button == &major ? group->major : group->minor) = button->getToggleState();
        // Switching off the last mode switches the other on: with Major on and Minor off, a click
        // on Major leaves Major off and Minor on. The field is set by hand because the toggle
        // sends no notification.
        if (! button->getToggleState())
        {
            other.setToggleState (true, juce::dontSendNotification);
            (button == &major ? group->minor : group->major) = true;
        }
    }
}

void PGGListBoxRow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundArgb));
    g.setColour (juce::Colours::lightgrey);
    // The half pixel centres the line on the bottom pixel row: at height 32 it lies at 31.5 and
    // fills 31 to 32.
    g.drawLine (0.0f, (float) getHeight() - 0.5f, (float) getWidth(), (float) getHeight() - 0.5f);
}

void PGGListBoxRow::resized()
{
    name.setBounds (4, 4, 80, 24);
    add.setBounds (92, 4, 24, 24);
    major.setBounds (128, 4, 24, 24);
    minor.setBounds (164, 4, 24, 24);
}

//==============================================================================
PGGListBoxModel::PGGListBoxModel (const juce::Array<juce::var>& groups)
{
    // Each row object has its own allocation, so the bare pointers held by row components stay
    // valid for as long as the model lives.
    for (const auto& g : groups)
        rows.push_back (std::make_unique<TemplateGroupRow> (g));
}

juce::Component* PGGListBoxModel::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    // The list hands over ownership of the existing component, which must be either returned or
    // deleted here. It also asks for rows past the end, to fill the space below the last group.
    if (row < 0 || row >= getNumRows())
    {
        delete existing;
        return nullptr;
    }
    if (auto* rowComponent = dynamic_cast<PGGListBoxRow*> (existing))
    {
        rowComponent->setGroup (rows[(size_t) row].get());
        return rowComponent;
    }
    delete existing;
    return new PGGListBoxRow (rows[(size_t) row].get(), this);
}

int PGGListBoxModel::includedCount() const
{
    int count = 0;
    for (const auto& row : rows)
        count += row->included != 0 ? 1 : 0;
    return count;
}

//==============================================================================
PGGListBoxHeader::PGGListBoxHeader()
{
    for (const char* text : { "Group", "Add", "Major", "Minor" })
    {
        auto label = std::make_unique<juce::Label> (juce::String(), text);
        fitLabelToText (*label, 24);
        addAndMakeVisible (*label);
        labels.push_back (std::move (label));
    }
    // Setting the size triggers resized(), so it comes after the labels have been created.
    setSize (200, 24);
}

void PGGListBoxHeader::resized()
{
    // One position per label, in the order the constructor adds them; a fifth label would need a
    // fifth entry.
    const int xs[] = { 4, 88, 124, 164 };
    for (size_t i = 0; i < labels.size(); ++i)
        labels[i]->setTopLeftPosition (xs[i], 0);
}

PGGListBox::PGGListBox()
{
    setRowHeight (32);
    setHeaderComponent (std::make_unique<PGGListBoxHeader>());
    setMinimumContentWidth (200);
}

//==============================================================================
SATBGeneratorControls::SATBGeneratorControls (EditPanel* owner, GeneratorHost host)
    : GeneratorControls (panelIds::satbGeneratorControls, owner, "SATB Generator", host), keys (host.fonts)
{
    categories.setTextWhenNothingSelected ("Select Category");
    categories.setTooltip ("Select score category.");
    // Ids start at 1 because a combo box keeps 0 for "nothing selected". Item id n belongs to
    // categoryKeys[n - 1], so every addItem() needs its matching add().
    int id = 1;
    for (const auto& entry : builtIn.categoryEntries())
    {
        // The item shows the entry without its last character, while the key keeps the entry whole
        // for loading.
        categories.addItem (entry.dropLastCharacters (1), id++);
        categoryKeys.add (entry);
    }
    if (host.templatesFolder != juce::File())
    {
        bool first = true;
        for (const auto& folder : userCategoryFolders (host.templatesFolder))
        {
            if (first)
                categories.addSeparator();
            first = false;
            categories.addItem (folder.getFileName(), id++);
            // The full path marks a user category: comboBoxChanged() tells it from a built-in key
            // by its being absolute.
            categoryKeys.add (folder.getFullPathName());
        }
    }
    const juce::Font font;
    int width = font.getStringWidth (categories.getTextWhenNothingSelected());
    for (int i = 0; i < categories.getNumItems(); ++i)
        width = std::max (width, font.getStringWidth (categories.getItemText (i)));
    categories.setSize (width + 48, 24);
    categories.addListener (this);
    showRows();
}

SATBGeneratorControls::~SATBGeneratorControls()
{
    // The model is declared after the list and so destroyed before it; detaching keeps the list
    // from pointing at a dead model.
    list.setModel (nullptr);
}

std::vector<juce::Component*> SATBGeneratorControls::getRows()
{
    return { &keysHeader, &keys, &categoriesHeader, &categories, &list, &buttons };
}

void SATBGeneratorControls::paint (juce::Graphics& g)
{
    g.setColour (getLookAndFeel().findColour (juce::ComboBox::outlineColourId));
    // Drawn one pixel outside the list, which would otherwise paint over the outline as a child.
    g.drawRoundedRectangle (list.getBounds().expanded (1).toFloat(), 4.0f, 1.0f);
}

void SATBGeneratorControls::resized()
{
    auto area = getContentBounds();
    keysHeader.setBounds (area.removeFromTop (32));
    keys.setBounds (area.removeFromTop (72));
    area.removeFromTop (16);
    categoriesHeader.setBounds (area.removeFromTop (32));
    categories.setBounds (centreInRow (area, categories));
    area.removeFromTop (16);
    // The 24 pixel header and six rows of 32 make 216.
    list.setBounds (area.removeFromTop (216));
    area.removeFromTop (24);
    buttons.setBounds (area.removeFromTop (60));
}

void SATBGeneratorControls::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &categories)
        return;
    const int id = categories.getSelectedId();
    if (id < 1 || id > categoryKeys.size())
        return;
    const juce::String key = categoryKeys[id - 1];
    juce::Array<juce::var> groups;
    if (juce::File::isAbsolutePath (key))
        loadUserCategory (juce::File (key), groups);
    else
        builtIn.loadBuiltInCategory (key, groups);
    // A category without a usable group shows none under its name (the previous category's
    // groups would be taken for its own) and says why.
    list.setModel (nullptr);
    // This destroys the previous model along with the choices made in it, which is why the list
    // lets go of it first.
    model = groups.isEmpty() ? nullptr : std::make_unique<PGGListBoxModel> (groups);
    list.setModel (model.get());
    list.updateContent();
    list.repaint();
    if (groups.isEmpty())
        alert ("The category \"" + categories.getItemText (categories.indexOfItemId (id))
               + "\" holds no score group that can be read.");
}

SATBGeneratorControls::Generated SATBGeneratorControls::generateFromRows (std::vector<std::unique_ptr<TemplateGroupRow>>& rows,
                                                                          const std::vector<int>& signatures, int items,
                                                                          RandomSource& random)
{
    Generated result;
    std::vector<std::pair<int, std::unique_ptr<FourPartTemplateGroup>>> groups;
    // Rows that give no generator are skipped, so the original index is stored: if only rows 0 and
    // 2 are usable, groups[1] carries row 2.
    for (size_t r = 0; r < rows.size(); ++r)
        if (auto group = rows[r]->createGenerator (signatures, random))
            groups.emplace_back ((int) r, std::move (group));
    if (groups.empty())
    {
        result.problem = "Cannot transpose selected template(s) to chosen keys without range violations.";
        return result;
    }
    // The bag is sized by the usable groups, so a drawn number indexes groups, not rows.
    ShuffleBag bag ((int) groups.size(), random.nextSeed());
    for (int i = 0; i < items; ++i)
    {
        auto& [row, group] = groups[(size_t) bag.draw (true)];
        // A draw that yields no score is not repeated, so the result can hold fewer scores than
        // items.
        if (auto score = group->generate())
            result.scores.emplace_back (row, std::move (score));
    }
    return result;
}

void SATBGeneratorControls::generate()
{
    if (! canGenerate())
        return;
    const auto signatures = keys.getKeys();
    if (signatures.empty())
        return alert ("Please select one or more key signatures.");
    // The model is null until a category is chosen, and again after one without groups, so it is
    // tested before the count.
    if (model == nullptr || model->includedCount() == 0)
        return alert ("Please add one or more score groups from the Score Categories editor.");
    RandomSource random;
    auto generated = generateFromRows (model->rows, signatures, buttons.getItems(), random);
    if (generated.problem.isNotEmpty())
        return alert (generated.problem);
    for (const auto& [row, score] : generated.scores)
        insert (score);
}

/*
 * Builds small documents in a Sheet, runs the layout engine over them and compares the resulting
 * area tree with hand-worked tables of boxes, texts and counts. A test usually adds elements,
 * calls layout(), then gathers areas of one class from the engine's root with all<T>() and checks
 * their bounds, order or parents. Edits to a document that is already laid out are made inside a
 * ScopedLayoutLock scope, and layout() is called again before the new boxes are read. PictureSheet
 * extends Sheet with one image resource for the image tests, while columnTexts and expectedColumns
 * give the two sides of the answer comparisons.
 */
#include "BlockTestSupport.h"

using namespace blocktest;

namespace blocktest
{
// The answers of each column, by their text, in order down each column.
std::vector<std::vector<juce::String>> columnTexts (AreaBase* root)
{
    std::vector<std::vector<juce::String>> columns;
    for (auto* column : all<Veltrana2MCColumnArea> (root))
    {
        // The inner list is added before the answers are read, so a column without answers still
        // shows up as an empty list. The case of a question with no answers relies on this: it
        // expects one column of size 0, not no columns.
        columns.emplace_back();
        for (auto& answer : column->getChildren())
            columns.back().push_back (textOf (answer));
    }
    return columns;
}

// Builds what columnTexts should return for a question whose answers are still in their first
// order. Sizes { 3, 2, 2 } give answers 0 to 2, then 3 and 4, then 5 and 6. It depends on
// addQuestion naming its answers "answer 0", "answer 1" and so on.
std::vector<std::vector<juce::String>> expectedColumns (const std::vector<int>& sizes)
{
    std::vector<std::vector<juce::String>> columns;
    // The counter lives outside both loops because the numbering runs on from one column to the
    // next.
    int n = 0;
    for (int size : sizes)
    {
        columns.emplace_back();
        for (int i = 0; i < size; ++i)
            columns.back().push_back ("answer " + juce::String (n++));
    }
    return columns;
}
} // namespace blocktest

TEST (MultipleChoiceAreas, AnswersFillColumnsInOrderWithTheLastEndingAtTheBandsEdge)
{
    struct Case
    {
        int answers, columnsPerLine;
        // Expected number of answers in each column, left to right. Its length is the number of
        // columns that exist, which can be smaller than columnsPerLine.
        std::vector<int> sizes;
    };

    // Each column gets answers / columns, and the remainder goes one by one to the leftmost
    // columns: 7 over 3 is 2 each with 1 left, so 3, 2, 2, and 6 over 4 is 2, 2, 1, 1. With fewer
    // answers than columns, only as many columns are made as there are answers, but never fewer
    // than one. A count of 0 or -2 per line acts as 1.
    for (const auto& c : { Case { 7, 3, { 3, 2, 2 } }, Case { 2, 4, { 1, 1 } }, Case { 4, 2, { 2, 2 } },
                           Case { 5, 1, { 5 } }, Case { 3, 0, { 3 } }, Case { 3, -2, { 3 } }, Case { 6, 4, { 2, 2, 1, 1 } },
                           Case { 0, 2, { 0 } } })
    {
        SCOPED_TRACE (std::to_string (c.answers) + " answers, " + std::to_string (c.columnsPerLine) + " per line");
        Sheet sheet;
        sheet.addQuestion (c.answers, c.columnsPerLine);
        sheet.layout();

        EXPECT_EQ (columnTexts (sheet.engine.getRoot()), expectedColumns (c.sizes));

        auto* band = all<Veltrana2MCColumnsArea> (sheet.engine.getRoot()).front();
        const auto& b = band->getBounds();
        // Column width follows the requested count, raised to at least 1, and not the number of
        // columns made. Two answers at 4 per line each take a quarter of the band, and its right
        // half stays empty.
        const int n = std::max (1, c.columnsPerLine);
        const auto columns = all<Veltrana2MCColumnArea> (sheet.engine.getRoot());

        for (std::size_t i = 0; i < c.sizes.size(); ++i)
        {
            const auto& box = columns[i]->getBounds();
            EXPECT_FLOAT_EQ (box.minX, b.minX + b.width() * (static_cast<float> (i) / static_cast<float> (n)));
            EXPECT_FLOAT_EQ (box.width(), b.width() / static_cast<float> (n)) << "column " << i;
            EXPECT_EQ (columns[i]->getColumnIndex(), static_cast<int> (i));
        }

        // Only a full set of columns reaches the band's right edge. The comparison is exact,
        // unlike the float comparisons above, so the last column has to end on the band's own edge
        // and not merely within rounding of it.
        if (static_cast<int> (c.sizes.size()) == n)
        {
            EXPECT_EQ (columns.back()->getBounds().maxX, b.maxX);
        }

        // The band holds the longest column; the question sits above it.
        float deepest = b.minY;
        // The search starts from the band's top, so a column without height cannot pull the
        // expected bottom above the band.
        for (auto* column : columns)
            deepest = std::max (deepest, column->getBounds().maxY);
        EXPECT_FLOAT_EQ (b.maxY, deepest);

        auto* question = all<Veltrana2MCQuestionArea> (sheet.engine.getRoot()).front();
        EXPECT_EQ (textOf (*question), "Which chord?");
        EXPECT_LE (question->getBounds().maxY, b.minY);

        auto* mc = all<Veltrana2MultipleChoiceArea> (sheet.engine.getRoot()).front();
        EXPECT_FLOAT_EQ (mc->getBounds().maxY, b.maxY);
        // The area reports the count after raising it to 1, so the cases with 0 and -2 per line
        // both read back as 1 here.
        EXPECT_EQ (mc->getColumnsPerLine(), n);
    }
}

TEST (MultipleChoiceAreas, AnswerTextStartsRightOfTheMarkerStrip)
{
    Sheet sheet;
    sheet.addQuestion (4, 2);
    sheet.layout();

    const auto answers = all<Veltrana2MCAnswerArea> (sheet.engine.getRoot());
    ASSERT_EQ (answers.size(), 4u);

    float previousBottom = -1.0f;
    for (auto* answer : answers)
    {
        auto& line = answer->getChildren().front();
        // The strip is 24 units wide. The marker is 14 units across and centred 12 from the
        // answer's left, so it covers 5 to 19 and stays clear of the text.
        EXPECT_FLOAT_EQ (line.getBounds().minX, answer->getBounds().minX + 24.0f);
        EXPECT_FLOAT_EQ (answer->getBounds().maxY, line.getBounds().maxY);
        EXPECT_GT (answer->getBounds().height(), 0.0f);
        // Four answers in two columns stand as 0, 1 and 2, 3. Answer 1 has to start exactly where
        // answer 0 ends, but answer 2 opens the next column, so its top has nothing to do with the
        // bottom remembered from answer 1.
        if (answer->getAnswerIndex() == 1)
        {
            EXPECT_FLOAT_EQ (answer->getBounds().minY, previousBottom);
        }
        previousBottom = answer->getBounds().maxY;
    }
}

TEST (MultipleChoiceAreas, AnAddedAnswerJoinsTheColumnItsIndexLocatesThenTheQuotaMovesTheSurplus)
{
    Sheet sheet;
    auto tree = sheet.addQuestion (7, 3);
    sheet.layout();
    ASSERT_EQ (columnTexts (sheet.engine.getRoot()), expectedColumns ({ 3, 2, 2 }));
    // Keeps the addresses of the column areas, so that the later comparison shows the same objects
    // are still in use and none was rebuilt.
    const auto columnsBefore = all<Veltrana2MCColumnArea> (sheet.engine.getRoot());

    juce::ValueTree added ("MultipleChoiceAnswer");
    MultipleChoiceAnswer::setText (added, "added");
    {
        ScopedLayoutLock lock (&sheet.engine);
        // Index 3 lies between answer 2, the last of the first column, and answer 3, the first of
        // the second. Both columns border on that place, and the checks below settle which of them
        // takes the new answer.
        MultipleChoice::getAnswersTree (tree).addChild (added, 3, nullptr);
    }

    // Located at the end of the first column, no new column.
    auto texts = columnTexts (sheet.engine.getRoot());
    // Read before layout() runs, so this sees only what the edit itself did to the areas: the
    // first column holds 4 answers, one over its quota. The assertion comes first because texts[0]
    // is indexed right after it.
    ASSERT_EQ (texts.size(), 3u);
    EXPECT_EQ (texts[0].size(), 4u);
    EXPECT_EQ (texts[0].back(), "added");
    EXPECT_EQ (all<Veltrana2MCColumnArea> (sheet.engine.getRoot()), columnsBefore);

    // Eight answers over 3 columns make the quota 3, 3, 2. The first column passes its fourth
    // answer to the head of the second, which then holds exactly three, so the third column is
    // left as it was.
    sheet.layout();
    texts = columnTexts (sheet.engine.getRoot());
    std::vector<std::vector<juce::String>> expected { { "answer 0", "answer 1", "answer 2" },
                                                      { "added", "answer 3", "answer 4" },
                                                      { "answer 5", "answer 6" } };
    EXPECT_EQ (texts, expected);
    EXPECT_EQ (all<Veltrana2MCColumnsArea> (sheet.engine.getRoot()).front()->getAnswerCount(), 8);

    // A removed answer leaves its column; the quota pulls the others back.
    {
        ScopedLayoutLock lock (&sheet.engine);
        // Seven answers remain, so the quota is 3, 2, 2 again. The first column is down to "answer
        // 1" and "answer 2" and takes "added" back from the head of the second.
        MultipleChoice::getAnswersTree (tree).removeChild (0, nullptr);
    }
    sheet.layout();
    texts = columnTexts (sheet.engine.getRoot());
    expected = { { "answer 1", "answer 2", "added" }, { "answer 3", "answer 4" }, { "answer 5", "answer 6" } };
    EXPECT_EQ (texts, expected);
}

// A question of many answers, taller than its page, is laid out in steps that grow with its
// answers and not with their square: its answers move to the next page with the band once,
// each is placed there a bounded number of times, and placing one does not decide again
// whether each answer before it in its column is an obstacle. The answers still fill the columns by
// their quota, and the band continues past the page's bottom in the question's second part.
TEST (MultipleChoiceAreas, AQuestionOfManyAnswersIsLaidOutInStepsLinearInItsAnswers)
{
    for (const int perLine : { 1, 3 })
    {
        SCOPED_TRACE (perLine);
        // Index 0 holds the figures for 300 answers and index 1 those for 3000. They are divided
        // by the number of answers so that the two runs can be compared directly.
        double stepsPerAnswer[2] {}, decisionsPerAnswer[2] {};
        const int counts[2] { 300, 3000 };

        for (int i = 0; i < 2; ++i)
        {
            // A new sheet for each size gives each run an engine of its own, so the counts read
            // after layout() belong to that run alone.
            Sheet sheet;
            sheet.addQuestion (counts[i], perLine);
            sheet.layout();
            stepsPerAnswer[i] = double (sheet.engine.getStepCount()) / counts[i];
            decisionsPerAnswer[i] = double (sheet.engine.getObstacleDecisionCount()) / counts[i];

            // The same quota rule as in the small cases, worked out here because the lists are
            // long: 300 answers at 3 per line give three columns of 100, and 3000 give three of
            // 1000.
            std::vector<int> sizes;
            for (int c = 0; c < perLine; ++c)
                sizes.push_back (counts[i] / perLine + (c < counts[i] % perLine ? 1 : 0));
            EXPECT_EQ (columnTexts (sheet.engine.getRoot()), expectedColumns (sizes));

            const auto parts = all<Veltrana2MultipleChoiceArea> (sheet.engine.getRoot());
            ASSERT_EQ (parts.size(), 2u);
            const auto band = all<Veltrana2MCColumnsArea> (sheet.engine.getRoot());
            // There are two parts of the question but only one band, and it hangs in the second
            // part. The band is therefore moved as a whole and not divided between the pages.
            ASSERT_EQ (band.size(), 1u);
            EXPECT_EQ (band.front()->getParent(), parts[1]);
            EXPECT_FLOAT_EQ (parts[1]->getBounds().maxY, band.front()->getBounds().maxY);
            // Asks for more than 10 units of height per answer in a column: 3000 answers at 3 per
            // line must make a band over 10000 units high. This shows that the answers were really
            // stacked and not left without height.
            EXPECT_GT (band.front()->getBounds().height(), 10.0f * counts[i] / perLine);
        }

        // With ten times the answers, linear work keeps the figure per answer about the same,
        // while quadratic work would make it about ten times larger. The factor 2 leaves room for
        // fixed costs and still tells the two apart.
        EXPECT_LT (stepsPerAnswer[1], 2.0 * stepsPerAnswer[0]) << stepsPerAnswer[0] << " " << stepsPerAnswer[1];
        // Nor does a step decide again the obstacles of every answer placed before it.
        EXPECT_LT (decisionsPerAnswer[1], 2.0 * decisionsPerAnswer[0]) << decisionsPerAnswer[0] << " " << decisionsPerAnswer[1];
    }
}

TEST (MultipleChoiceAreas, ChangingColumnsPerLineRedistributesTheAnswers)
{
    Sheet sheet;
    auto tree = sheet.addQuestion (7, 3);
    sheet.layout();

    // The steps share one sheet, so each starts from the columns the one before left: 3 to 2, to
    // 4, to 1 and back to 3. Columns are thus both added and taken away, and the answers must keep
    // their order throughout. Seven answers over 4 columns are 1 each with 3 left, so 2, 2, 2, 1.
    for (const auto& [perLine, sizes] : std::vector<std::pair<int, std::vector<int>>> {
             { 2, { 4, 3 } }, { 4, { 2, 2, 2, 1 } }, { 1, { 7 } }, { 3, { 3, 2, 2 } } })
    {
        SCOPED_TRACE (perLine);
        {
            ScopedLayoutLock lock (&sheet.engine);
            tree.setProperty ("columnsPerLine", perLine, nullptr);
        }
        sheet.layout();
        EXPECT_EQ (columnTexts (sheet.engine.getRoot()), expectedColumns (sizes));
    }
}

TEST (MultipleChoiceAreas, MarkersShowSelectionAndWrongChoicesWhenGraded)
{
    // The first four fields are the state that is set up, the last two the marker expected from
    // it. In the table, filled follows selected alone. Red needs a grade: with several correct
    // answers it marks each mismatch between selected and correct, but with a single correct
    // answer only a wrong selection, so a missed correct answer stays black.
    struct Case
    {
        bool multipleCorrect, selected, correct, graded;
        bool red, filled;
    };

    for (const auto& c : { Case { false, true, false, true, true, true }, Case { false, false, true, true, false, false },
                           Case { false, true, true, true, false, true }, Case { false, true, false, false, false, true },
                           Case { true, false, true, true, true, false }, Case { true, true, false, true, true, true },
                           Case { true, true, true, true, false, true }, Case { true, false, false, true, false, false } })
    {
        SCOPED_TRACE (juce::String (c.multipleCorrect ? "multiple" : "single") + (c.selected ? " selected" : "")
                      + (c.correct ? " correct" : "") + (c.graded ? " graded" : ""));
        Sheet sheet;
        auto tree = sheet.addQuestion (1, 1, c.multipleCorrect);
        auto answer = MultipleChoice::getAnswersTree (tree).getChild (0);
        answer.setProperty ("isSelected", c.selected, nullptr);
        answer.setProperty ("isCorrect", c.correct, nullptr);
        // The question counts as graded once the grade report tree has an "assessments" child. An
        // empty one is enough here, since the marker's colour comes from the answer's own
        // isSelected and isCorrect.
        if (c.graded)
            sheet.document.getGradeReportTree().appendChild (juce::ValueTree ("assessments"), nullptr);
        sheet.layout();

        auto* area = all<Veltrana2MCAnswerArea> (sheet.engine.getRoot()).front();
        const auto m = area->marker();
        EXPECT_EQ (m.colour, c.red ? juce::Colours::red : juce::Colours::black);
        EXPECT_EQ (m.filled, c.filled);

        const auto& b = area->getBounds();
        EXPECT_EQ (m.square.getWidth(), 14.0f);
        EXPECT_EQ (m.square.getHeight(), 14.0f);
        // The marker is centred in the 24-unit strip left of the text, and vertically on the whole
        // answer.
        EXPECT_FLOAT_EQ (m.square.getCentreX(), b.minX + 12.0f);
        EXPECT_FLOAT_EQ (m.square.getCentreY(), (b.minY + b.maxY) / 2.0f);
    }
}

TEST (MultipleChoiceAreas, AGradeReportRepaintsTheAnswersWithoutALayout)
{
    Sheet sheet;
    auto tree = sheet.addQuestion (3, 1);
    MultipleChoice::getAnswersTree (tree).getChild (1).setProperty ("isSelected", true, nullptr);
    sheet.layout();

    const auto answers = all<Veltrana2MCAnswerArea> (sheet.engine.getRoot());
    EXPECT_EQ (answers[1]->marker().colour, juce::Colours::black);
    // Drops the repaints asked for by the first layout, so that the list below holds only those
    // caused by the grade report.
    sheet.view.repaints.clear();
    {
        ScopedLayoutLock lock (&sheet.engine);
        sheet.document.getGradeReportTree().appendChild (juce::ValueTree ("assessments"), nullptr);
        // Releases the lock by hand while it is still in scope; the checks that follow need the
        // change to have been dealt with and no layout work to be waiting.
        lock.release();
    }

    EXPECT_FALSE (sheet.engine.hasWork());
    EXPECT_EQ (answers[1]->marker().colour, juce::Colours::red);
    // One repaint is expected for each answer, in answer order and covering exactly its box,
    // although only the selected answer changes colour. The size is asserted first because the
    // loop indexes both lists.
    ASSERT_EQ (sheet.view.repaints.size(), answers.size());
    for (std::size_t i = 0; i < answers.size(); ++i)
        EXPECT_EQ (sheet.view.repaints[i], answers[i]->getBounds());
}

//==============================================================================
namespace blocktest
{
// A document whose one picture is width × height pixels and stored as imageHeight high.
struct PictureSheet : Sheet
{
    // Makes a blank PNG of the given size and a resource that names it. The stored imageHeight is
    // independent of the picture's real height and may be void, which lets tests tell the two
    // apart. With cached false the resource exists but no picture data is put in the document.
    PictureSheet (int width, int height, juce::var imageHeight, bool cached = true)
    {
        juce::Image image (juce::Image::RGB, width, height, true);
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (image, out);
        auto resource = ResourceElement::makeImageResource();
        id = resource["id"].toString();
        resource.setProperty ("imageHeight", imageHeight, nullptr);
        // Added in the constructor, before any resource a test adds, so it comes first among them.
        // The lookup test counts on this when it removes child 0.
        document.getResourceManagerTree().appendChild (resource, nullptr);
        if (cached)
            document.cacheImage (juce::Uuid (id), out.getMemoryBlock());
    }

    // Adds an image element to the sheet. A void scale leaves scaleFactor unset, so the default
    // applies, and an empty hash stands for this sheet's own picture. Pass another hash to point
    // the image at a different resource, or at none.
    juce::ValueTree addImage (juce::var scale, int justification, const juce::String& hash = {})
    {
        juce::ValueTree tree ("vl2image");
        tree.setProperty ("resourceHash", hash.isEmpty() ? id : hash, nullptr);
        if (! scale.isVoid())
            tree.setProperty ("scaleFactor", scale, nullptr);
        tree.setProperty ("justification", justification, nullptr);
        return add (tree);
    }

    // Searches the tree on each call, so it gives the current first image area even after a
    // layout. It needs at least one image that has been laid out, because it takes the front of
    // the list unchecked.
    Veltrana2ImageArea& area() { return *all<Veltrana2ImageArea> (engine.getRoot()).front(); }

    juce::String id;
};
} // namespace blocktest

TEST (ImageAreas, ScaleAlignmentAndPictureWidthGiveTheBoxes)
{
    struct Case
    {
        int pixels;
        juce::var stored, scale;
        int justification;
        float height, x, width; // x from the content's left
    };
    const float nan = AreaBox::nan;

    // Height is stored height times scale: 300 at 0.5 is 150. Width is pixel width times scale, at
    // most the content's 650. Justification 0 is left, 1 right and 2 centred: a 250 wide picture
    // leaves 400, so it starts at 0, 400 or 200. A scale that is void, negative or NaN counts as
    // 1, and a stored height that is void or negative gives 0.
    for (const auto& c : { Case { 200, 300, 0.5, 0, 150.0f, 0.0f, 100.0f }, Case { 200, 300, 1.0, 0, 300.0f, 0.0f, 200.0f },
                           Case { 250, 100, 1.0, 2, 100.0f, 200.0f, 250.0f }, Case { 250, 100, 1.0, 1, 100.0f, 400.0f, 250.0f },
                           Case { 250, 100, 2.0, 1, 200.0f, 150.0f, 500.0f }, Case { 1000, 100, 1.0, 0, 100.0f, 0.0f, 650.0f },
                           Case { 1000, 100, 1.0, 2, 100.0f, 0.0f, 650.0f }, Case { 200, 80, {}, 0, 80.0f, 0.0f, 200.0f },
                           Case { 200, 80, -2.0, 0, 80.0f, 0.0f, 200.0f }, Case { 200, 80, nan, 0, 80.0f, 0.0f, 200.0f },
                           Case { 200, -40, 1.0, 0, 0.0f, 0.0f, 200.0f }, Case { 200, {}, 1.0, 0, 0.0f, 0.0f, 200.0f } })
    {
        SCOPED_TRACE (juce::String (c.pixels) + " px, stored " + c.stored.toString() + ", scale " + c.scale.toString()
                      + ", justification " + juce::String (c.justification));
        // The picture is 50 pixels high in every case, while the expected heights follow the
        // stored value. This proves that layout takes the height from the resource and not from
        // the picture.
        PictureSheet sheet (c.pixels, 50, c.stored);
        sheet.addImage (c.scale, c.justification);
        sheet.addText ("after");
        sheet.layout();

        auto& image = sheet.area();
        const auto& b = image.getBounds();
        // The area spans the full content width whatever the picture's size; alignment and scaled
        // width show only in pictureBox.
        EXPECT_FLOAT_EQ (b.width(), 650.0f);
        EXPECT_FLOAT_EQ (b.height(), c.height);

        const auto box = image.pictureBox (image.picture());
        EXPECT_FLOAT_EQ (box.getX() - b.minX, c.x);
        EXPECT_FLOAT_EQ (box.getWidth(), c.width);
        EXPECT_FLOAT_EQ (box.getHeight(), c.height);

        // The text after it starts below it.
        auto lines = all<TextRowsArea> (sheet.engine.getRoot());
        EXPECT_FLOAT_EQ (lines.back()->getBounds().minY, b.maxY);
    }
}

TEST (ImageAreas, MissingPictureOrResourceAndChangesOfTheElement)
{
    {
        SCOPED_TRACE ("no picture: nothing drawn, height kept");
        PictureSheet sheet (120, 40, 90, false);
        sheet.addImage (1.0, 0);
        sheet.layout();
        EXPECT_FALSE (sheet.area().picture().isValid());
        EXPECT_FLOAT_EQ (sheet.area().getBounds().height(), 90.0f);
    }
    {
        SCOPED_TRACE ("no resource: height 0");
        PictureSheet sheet (120, 40, 90);
        // A freshly made Uuid matches no resource in the document.
        sheet.addImage (1.0, 0, juce::Uuid().toString());
        sheet.layout();
        EXPECT_FALSE (sheet.area().getResource().isValid());
        EXPECT_FLOAT_EQ (sheet.area().getBounds().height(), 0.0f);
    }

    // The three steps below share this sheet and build on each other, so their order matters.
    PictureSheet sheet (120, 40, 90);
    auto tree = sheet.addImage (1.0, 0);
    sheet.layout();
    const auto before = sheet.area().getBounds();

    {
        SCOPED_TRACE ("a new alignment repaints at the same height");
        sheet.view.repaints.clear();
        {
            ScopedLayoutLock lock (&sheet.engine);
            tree.setProperty ("justification", 2, nullptr);
        }
        // Checked before layout() is called, so the repaint has to come from the edit itself.
        EXPECT_FALSE (sheet.view.repaints.empty());
        sheet.layout();
        EXPECT_EQ (sheet.area().getBounds(), before);
        const auto box = sheet.area().pictureBox (sheet.area().picture());
        // Centred means equal gaps on both sides: the picture is 120 wide in 650, which leaves 265
        // left and right.
        EXPECT_FLOAT_EQ (box.getX() - before.minX, before.maxX - box.getRight());
    }
    {
        SCOPED_TRACE ("a new picture brings its own height");
        // This resource has no picture in the cache; its stored height of 30 is enough to size the
        // area.
        auto other = ResourceElement::makeImageResource();
        other.setProperty ("imageHeight", 30, nullptr);
        sheet.document.getResourceManagerTree().appendChild (other, nullptr);
        {
            ScopedLayoutLock lock (&sheet.engine);
            tree.setProperty ("resourceHash", other["id"].toString(), nullptr);
        }
        sheet.layout();
        EXPECT_FLOAT_EQ (sheet.area().getBounds().height(), 30.0f);
    }
    {
        SCOPED_TRACE ("a new scale factor");
        {
            ScopedLayoutLock lock (&sheet.engine);
            tree.setProperty ("scaleFactor", 3.0, nullptr);
        }
        sheet.layout();
        // The scale applies to the resource chosen in the step before: 30 times 3 is 90. That this
        // equals the first picture's height is chance.
        EXPECT_FLOAT_EQ (sheet.area().getBounds().height(), 90.0f);
    }
}

// Among many resources an image finds the first whose id is its resource hash, letters in any
// case; it follows resources added, removed and given another id.
TEST (ImageAreas, FindsItsResourceByIdAmongManyAndFollowsTheirChanges)
{
    PictureSheet sheet (120, 40, 90);
    std::vector<juce::ValueTree> others;
    for (int i = 1; i <= 300; ++i)
    {
        auto r = ResourceElement::makeImageResource();
        // Each resource gets its own height, so an image's height tells which resource it found:
        // others[249] is the one with 250.
        r.setProperty ("imageHeight", i, nullptr);
        sheet.document.getResourceManagerTree().appendChild (r, nullptr);
        others.push_back (r);
    }
    // Shares its id with the sheet's own resource but is 10 high and comes last. The first image
    // must show 90 as long as the earlier one exists, and 10 once that is gone.
    auto twin = ResourceElement::makeImageResource();
    twin.setProperty ("id", sheet.id, nullptr);
    twin.setProperty ("imageHeight", 10, nullptr);
    sheet.document.getResourceManagerTree().appendChild (twin, nullptr);

    auto first = sheet.addImage (1.0, 0);
    auto upper = sheet.addImage (1.0, 0, others[249]["id"].toString().toUpperCase());
    auto missing = sheet.addImage (1.0, 0, juce::Uuid().toString());
    sheet.layout();

    // Reads the image heights afresh from the tree, in document order: first, upper, missing.
    const auto heights = [&]
    {
        std::vector<float> h;
        for (auto* a : all<Veltrana2ImageArea> (sheet.engine.getRoot()))
            h.push_back (a->getBounds().height());
        return h;
    };
    EXPECT_EQ (heights(), (std::vector<float> { 90.0f, 250.0f, 0.0f }));

    struct Step
    {
        const char* name;
        std::function<void()> change;
        std::vector<float> expected;
    };
    // Declared outside the steps because two of them need the same id: one gives it to the
    // resource, the next makes the image name it.
    const juce::String renamed = juce::Uuid().toString();
    const std::vector<Step> steps {
        { "a resource added under the missing id", [&]
          {
              auto r = ResourceElement::makeImageResource();
              r.setProperty ("id", missing["resourceHash"], nullptr);
              r.setProperty ("imageHeight", 77, nullptr);
              sheet.document.getResourceManagerTree().appendChild (r, nullptr);
              missing.setProperty ("resourceHash", missing["resourceHash"], nullptr);
              // A ValueTree sends no message when a property is set to the value it already has,
              // so the change is announced by hand.
              missing.sendPropertyChangeMessage ("resourceHash");
          },
          { 90.0f, 250.0f, 77.0f } },
        { "the found resource given another id", [&]
          {
              // A ValueTree is a handle to shared data, so this renames the resource inside the
              // document. The image still asks for the old id, finds nothing and drops to height 0
              // until the next step gives it the new one.
              others[249].setProperty ("id", renamed, nullptr);
              upper.sendPropertyChangeMessage ("resourceHash");
          },
          { 90.0f, 0.0f, 77.0f } },
        { "the image names the new id", [&] { upper.setProperty ("resourceHash", renamed, nullptr); }, { 90.0f, 250.0f, 77.0f } },
        { "the first of two resources of one id removed", [&]
          {
              sheet.document.getResourceManagerTree().removeChild (0, nullptr);
              first.sendPropertyChangeMessage ("resourceHash");
          },
          { 10.0f, 250.0f, 77.0f } },
    };
    // The steps run in order on one sheet, and each expected list includes the effects of the
    // steps before it.
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        {
            ScopedLayoutLock lock (&sheet.engine);
            step.change();
        }
        sheet.layout();
        EXPECT_EQ (heights(), step.expected);
    }
}

// A picture is decoded when it is drawn, at the size it covers on the device; pictures not
// drawn cost no decoded memory.
TEST (ImageAreas, APictureIsDecodedWhenDrawnAtTheSizeDrawn)
{
    PictureSheet sheet (2000, 1000, 300);
    // Six images name the same resource, so six areas can share what is decoded for one.
    for (int i = 0; i < 6; ++i)
        sheet.addImage (1.0, 0);
    sheet.layout();
    auto& pictures = sheet.document.getPictures();
    EXPECT_EQ (pictures.getHeldBytes(), 0u) << "nothing drawn, nothing decoded";

    auto areas = all<Veltrana2ImageArea> (sheet.engine.getRoot());
    ASSERT_EQ (areas.size(), 6u);
    juce::Image canvas (juce::Image::ARGB, 400, 300, true);
    {
        // Drawn 600 × 300 (2000 × 1000 reduced into 650 × 300): decoded at half size.
        juce::Graphics g (canvas);
        areas.front()->paint (g);
    }
    // Three bytes for each RGB pixel, 1500000 in all. A quarter-size picture would be only 500
    // pixels across, too few for the 600 drawn.
    EXPECT_EQ (pictures.getHeldBytes(), 1000u * 500u * 3u);
    {
        // At twice the zoom the picture is needed whole; the half-size one stays held.
        juce::Graphics g (canvas);
        // At this scale 600 units cover 1200 device pixels, more than the 1000 of the half-size
        // picture, so the full 2000 × 1000 is decoded as well.
        g.addTransform (juce::AffineTransform::scale (2.0f));
        areas.front()->paint (g);
    }
    EXPECT_EQ (pictures.getHeldBytes(), 1000u * 500u * 3u + 2000u * 1000u * 3u);
    {
        // The other areas show the same resource: drawn at half size it comes from the cache.
        juce::Graphics g (canvas);
        for (auto* area : areas)
            area->paint (g);
    }
    EXPECT_EQ (pictures.getHeldBytes(), 1000u * 500u * 3u + 2000u * 1000u * 3u);
}

//==============================================================================
TEST (TextBoxAreas, ATextBoxBesideAShortScoreAndOneTallerThanThePageContinues)
{
    {
        Sheet sheet;
        sheet.addScore (4);
        sheet.addTextBox ("Beside the score");
        sheet.layout();

        auto* score = all<Veltrana2NotationArea> (sheet.engine.getRoot()).front();
        auto* box = all<Veltrana2TextBoxArea> (sheet.engine.getRoot()).front();
        // A precondition of the checks below: 762.5 is the content's right edge, and without 200
        // free units next to the score the box could not be expected beside it.
        ASSERT_LE (score->getBounds().maxX + 200.0f, 762.5f) << "the score leaves 200 units free";
        EXPECT_GE (box->getBounds().minX, score->getBounds().maxX);
        EXPECT_FLOAT_EQ (box->getBounds().maxX, 762.5f);
        EXPECT_FLOAT_EQ (box->getBounds().minY, score->getBounds().minY);
    }

    Sheet sheet;
    sheet.addText ("Opening paragraph\n");
    juce::String tall;
    for (int i = 0; i < 60; ++i)
        tall << "Line " << i << "\n";
    sheet.addTextBox (tall);
    sheet.layout();

    const auto boxes = all<Veltrana2TextBoxArea> (sheet.engine.getRoot());
    ASSERT_GE (boxes.size(), 2u);
    const auto pages = all<PageContentArea> (sheet.engine.getRoot());
    ASSERT_GE (pages.size(), 2u);
    EXPECT_TRUE (boxes[0]->hasAncestor (pages[0]));
    EXPECT_TRUE (boxes[1]->hasAncestor (pages[1]));
    EXPECT_EQ (textOf (boxes[0]->getChildren().front()), "Line 0");
    EXPECT_LE (boxes[0]->getBounds().maxY, pages[0]->getBounds().maxY);
    EXPECT_FLOAT_EQ (boxes[1]->getBounds().minY, pages[1]->getBounds().minY);
    // Both parts carry the same buffer key, so the second continues the first one's text and is
    // not a box of its own.
    EXPECT_EQ (boxes[1]->getBufferKey(), boxes[0]->getBufferKey());

    juce::String all;
    for (auto* b : boxes)
        for (auto& line : b->getChildren())
            all << textOf (line) << "|";
    juce::String expected;
    for (int i = 0; i < 60; ++i)
        expected << "Line " << i << "|";
    EXPECT_EQ (all, expected + "|");
}

//==============================================================================
TEST (AreaFactories, EachElementKindMakesItsArea)
{
    struct Case
    {
        const char* type;
        // Tells whether an area has the expected class. An empty function means that the element
        // must get no area at all.
        std::function<bool (const AreaBase*)> isExpected;
    };
    // The null pointer passed in carries only a type: the returned test casts an area to that type
    // and is never given the sample itself.
    const auto is = [] (auto* sample) { return [] (const AreaBase* a) { return dynamic_cast<decltype (sample)> (a) != nullptr; }; };

    Sheet sheet;
    sheet.layout();
    ScopedLayoutLock lock (&sheet.engine);

    for (const auto& c : { Case { "glyph", is ((const TextRowsArea*) nullptr) },
                           Case { "vl2textBox", is ((const Veltrana2TextBoxArea*) nullptr) },
                           Case { "vl2image", is ((const Veltrana2ImageArea*) nullptr) },
                           Case { "MultipleChoice", is ((const Veltrana2MultipleChoiceArea*) nullptr) },
                           Case { "vl2notation", is ((const Veltrana2NotationArea*) nullptr) },
                           Case { "lineBreak", is ((const LineBreakArea*) nullptr) },
                           Case { "pageBreak", is ((const PageBreakArea*) nullptr) },
                           Case { "audioLink", nullptr }, Case { "MultipleChoiceAnswer", nullptr }, Case { "page", nullptr } })
    {
        SCOPED_TRACE (c.type);
        auto element = makeBufferElement (juce::ValueTree (c.type));
        auto area = AreaFactory::forPageElement (sheet.engine, sheet.buffer, element.get());
        auto* content = all<PageContentArea> (sheet.engine.getRoot()).front();

        if (c.isExpected == nullptr)
        {
            EXPECT_EQ (area, nullptr);
            // The page content must refuse the element as well when asked through its own method,
            // not only through the factory.
            EXPECT_EQ (content->createAreaForBufferElement (sheet.buffer, element.get()), nullptr);
            continue;
        }

        ASSERT_NE (area, nullptr);
        EXPECT_TRUE (c.isExpected (area.get()));
        EXPECT_TRUE (content->acceptsChild (area.get()));

        // Text containers take glyphs only.
        auto text = AreaFactory::forTextElement (sheet.engine, sheet.buffer, element.get());
        EXPECT_EQ (text != nullptr, juce::String (c.type) == "glyph");

        // A continuation is an empty area of the same class.
        if (auto* container = area->asContainer())
        {
            auto next = AreaFactory::continuation (*container);
            ASSERT_NE (next, nullptr);
            EXPECT_TRUE (c.isExpected (next.get()));
            EXPECT_TRUE (next->asContainer()->getChildren().empty());
        }
    }
}

TEST (AreaFactories, ContainersTakeOnlyTheirOwnKindsAndBuffers)
{
    Sheet sheet;
    sheet.addTextBox ("box");
    sheet.addQuestion (2, 1);
    sheet.addText ("page");
    sheet.layout();
    auto* root = sheet.engine.getRoot();

    // A question's text area also counts as a text box area, so front() gives the real text box
    // only because that was added before the question.
    auto* box = all<Veltrana2TextBoxArea> (root).front();
    auto* mc = all<Veltrana2MultipleChoiceArea> (root).front();
    auto* question = all<Veltrana2MCQuestionArea> (root).front();
    auto* columns = all<Veltrana2MCColumnsArea> (root).front();
    auto* column = all<Veltrana2MCColumnArea> (root).front();
    auto* answer = all<Veltrana2MCAnswerArea> (root).front();
    auto* content = all<PageContentArea> (root).front();
    // The page text is added last, which makes its line the last child of the content.
    AreaBase* pageLine = &content->getChildren().back();
    AreaBase* boxLine = &box->getChildren().front();
    AreaBase* answerLine = &answer->getChildren().front();

    struct Case
    {
        AreaContainerBase* container;
        AreaBase* child;
        bool accepted;
    };
    // Class alone does not decide. The three lines are all text, but each is accepted only by the
    // container that shows its buffer. Structure is strict too: the content takes a whole question
    // but not its inner areas, and the columns area takes columns but not answers directly.
    for (const auto& c : { Case { box, boxLine, true }, Case { box, pageLine, false }, Case { box, answerLine, false },
                           Case { answer, answerLine, true }, Case { answer, boxLine, false },
                           Case { content, pageLine, true }, Case { content, boxLine, false }, Case { content, box, true },
                           Case { content, question, false }, Case { content, answer, false },
                           Case { mc, question, true }, Case { mc, columns, true }, Case { mc, box, false },
                           Case { columns, column, true }, Case { columns, answer, false },
                           Case { column, answer, true }, Case { column, column, false } })
        EXPECT_EQ (c.container->acceptsChild (c.child), c.accepted);
}

TEST (AreaFactories, TypingIntoAnEmptyTextBoxMakesLineRowAndGlyph)
{
    Sheet sheet;
    auto tree = sheet.addTextBox ("");
    sheet.layout();
    auto* box = all<Veltrana2TextBoxArea> (sheet.engine.getRoot()).front();
    auto* textBuffer = Element::getBuffer (tree);

    juce::UndoManager undo;
    {
        ScopedLayoutLock lock (&sheet.engine);
        textBuffer->insertText ("x", {}, 0, undo);
    }
    sheet.layout();

    const auto lines = all<TextRowsArea> (box);
    ASSERT_FALSE (lines.empty());
    EXPECT_EQ (textOf (*box), "x");
    auto* glyph = all<GlyphArea> (box).front();
    EXPECT_EQ (glyph->getCharacter(), 'x');
    // Follows the chain upwards from the glyph: a row, then the line that holds it, then the text
    // box. The line is the same one found from the box, so nothing is built beside the tree.
    ASSERT_NE (dynamic_cast<TextRowArea*> (glyph->getParent()), nullptr);
    EXPECT_EQ (glyph->getParent()->getParent(), lines.front());
    EXPECT_EQ (lines.front()->getParent(), box);
}

TEST (AreaFactories, ElementsInsertedIntoAParagraphSplitIt)
{
    struct Case
    {
        const char* type;
    };
    for (const char* type : { "vl2image", "vl2textBox" })
    {
        SCOPED_TRACE (type);
        Sheet sheet;
        sheet.addText ("abcdef");
        sheet.layout();

        juce::ValueTree tree (type);
        // Position 3 lies between "c" and "d", so the paragraph has to come apart into "abc" and
        // "def".
        sheet.add (tree, 3);
        sheet.layout();

        auto* content = all<PageContentArea> (sheet.engine.getRoot()).front();
        std::vector<juce::String> shown;
        for (auto& child : content->getChildren())
        {
            // Text is recorded by content and blocks by type name; children that are neither are
            // left out of the comparison.
            if (dynamic_cast<TextRowsArea*> (&child) != nullptr)
                shown.push_back (textOf (child));
            else if (child.isBlock())
                shown.push_back (type);
        }
        EXPECT_EQ (shown, (std::vector<juce::String> { "abc", type, "def" }));

        // Each part is placed below the one before.
        float top = 0.0f;
        for (auto& child : content->getChildren())
        {
            EXPECT_GE (child.getBounds().minY, top);
            top = child.getBounds().minY;
        }
    }
}

TEST (AreaFactories, UnknownElementsInALoadedBufferGetNoArea)
{
    Sheet sheet;
    sheet.addText ("ab");
    // No factory rule knows this type. The image added after it shows that the layout carries on
    // past an element without an area.
    sheet.add (juce::ValueTree ("somethingNew"));
    sheet.add (juce::ValueTree ("vl2image"));
    sheet.layout();

    auto* content = all<PageContentArea> (sheet.engine.getRoot()).front();
    for (auto& child : content->getChildren())
        EXPECT_TRUE (AreaFactory::pageContentAccepts (&child, sheet.buffer));
    EXPECT_EQ (all<Veltrana2ImageArea> (sheet.engine.getRoot()).size(), 1u);
}

TEST (TextBoxAreas, TextBoxesAndAnswersWithoutAnyTextKeepTheirAreas)
{
    Sheet sheet;
    auto box = sheet.add (juce::ValueTree ("vl2textBox"));
    // Gives the text box a buffer without putting any text in it.
    Element::getOrCreateTextBoxBuffer (box, true);
    auto question = sheet.addQuestion (2, 1);
    auto answer = MultipleChoice::getAnswersTree (question).getChild (0);
    // Empties only the first answer; the second keeps its text so that its position can be
    // compared with the empty one above it.
    Element::getBuffer (answer)->clear();
    sheet.layout();

    const auto boxes = all<Veltrana2TextBoxArea> (sheet.engine.getRoot());
    ASSERT_EQ (boxes.size(), 2u); // the text box and the question
    EXPECT_TRUE (boxes[0]->getChildren().empty());
    EXPECT_FLOAT_EQ (boxes[0]->getBounds().height(), 0.0f);
    const auto answers = all<Veltrana2MCAnswerArea> (sheet.engine.getRoot());
    ASSERT_EQ (answers.size(), 2u);
    EXPECT_TRUE (answers[0]->getChildren().empty());
    // The empty answer keeps its place in the column, and the next one starts exactly at its
    // bottom.
    EXPECT_FLOAT_EQ (answers[1]->getBounds().minY, answers[0]->getBounds().maxY);
}

TEST (MultipleChoiceAreas, ReorderedAnswersFollowTheirTrees)
{
    Sheet sheet;
    auto tree = sheet.addQuestion (5, 2);
    sheet.layout();

    {
        ScopedLayoutLock lock (&sheet.engine);
        // Taking answer 0 out and putting it at index 3 gives 1, 2, 3, 0, 4. Five answers over 2
        // columns split as 3 and 2, so answer 0 heads the second column.
        MultipleChoice::getAnswersTree (tree).moveChild (0, 3, nullptr);
    }
    sheet.layout();
    std::vector<std::vector<juce::String>> expected { { "answer 1", "answer 2", "answer 3" }, { "answer 0", "answer 4" } };
    EXPECT_EQ (columnTexts (sheet.engine.getRoot()), expected);

    {
        ScopedLayoutLock lock (&sheet.engine);
        // Works on the order left by the first move: the last answer goes to the front, giving 4,
        // 1, 2, 3, 0. Each column changes although the sizes stay 3 and 2.
        MultipleChoice::getAnswersTree (tree).moveChild (4, 0, nullptr);
    }
    sheet.layout();
    expected = { { "answer 4", "answer 1", "answer 2" }, { "answer 3", "answer 0" } };
    EXPECT_EQ (columnTexts (sheet.engine.getRoot()), expected);
}

/*
 * Exercises a Document from outside: its modified state around undo, redo and save, the switch
 * between teacher and student work, grade reports, new attempts, and the decoding of pictures.
 * Many tests build a Fakes first and hand its services to the Document; the fake manager then
 * counts the callbacks, and a write to the shared userData tree reaches the document as a change
 * of role. The services point into the Fakes, so it is declared before the Document and destroyed
 * after it. Tests that compare whole files do so through saveBytes and loadBytes.
 */
#include "DocumentTestSupport.h"

#include "document/ImageCheck.h"
#include "support/OwnFilePictures.h"

using namespace doctest;
namespace K = DocumentKeys;

namespace
{
// One undoable edit in a transaction of its own, and the change broadcast it causes.
// Transactions are told apart by their time, so each gets its own millisecond.
void edit (Document& document, const juce::var& zoom)
{
    juce::Thread::sleep (2);
    document.getUndoManager().beginNewTransaction();
    document.getDocumentTree().setProperty (K::zoom, zoom, &document.getUndoManager());
    // The undo manager queues its change message for the message loop. Dispatching it here runs
    // the listeners before the caller's next expectation, which would otherwise still see the
    // state from before the edit.
    document.getUndoManager().dispatchPendingMessages();
}

void undo (Document& document)
{
    document.getUndoManager().undo();
    document.getUndoManager().dispatchPendingMessages();
}

void redo (Document& document)
{
    document.getUndoManager().redo();
    document.getUndoManager().dispatchPendingMessages();
}

// For tests that need the saved state but not the bytes. ASSERT_TRUE returns from this helper
// only, so a failed save is recorded while the calling test goes on.
void save (Document& document)
{
    juce::MemoryOutputStream out;
    ASSERT_TRUE (document.saveToStream (out).wasOk());
}

struct View : DocumentViewBase
{
    void setDocument (Document* d) override { document = d; }
    void insertCoverSheet (const juce::String&, const juce::String&, const juce::String&) override {}
    void removeCoverSheet() override {}
    // Neither null nor a real document, and not to be dereferenced. If it began as nullptr, the
    // check after the document's destruction would pass even when setDocument() was not called.
    Document* document = reinterpret_cast<Document*> (1);
};
} // namespace

TEST (Document, NewDocumentIsUnmodifiedWithTheFourRootChildren)
{
    Document document;
    EXPECT_FALSE (document.isModified());
    EXPECT_FALSE (document.getUndoManager().canUndo());
    EXPECT_FALSE (document.needsCacheSave());

    auto root = document.getRoot();
    EXPECT_EQ (root.getType(), K::documentDataType);
    ASSERT_EQ (root.getNumChildren(), 4);
    // Compared by index below, so the order of the root's children counts as well as their types.
    const char* types[] = { "document", "ResourceManager", "GradeReport", "GradeDistribution" };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (root.getChild (i).getType().toString(), types[i]);

    // The call with false comes first: the buffer has to exist already, and the later call with
    // true has to return the same object rather than a new one.
    auto* buffer = document.getDocumentBuffer (false);
    ASSERT_NE (buffer, nullptr);
    EXPECT_EQ (buffer->size(), 1u); // its terminator
    EXPECT_EQ (document.getDocumentBuffer (true), buffer);
}

// Count the applied transactions: the save happens at 2. The third edit and the undos then lead
// through 3, 2, 1 and 0, and two redos lead back to 2. The document must be unmodified exactly
// when the count is 2 again.
TEST (Document, ModifiedFollowsTheUndoHistoryAroundASave)
{
    Fakes fakes;
    Document document (fakes.services());

    edit (document, 2.0);
    EXPECT_TRUE (document.isModified());
    edit (document, 3.0);
    save (document);
    EXPECT_FALSE (document.isModified());

    edit (document, 4.0);
    EXPECT_TRUE (document.isModified());
    undo (document); // back to the saved state
    EXPECT_FALSE (document.isModified());

    undo (document); // before the save
    EXPECT_TRUE (document.isModified());
    undo (document); // all the way past the save: nothing left to undo, still not the saved state
    EXPECT_FALSE (document.getUndoManager().canUndo());
    EXPECT_TRUE (document.isModified());

    redo (document);
    redo (document);
    EXPECT_FALSE (document.isModified());
    // No exact number is fixed, only that the manager heard of the changes.
    EXPECT_GT (fakes.manager.modifiedChanges, 0);
}

// Here the save meets an empty history, so there is no transaction by which the saved state could
// be recognised. Undoing the only edit must still lead back to it.
TEST (Document, SavedWithNothingToUndoThenEditedAndUndone)
{
    Document document;
    save (document);
    edit (document, 2.0);
    EXPECT_TRUE (document.isModified());
    undo (document);
    EXPECT_FALSE (document.isModified());
}

TEST (Document, AFailedSaveKeepsTheModifiedState)
{
    Document document;
    edit (document, 2.0);
    juce::MemoryOutputStream sink;
    // The limit has to be smaller than the saved file, or the save would succeed. Part of the
    // output is then already in sink when the error comes.
    FailingOutputStream failing (sink, 30);
    auto result = document.saveToStream (failing);
    EXPECT_EQ (result.getErrorMessage(), "Could not save document.");
    EXPECT_TRUE (document.isModified());
}

TEST (Document, SetActiveElementNotifiesOnlyChanges)
{
    Fakes fakes;
    Document document (fakes.services());
    auto element = TextBoxElement::make();

    EXPECT_TRUE (document.setActiveElement (element, document.getDocumentTree()));
    // The same element again is no change: the result is false and the manager's counter stays at
    // 1.
    EXPECT_FALSE (document.setActiveElement (element, document.getDocumentTree()));
    EXPECT_EQ (fakes.manager.activeElementCalls, 1);
    // A copy has equal content but is another node, and ValueTree's comparison goes by node, so
    // this counts as a change.
    EXPECT_TRUE (document.setActiveElement (element.createCopy(), document.getDocumentTree()));
    EXPECT_EQ (fakes.manager.activeElementCalls, 2);
}

TEST (Document, TitleIsTheAssignmentsOrTheFileName)
{
    struct Case
    {
        // nullptr leaves the title property out, while "" stores an empty text. Both must fall
        // back to the file name.
        const char* assignmentTitle;
        bool isAssignmentTree;
        const char* title;
    };
    const Case cases[] = {
        { nullptr, true, "Song.vlt" },
        { "", true, "Song.vlt" },
        { "Chorale 12", true, "Chorale 12" },
        { "Chorale 12", false, "Song.vlt" },
    };

    for (const auto& c : cases)
    {
        Document document;
        // The temporary folder only supplies an absolute path; the test creates no file there, as
        // the title needs just the name.
        document.setFile (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Song.vlt"));
        // A tree of another type must not lend its title: the last case puts "Chorale 12" into a
        // CourseData tree and still expects "Song.vlt".
        juce::ValueTree assignment (c.isAssignmentTree ? "AssignmentData" : "CourseData");
        if (c.assignmentTitle != nullptr)
            assignment.setProperty ("title", c.assignmentTitle, nullptr);
        document.setAssignmentInfo (juce::ValueTree ("CourseData"), assignment, {}, {}, {});
        EXPECT_EQ (document.getTitle(), c.title);
    }
}

TEST (Document, AStudentAccountFollowsItsRoleWithoutStudentMode)
{
    Fakes fakes;
    // Replaces the teacher's permissions that Fakes sets by default. With these, a change of role
    // is a plain change of the answer, with nothing of a teacher's to put aside and bring back.
    fakes.userData.setProperty ("permissions", 1, nullptr);
    fakes.userData.setProperty ("role", 1, nullptr);
    Document document (fakes.services());
    document.applySessionUserData (fakes.userData);

    EXPECT_TRUE (document.isStudentMode());
    EXPECT_FALSE (document.getUndoManager().canUndo()); // no marker: no switch ran
    EXPECT_TRUE (document.getDocumentProxy().isStudentRole());

    // Copies of a ValueTree share one node, so this write alone must change what isStudentMode()
    // returns, without another applySessionUserData() call.
    fakes.userData.setProperty ("role", 4, nullptr);
    EXPECT_FALSE (document.isStudentMode());
    EXPECT_FALSE (document.getUndoManager().canUndo());
}

TEST (Document, ATeacherGetsTheDocumentBackAfterWorkingAsAStudent)
{
    Fakes fakes;
    Document document (fakes.services());
    // Inside this test the name hides the helper undo(), so pending messages are dispatched by
    // hand.
    auto& undo = document.getUndoManager();

    auto* top = document.getDocumentBuffer (true);
    auto textBox = TextBoxElement::make();
    Element::getOrCreateTextBoxBuffer (textBox, false);
    top->push_back (std::make_unique<DocumentBufferElement> (textBox, true));
    auto score = NotationElement::make();
    document.setNotation (score, new FakeNotation ("teacher's answer"), nullptr);
    top->push_back (std::make_unique<DocumentBufferElement> (score, true));

    undo.beginNewTransaction ("type");
    Element::getBuffer (textBox)->insertText ("Q1", makeGlyphTree(), 0, undo);
    undo.dispatchPendingMessages();
    // Keeps the time of the "type" transaction apart from that of whatever transaction follows, as
    // the wait in edit() does.
    juce::Thread::sleep (2);
    save (document);
    // The file's bytes and the undo descriptions serve as the reference. Comparing both at the end
    // also covers content that the single checks do not name.
    auto teacherFile = saveBytes (document);
    auto teacherHistory = undo.getUndoDescriptions();

    fakes.userData.setProperty ("role", 1, nullptr); // switch to student
    EXPECT_TRUE (document.isStudentMode());

    undo.beginNewTransaction ("student typing");
    Element::getBuffer (textBox)->insertText ("my answer ", makeGlyphTree(), 0, undo);
    // The content is changed directly, with no undo action, so undoing the student's typing could
    // not bring the old text back. It has to come from the snapshot that FakeNotation keeps for
    // restoreFromMemory().
    dynamic_cast<FakeNotation&> (*Element::getNotation (score)).content = "student's notes";
    GradeReport (document.getGradeReportTree()).setLetterGrade ("B");
    document.getGradeReportTree().appendChild (juce::ValueTree ("GradeReportAssessment"), nullptr);
    undo.dispatchPendingMessages();
    EXPECT_FALSE (document.isModified()); // student work never marks the teacher's document

    fakes.userData.setProperty ("role", 4, nullptr); // and back
    undo.dispatchPendingMessages();

    EXPECT_FALSE (document.isStudentMode());
    EXPECT_FALSE (document.hasGradeReport());
    EXPECT_EQ (document.getGradeReportTree().getNumProperties(), 0);
    // Fetched again, because restoreFromMemory() returns a new FakeNotation; a reference kept from
    // before the switch would not show the restored one.
    EXPECT_EQ (dynamic_cast<FakeNotation&> (*Element::getNotation (score)).content, "teacher's answer");
    EXPECT_EQ (undo.getUndoDescriptions(), teacherHistory);
    EXPECT_FALSE (document.isModified());
    EXPECT_EQ (saveBytes (document), teacherFile);

    // The teacher's own history still undoes.
    undo.undo();
    // "Q1" went in as one transaction, so one undo removes both characters and leaves the
    // terminator.
    EXPECT_EQ (Element::getBuffer (textBox)->size(), 1u);
}

TEST (Document, ContinuingPracticeStartsANewAttempt)
{
    Fakes fakes;
    TempFolder cache;
    Document document (fakes.services());
    juce::ValueTree assignment ("AssignmentData");
    assignment.setProperty ("assignmenttype", 2, nullptr);
    const auto folder = cache.folder.getFullPathName();
    document.setAssignmentInfo (juce::ValueTree ("CourseData"), assignment, { "c", "s", "d" }, folder, folder);
    auto firstAttempt = document.getInstanceIdUnique();
    EXPECT_EQ (firstAttempt.length(), 32);
    EXPECT_TRUE (document.needsCacheSave());
    EXPECT_TRUE (document.needsFileChoice()); // a teacher's account

    document.getGradeReportTree().appendChild (juce::ValueTree ("GradeReportAssessment"), nullptr);
    // With a report in place and the upload queued, the recalculation must clear the flag seen
    // above. That gives the new attempt something to raise again.
    document.setQueuedForUpload (true);
    document.updateNeedsCacheSave();
    EXPECT_FALSE (document.needsCacheSave());

    document.clearGradeReport();
    document.startNewAttempt();
    EXPECT_NE (document.getInstanceIdUnique(), firstAttempt);
    // Only the unique id is new; the key that names the assignment instance stays the same across
    // attempts.
    EXPECT_EQ (document.getInstanceIds().instance, (AssignmentInstanceKey { "c", "s", "d" }));
    EXPECT_FALSE (document.isQueuedForUpload());
    EXPECT_TRUE (document.needsCacheSave());
    // The one explicit clearGradeReport() is counted, so startNewAttempt() must not report a
    // second clearing.
    EXPECT_EQ (fakes.manager.reportClears, 1);
}

TEST (Document, IncompleteItems)
{
    Fakes fakes;
    Document document (fakes.services());
    auto* top = document.getDocumentBuffer (true);
    EXPECT_FALSE (document.hasIncompleteItems());

    auto question = MultipleChoiceElement::make();
    auto answer = MultipleChoiceAnswerElement::make();
    // The question gets an answer that is not selected, which is what makes it incomplete once it
    // is in the buffer.
    MultipleChoice::getAnswersTree (question).appendChild (answer, nullptr);
    top->push_back (std::make_unique<DocumentBufferElement> (question, true));
    EXPECT_TRUE (document.hasIncompleteItems());
    MultipleChoiceAnswer::setSelected (answer, true, nullptr);
    EXPECT_FALSE (document.hasIncompleteItems());

    auto score = NotationElement::make();
    // An empty FakeNotation reports an empty gradable entry, so the document turns incomplete
    // again although the question is answered.
    document.setNotation (score, new FakeNotation(), nullptr);
    top->push_back (std::make_unique<DocumentBufferElement> (score, true));
    EXPECT_TRUE (document.hasIncompleteItems());
    // This write notifies nobody, so hasIncompleteItems() has to ask the notation anew instead of
    // relying on an earlier result.
    dynamic_cast<FakeNotation&> (*Element::getNotation (score)).content = "V7";
    EXPECT_FALSE (document.hasIncompleteItems());
}

TEST (Document, LoadingAGradedDocumentKeepsItsStoredAnalysis)
{
    Fakes fakes;
    Document original (fakes.services());
    auto score = NotationElement::make();
    original.setNotation (score, new FakeNotation ("I V I"), nullptr);
    original.getDocumentBuffer (true)->push_back (std::make_unique<DocumentBufferElement> (score, true));
    // This child makes the saved file a graded one, the condition under which loading should keep
    // the analysis.
    original.getGradeReportTree().appendChild (juce::ValueTree ("GradeReportAssessment"), nullptr);

    Document loaded (fakes.services());
    ASSERT_TRUE (loadBytes (loaded, saveBytes (original)).wasOk());
    auto tree = Element::getBuffer (loaded.getDocumentTree())->getElementTree (0);
    // A new FakeNotation starts with needsAnalysis set, and its payload does not carry the flag.
    // It can be false here only if loading called clearNeedsAnalysis().
    EXPECT_FALSE (dynamic_cast<FakeNotation&> (*Element::getNotation (tree)).needsAnalysis);
}

TEST (Document, ALoadedGradedCopyIsKnownToCarryItsLetterGrade)
{
    Fakes fakes;
    fakes.userData.setProperty ("role", 1, nullptr);
    Document original (fakes.services());
    original.getGradeReportTree().appendChild (juce::ValueTree ("GradeReportAssessment"), nullptr);
    original.getGradeReportTree().setProperty (GradeKeys::letterGrade, "B+", nullptr);
    const auto graded = saveBytes (original);

    // Only the letter goes and the assessment stays, so the second file still has a report. The
    // test thus tells a missing letter from a missing report.
    original.getGradeReportTree().removeProperty (GradeKeys::letterGrade, nullptr);
    const auto ungraded = saveBytes (original);

    for (const auto& [bytes, letter] : { std::pair { graded, true }, std::pair { ungraded, false } })
    {
        Document loaded (fakes.services());
        ASSERT_TRUE (loadBytes (loaded, bytes).wasOk());
        EXPECT_EQ (loaded.getDocumentProxy().hasLetterGrade(), letter);
        EXPECT_EQ (loaded.getDocumentProxy().isStudentWithLetterGrade(), letter);
    }
}

TEST (Document, PicturesAreDecodedOnceAndDamagedOnesStayInvalid)
{
    juce::Image picture (juce::Image::ARGB, 3, 2, true);
    juce::MemoryOutputStream png;
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, png));
    auto good = png.getMemoryBlock();

    EXPECT_TRUE (isIntactPng (good.getData(), good.getSize()));
    EXPECT_EQ (ownfile::resource (good.getData(), good.getSize()).getWidth(), 3);

    // The cuts fall inside the 8-byte PNG signature, right after it, within the first chunk, in
    // the middle, and one byte before the end.
    for (size_t cut : { (size_t) 4, (size_t) 8, (size_t) 20, good.getSize() / 2, good.getSize() - 1 })
        EXPECT_FALSE (ownfile::resource (good.getData(), cut).isValid()) << cut;

    auto damaged = good;
    // A PNG ends with a 12-byte IEND chunk, so this byte lies before it. Length and ending stay
    // right, and the damage shows only in the content of an earlier chunk.
    static_cast<char*> (damaged.getData())[good.getSize() - 20] ^= 0x5a;
    EXPECT_FALSE (ownfile::resource (damaged.getData(), damaged.getSize()).isValid());
    EXPECT_FALSE (ownfile::resource ("\x89PNG not really", 15).isValid());

    Document document;
    juce::Uuid id;
    document.cacheImage (id, good);
    // Had this call replaced the entry, the damaged bytes would give an invalid image below.
    document.cacheImage (id, damaged); // an existing entry stays
    EXPECT_TRUE (document.getCachedImage (id).isValid());
}

// JPEG pictures go through a decoder whose errors jump back and whose size is checked
// before any pixel memory is taken.
TEST (Document, JpegPicturesAreDecodedOnlyWhenIntact)
{
    juce::Image picture (juce::Image::RGB, 40, 24, true);
    // Two halves with red and blue exchanged, so a decoder that swaps the channels fails on either
    // side.
    picture.clear ({ 0, 0, 20, 24 }, juce::Colour (200, 40, 10));
    picture.clear ({ 20, 0, 20, 24 }, juce::Colour (10, 40, 200));
    juce::MemoryOutputStream jpeg;
    juce::JPEGImageFormat writer;
    writer.setQuality (1.0f);
    ASSERT_TRUE (writer.writeImageToStream (picture, jpeg));
    const auto good = jpeg.getMemoryBlock();

    const auto decoded = ownfile::jpeg (good.getData(), good.getSize());
    ASSERT_TRUE (decoded.isValid());
    EXPECT_EQ (decoded.getWidth(), 40);
    EXPECT_EQ (decoded.getHeight(), 24);
    // The channels land in the right places.
    const auto left = decoded.getPixelAt (5, 12), right = decoded.getPixelAt (35, 12);
    // JPEG is lossy, hence the tolerance of 12. The sampled columns 5 and 35 lie well away from
    // the edge at 20, where the colours may blend.
    EXPECT_NEAR (left.getRed(), 200, 12);
    EXPECT_NEAR (left.getBlue(), 10, 12);
    EXPECT_NEAR (right.getBlue(), 200, 12);
    EXPECT_NEAR (right.getRed(), 10, 12);
    EXPECT_EQ (ownfile::resource (good.getData(), good.getSize()).getWidth(), 40);

    // The frame header's height and width follow its marker, length and precision.
    const auto* bytes = static_cast<const unsigned char*> (good.getData());
    // Zero can mean "not found" because the search starts at 2, behind the start marker. The bound
    // i + 9 keeps the header's size fields, which end at i + 8, inside the data.
    size_t frame = 0;
    for (size_t i = 2; i + 9 < good.getSize() && frame == 0; ++i)
        if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2))
            frame = i;
    ASSERT_NE (frame, 0u);

    // Returns a copy of the good file whose header claims another size, while the picture data
    // stays as it was. The fields are 16 bits, high byte first, with the height before the width:
    // 60000 is 0xEA60 and becomes EA 60. Larger values than 65535 would lose their upper bits.
    auto claiming = [&] (int width, int height)
    {
        auto b = good;
        auto* p = static_cast<unsigned char*> (b.getData()) + frame + 5;
        p[0] = (unsigned char) (height >> 8);
        p[1] = (unsigned char) height;
        p[2] = (unsigned char) (width >> 8);
        p[3] = (unsigned char) width;
        return b;
    };

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };
    auto cut = [&] (size_t n) { return juce::MemoryBlock (good.getData(), n); };
    auto flipped = good;
    static_cast<unsigned char*> (flipped.getData())[good.getSize() / 2] ^= 0xFF;
    // The first cases lie about the size, the later ones lack or damage data. "header cut" ends
    // after the frame's marker and length, before its size fields. A lenient decoder might fill in
    // what the cut files lack and return a picture; here they have to be refused.
    const Case cases[] = {
        { "60000 by 60000", claiming (60000, 60000) },
        { "one wider than the limit", claiming (maxPictureSide + 1, 24) },
        { "one taller than the limit", claiming (40, maxPictureSide + 1) },
        { "no width", claiming (0, 24) },
        { "marker only", cut (2) },
        { "header cut", cut (frame + 4) },
        { "data cut", cut (good.getSize() / 2) },
        { "end marker missing", cut (good.getSize() - 2) },
        { "damaged data", flipped },
        { "not a picture", juce::MemoryBlock ("\xFF\xD8\xFF not a JPEG at all", 21) },
    };

    for (const auto& c : cases)
    {
        const auto image = ownfile::jpeg (c.bytes.getData(), c.bytes.getSize());
        EXPECT_FALSE (image.isValid()) << c.name;
        EXPECT_EQ (image.getWidth(), 0) << c.name;
        EXPECT_FALSE (ownfile::resource (c.bytes.getData(), c.bytes.getSize()).isValid()) << c.name;
    }

    // A PNG picture is no JPEG picture.
    juce::MemoryOutputStream png;
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, png));
    EXPECT_FALSE (ownfile::jpeg (png.getData(), png.getDataSize()).isValid());
    // No data at all has to give an invalid image too, without the pointer being read.
    EXPECT_FALSE (ownfile::jpeg (nullptr, 0).isValid());
}

TEST (Document, DestructionDetachesItsViews)
{
    // Declared outside the inner block so that it outlives the document and its pointer can be
    // read after the destructor has run.
    View view;
    {
        Document document;
        document.addView (&view);
        // Adding the same view twice must leave one entry.
        document.addView (&view);
        EXPECT_EQ (document.getViews().size(), 1u);
    }
    EXPECT_EQ (view.document, nullptr);
}

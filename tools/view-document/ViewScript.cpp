/*
 * Drives a document view by text commands and reports its state as text. Session::open has to
 * succeed first, since it makes the document and view that the commands work on; Session::run then
 * parses one line, acts on the view, document or host, and finishes the layout so that the next
 * line meets a settled view. Elements are addressed by paths of buffer indexes, written by pathOf
 * and looked up by findByPath. Analysis tokens are located by the bounds their last painting left,
 * so the commands that need them paint first. Requests to the application are recorded, not
 * carried out.
 */
#include "tools/view-document/ViewScript.h"

#include "analysis/graph/AnalysisToken.h"
#include "document/ElementTrees.h"
#include "document/LayoutLock.h"
#include "engraving/Stamp.h"
#include "layout/AnalysisTokenEditor.h"
#include "layout/AreaBase.h"
#include "layout/NotationAreas.h"
#include "music/Music.h"
#include "tools/common/OpenDocumentFile.h"
#include "tools/common/ToolInput.h"
#include "tools/progression/ProgressionText.h"

#include <algorithm>
#include <iostream>
#include <utility>

namespace viewscript
{
//==============================================================================
RecordingHost::RecordingHost() { userData.setProperty ("role", 4, nullptr); }

// Like the other requests below, this is only noted as a line for the calls command to print. That
// command empties the list but leaves gradeCount alone, so the count covers the whole session.
void RecordingHost::gradeDocument (Document& document)
{
    ++gradeCount;
    calls.add ("grade " + document.getTitle());
}

void RecordingHost::showStreamingControls (const juce::ValueTree& link, bool video)
{
    calls.add (juce::String (video ? "streaming-controls video " : "streaming-controls audio ") + link.getType().toString());
}

void RecordingHost::openAudioPlayer (const juce::ValueTree& link) { calls.add ("audio-player " + link.getType().toString()); }
void RecordingHost::openVideoPlayer (const juce::ValueTree& link) { calls.add ("video-player " + link.getType().toString()); }
void RecordingHost::showTimeLeft (int seconds) { calls.add ("time-left " + juce::String (seconds)); }

//==============================================================================
juce::String Resources::load (const juce::File& folder)
{
    if (! engraving.loadFonts (folder))
        return "the glyph fonts of " + folder.getFullPathName() + " could not be read";
    if (auto loaded = fonts.loadFonts (folder); loaded.failed())
        return loaded.getErrorMessage();
    return {};
}

//==============================================================================
Session::Session (Resources& r) : resources (r), notations (r.engraving)
{
    // Set here so that the host can already supply the text fonts when open creates the view with
    // it.
    host.textResources = &resources.fonts;
}

Session::~Session()
{
    // The view holds a plain pointer to the document, so it has to go first.
    view.reset();
    document.reset();
}

juce::String Session::open (const juce::File& file, const juce::String& shownName)
{
    DocumentServices services;
    services.notations = &notations;
    services.manager = managerHooks;
    // Kept in a local until the file has been read, so a failed open returns its message and
    // leaves the session's document and view as they were.
    auto opened = std::make_unique<Document> (services);
    if (auto error = toolcommon::openDocumentFile (file, shownName, *opened, resources.engraving); error.isNotEmpty())
        return error;
    document = std::move (opened);
    // The score command looks for its files in the folder of this file.
    document->setFile (file);

    view = std::make_unique<DocumentView> (document.get(), host);
    settle();
    return {};
}

// Queues the view's engine and completes its layout at once, so that the following command works
// with final positions. The lock's scope ends before finishLayoutNow is called.
void Session::settle()
{
    {
        // Edits under a lock without an engine queue the front view's engine, which a script
        // has none of: this view's engine is queued here.
        ScopedLayoutLock lock (view->getLayoutEngine());
    }
    view->finishLayoutNow (thread);
    // A score knows where its tokens are drawn from its last painting; the token editor moves
    // by that, as it does in a window, which paints after every layout.
    if (view->getTokenEditor() != nullptr)
        paintView();
}

// Draws the view into an image that is thrown away; what counts is that painting records where
// each analysis token was drawn. A view without a size is left alone, as no image can be made for
// it, and the tokens keep whatever bounds they had.
void Session::paintView()
{
    if (view->getWidth() <= 0 || view->getHeight() <= 0)
        return;
    juce::Image image (juce::Image::ARGB, view->getWidth(), view->getHeight(), true);
    juce::Graphics g (image);
    view->paintEntireComponent (g, false);
}

// Turns a backslash followed by n into a newline and, if returns is set, one followed by r into a
// carriage return. Working on bytes is sound because these characters are ASCII and do not occur
// inside a longer UTF-8 sequence. A doubled backslash is no escape: of \\n the first backslash is
// kept and the rest becomes a newline.
juce::String withLineEscapes (const juce::String& text, bool returns)
{
    // In one pass: the framework's replace copies the rest of the text for each escape.
    const char* bytes = text.toRawUTF8();
    const auto size = text.getNumBytesAsUTF8();
    std::string written;
    written.reserve (size);
    for (size_t i = 0; i < size; ++i)
    {
        // The last byte is paired with a zero, so a backslash at the end of the text is copied as
        // it is.
        const char next = i + 1 < size ? bytes[i + 1] : '\0';
        if (bytes[i] == '\\' && (next == 'n' || (returns && next == 'r')))
        {
            written += next == 'n' ? '\n' : '\r';
            ++i;
        }
        else
            written += bytes[i];
    }
    return juce::String::fromUTF8 (written.data(), (int) written.size());
}

// Climbs from the area to the outermost one and puts each index in front, so element 5 inside
// element 2 gives "2/5". Areas that do not show an element of a buffer add nothing. A null area
// gives "-".
juce::String pathOf (const AreaBase* area)
{
    if (area == nullptr)
        return "-";
    juce::StringArray parts;
    for (auto* a = area; a != nullptr; a = a->enclosingElementArea())
        if (a->showsBufferElement())
            parts.insert (0, juce::String (a->getElementIndex()));
    return parts.joinIntoString ("/");
}

// Walks the chain of areas and compares written paths, so the path must be spelled as pathOf
// spells it: "02/5" finds nothing. If several areas show one element, the first wins. Callers hold
// the layout lock, also while they use the result, because it points into the layout.
AreaBase* findByPath (LayoutEngine& engine, const juce::String& path)
{
    for (auto* a = engine.getRoot(); a != nullptr; a = a->next())
        if (a->showsBufferElement() && pathOf (a) == path)
            return a;
    return nullptr;
}

juce::StringArray Session::describe()
{
    juce::StringArray lines;
    // Held to the end, since the caret and selection refer to areas that a layout could replace.
    ScopedLayoutLock lock;
    auto& caret = view->getCursor();
    if (caret.getArea() == nullptr)
        lines.add ("caret none");
    else
        lines.add ("caret " + pathOf (caret.getArea()) + (caret.isBefore() ? " before" : " after"));

    auto& selection = view->getSelection();
    if (selection.hasSelection())
    {
        // Put in document order, so the output does not depend on the direction in which the
        // selection was made.
        auto [lo, hi] = selection.orderedRange();
        lines.add ("selection " + pathOf (lo) + ".." + pathOf (hi));
    }
    else
    {
        lines.add ("selection none");
    }

    // The zoom is written with four decimals, so 1.1 prints as 1.1000.
    lines.add ("view " + juce::String (view->getWidth()) + " " + juce::String (view->getHeight()) + " zoom "
               + juce::String (view->getDocument() != nullptr ? view->getDocument()->getZoom() : 1.0f, 4));
    if (auto* editor = view->getTokenEditor())
        lines.add ("editor \"" + editor->getText() + "\"");
    else
        lines.add ("editor none");
    return lines;
}

// Offers a key first to the editor, then to its text field and at last to the view, and tells
// whether one of them took it. It needs an open token editor: callers test for one before each
// key.
bool Session::pressInEditor (const juce::KeyPress& key)
{
    // Handling a key may close the editor and destroy it. This pointer then becomes null, while
    // the reference to its field would dangle, so it is tested before the field is read again.
    juce::Component::SafePointer<AnalysisTokenEditor> editor (view->getTokenEditor());
    auto& field = editor->getTextEditor();
    if (editor->keyPressed (key, &field))
        return true;
    if (key.isKeyCode (juce::KeyPress::returnKey))
    {
        // A one-line field only reports the return key.
        editor->textEditorReturnKeyPressed (field);
        return true;
    }
    const auto before = field.getText();
    if (field.keyPressed (key))
    {
        // The field reports a change to its listeners by a posted message, which would not arrive
        // before the next key of a script, so the editor is told directly. Comparing the texts
        // keeps keys that only move the caret from counting as changes.
        if (editor != nullptr && field.getText() != before)
            editor->textEditorTextChanged (field);
        return true;
    }
    return view->keyPressed (key);
}

namespace
{
// An analysis token as the last painting drew it, with the system that shows it.
struct DrawnToken
{
    graph::AnalysisToken* token;
    int system;
    // In the score's own units, where 1 is 100 units of the layout and y grows upward, with the
    // corners put in order.
    Box2 bounds;
};

// The score's drawn analysis tokens in reading order; the caller holds the layout lock and
// the score's lock.
std::vector<DrawnToken> drawnTokens (Vl2NotationFlow& flow)
{
    // A score without laid out systems or without music gives an empty list, not an error.
    std::vector<DrawnToken> drawn;
    if (flow.regions.empty() || flow.getMusic() == nullptr)
        return drawn;
    std::vector<graph::Node*> nodes;
    std::vector<graph::Link*> links;
    flow.getMusic()->collectNodesAndLinks (nodes, links, nullptr, 0, -1);
    for (auto* node : nodes)
    {
        auto* token = dynamic_cast<graph::AnalysisToken*> (node);
        // Graphics are kept on the stamp of the token's island. A token without an island, or
        // whose island has no stamp, has not been drawn and is left out.
        auto* island = token != nullptr ? token->island() : nullptr;
        auto* s = island != nullptr ? modern::stamp (*static_cast<graph::MusicNode*> (island)) : nullptr;
        if (s == nullptr)
            continue;
        // The first graphic of the token with usable bounds stands for it, and the break keeps a
        // token made of several graphics from being listed twice. Bounds with a negative x at
        // either corner are passed over.
        for (auto& item : s->graphics)
            if (item->node == token && ! item->drawnBounds.isEmpty() && item->drawnBounds.a.x >= 0.0f
                && item->drawnBounds.b.x >= 0.0f)
            {
                auto b = item->drawnBounds;
                b.order();
                // The system as the score finds it when it moves its editor.
                const float sy = flow.regions.front()->size.y - 100.0f * b.a.y;
                // Stays 0 if no system reaches down that far.
                int system = 0;
                for (std::size_t i = 0; i < flow.regions.size(); ++i)
                    if (flow.regions[i]->top + flow.regions[i]->size.y > sy)
                    {
                        system = static_cast<int> (i);
                        break;
                    }
                drawn.push_back ({ token, system, b });
                break;
            }
    }
    // System first, then the left edge, which is reading order and fixes the number N of the token
    // command. The stable sort leaves tokens with equal edges in the order the music lists them,
    // so numbers do not change between runs.
    std::stable_sort (drawn.begin(), drawn.end(), [] (const DrawnToken& l, const DrawnToken& r) {
        return l.system != r.system ? l.system < r.system : l.bounds.a.x < r.bounds.a.x;
    });
    return drawn;
}
} // namespace

// Converts a token's bounds into the point of the view where a click hits its middle. The area
// that shows the token's system is looked for along the chain, by score and index; without one, or
// with an index outside the regions, there is no point to give.
std::optional<juce::Point<float>> drawnCentre (Veltrana2NotationArea& area, int system, const Box2& bounds)
{
    auto* flow = area.getNotation();
    const Veltrana2NotationSystemArea* shown = nullptr;
    for (AreaBase* a = area.chainStart(); a != nullptr && shown == nullptr; a = a->next())
        if (auto* s = dynamic_cast<Veltrana2NotationSystemArea*> (a);
            s != nullptr && s->getNotation() == flow && s->getSystemIndex() == system)
            shown = s;
    if (shown == nullptr || system < 0 || static_cast<std::size_t> (system) >= flow->regions.size())
        return std::nullopt;
    const float top = flow->regions[static_cast<std::size_t> (system)]->top;
    // Adding both edges and halving gives the middle. Bounds from x 1.0 to 1.5 lie 125 right of
    // minX. With maxY 700, a system top of 250 and y from -2.0 to -1.8, the result is 700 + 190 -
    // 250 = 640: subtracting top undoes the system's offset within the score.
    return juce::Point<float> (shown->getBounds().minX + 100.0f * (bounds.a.x + bounds.b.x) / 2.0f,
                               shown->getBounds().maxY - 100.0f * (bounds.a.y + bounds.b.y) / 2.0f - top);
}

// Like findByPath, but passes over areas that are not a score with its notation, so a path to
// another kind of element gives null. The caller holds the layout lock.
Veltrana2NotationArea* Session::scoreArea (const juce::String& path)
{
    for (auto* a = view->getLayoutEngine()->getRoot(); a != nullptr; a = a->next())
        if (auto* n = dynamic_cast<Veltrana2NotationArea*> (a); n != nullptr && n->getNotation() != nullptr && pathOf (n) == path)
            return n;
    return nullptr;
}

// Clicks the n-th drawn token, counted from 1, through the same press and release as a mouse
// would. Returns an error text, or an empty string once the click has been made.
juce::String Session::clickToken (const juce::String& path, int n)
{
    float x = 0.0f, y = 0.0f;
    // Brings the drawn bounds up to date before they are read.
    paintView();
    {
        // Both locks cover just the search. Only the two numbers leave the block, so the click
        // runs with the locks released and no pointer into the layout is kept across it.
        ScopedLayoutLock lock (view->getLayoutEngine());
        auto* area = scoreArea (path);
        if (area == nullptr)
            return "no score at " + path;
        auto* flow = area->getNotation();
        ScopedObjectLock objectLock (*flow);
        const auto drawn = drawnTokens (*flow);
        // 0, negative numbers and numbers past the end get a message with the count, which tells
        // the script's writer the valid range.
        if (n < 1 || n > static_cast<int> (drawn.size()))
            return "the score at " + path + " has " + juce::String (drawn.size()) + " drawn analysis tokens";

        const auto& chosen = drawn[static_cast<std::size_t> (n - 1)];
        const auto centre = drawnCentre (*area, chosen.system, chosen.bounds);
        if (! centre)
            return "the system of token " + juce::String (n) + " is not laid out";
        x = centre->x;
        y = centre->y;
    }
    const juce::ModifierKeys button (juce::ModifierKeys::leftButtonModifier);
    view->pressAt (x, y, button);
    view->releaseAt (x, y, {});
    return {};
}

juce::String Session::describeAnswers (const juce::String& path, juce::String& line)
{
    paintView();
    ScopedLayoutLock lock (view->getLayoutEngine());
    auto* area = scoreArea (path);
    if (area == nullptr)
        return "no score at " + path;
    auto* flow = area->getNotation();
    ScopedObjectLock objectLock (*flow);
    // Follows from the score being an assessment, not from the role set on the host, so the role
    // command does not change these answers.
    const auto role = flow->isAssessment() ? AnalysisTokenEditorLogic::Role::student : AnalysisTokenEditorLogic::Role::teacher;
    const auto* info = flow->getMusic() != nullptr ? &flow->getMusic()->scoreInfo : nullptr;
    line = "answers";
    for (const auto& d : drawnTokens (*flow))
    {
        // What an editor would show, without one: the logic only reads the token.
        const AnalysisTokenEditorLogic shown (*d.token, flow->theoryLineDisplayStyle, role, info);
        // An empty answer becomes "-", so the words stay in step with the token numbers: "answers
        // V7 - I" says that the second token is blank.
        line << " " << (shown.fieldText().isEmpty() ? juce::String ("-") : shown.fieldText());
    }
    return {};
}

// Reads a progression text next to the document, turns it into a score and puts it in at the
// caret. The steps that can fail on the file come first, so an unreadable text changes nothing in
// the document.
juce::String Session::insertScore (const juce::String& fileName)
{
    const auto file = document->getFile().getParentDirectory().getChildFile (fileName);
    menc::Score score;
    juce::String error;
    if (! progression::readFile (file, score, error))
        return error;
    auto music = std::make_unique<menc::Music> (graph::analysisNodeFactory());
    if (! music->walk (score, true))
        return fileName + ": the voices do not line up";
    // release() gives up the unique pointer's hold on the music in favour of the flow, which is
    // itself held by a counted pointer from here on.
    Vl2NotationFlow::Ptr flow (new Vl2NotationFlow (resources.engraving, &document->getDocumentProxy(), music.release()));
    auto element = NotationElement::make();
    // The element gets its notation before it is inserted, so the view never meets a score element
    // without a score.
    document->setNotation (element, flow.get(), nullptr);
    if (! view->insertElementAtCaret (element).isValid())
        return "the caret is not in the document's own text";
    return {};
}

namespace
{
// The text of a buffer's glyphs, without its terminator, a newline written as \n.
juce::String bufferText (const DocumentBuffer& buffer)
{
    juce::MemoryOutputStream text; // a string grown by each character would be copied for each
    const int size = static_cast<int> (buffer.size());
    for (int i = 0; i < size; ++i)
    {
        const auto tree = buffer.getElementTree (i);
        const int c = DocumentBufferElement::getCharacter (tree);
        if (c == 0)
            continue;
        // The last element counts as the terminator only if its stored character is 0 or missing.
        // Text that ends in a real glyph keeps that glyph.
        if (i == size - 1 && static_cast<int> (tree.getProperty ("character", 0)) == 0)
            continue; // the terminator
        // Written as a backslash and an n, because dump promises one line per element.
        if (c == 10)
            text << "\\n";
        else
            text.appendUTF8Char (static_cast<juce::juce_wchar> (c));
    }
    return text.toUTF8();
}
} // namespace

// Lists every element of the document's own buffer with the index that paths use, so a line of the
// dump can be turned into a path. The caller holds the layout lock.
juce::StringArray Session::dumpBuffer()
{
    juce::StringArray lines;
    auto* buffer = Element::getBuffer (view->getDocumentTree());
    if (buffer == nullptr)
        return lines;
    const int size = static_cast<int> (buffer->size());
    for (int i = 0; i < size; ++i)
    {
        const auto tree = buffer->getElementTree (i);
        auto entry = juce::String (i) + " " + tree.getType().toString();
        // A text box shows the whole text of its inner buffer on its one line, such as 3
        // vl2textBox "ab". A glyph shows its character if it has one stored that is not 0, and
        // other elements show just their type.
        if (auto* inner = Element::getBuffer (tree); inner != nullptr && tree.hasType ("vl2textBox"))
            entry << " \"" << bufferText (*inner) << "\"";
        else if (const int c = DocumentBufferElement::getCharacter (tree); c > 0 && tree.hasProperty ("character")
                                                                           && static_cast<int> (tree["character"]) != 0)
            entry << " \"" << (c == 10 ? juce::String ("\\n") : juce::String::charToString (static_cast<juce::juce_wchar> (c))) << "\"";
        lines.add (entry);
    }
    return lines;
}

namespace
{
// Accepts only characters that occur in plain decimal numbers, which keeps words such as nan and
// inf out. The last test refuses an exponent too large for a double.
bool parseNumber (const juce::String& token, double& value)
{
    auto t = token.trim();
    if (t.isEmpty() || ! t.containsOnly ("0123456789.-+eE"))
        return false;
    value = t.getDoubleValue();
    return std::isfinite (value);
}

// Gives the framework's code for a key name, or 0 for an unknown one. Names are matched in lower
// case as listed; a single letter or digit gives its upper case code, so both "a" and "A" give 65.
int keyCodeOf (const juce::String& name)
{
    static const std::pair<const char*, int> namedKeys[] = {
        { "left", juce::KeyPress::leftKey },           { "right", juce::KeyPress::rightKey },
        { "up", juce::KeyPress::upKey },               { "down", juce::KeyPress::downKey },
        { "backspace", juce::KeyPress::backspaceKey }, { "delete", juce::KeyPress::deleteKey },
        { "return", juce::KeyPress::returnKey },       { "tab", juce::KeyPress::tabKey },
        { "home", juce::KeyPress::homeKey },           { "end", juce::KeyPress::endKey },
    };
    for (const auto& [keyName, code] : namedKeys)
        if (name == keyName)
            return code;
    if (name.length() == 1 && juce::CharacterFunctions::isLetterOrDigit (name[0]))
        return static_cast<int> (juce::CharacterFunctions::toUpperCase (name[0]));
    return 0;
}
} // namespace

// Carries out one line and returns an error text, or an empty string. Lines of output go to out,
// among them "key not taken" and "nothing to undo", which do not stop a script as an error does.
// Arguments are checked before a command acts, and an error returns without settle.
juce::String Session::run (const juce::String& rawLine, juce::StringArray& out)
{
    // The comment is cut off before the command is known, so a # also ends the text of type and
    // clipboard.
    auto line = rawLine.upToFirstOccurrenceOf ("#", false, false).trim();
    if (line.isEmpty())
        return {};

    auto words = juce::StringArray::fromTokens (line, " \t", "");
    words.removeEmptyStrings();
    const auto command = words[0];
    const int count = words.size() - 1;

    // Checks the index itself, so a command may ask for a word that was not given and simply gets
    // false.
    auto number = [&] (int i, double& v) { return i < words.size() && parseNumber (words[i], v); };

    if (command == "click" || command == "drag" || command == "release" || command == "press")
    {
        double x = 0, y = 0;
        if (! number (1, x) || ! number (2, y) || count > 3 || (count == 3 && words[3] != "shift"))
            return command + " needs X Y [shift]";
        // The shift key stays in force for the release below, while the button is taken off, as
        // the framework reports a real release.
        const auto mods = count == 3 ? juce::ModifierKeys (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier)
                                     : juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        const auto fx = static_cast<float> (x), fy = static_cast<float> (y);
        // A click is a press and a release on one line. Given as separate commands, press, drag
        // and release let a script build a longer drag and look at the state in between.
        if (command == "click" || command == "press")
            view->pressAt (fx, fy, mods);
        if (command == "drag")
            view->dragTo (fx, fy, mods);
        if (command == "click" || command == "release")
            view->releaseAt (fx, fy, mods.withoutMouseButtons());
    }
    else if (command == "key")
    {
        if (count != 1)
            return "key needs one key, such as shift+ctrl+right";
        // The last part is the key and those before it are modifiers, so shift+ctrl+right sets two
        // bits and looks up "right".
        auto parts = juce::StringArray::fromTokens (words[1], "+", "");
        int mods = 0;
        for (int i = 0; i < parts.size() - 1; ++i)
        {
            if (parts[i] == "shift")
                mods |= juce::ModifierKeys::shiftModifier;
            else if (parts[i] == "ctrl")
                mods |= juce::ModifierKeys::ctrlModifier;
            else if (parts[i] == "alt")
                mods |= juce::ModifierKeys::altModifier;
            else
                return "unknown modifier " + parts[i];
        }
        const int code = keyCodeOf (parts[parts.size() - 1]);
        if (code == 0)
            return "unknown key " + parts[parts.size() - 1];
        // The view and the editor read typed text from the character, not from the code. A letter
        // without shift becomes lower case, 65 + 32 = 97 for "a"; with shift it stays upper case.
        // Codes from 128 up are keys such as the arrows, which type nothing.
        auto character = code >= 'A' && code <= 'Z' && (mods & juce::ModifierKeys::shiftModifier) == 0
                             ? static_cast<juce::juce_wchar> (code + 32)
                             : static_cast<juce::juce_wchar> (code < 128 ? code : 0);
        // These keys need their own values: backspace has a code below 128 and would otherwise
        // carry it as typed text.
        if (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey)
            character = 0;
        else if (code == juce::KeyPress::returnKey)
            character = '\r';
        else if (code == juce::KeyPress::tabKey)
            character = '\t';
        const juce::KeyPress press (code, juce::ModifierKeys (mods), character);
        if (! (view->getTokenEditor() != nullptr ? pressInEditor (press) : view->keyPressed (press)))
            out.add ("key not taken");
    }
    else if (command == "type")
    {
        // Taken from the line and not from the split words, so that several spaces inside the text
        // survive; those around it are trimmed.
        auto text = line.fromFirstOccurrenceOf ("type", false, false).trimStart();
        if (text.isEmpty())
            return "type needs TEXT";
        text = withLineEscapes (text, false);
        // The editor is looked up again for each character, since one may open or close it and the
        // rest must then go to the new receiver. A newline is sent as the return key with a
        // carriage return, as a keyboard sends it.
        for (auto c : text)
        {
            const auto keyCode = c == '\n' ? juce::KeyPress::returnKey : static_cast<int> (c);
            const auto typed = c == '\n' ? juce::juce_wchar ('\r') : c;
            const juce::KeyPress press (keyCode, juce::ModifierKeys(), typed);
            if (! (view->getTokenEditor() != nullptr ? pressInEditor (press) : view->keyPressed (press)))
                out.add ("key not taken");
        }
    }
    else if (command == "token")
    {
        double n = 0;
        if (count != 2 || ! number (2, n))
            return "token needs PATH N";
        if (auto error = clickToken (words[1], static_cast<int> (n)); error.isNotEmpty())
            return error;
    }
    else if (command == "image")
    {
        if (count != 1)
            return "image needs FILE.png";
        if (view->getWidth() <= 0 || view->getHeight() <= 0)
            return "the view has no size";
        juce::Image image (juce::Image::ARGB, view->getWidth(), view->getHeight(), true);
        {
            // Its own scope, so that the drawing is finished before the image is encoded.
            juce::Graphics g (image);
            view->paintEntireComponent (g, false);
        }
        // Relative to the working folder, unlike the score command, which starts from the
        // document's folder.
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (words[1]);
        // The stream would otherwise write after the old content and leave the old picture at the
        // front of the file.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, stream))
            return "cannot write " + words[1];
    }
    else if (command == "answers")
    {
        if (count != 1)
            return "answers needs PATH";
        juce::String answers;
        if (auto error = describeAnswers (words[1], answers); error.isNotEmpty())
            return error;
        out.add (answers);
    }
    else if (command == "score")
    {
        if (count != 1)
            return "score needs FILE";
        if (auto error = insertScore (words[1]); error.isNotEmpty())
            return error;
    }
    else if (command == "style" || command == "set")
    {
        // A property written as the inspector panels write it: one undoable step; the
        // typing style's property reaches the selected text.
        const int first = command == "style" ? 1 : 2;
        // The name is tested before it becomes an Identifier, which must not be made from an
        // invalid name. The count comes first, so the word is known to exist.
        if (count != first + 1 || ! juce::Identifier::isValidIdentifier (words[first]))
            return command == "style" ? "style needs PROPERTY VALUE" : "set needs PATH PROPERTY VALUE";
        const auto& text = words[first + 1];
        double numeric = 0;
        // The order decides the type stored: true and false become booleans, a number such as 12 a
        // double, and anything else stays text.
        const juce::var value = text == "true" ? juce::var (true)
                                : text == "false" ? juce::var (false)
                                : parseNumber (text, numeric) ? juce::var (numeric)
                                                              : juce::var (text);
        auto& undo = document->getUndoManager();
        ScopedLayoutLock lock (view->getLayoutEngine());
        // A ValueTree refers to shared data, so setting a property on target below changes the
        // typing style, or the element, itself.
        juce::ValueTree target = document->getTypingAttributes();
        if (command == "set")
        {
            auto* area = findByPath (*view->getLayoutEngine(), words[1]);
            if (area == nullptr)
                return "no element at " + words[1];
            target = area->getElementTree();
        }
        // Begun after the path has been found, so the write stands as an undo step of its own,
        // apart from the edits before it.
        undo.beginNewTransaction();
        target.setProperty (juce::Identifier (words[first]), value, &undo);
    }
    else if (command == "undo" || command == "redo")
    {
        if (count != 0)
            return command + " takes nothing";
        if (! (command == "undo" ? view->undo() : view->redo()))
            out.add ("nothing to " + command);
    }
    else if (command == "cut" || command == "copy" || command == "paste")
    {
        if (count != 0)
            return command + " takes nothing";
        const bool done = command == "paste" ? view->getCursor().paste() : view->getSelection().copySelection (command == "cut");
        if (! done)
            out.add ("nothing to " + command);
    }
    else if (command == "clipboard")
    {
        auto text = line.fromFirstOccurrenceOf ("clipboard", false, false).trimStart();
        if (text.isEmpty())
            return "clipboard needs TEXT";
        // Plays the part of text copied in another program, so a later paste can be tested without
        // the system's clipboard.
        host.clipboard->systemText = withLineEscapes (text, true);
    }
    else if (command == "dump")
    {
        if (count != 0)
            return "dump takes nothing";
        ScopedLayoutLock lock;
        out.addArray (dumpBuffer());
    }
    else if (command == "caret")
    {
        if (count != 2 || (words[2] != "before" && words[2] != "after"))
            return "caret needs PATH before|after";
        // The area found by its path is used right to the end of the command, so the lock is held
        // throughout.
        ScopedLayoutLock lock (view->getLayoutEngine());
        auto* area = findByPath (*view->getLayoutEngine(), words[1]);
        if (area == nullptr)
            return "no element at " + words[1];
        auto& caret = view->getCursor();
        // Focus inside a score is given up before the caret moves. The selection starts at the
        // caret last, after its update, so it takes the new position.
        caret.clearScoreFocus();
        caret.setArea (area, words[2] == "before" ? Cursor::Edge::leading : Cursor::Edge::trailing);
        caret.setLineEndMode (2);
        caret.update (true);
        view->getSelection().startAt (caret);
    }
    else if (command == "zoom")
    {
        double z = 0;
        if (count != 1 || ! parseNumber (words[1], z))
            return "zoom needs a number";
        // The number is passed on as given, without the limits that the window's zoom keys apply.
        ScopedLayoutLock lock;
        view->getDocument()->setZoom (static_cast<float> (z));
    }
    else if (command == "size")
    {
        double w = 0, h = 0;
        if (count != 2 || ! number (1, w) || ! number (2, h))
            return "size needs W H";
        // The host keeps the same size that the view is given, so both agree on the viewport.
        host.viewport = std::pair<int, int> { static_cast<int> (w), static_cast<int> (h) };
        view->setViewBounds (static_cast<int> (w), static_cast<int> (h));
    }
    else if (command == "fit")
    {
        double w = 0, h = 0;
        if (count != 3 || (words[1] != "width" && words[1] != "page") || ! number (2, w) || ! number (3, h))
            return "fit needs width|page W H";
        {
            // The mode is set first and the lock released, then the bounds supply the size to fit:
            // "fit width 900 700" sets mode 1 and then a viewport of 900 x 700.
            ScopedLayoutLock lock;
            view->getDocument()->setZoomMode (words[1] == "width" ? 1 : 2);
        }
        host.viewport = std::pair<int, int> { static_cast<int> (w), static_cast<int> (h) };
        view->setViewBounds (static_cast<int> (w), static_cast<int> (h));
    }
    else if (command == "role")
    {
        if (count != 1 || (words[1] != "student" && words[1] != "teacher"))
            return "role needs student|teacher";
        host.setRole (words[1] == "student" ? 1 : 4);
    }
    else if (command == "print")
    {
        if (count != 0)
            return "print takes nothing";
        out.addArray (describe());
    }
    else if (command == "calls")
    {
        // Runs the message loop briefly, so that requests posted as messages are recorded before
        // the list is printed. Clearing it afterwards makes the next calls show only what is new.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        for (const auto& c : host.calls)
            out.add ("call " + c);
        host.calls.clear();
    }
    else
    {
        return "unknown command " + command;
    }

    // Reached by every command that did not fail, including those that only print, so the next
    // line starts from a finished layout.
    settle();
    return {};
}
} // namespace viewscript

#include "tools/view-document/ViewScript.h"

#include "document/LayoutLock.h"
#include "layout/AreaBase.h"

#include <cstring>

namespace viewscript
{
//==============================================================================
RecordingHost::RecordingHost() { userData.setProperty ("role", 4, nullptr); }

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
    host.textResources = &resources.fonts;
}

Session::~Session()
{
    view.reset();
    document.reset();
}

juce::String Session::open (const juce::File& file, const juce::String& shownName)
{
    juce::MemoryBlock bytes;
    if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
        return shownName + ":0: cannot read the file";
    if (bytes.getSize() < 4 || std::memcmp (bytes.getData(), "Q3s1", 4) != 0)
        return shownName + ":0: not a document (no Q3s1 magic)";

    DocumentServices services;
    services.notations = &notations;
    document = std::make_unique<Document> (services);
    juce::MemoryInputStream stream (static_cast<const char*> (bytes.getData()) + 4, bytes.getSize() - 4, false);
    if (auto loaded = document->loadFromStream (stream); loaded.failed())
        return shownName + ":0: " + loaded.getErrorMessage();
    document->setFile (file);

    view = std::make_unique<DocumentView> (document.get(), host);
    settle();
    return {};
}

void Session::settle() { view->finishLayoutNow (thread); }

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
    ScopedLayoutLock lock;
    auto& caret = view->getCursor();
    if (caret.getArea() == nullptr)
        lines.add ("caret none");
    else
        lines.add ("caret " + pathOf (caret.getArea()) + (caret.isBefore() ? " before" : " after"));

    auto& selection = view->getSelection();
    if (selection.hasSelection())
    {
        auto [lo, hi] = selection.orderedRange();
        lines.add ("selection " + pathOf (lo) + ".." + pathOf (hi));
    }
    else
    {
        lines.add ("selection none");
    }

    lines.add ("view " + juce::String (view->getWidth()) + " " + juce::String (view->getHeight()) + " zoom "
               + juce::String (view->getDocument() != nullptr ? view->getDocument()->getZoom() : 1.0f, 4));
    return lines;
}

namespace
{
// The text of a buffer's glyphs, without its terminator, a newline written as \n.
juce::String bufferText (const DocumentBuffer& buffer)
{
    juce::String text;
    const int size = static_cast<int> (buffer.size());
    for (int i = 0; i < size; ++i)
    {
        const auto tree = buffer.getElementTree (i);
        const int c = DocumentBufferElement::getCharacter (tree);
        if (c == 0)
            continue;
        if (i == size - 1 && static_cast<int> (tree.getProperty ("character", 0)) == 0)
            continue; // the terminator
        text += c == 10 ? juce::String ("\\n") : juce::String::charToString (static_cast<juce::juce_wchar> (c));
    }
    return text;
}
} // namespace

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
bool parseNumber (const juce::String& token, double& value)
{
    auto t = token.trim();
    if (t.isEmpty() || ! t.containsOnly ("0123456789.-+eE"))
        return false;
    value = t.getDoubleValue();
    return std::isfinite (value);
}

int keyCodeOf (const juce::String& name)
{
    if (name == "left")
        return juce::KeyPress::leftKey;
    if (name == "right")
        return juce::KeyPress::rightKey;
    if (name == "up")
        return juce::KeyPress::upKey;
    if (name == "down")
        return juce::KeyPress::downKey;
    if (name == "backspace")
        return juce::KeyPress::backspaceKey;
    if (name == "delete")
        return juce::KeyPress::deleteKey;
    if (name == "return")
        return juce::KeyPress::returnKey;
    if (name == "tab")
        return juce::KeyPress::tabKey;
    if (name.length() == 1 && juce::CharacterFunctions::isLetterOrDigit (name[0]))
        return static_cast<int> (juce::CharacterFunctions::toUpperCase (name[0]));
    return 0;
}
} // namespace

juce::String Session::run (const juce::String& rawLine, juce::StringArray& out)
{
    auto line = rawLine.upToFirstOccurrenceOf ("#", false, false).trim();
    if (line.isEmpty())
        return {};

    auto words = juce::StringArray::fromTokens (line, " \t", "");
    words.removeEmptyStrings();
    const auto command = words[0];
    const int count = words.size() - 1;

    auto number = [&] (int i, double& v) { return i < words.size() && parseNumber (words[i], v); };

    if (command == "click" || command == "drag" || command == "release" || command == "press")
    {
        double x = 0, y = 0;
        if (! number (1, x) || ! number (2, y) || count > 3 || (count == 3 && words[3] != "shift"))
            return command + " needs X Y [shift]";
        const auto mods = count == 3 ? juce::ModifierKeys (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier)
                                     : juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        const auto fx = static_cast<float> (x), fy = static_cast<float> (y);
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
        auto character = code >= 'A' && code <= 'Z' && (mods & juce::ModifierKeys::shiftModifier) == 0
                             ? static_cast<juce::juce_wchar> (code + 32)
                             : static_cast<juce::juce_wchar> (code < 128 ? code : 0);
        if (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey)
            character = 0;
        else if (code == juce::KeyPress::returnKey)
            character = '\r';
        else if (code == juce::KeyPress::tabKey)
            character = '\t';
        if (! view->keyPressed (juce::KeyPress (code, juce::ModifierKeys (mods), character)))
            out.add ("key not taken");
    }
    else if (command == "type")
    {
        auto text = line.fromFirstOccurrenceOf ("type", false, false).trimStart();
        if (text.isEmpty())
            return "type needs TEXT";
        text = text.replace ("\\n", "\n");
        for (auto c : text)
        {
            const auto keyCode = c == '\n' ? juce::KeyPress::returnKey : static_cast<int> (c);
            const auto typed = c == '\n' ? juce::juce_wchar ('\r') : c;
            if (! view->keyPressed (juce::KeyPress (keyCode, juce::ModifierKeys(), typed)))
                out.add ("key not taken");
        }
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
        host.clipboard->systemText = text.replace ("\\n", "\n");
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
        ScopedLayoutLock lock (view->getLayoutEngine());
        auto* area = findByPath (*view->getLayoutEngine(), words[1]);
        if (area == nullptr)
            return "no element at " + words[1];
        auto& caret = view->getCursor();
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
        ScopedLayoutLock lock;
        view->getDocument()->setZoom (static_cast<float> (z));
    }
    else if (command == "size")
    {
        double w = 0, h = 0;
        if (count != 2 || ! number (1, w) || ! number (2, h))
            return "size needs W H";
        host.viewport = std::pair<int, int> { static_cast<int> (w), static_cast<int> (h) };
        view->setViewBounds (static_cast<int> (w), static_cast<int> (h));
    }
    else if (command == "fit")
    {
        double w = 0, h = 0;
        if (count != 3 || (words[1] != "width" && words[1] != "page") || ! number (2, w) || ! number (3, h))
            return "fit needs width|page W H";
        {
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
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        for (const auto& c : host.calls)
            out.add ("call " + c);
        host.calls.clear();
    }
    else
    {
        return "unknown command " + command;
    }

    settle();
    return {};
}
} // namespace viewscript

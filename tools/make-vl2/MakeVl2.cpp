// make-vl2: builds a previous-generation document file from a text description, or prints
// the object model of such a file.
//
//   make-vl2 DESCRIPTION OUT.vlt
//   make-vl2 --dump FILE
//
// The description has one object a line, indented (by spaces) under the object it belongs
// to; "#" starts a comment line. A line is the class name, then KEY=VALUE per member by the
// member's archive key; a text value is written in double quotes (\" and \\ and \n inside).
// --dump prints a file in the same form, so its output is a description of the file.
//
//   Vl2DocumentFile version=3               optional first line: the outer record
//   Vl2Document AssignmentTime=900          the document; below it its page group, flow
//     Vl2PageGroup PageSize=1               objects and resources in order
//     Vl2TextBox Text="Hello"               fonts from Text when no Vl2Font lines follow
//       Vl2TextStyling TextSize=14
//     Vl2MultipleChoiceFlow text="Which?"
//       Vl2MultipleChoiceItem text="yes" isCorrect=true
//     Vl2ImageFlow ImageId=picture          an identifier: 32 hex digits, or any name
//     Vl2NotationFlow progression=cadence.txt   a check-progression exercise
//     Vl2ImageResource Uuid=picture file=picture.jpg
//     Vl2VideoResource Data="https://example.org/v"
//
// Values: numbers; true or false; colours as r,g,b,a; lists as a,b,c ([] when empty);
// "Data" as a quoted text, none, or (when dumped) bytes:N. A file name is taken relative
// to the description. Exit 0 on success, 2 on bad input with a message naming the file and
// line.

#include "analysis/graph/AnalysisToken.h"
#include "document/Vl2NotationFlow.h"
#include "legacy/Vl2Archive.h"
#include "tools/common/ArchivePlace.h"
#include "tools/progression/ProgressionText.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <charconv>
#include <functional>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace
{
// Made on the first call and kept until the program ends, so flows that were built with a
// reference to it cannot outlive it. Reading a file and building a notation flow share this one
// object.
const modern::EngravingContext& engravingContext()
{
    static modern::EngravingContext context;
    return context;
}

//==============================================================================
// Values as text.
std::string quote (const juce::String& text)
{
    // The inverse of the quoted branch in parseLine. A quote or a backslash gets a backslash in
    // front, so a"b becomes "a\"b".
    std::string out = "\"";
    for (auto c : text.toStdString())
    {
        if (c == '"' || c == '\\')
            out += '\\';
        // A raw line break would split the object over two lines of the description, so it is
        // written as a backslash and the letter n.
        if (c == '\n')
        {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// Numbers go through to_chars, which ignores the locale and gives the shortest text that reads
// back as the same value: the float 0.1 prints as 0.1. That keeps a dump exact when it is used as
// a description.
template <class T>
std::string number (T value)
{
    if constexpr (std::is_same_v<T, bool>)
        return value ? "true" : "false";
    else
    {
        char buffer[64];
        const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value);
        return std::string (buffer, result.ptr);
    }
}

// Thrown by the value parsers, which know neither the line nor the key. Maker::apply catches it
// and throws a BadLine that has both.
struct BadValue : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Accepts a number only when the whole text is used up. For "12x" from_chars stops at the x, so
// the value is refused rather than cut to 12. A value too large for the member's type is refused
// as well, as is a fraction for a whole-number member.
template <class T>
T parseNumber (const std::string& text)
{
    if constexpr (std::is_same_v<T, bool>)
    {
        if (text == "true" || text == "1")
            return true;
        if (text == "false" || text == "0")
            return false;
        throw BadValue ("\"" + text + "\" is not true or false");
    }
    else
    {
        T value {};
        const auto result = std::from_chars (text.data(), text.data() + text.size(), value);
        if (result.ec != std::errc() || result.ptr != text.data() + text.size())
            throw BadValue ("\"" + text + "\" is not a number of this member");
        return value;
    }
}

// Both "[]" and an empty text give no parts. An empty place in the middle is kept as an empty
// part: "1,,2" gives three parts, and parseNumber then refuses the second.
std::vector<std::string> splitList (const std::string& text)
{
    std::vector<std::string> parts;
    if (text == "[]" || text.empty())
        return parts;
    std::stringstream in (text);
    std::string part;
    while (std::getline (in, part, ','))
        parts.push_back (part);
    return parts;
}

template <class T>
std::string numberList (const T* values, size_t count)
{
    // An empty list needs a visible form, since nothing after the equals sign would be hard to
    // see; splitList reads "[]" back as no parts.
    if (count == 0)
        return "[]";
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += (i > 0 ? "," : "") + number (values[i]);
    return out;
}

// For members of a fixed size: the number of parts has to match exactly, so a colour with three
// values is an error and the fourth is not filled in.
template <class T>
void parseNumberList (const std::string& text, T* values, size_t count)
{
    const auto parts = splitList (text);
    if (parts.size() != count)
        throw BadValue ("expected " + std::to_string (count) + " comma-separated values");
    for (size_t i = 0; i < count; ++i)
        values[i] = parseNumber<T> (parts[i]);
}

// An identifier: 32 hexadecimal digits as they stand, any other name hashed to one, so
// that the same name gives the same identifier on every line.
juce::Uuid identifier (const std::string& text)
{
    const juce::String s (text);
    // A dumped identifier has this form, so it comes back unchanged. A name such as "picture"
    // falls through to the hash, which is how an ImageId and a Uuid with the same name meet.
    if (s.length() == 32 && s.containsOnly ("0123456789abcdefABCDEF"))
        return juce::Uuid (s);
    // MD5 yields 16 bytes, just the size of a Uuid. It serves here as a repeatable way from a name
    // to a number, not as protection.
    const juce::MD5 digest (s.toUTF8());
    return juce::Uuid (static_cast<const juce::uint8*> (digest.getRawChecksumData().getData()));
}

//==============================================================================
// Members of an object by archive key: how each is shown and set.
struct Member
{
    std::string key;
    std::function<std::string()> show;
    std::function<void (const std::string&)> set;
};

// Serves whole numbers, fractions and booleans alike; the type of the referenced field decides how
// the text is read and which range is allowed.
template <class T>
Member num (const char* key, T& value)
{
    return { key, [&value] { return number (value); }, [&value] (const std::string& t) { value = parseNumber<T> (t); } };
}

// The two directions are not symmetric: show adds quotes and escapes, but set takes the plain
// text, because parseLine has undone them before.
Member text (const char* key, juce::String& value)
{
    return { key, [&value] { return quote (value); }, [&value] (const std::string& t) { value = juce::String::fromUTF8 (t.c_str()); } };
}

Member uuid (const char* key, juce::Uuid& value)
{
    return { key, [&value] { return value.toString().toStdString(); }, [&value] (const std::string& t) { value = identifier (t); } };
}

// Replaces the whole list and does not add to it. Parts may be hex identifiers and names mixed,
// since each goes through identifier on its own.
Member uuids (const char* key, std::vector<juce::Uuid>& value)
{
    return { key,
             [&value]
             {
                 if (value.empty())
                     return std::string ("[]");
                 std::string out;
                 for (size_t i = 0; i < value.size(); ++i)
                     out += (i > 0 ? "," : "") + value[i].toString().toStdString();
                 return out;
             },
             [&value] (const std::string& t)
             {
                 value.clear();
                 for (auto& part : splitList (t))
                     value.push_back (identifier (part));
             } };
}

Member colour (const char* key, ColourRGBA& c)
{
    return { key,
             [&c]
             {
                 const float v[4] = { c.red, c.green, c.blue, c.alpha };
                 return numberList (v, 4);
             },
             [&c] (const std::string& t)
             {
                 // Parsed into a local array first, so the colour changes only when all four
                 // values are good.
                 float v[4];
                 parseNumberList (t, v, 4);
                 c = ColourRGBA (v[0], v[1], v[2], v[3]);
             } };
}

template <class T, size_t N>
Member numbers (const char* key, std::array<T, N>& values)
{
    return { key, [&values] { return numberList (values.data(), N); },
             [&values] (const std::string& t) { parseNumberList (t, values.data(), N); } };
}

// Unlike numbers, this accepts a list of whatever length, because the vector grows to fit.
Member floats (const char* key, std::vector<float>& values)
{
    return { key, [&values] { return numberList (values.data(), values.size()); },
             [&values] (const std::string& t)
             {
                 values.clear();
                 for (auto& part : splitList (t))
                     values.push_back (parseNumber<float> (part));
             } };
}

// A dump shows just the size of the data, so a block of five bytes appears as bytes:5. When set,
// "none" removes the block, and other text is stored as its own bytes without a closing zero.
Member bytes (const char* key, std::unique_ptr<juce::MemoryBlock>& block)
{
    return { key, [&block] { return block == nullptr ? std::string ("none") : "bytes:" + std::to_string (block->getSize()); },
             [&block] (const std::string& t)
             {
                 if (t == "none")
                     block.reset();
                 else
                     block = std::make_unique<juce::MemoryBlock> (t.data(), t.size());
             } };
}

// An empty text stands for no element in both directions. The element is printed on a single line
// without the XML header, and then quoted, because its attributes contain quote characters.
Member xml (const char* key, std::unique_ptr<juce::XmlElement>& element)
{
    return { key,
             [&element]
             {
                 if (element == nullptr)
                     return std::string ("\"\"");
                 return quote (element->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
             },
             [&element] (const std::string& t)
             {
                 // parseXML returns null for text it cannot parse. Since an empty text also leads
                 // to null, the check below looks at the text as well to tell the two apart.
                 element = t.empty() ? nullptr : juce::parseXML (juce::String (t));
                 if (! t.empty() && element == nullptr)
                     throw BadValue ("the XML text does not parse");
             } };
}

//==============================================================================
// The classes: name and members.
std::vector<Member> membersOf (Vl2DocumentFile& f) { return { num ("version", f.version), xml ("metaData", f.metaData) }; }

// The overload is chosen by the object's type, and its list serves both directions: dump prints
// the members in this order, and Maker::apply looks them up by key. A field missing here can be
// neither shown nor set. Page group, flows and resources are absent because they have lines of
// their own.
std::vector<Member> membersOf (Vl2Document& d)
{
    return { num ("AssignmentType", d.assignmentType), num ("AssignmentTime", d.assignmentTime),
             num ("IncrementalGrading", d.incrementalGrading), num ("StudentRole", d.studentRole),
             numbers ("GradeDistribution", d.gradeDistribution), xml ("CodeSignData", d.codeSignData),
             num ("timeCounter", d.timeCounter), num ("countingState", d.countingState), num ("showGrade", d.showGrade) };
}

// The key is the archive's name and may differ from the field's, as with newMargins for margins.
// Descriptions use the key.
std::vector<Member> membersOf (Vl2PageGroup& p)
{
    return { num ("PageSize", p.pageSize), num ("IsPortrait", p.isPortrait), numbers ("newMargins", p.margins),
             num ("ZoomFactor", p.zoomFactor), numbers ("WorkspaceFocalFraction", p.workspaceFocalFraction),
             numbers ("PageFocalFraction", p.pageFocalFraction), num ("FocalPageIndex", p.focalPageIndex),
             num ("Layout", p.layout), numbers ("PositionInWorkspace", p.positionInWorkspace) };
}

std::vector<Member> membersOf (Vl2TextStyling& s)
{
    return { num ("TextStyle", s.textStyle), num ("TextSize", s.textSize), num ("TextJustification", s.textJustification),
             num ("TextBoxWidth", s.textBoxWidth), num ("TextBoxBorder", s.textBoxBorder),
             num ("TextBoxMargin", s.textBoxMargin), colour ("TextColor", s.textColour),
             colour ("BorderColor", s.borderColour), colour ("BackgroundColor", s.backgroundColour),
             num ("BulletStyle", s.bulletStyle) };
}

std::vector<Member> membersOf (Vl2Font& f)
{
    return { num ("Code", f.code), num ("Style", f.style), num ("PtSize", f.pointSize), colour ("Color", f.colour) };
}

std::vector<Member> membersOf (Vl2MultipleChoiceItem& i)
{
    return { text ("text", i.text), num ("isCorrect", i.isCorrect), num ("isSelected", i.isSelected),
             text ("explanation", i.explanation) };
}

// With an empty list, whatever KEY=VALUE stands on such a line is refused as an unknown member.
std::vector<Member> membersOf (Vl2FlowPageBreak&) { return {}; }
std::vector<Member> membersOf (Vl2FlowLineBreak& b) { return { num ("SizeX", b.sizeX), num ("SizeY", b.sizeY) }; }
std::vector<Member> membersOf (Vl2FlowLineSpacer& s) { return { num ("Height", s.height) }; }

std::vector<Member> membersOf (Vl2ImageFlow& f)
{
    return { uuids ("Attachments", f.attachments), uuid ("ImageId", f.imageId), num ("ImageSizeX", f.imageSizeX),
             num ("ImageSizeY", f.imageSizeY), num ("ScaleFactor", f.scaleFactor), num ("Justification", f.justification) };
}

std::vector<Member> membersOf (Vl2MultipleChoiceFlow& q)
{
    return { uuids ("Attachments", q.attachments), text ("text", q.text), num ("itemIndent", q.itemIndent),
             num ("points", q.points), num ("score", q.score), num ("isGraded", q.isGraded),
             num ("multiSelection", q.multiSelection), num ("numColumns", q.numColumns) };
}

// The styling and the fonts are not listed, since they are nested lines below the box: dumpFlow
// prints them and Maker::textBox reads them.
std::vector<Member> membersOf (Vl2TextBox& b)
{
    return { uuids ("Attachments", b.attachments), num ("studentCanEdit", b.studentCanEdit),
             text ("studentEditID", b.studentEditId), num ("IsMouseSensitive", b.isMouseSensitive), text ("Text", b.text) };
}

// The music is not a member, so a dump shows the settings of the exercise but not its notes. When
// making a file, the notes come from the progression key, which Maker::notation handles itself.
std::vector<Member> membersOf (Vl2NotationFlow& n)
{
    return { num ("Type", n.Type), num ("RandomWidth", n.RandomWidth), num ("RandomAccidentals", n.RandomAccidentals),
             num ("HideKeysig", n.HideKeysig), num ("GradingWeight", n.GradingWeight),
             num ("GradingPoints", n.GradingPoints), num ("PlaybackEnabled", n.PlaybackEnabled),
             num ("AnalysisType", n.analysisType), num ("TheoryLineDisplayStyle", n.theoryLineDisplayStyle),
             floats ("systemWidths", n.systemWidths), num ("lockSystems", n.lockSystems) };
}

// The file key of a description is not found here either; Maker::makeResource takes it out and
// fills the data from that file.
std::vector<Member> membersOf (Vl2ImageResource& r)
{
    return { uuid ("Uuid", r.uuid), text ("Comment", r.comment), bytes ("Data", r.data) };
}

std::vector<Member> membersOf (Vl2AudioResource& r)
{
    return { uuid ("Uuid", r.uuid), text ("Comment", r.comment), num ("SampleRate", r.sampleRate),
             num ("BitsPerSample", r.bitsPerSample), num ("NumChannels", r.numChannels),
             num ("NumSamples", r.numSamples), bytes ("Data", r.data) };
}

std::vector<Member> membersOf (Vl2VideoResource& r)
{
    return { uuid ("Uuid", r.uuid), text ("Comment", r.comment), bytes ("Data", r.data) };
}

//==============================================================================
// Dumping.
template <class T>
void printLine (std::ostream& out, int depth, const char* name, T& object)
{
    // Two spaces for each level. Reading back needs no fixed step, since the maker only compares
    // which line is indented deeper.
    out << std::string (size_t (depth) * 2, ' ') << name;
    for (auto& m : membersOf (object))
        out << ' ' << m.key << '=' << m.show();
    out << '\n';
}

void dumpStyled (std::ostream& out, int depth, Vl2TextStyling& styling) { printLine (out, depth, "Vl2TextStyling", styling); }

// Each branch casts to the concrete class, because printLine picks the member list by the static
// type. A new flow class needs a branch here, or its objects print nothing. An empty slot prints
// as "null", so the positions of the others stay visible.
void dumpFlow (std::ostream& out, int depth, Vl2FlowObject* flow)
{
    if (flow == nullptr)
        out << std::string (size_t (depth) * 2, ' ') << "null\n";
    else if (auto* box = dynamic_cast<Vl2TextBox*> (flow))
    {
        printLine (out, depth, "Vl2TextBox", *box);
        dumpStyled (out, depth + 1, box->style);
        // The fonts are printed one by one, so a description made from this dump brings its own
        // Vl2Font lines and textBox does not derive them from the text again.
        for (auto& font : box->attributedText)
            printLine (out, depth + 1, "Vl2Font", font);
    }
    else if (auto* q = dynamic_cast<Vl2MultipleChoiceFlow*> (flow))
    {
        printLine (out, depth, "Vl2MultipleChoiceFlow", *q);
        dumpStyled (out, depth + 1, q->styling);
        for (auto& item : q->items)
        {
            if (item == nullptr)
                out << std::string (size_t (depth + 1) * 2, ' ') << "null\n";
            else
                printLine (out, depth + 1, "Vl2MultipleChoiceItem", *item);
        }
    }
    else if (auto* image = dynamic_cast<Vl2ImageFlow*> (flow))
        printLine (out, depth, "Vl2ImageFlow", *image);
    else if (auto* lineBreak = dynamic_cast<Vl2FlowLineBreak*> (flow))
        printLine (out, depth, "Vl2FlowLineBreak", *lineBreak);
    else if (auto* spacer = dynamic_cast<Vl2FlowLineSpacer*> (flow))
        printLine (out, depth, "Vl2FlowLineSpacer", *spacer);
    else if (auto* pageBreak = dynamic_cast<Vl2FlowPageBreak*> (flow))
        printLine (out, depth, "Vl2FlowPageBreak", *pageBreak);
    else if (auto* notation = dynamic_cast<Vl2NotationFlow*> (flow))
        printLine (out, depth, "Vl2NotationFlow", *notation);
}

// Works like dumpFlow: a cast for each resource class, and "null" for an empty slot.
void dumpResource (std::ostream& out, int depth, Vl2Resource* resource)
{
    if (resource == nullptr)
        out << std::string (size_t (depth) * 2, ' ') << "null\n";
    else if (auto* image = dynamic_cast<Vl2ImageResource*> (resource))
        printLine (out, depth, "Vl2ImageResource", *image);
    else if (auto* audio = dynamic_cast<Vl2AudioResource*> (resource))
        printLine (out, depth, "Vl2AudioResource", *audio);
    else if (auto* video = dynamic_cast<Vl2VideoResource*> (resource))
        printLine (out, depth, "Vl2VideoResource", *video);
}

// Prints the three parts one level below the document. Each of them may be absent in a file, hence
// the checks before they are followed.
void dumpDocument (std::ostream& out, int depth, Vl2Document& document)
{
    printLine (out, depth, "Vl2Document", document);
    if (document.pages != nullptr)
        printLine (out, depth + 1, "Vl2PageGroup", *document.pages);
    if (document.flows != nullptr)
        for (auto& flow : document.flows->objects)
            dumpFlow (out, depth + 1, flow.get());
    if (document.resources != nullptr)
        for (auto& resource : document.resources->resources)
            dumpResource (out, depth + 1, resource.get());
}

// Reads in two stages: first the outer record from the file, then the document from the bytes
// which that record carries. Returns the exit code.
int dump (const juce::File& file)
{
    juce::FileInputStream in (file);
    Vl2DocumentFile record;
    const NotationArchiveContext context { &engravingContext(), nullptr };

    // The container and the document inside it are one file, read with one open context.
    prim::OpenContext open (file.getFullPathName().toStdString(), std::uint64_t (juce::jmax<juce::int64> (0, file.getSize())));

    // The read is tried only when the file opened; either failure ends in the same message.
    if (! in.openedOk() || ! readVl2DocumentFile (in, record, &context, open))
    {
        // The file is loaded once more, now as a whole, to find the place where reading failed. If
        // that does not work either, the message goes out without a place.
        juce::MemoryBlock bytes;
        std::cerr << file.getFullPathName() << ": not a readable previous-generation document file"
                  << (file.loadFileAsData (bytes) ? ": " + toolcommon::archiveFailurePlace (bytes, open) : juce::String())
                  << "\n";
        return 2;
    }

    Vl2Document document;
    // The stream reads the record's bytes in place (false means no copy), so the record has to
    // stay unchanged until the document is read.
    juce::MemoryInputStream inner (record.document, false);

    if (! readVl2Document (inner, document, &context, open))
    {
        std::cerr << file.getFullPathName() << ": its document is not readable"
                  << (open.wasRefused() ? ": " + juce::String (open.getProblem()) : juce::String()) << "\n";
        return 2;
    }

    // The text is gathered first and sent to standard output in one go, after both stages have
    // succeeded, so a failed read leaves no partial dump there.
    std::ostringstream out;
    printLine (out, 0, "Vl2DocumentFile", record);
    dumpDocument (out, 1, document);
    std::cout << out.str();
    return 0;
}

//==============================================================================
// Making.
struct Line
{
    int number = 0;
    int depth = 0;
    std::string name;
    std::vector<std::pair<std::string, std::string>> values;
};

// An error tied to a line of the description; make prints it as path:line: message.
struct BadLine : std::runtime_error
{
    BadLine (int line, const std::string& message) : std::runtime_error (message), number (line) {}
    int number;
};

// Moves one index through the text from left to right. The line   Vl2TextBox Text="a b" with two
// leading spaces gives depth 2, the name Vl2TextBox and one pair, Text with a b. Blank and comment
// lines have been dropped by the caller.
Line parseLine (const std::string& raw, int number)
{
    Line line;
    line.number = number;
    size_t i = 0;
    while (i < raw.size() && raw[i] == ' ')
        ++i;
    line.depth = int (i);

    // Reads up to a space, an equals sign or the end, and leaves the shared index there. The
    // result may be empty, as for "=5", which the key check below refuses.
    auto word = [&]
    {
        const size_t start = i;
        while (i < raw.size() && raw[i] != ' ' && raw[i] != '=')
            ++i;
        return raw.substr (start, i - start);
    };

    line.name = word();
    while (i < raw.size())
    {
        while (i < raw.size() && raw[i] == ' ')
            ++i;
        if (i >= raw.size())
            break;
        const std::string key = word();
        // The index stands just past the key, so stepping back by the key's length makes the
        // message quote the line from the start of the faulty part.
        if (i >= raw.size() || raw[i] != '=' || key.empty())
            throw BadLine (number, "expected KEY=VALUE at \"" + raw.substr (i - key.size()) + "\"");
        ++i;
        std::string value;
        if (i < raw.size() && raw[i] == '"')
        {
            ++i;
            bool closed = false;
            while (i < raw.size())
            {
                const char c = raw[i++];
                if (c == '"')
                {
                    closed = true;
                    break;
                }
                if (c == '\\' && i < raw.size())
                {
                    const char e = raw[i++];
                    // A backslash before n makes a line break; before another character it gives
                    // that character itself, which covers the quote and the backslash.
                    value += e == 'n' ? '\n' : e;
                }
                else
                    value += c;
            }
            // Without this check, a forgotten closing quote would silently swallow the rest of the
            // line, with its later keys, into the value.
            if (! closed)
                throw BadLine (number, "a quoted value of \"" + key + "\" is not closed");
        }
        else
            while (i < raw.size() && raw[i] != ' ')
                value += raw[i++];
        // A key with nothing after the equals sign is stored with an empty value; whether that is
        // acceptable is up to the member's setter.
        line.values.emplace_back (key, value);
    }
    return line;
}

// Builds the document from the parsed lines. The make method walks the objects directly below the
// document, and the helpers each turn one line, with its nested lines where the class has them,
// into an object. A failure leaves as a BadLine, so the caller must not use a half-filled document
// after one.
class Maker
{
public:
    explicit Maker (const juce::File& descriptionFile) : folder (descriptionFile.getParentDirectory()) {}

    void make (const std::vector<Line>& lines, Vl2DocumentFile& record, Vl2Document& document)
    {
        size_t at = 0;
        // The outer record is optional; without its line the record keeps its default values.
        if (at < lines.size() && lines[at].name == "Vl2DocumentFile")
            apply (lines[at++], record);
        // An empty description has no line to point at, so the error then carries the number 0.
        if (at >= lines.size() || lines[at].name != "Vl2Document")
            throw BadLine (at < lines.size() ? lines[at].number : 0, "the description must start with a Vl2Document line");
        const Line& root = lines[at++];
        apply (root, document);
        // Both lists are created before the loop, which adds to them without checking, and so they
        // exist even in a document that has no objects.
        document.flows = std::make_unique<Vl2FlowList>();
        document.resources = std::make_unique<Vl2ResourceList>();

        while (at < lines.size())
        {
            const Line& line = lines[at];
            // A line at the document's own depth, or further left, would be a second root and is
            // refused.
            if (line.depth <= root.depth)
                throw BadLine (line.number, "only one Vl2Document; indent its objects below it");
            const auto children = childrenOf (lines, at);
            if (line.name == "Vl2PageGroup")
            {
                document.pages = std::make_unique<Vl2PageGroup>();
                apply (line, *document.pages);
                noChildren (children);
            }
            else if (line.name == "Vl2TextBox")
                document.flows->objects.push_back (textBox (line, children));
            else if (line.name == "Vl2MultipleChoiceFlow")
                document.flows->objects.push_back (question (line, children));
            else if (auto flow = simpleFlow (line))
            {
                noChildren (children);
                document.flows->objects.push_back (std::move (flow));
            }
            else if (auto resource = makeResource (line))
            {
                noChildren (children);
                document.resources->resources.push_back (std::move (resource));
            }
            else
                throw BadLine (line.number, "\"" + line.name + "\" is not a class that a document holds");
            // Steps over the object and its nested lines together. A text box at index 5 with two
            // lines below it moves on to index 8.
            at += children.size() + 1;
        }
    }

private:
    juce::File folder;

    // The lines nested below lines[at].
    static std::vector<const Line*> childrenOf (const std::vector<Line>& lines, size_t at)
    {
        // Collects pointers into the caller's vector, which must not change meanwhile. The run
        // ends at the first line that is not deeper. Lines nested deeper still land in the same
        // flat list, so the levels below an object are not told apart.
        std::vector<const Line*> children;
        for (size_t i = at + 1; i < lines.size() && lines[i].depth > lines[at].depth; ++i)
            children.push_back (&lines[i]);
        return children;
    }

    // Blames the first nested line and not the parent, so the message points at the line that has
    // to move.
    static void noChildren (const std::vector<const Line*>& children)
    {
        if (! children.empty())
            throw BadLine (children.front()->number, "\"" + children.front()->name + "\" cannot be nested here");
    }

    // Sets the members named on the line; members that it does not name keep the values the object
    // already had. Defaults therefore have to be put in place before the call, as resource does
    // with the identifier.
    template <class T>
    void apply (const Line& line, T& object, const std::vector<std::string>& extraKeys = {})
    {
        auto members = membersOf (object);
        for (const auto& [key, value] : line.values)
        {
            // These keys belong to the description and not to the archive. The caller deals with
            // them itself, and without the exception they would be refused as unknown.
            if (std::find (extraKeys.begin(), extraKeys.end(), key) != extraKeys.end())
                continue;
            auto found = std::find_if (members.begin(), members.end(), [&] (const Member& m) { return m.key == key; });
            if (found == members.end())
                throw BadLine (line.number, line.name + " has no member \"" + key + "\"");
            try
            {
                found->set (value);
            }
            catch (const BadValue& e)
            {
                // Adds what the value parser could not know, the line number and the key, so the
                // user sees for example "PageSize: "x" is not a number of this member".
                throw BadLine (line.number, key + ": " + e.what());
            }
        }
    }

    // Tells a key that was not written (null) from one written with an empty or false value. The
    // pointer leads into the line and is valid as long as the line is.
    static const std::string* valueOf (const Line& line, const std::string& key)
    {
        for (const auto& [k, v] : line.values)
            if (k == key)
                return &v;
        return nullptr;
    }

    // Fixed identifiers for objects whose default one is random, so that a description
    // always makes the same file.
    static juce::Uuid lineIdentifier (const Line& line) { return identifier ("line " + std::to_string (line.number)); }

    std::unique_ptr<Vl2FlowObject> textBox (const Line& line, const std::vector<const Line*>& children)
    {
        auto box = std::make_unique<Vl2TextBox>();
        apply (line, *box);
        for (const Line* child : children)
        {
            if (child->name == "Vl2TextStyling")
                apply (*child, box->style);
            else if (child->name == "Vl2Font")
                apply (*child, box->attributedText.emplace_back());
            else
                throw BadLine (child->number, "\"" + child->name + "\" cannot be nested in a Vl2TextBox");
        }
        // Without Vl2Font lines, each character of the text gets one font entry with its character
        // code and default looks: "Hi" makes two entries, with the codes 72 and 105. Once a single
        // Vl2Font line is given, nothing is derived from the text.
        if (box->attributedText.empty())
            for (auto c : box->text)
                box->attributedText.emplace_back().code = std::uint32_t (c);
        return box;
    }

    std::unique_ptr<Vl2FlowObject> question (const Line& line, const std::vector<const Line*>& children)
    {
        auto q = std::make_unique<Vl2MultipleChoiceFlow>();
        apply (line, *q);
        for (const Line* child : children)
        {
            if (child->name == "Vl2TextStyling")
                apply (*child, q->styling);
            else if (child->name == "Vl2MultipleChoiceItem")
                apply (*child, *q->items.emplace_back (std::make_unique<Vl2MultipleChoiceItem>()));
            else
                throw BadLine (child->number, "\"" + child->name + "\" cannot be nested in a Vl2MultipleChoiceFlow");
        }
        // When the description does not say, two or more correct items make it a question with
        // several answers: with one correct item the result is false, with two it is true. An
        // explicit multiSelection, even false, wins. The items have to be complete by now, so this
        // comes after the loop.
        if (valueOf (line, "multiSelection") == nullptr)
            q->multiSelection = std::count_if (q->items.begin(), q->items.end(), [] (auto& i) { return i->isCorrect; }) >= 2;
        return q;
    }

    // Returns null for a name that is not one of these classes, and make then goes on to try the
    // line as a resource.
    std::unique_ptr<Vl2FlowObject> simpleFlow (const Line& line)
    {
        std::unique_ptr<Vl2FlowObject> result;
        if (line.name == "Vl2FlowPageBreak")
            result = made<Vl2FlowPageBreak> (line);
        else if (line.name == "Vl2FlowLineBreak")
            result = made<Vl2FlowLineBreak> (line);
        else if (line.name == "Vl2FlowLineSpacer")
            result = made<Vl2FlowLineSpacer> (line);
        else if (line.name == "Vl2ImageFlow")
        {
            auto image = std::make_unique<Vl2ImageFlow>();
            // Set before apply, so an ImageId on the line replaces it.
            image->imageId = lineIdentifier (line);
            apply (line, *image);
            result = std::move (image);
        }
        else if (line.name == "Vl2NotationFlow")
            result = notation (line);
        return result;
    }

    // For classes that need nothing beyond their own members: make the object with its defaults,
    // then apply the line.
    template <class T>
    std::unique_ptr<T> made (const Line& line)
    {
        auto object = std::make_unique<T>();
        apply (line, *object);
        return object;
    }

    std::unique_ptr<Vl2FlowObject> notation (const Line& line)
    {
        // The flow cannot be constructed without music, so the file name is looked up before there
        // is an object to apply the line to.
        const std::string* name = valueOf (line, "progression");
        if (name == nullptr)
            throw BadLine (line.number, "a Vl2NotationFlow needs progression=FILE (a check-progression exercise)");
        menc::Score score;
        juce::String error;
        if (! progression::readFile (folder.getChildFile (juce::String (*name)), score, error))
            throw BadLine (line.number, error.toStdString());
        auto* music = new menc::Music (graph::analysisNodeFactory());
        music->walk (score, true);
        // The flow is built over the finished music, and without a document, as the null argument
        // shows. Walking the score comes first.
        std::unique_ptr<Vl2NotationFlow> flow (new Vl2NotationFlow (engravingContext(), nullptr, music));
        // The members are applied last, and progression is named as an extra key because it has
        // been used above and is no archive member.
        apply (line, *flow, { "progression" });
        return flow;
    }

    // Null means that the name is no resource class; make then reports the line as unknown. A file
    // key is understood for images alone, so on the other resources it is an unknown member.
    std::unique_ptr<Vl2Resource> makeResource (const Line& line)
    {
        if (line.name == "Vl2AudioResource")
            return resource<Vl2AudioResource> (line);
        if (line.name == "Vl2VideoResource")
            return resource<Vl2VideoResource> (line);
        if (line.name != "Vl2ImageResource")
            return nullptr;

        auto image = resource<Vl2ImageResource> (line, { "file" });
        // The file is optional. When it is given, its bytes are put in after the line was applied
        // and so replace a Data value on the same line.
        if (const std::string* name = valueOf (line, "file"))
        {
            const auto file = folder.getChildFile (juce::String (*name));
            auto block = std::make_unique<juce::MemoryBlock>();
            if (! file.loadFileAsData (*block))
                throw BadLine (line.number, "the image file " + file.getFullPathName().toStdString() + " cannot be read");
            juce::MemoryInputStream in (*block, false);
            // This looks at the start of the data to recognise the format and does not decode the
            // picture. The bytes are then stored just as they were in the file.
            if (! juce::JPEGImageFormat().canUnderstand (in))
                throw BadLine (line.number, "the image file " + file.getFullPathName().toStdString() + " is not a JPEG image");
            image->data = std::move (block);
        }
        return image;
    }

    template <class T>
    std::unique_ptr<T> resource (const Line& line, const std::vector<std::string>& extraKeys = {})
    {
        auto object = std::make_unique<T>();
        // Set before apply, so a Uuid on the line takes its place. Without one, the identifier
        // comes from the line number, and moving the line in the description changes it.
        object->uuid = lineIdentifier (line);
        apply (line, *object, extraKeys);
        return object;
    }
};

// Parses and builds everything in memory, and touches the output file only at the end. A mistake
// in the description therefore leaves an existing output file as it was.
int make (const juce::File& description, const juce::File& output)
{
    const auto where = description.getFullPathName().toStdString();
    if (! description.existsAsFile())
    {
        std::cerr << where << ": cannot be read\n";
        return 2;
    }

    std::vector<Line> lines;
    Vl2DocumentFile record;
    Vl2Document document;

    try
    {
        juce::StringArray rawLines;
        rawLines.addLines (description.loadFileAsString());
        for (int i = 0; i < rawLines.size(); ++i)
        {
            // Trailing blanks and a carriage return are cut off here, so parseLine does not take
            // them for part of the last value.
            const auto raw = rawLines[i].trimEnd().toStdString();
            if (raw.find_first_not_of (' ') == std::string::npos || raw[raw.find_first_not_of (' ')] == '#')
                continue;
            // Numbers count from 1 and include the skipped blank and comment lines, so they agree
            // with what an editor shows.
            lines.push_back (parseLine (raw, i + 1));
        }
        Maker (description).make (lines, record, document);
    }
    catch (const BadLine& e)
    {
        std::cerr << where << ":" << e.number << ": " << e.what() << "\n";
        return 2;
    }

    // The document is written into the record's own byte block, replacing its content (false means
    // do not append). The outer record can then be written with the document inside it.
    juce::MemoryOutputStream inner (record.document, false);
    if (! writeVl2Document (inner, document))
    {
        std::cerr << where << ": the document could not be written\n";
        return 2;
    }
    // The stream may reserve more room than it has used, and flushing cuts the block to the bytes
    // written. Without this the record would carry stray bytes after the document.
    inner.flush();

    // JUCE opens an existing file for writing at its end, so an old file has to go first or the
    // new content would be appended to it.
    output.deleteFile();
    juce::FileOutputStream out (output);
    if (! out.openedOk() || ! writeVl2DocumentFile (out, record))
    {
        std::cerr << output.getFullPathName() << ": cannot be written\n";
        return 2;
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const std::string usage = "usage: make-vl2 DESCRIPTION OUT.vlt\n"
                              "       make-vl2 --dump FILE\n"
                              "Builds a previous-generation document file from a text description (one object a\n"
                              "line, indented under its owner: the class, then KEY=VALUE by archive key), or prints\n"
                              "a file's objects in the same form.\n"
                              "\n"
                              "Examples:\n"
                              "  make-vl2 every-class.txt every-class.vlt\n"
                              "  make-vl2 --dump every-class.vlt\n"
                              "Exits 0 on success, 2 on bad arguments or input, naming the file and the line\n"
                              "of the description, or the object of a file that cannot be read.\n";
    const std::vector<std::string> args (argv + 1, argv + argc);

    if (args.size() == 1 && args[0] == "--help")
    {
        std::cout << usage;
        return 0;
    }
    if (args.size() == 2 && args[0] == "--dump")
        return dump (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (args[1])));
    // The rfind call with position 0 tests whether the first argument begins with "--". An unknown
    // option thus falls through to the usage text and is not taken for a description file.
    // Relative names are resolved against the current folder, while names inside the description
    // are resolved against its own folder.
    if (args.size() == 2 && args[0].rfind ("--", 0) != 0)
    {
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        return make (cwd.getChildFile (juce::String (args[0])), cwd.getChildFile (juce::String (args[1])));
    }

    std::cerr << usage;
    return 2;
}

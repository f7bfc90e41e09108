#pragma once

#include "musicxml/MusicXmlDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mxltest
{
// Keeps Xerces-C initialised for the whole test program.
class XercesEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { initialiser = std::make_unique<menc::ScopedXercesInitialiser>(); }
    void TearDown() override { initialiser.reset(); }

private:
    std::unique_ptr<menc::ScopedXercesInitialiser> initialiser;
};

inline const char* doctype()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 3.0 Partwise//EN\" "
           "\"http://www.musicxml.org/dtds/partwise.dtd\">\n";
}

// A partwise score of one part "P1" whose measures hold the given contents.
inline std::string score (const std::vector<std::string>& measures)
{
    std::string text = doctype();
    text += "<score-partwise version=\"3.0\"><part-list><score-part id=\"P1\"><part-name>Piano</part-name>"
            "</score-part></part-list><part id=\"P1\">";
    for (std::size_t i = 0; i < measures.size(); ++i)
        text += "<measure number=\"" + std::to_string (i + 1) + "\">" + measures[i] + "</measure>";
    return text + "</part></score-partwise>\n";
}

// "<note>...</note>" of a pitch ("C4", "Bf3"; "R" a rest), a duration and the rest of its
// contents (type, voice, staff, notations ... in the grammar's order).
inline std::string note (const std::string& pitch, int duration, const std::string& tail = "",
                         const std::string& head = "")
{
    std::string text = "<note>" + head;
    if (pitch == "R")
    {
        text += "<rest/>";
    }
    else
    {
        text += "<pitch><step>" + pitch.substr (0, 1) + "</step>";
        if (pitch.size() > 2)
            text += std::string ("<alter>") + (pitch[1] == 'f' ? "-1" : "1") + "</alter>";
        text += "<octave>" + pitch.substr (pitch.size() - 1) + "</octave></pitch>";
    }
    return text + "<duration>" + std::to_string (duration) + "</duration>" + tail + "</note>";
}

inline std::string backup (int duration)
{
    return "<backup><duration>" + std::to_string (duration) + "</duration></backup>";
}

inline std::string forward (int duration)
{
    return "<forward><duration>" + std::to_string (duration) + "</duration></forward>";
}

inline std::string voice (int v) { return "<voice>" + std::to_string (v) + "</voice>"; }

// The text forms of a voice's items, one per line.
inline std::string itemsText (const menc::VoiceData& voice)
{
    std::string text;
    for (int i = 0; i < voice.itemCount(); ++i)
        text += voice.itemAt (i)->toString().toStdString() + "\n";
    return text;
}

inline std::string messagesText (const menc::XercesXmlDocument& doc)
{
    return doc.getMessages().joinIntoString ("\n").toStdString();
}

// Loads a text and reads its parts; the parts, with the messages left in doc.
inline std::vector<std::unique_ptr<menc::PartData>> readScore (menc::MusicXmlDocument& doc, const std::string& text)
{
    if (! doc.load (juce::String::fromUTF8 (text.c_str()), false))
        return {};
    return doc.readParts();
}
} // namespace mxltest

// The MusicXML import's budget is 50 ms for loading, validating and splitting a score into
// voices; these benchmarks measure a generated 100-measure, four-part score against it,
// and the refusal of a deeply nested document, which must stay linear in its size.

#include "musicxml/MusicXmlDocument.h"
#include "musicxml/MusicXmlMomentWalker.h"
#include "support/LargeMusicXml.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
const menc::ScopedXercesInitialiser xerces;

// 100 measures of 4/4 in four parts; the first part has two voices, the others quarters
// and eighths with beams, ties and a tuplet now and then.
std::string generatedScore (int measures, int parts)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 3.0 Partwise//EN\" "
                       "\"http://www.musicxml.org/dtds/partwise.dtd\">\n<score-partwise version=\"3.0\">\n<part-list>\n";
    for (int p = 1; p <= parts; ++p)
        text += "<score-part id=\"P" + std::to_string (p) + "\"><part-name>Part " + std::to_string (p)
                + "</part-name></score-part>\n";
    text += "</part-list>\n";
    const char* steps = "CDEFGAB";
    auto pitch = [&] (int i, int octave)
    {
        std::string out ("<pitch><step>");
        out.push_back (steps[i % 7]);
        out.append ("</step>");
        if (i % 5 == 0)
            out.append ("<alter>1</alter>");
        out.append ("<octave>").append (std::to_string (octave)).append ("</octave></pitch>");
        return out;
    };
    for (int p = 1; p <= parts; ++p)
    {
        text += "<part id=\"P" + std::to_string (p) + "\">\n";
        for (int m = 1; m <= measures; ++m)
        {
            text += "<measure number=\"" + std::to_string (m) + "\">";
            if (m == 1)
                text += std::string ("<attributes><divisions>6</divisions><key><fifths>2</fifths><mode>major</mode></key>"
                                     "<time><beats>4</beats><beat-type>4</beat-type></time><clef><sign>")
                        + (p == 1 ? "G</sign><line>2" : "F</sign><line>4") + "</line></clef></attributes>";
            if (p == 1)
            {
                for (int q = 0; q < 4; ++q)
                    text += "<note>" + pitch (m + q, 5) + "<duration>6</duration><voice>1</voice><type>quarter</type>"
                            "<stem>up</stem></note>";
                text += "<backup><duration>24</duration></backup>";
                for (int h = 0; h < 2; ++h)
                    text += "<note>" + pitch (m + h + 2, 4) + "<duration>12</duration><voice>2</voice><type>half</type>"
                            "<stem>down</stem></note>";
            }
            else if (m % 4 == 0)
            {
                for (int t = 0; t < 3; ++t)
                    text += "<note>" + pitch (m + t, 3) + "<duration>2</duration><type>eighth</type>"
                            "<time-modification><actual-notes>3</actual-notes><normal-notes>2</normal-notes></time-modification>"
                            "<beam number=\"1\">" + (t == 0 ? "begin" : t == 1 ? "continue" : "end") + "</beam></note>";
                text += "<note>" + pitch (m, 3) + "<duration>6</duration><type>quarter</type></note>";
                text += "<note>" + pitch (m + 1, 3) + "<duration>12</duration><type>half</type></note>";
            }
            else
            {
                for (int e = 0; e < 4; ++e)
                    text += "<note>" + pitch (m + e, 3) + "<duration>3</duration><type>eighth</type><beam number=\"1\">"
                            + (e % 2 == 0 ? "begin" : "end") + "</beam></note>";
                text += "<note>" + pitch (m + 4, 3) + "<duration>12</duration><type>half</type></note>";
            }
            text += "</measure>\n";
        }
        text += "</part>\n";
    }
    return text + "</score-partwise>\n";
}

void BM_ImportHundredMeasuresFourParts (benchmark::State& state)
{
    const std::string text = generatedScore (100, 4);
    for (auto _ : state)
    {
        menc::MusicXmlDocument doc;
        if (! doc.loadBytes (text.data(), text.size(), "generated.musicxml"))
        {
            state.SkipWithError (doc.getMessage (0).toRawUTF8());
            return;
        }
        auto parts = doc.readParts();
        if (parts.size() != 4)
        {
            state.SkipWithError ("the generated score did not read");
            return;
        }
        benchmark::DoNotOptimize (parts);
    }
    state.SetBytesProcessed (static_cast<std::int64_t> (state.iterations()) * static_cast<std::int64_t> (text.size()));
}
BENCHMARK (BM_ImportHundredMeasuresFourParts)->Unit (benchmark::kMillisecond);

// The whole import up to the walk: load and validate, read header, part list and measures
// into parts and voices, and walk them for alignment.
void BM_ParseAndWalkHundredMeasuresFourParts (benchmark::State& state)
{
    const std::string text = generatedScore (100, 4);
    for (auto _ : state)
    {
        menc::MusicXmlDocument doc;
        if (! doc.loadBytes (text.data(), text.size(), "generated.musicxml"))
        {
            state.SkipWithError (doc.getMessage (0).toRawUTF8());
            return;
        }
        auto score = doc.parse();
        if (score == nullptr || score->parts.size() != 4)
        {
            state.SkipWithError ("the generated score did not parse");
            return;
        }
        menc::MusicXmlMomentWalker walker (doc);
        if (! walker.walk (*score, false) || doc.hasErrors())
        {
            state.SkipWithError ("the generated score did not walk");
            return;
        }
        benchmark::DoNotOptimize (score);
    }
    state.SetBytesProcessed (static_cast<std::int64_t> (state.iterations()) * static_cast<std::int64_t> (text.size()));
}
BENCHMARK (BM_ParseAndWalkHundredMeasuresFourParts)->Unit (benchmark::kMillisecond);

// A four-part chorale in eighths of N and 8N measures (12,800 and 102,400 notes; 1.3 MB and
// 10.8 MB), imported as the dialog imports it under its file's allowance: the time grows at
// most about 8 times, and the larger imports (no fixed count of notes or elements refuses it).
void BM_ImportLargeChorale (benchmark::State& state)
{
    const std::string text = hostilefiles::eighthsChorale (int (state.range (0)));
    for (auto _ : state)
    {
        menc::MusicXmlDocument doc;
        prim::OpenContext open ("chorale.musicxml", text.size());
        if (! doc.loadBytes (text.data(), text.size(), "chorale.musicxml", &open))
        {
            state.SkipWithError (doc.getMessage (0).toRawUTF8());
            return;
        }
        auto score = doc.parse (open);
        menc::MusicXmlMomentWalker walker (doc);
        if (score == nullptr || ! walker.walk (*score, false) || doc.hasErrors())
        {
            state.SkipWithError ("the chorale did not import");
            return;
        }
        benchmark::DoNotOptimize (score);
    }
    state.counters["MB"] = double (text.size()) / 1e6;
}
BENCHMARK (BM_ImportLargeChorale)->Unit (benchmark::kMillisecond)->Arg (400)->Arg (3200);

// A document nested n levels deep is refused as soon as the parser passes the limit.
void BM_RefuseDeepNesting (benchmark::State& state)
{
    const auto levels = static_cast<std::size_t> (state.range (0));
    std::string text = "<?xml version=\"1.0\"?>\n";
    text.reserve (levels * 7 + 32);
    for (std::size_t i = 0; i < levels; ++i)
        text += "<a>";
    for (std::size_t i = 0; i < levels; ++i)
        text += "</a>";
    for (auto _ : state)
    {
        menc::XercesXmlDocument doc;
        doc.setValidating (false);
        if (doc.loadBytes (text.data(), text.size(), "deep.xml"))
        {
            state.SkipWithError ("the deep document was accepted");
            return;
        }
    }
    state.SetComplexityN (state.range (0));
}
BENCHMARK (BM_RefuseDeepNesting)->RangeMultiplier (10)->Range (1000, 100000)->Complexity()->Unit (benchmark::kMillisecond);
} // namespace

namespace
{
// The parts of the import: the grammar image alone (an empty document), the validated
// load of the generated score alone.
void BM_LoadOnly (benchmark::State& state)
{
    const std::string text = state.range (0) == 0 ? std::string ("<?xml version=\"1.0\"?><a/>") : generatedScore (100, 4);
    for (auto _ : state)
    {
        menc::XercesXmlDocument doc;
        doc.setValidating (state.range (0) != 0);
        benchmark::DoNotOptimize (doc.loadBytes (text.data(), text.size(), "generated.musicxml"));
    }
}
BENCHMARK (BM_LoadOnly)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

// The reader's own share: the parts read again and again from one loaded document.
void BM_ReadPartsOnly (benchmark::State& state)
{
    const std::string text = generatedScore (100, 4);
    menc::MusicXmlDocument doc;
    if (! doc.loadBytes (text.data(), text.size(), "generated.musicxml"))
    {
        state.SkipWithError (doc.getMessage (0).toRawUTF8());
        return;
    }
    for (auto _ : state)
    {
        auto parts = doc.readParts();
        benchmark::DoNotOptimize (parts);
    }
}
BENCHMARK (BM_ReadPartsOnly)->Unit (benchmark::kMillisecond);
} // namespace

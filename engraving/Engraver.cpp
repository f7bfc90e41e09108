/*
 * Fills an island's stamp with the symbols of its tokens, carrying one staff state from token to
 * token. engraveIsland first lists the voices from lowest to highest and settles their stem
 * directions, because drawing a chord looks its direction up in that list. The tokens are then
 * drawn in turn, so a clef, key or barline changes the staff state for the tokens after it. A
 * chord hands back its drawn state, and accidentals and fermatas wait until the last token is
 * done, since both depend on the voices together.
 */
#include "engraving/Engraver.h"

#include "engraving/AccidentalStacking.h"
#include "engraving/AnalysisTokenEngraving.h"
#include "engraving/ChordState.h"
#include "engraving/MarkupEngraving.h"
#include "engraving/Signatures.h"
#include "engraving/SystemSpans.h"

#include <algorithm>
#include <iostream>

namespace modern
{
// Keeps references to all four arguments, so they must outlive the engraver. What a clef or key
// changes in the staff state therefore still holds for the next island.
Engraver::Engraver (StaffState& staffState, const graph::MusicGraph& graph, const House& houseStyle,
                    const EngravingContext& engravingContext)
    : staff (staffState), music (graph), house (houseStyle), context (engravingContext)
{
}

std::int32_t Engraver::voiceDirection (std::int32_t voice) const noexcept
{
    return voiceStemDirection (music, voice);
}

int Engraver::voicesOfStaff (std::int32_t staffIndex) const noexcept
{
    const auto& table = music.orderedVoicesPerStaff;
    // A staff outside the table counts 0 voices, so engraveFermatas then draws one fermata per
    // marking instead of a shared one.
    if (staffIndex < 0 || staffIndex >= table.size())
        return 0;
    return table.getReference (staffIndex).size();
}

void Engraver::prepareStemDirections (const std::vector<graph::Token*>& tokens)
{
    // The list gets one entry per token, chord or not. collidingVoiceToShift relies on this when
    // it asks for exactly two entries.
    auto& voices = staff.currentVoices;
    voices.clear();
    bool anyChord = false;
    for (graph::Token* token : tokens)
    {
        VoiceStemInfo info;
        if (auto* chord = dynamic_cast<graph::ChordToken*> (token))
        {
            info.chordToken = chord;
            info.measure();
            chord->findFirst (info.previousChordToken, graph::ContinuityLink, graph::backward);
            anyChord = true;
        }
        else
        {
            // The large centre sorts a token that is not a chord behind the chords, so the front
            // entry is a chord whenever the island has one.
            info.centre = 999.0f;
        }
        voices.push_back (info);
    }
    // Without a chord the placeholders stay in currentVoices, while previousVoices keeps the
    // voices of the last island that had one.
    if (! anyChord)
        return;

    std::stable_sort (voices.begin(), voices.end(),
                      [] (const VoiceStemInfo& a, const VoiceStemInfo& b) { return a.centre < b.centre; });

    for (VoiceStemInfo& info : voices)
        if (info.chordToken != nullptr)
        {
            // The sign of the table's value is all that counts. A 0 leaves the choice to
            // engraveToken, which then decides from the chord's own notes.
            const std::int32_t d = voiceDirection (info.chordToken->cachedVoiceId);
            info.direction = d > 0 ? 1 : (d < 0 ? -1 : 0);
        }

    for (graph::Token* token : tokens)
        if (auto* chord = dynamic_cast<graph::ChordToken*> (token))
            chord->workField1 = voices.front().direction;

    if (! voices.empty())
        staff.previousVoices = voices;
}

int Engraver::collidingVoiceToShift() const
{
    const auto& voices = staff.currentVoices;
    if (voices.size() != 2)
        return -1;
    // A is the voice that would move: the lower one if its stem points down, otherwise the upper
    // one. With the upper voice stemmed up and the lower down, that is the lower voice, index 0.
    const int a = voices[0].direction == -1 ? 0 : 1;
    const VoiceStemInfo& A = voices[std::size_t (a)];
    const VoiceStemInfo& B = voices[std::size_t (1 - a)];
    if (A.chordToken == nullptr || B.chordToken == nullptr || A.isRest || B.isRest)
        return -1;

    // The ranges collide when they overlap or come closer than two steps. With A below B and
    // A.high at 0, a B.low of 1 gives -1 < 0 and collides (a second), while a B.low of 2 gives 0 <
    // 0 and does not (a third).
    const bool collide = B.low - 2 < A.high && A.low - 2 < B.high;
    if (! collide)
        return -1;

    // Voices that meet on an outer note may share its notehead; without such a note the collision
    // always needs the shift.
    const bool unison = B.low == A.high || B.low == A.low || A.low == B.high;
    if (! unison)
        return a;

    const Ratio& da = A.chordToken->duration;
    const Ratio& db = B.chordToken->duration;
    const Ratio whole (1, 1), quarter (1, 4);
    // A shared head must suit both durations. A whole note or longer on either side forces the
    // shift, and so do unequal durations of at least a quarter, such as a half against a quarter.
    // Two quarters stay together.
    if (da >= whole || db >= whole)
        return a;
    if (da != db && da >= quarter && db >= quarter)
        return a;
    return -1;
}

void Engraver::engraveIsland (graph::Island* island, Stamp* stamp)
{
    if (island == nullptr || stamp == nullptr)
        return;

    std::vector<graph::Token*> tokens;
    island->findAll (tokens, graph::TokenLink, graph::forward, false);

    prepareStemDirections (tokens);
    const int shifted = collidingVoiceToShift();
    graph::ChordToken* shiftedChord =
        shifted >= 0 ? staff.currentVoices[std::size_t (shifted)].chordToken : nullptr;

    std::vector<std::int32_t> fermataDirections;
    float fermataTop = 4.5f, fermataBottom = -4.5f;
    std::int32_t staffIndex = 0;
    std::vector<VoiceAccidentals> accidentals;

    for (graph::Token* token : tokens)
    {
        // Graphics from this index on belong to the current token, so the shift below leaves those
        // of earlier tokens in place.
        const std::size_t before = stamp->graphics.size();
        ChordState engraved;
        engraveToken (token, stamp, &engraved);
        const float offset = token == shiftedChord ? collisionShift : 0.0f;
        token->engravingOffset = offset;
        if (offset != 0.0f)
        {
            // The translation is multiplied from the left so that it acts after the graphic's own
            // scale: a glyph drawn at scale 5 still moves by 1.4 spaces, not 7. The move must
            // precede accidentalsOf, which reads the moved transforms.
            const Affine move = Affine::translation (offset, 0.0f);
            for (std::size_t i = before; i < stamp->graphics.size(); ++i)
                stamp->graphics[i]->transform = move * stamp->graphics[i]->transform;
        }
        if (engraved.chordToken != nullptr)
            accidentals.push_back (accidentalsOf (engraved, offset));

        auto* chord = dynamic_cast<graph::ChordToken*> (token);
        if (chord == nullptr)
            continue;
        staffIndex = chord->staffIndexId;
        std::vector<graph::ArticulationMarking*> marks;
        chord->findAll (marks, graph::MarkingLink, graph::forward, false);
        for (const graph::ArticulationMarking* mark : marks)
        {
            if (mark->mark != fermataMark)
                continue;
            const std::int32_t direction = voiceDirection (chord->cachedVoiceId);
            fermataDirections.push_back (direction);
            float top = float (chord->highestNotePosition());
            float bottom = float (chord->lowestNotePosition());
            // Measured in staff positions, like top and bottom. The stem's side is extended by
            // this amount and the other side by 1; an undecided direction extends neither. A
            // highest note at 3 with the stem up and a StemHeight of 7 would give a top of 10.
            const float stem = chord->duration < Ratio (1, 1) ? float (house.StemHeight) : 1.0f;
            if (direction == 1)
            {
                top += stem;
                bottom -= 1.0f;
            }
            else if (direction == -1)
            {
                bottom -= stem;
                top += 1.0f;
            }
            // The limits start half a step outside the outer lines at 4 and -4 and can only widen,
            // so a shared fermata is placed by the farthest reaching chord that carries one.
            fermataTop = std::max (fermataTop, top);
            fermataBottom = std::min (fermataBottom, bottom);
        }
    }

    // The voices of a staff share the accidental columns left of their noteheads.
    placeAccidentalsOfVoices (accidentals, context.preparedGraphics);

    if (! fermataDirections.empty())
        engraveFermatas (stamp, fermataDirections, staffIndex, fermataTop, fermataBottom);
}

void Engraver::engraveFermatas (Stamp* stamp, const std::vector<std::int32_t>& directions, std::int32_t staffIndex,
                                float top, float bottom)
{
    const NotationGlyph* glyph = glyphForCode (context, fermataCode);
    // At the drawing scale of 5, this is half the glyph's drawn width, which centres an outline
    // starting at 0. A missing glyph still leads to a graphic, without an outline.
    const float x = glyph != nullptr ? -2.5f * glyph->bounds().width() : 0.0f;

    auto add = [&] (bool above)
    {
        Stamp::Graphic& g = stamp->addGraphic();
        g.glyph = glyph;
        // Halving turns staff positions into staff spaces, so a top of 10 lands at y = 5. The
        // negative vertical scale mirrors the sign for use below the staff.
        g.transform = above ? Affine::translation (x, top * 0.5f) * Affine::scale (5.0f)
                            : Affine::translation (x, bottom * 0.5f) * Affine::scale (5.0f, -5.0f);
    };

    // Every voice of the staff holds one: a single fermata stands for all of them.
    const int voices = voicesOfStaff (staffIndex);
    if (voices == 1 || voices == int (directions.size()))
    {
        add (staffIndex == 1);
        return;
    }
    // One fermata per recorded marking: below for a voice stemmed down, above otherwise, including
    // an undecided voice.
    for (std::int32_t direction : directions)
        add (direction >= 0);
}

void Engraver::engraveToken (graph::Token* token, Stamp* stamp)
{
    engraveToken (token, stamp, nullptr);
}

VoiceAccidentals Engraver::accidentalsOf (const ChordState& engraved, float offset)
{
    VoiceAccidentals voice;
    // The boxes were recorded before the island shifted the chord's graphics, so the offset has to
    // be added here.
    const auto moved = [offset] (const Box2& box)
    { return Box2 (box.left() + offset, box.bottom(), box.right() + offset, box.top()); };
    for (const Box2& box : engraved.headBoxes)
        voice.heads.push_back (moved (box));
    for (const Box2& box : engraved.restBoxes)
        voice.others.push_back (moved (box));
    // Notes and graphics are paired by index. If the counts differ, the voice contributes its
    // boxes but no accidentals to place.
    if (engraved.accidentalGraphics.size() != engraved.notes.size())
        return voice;
    for (std::size_t i = 0; i < engraved.notes.size(); ++i)
    {
        const ChordState::NoteRecord& record = engraved.notes[i];
        if (record.rest)
            continue;
        VoiceAccidentals::Note note;
        note.graphic = engraved.accidentalGraphics[i];
        // A shown accidental of 2 gives firstAccidental + 2; a value outside 0 to 4, such as -1
        // for none shown, gives -1, for which PreparedGraphics::slot returns null.
        note.slot = record.accidental >= 0 && record.accidental <= 4
                        ? PreparedGraphics::firstAccidental + record.accidental
                        : -1;
        note.position = record.position;
        // Unlike the boxes, the graphic's transform already contains the shift, so adding the
        // offset again would count it twice.
        note.place = note.graphic->transform.apply (Vec2 (0.0f, 0.0f)) + Vec2 (accidentalDrawingGap, 0.0f);
        voice.notes.push_back (note);
    }
    return voice;
}

void Engraver::engraveToken (graph::Token* token, Stamp* stamp, ChordState* engraved)
{
    if (token == nullptr || stamp == nullptr)
        return;

    if (auto* chord = dynamic_cast<graph::ChordToken*> (token))
    {
        ChordState state;
        state.collectNotes (chord);
        for (ChordState::NoteRecord& record : state.notes)
            record.accidental = std::int16_t (staff.accidentalToShow (record));

        const auto& voices = staff.currentVoices;
        const auto found = std::find_if (voices.begin(), voices.end(),
                                         [chord] (const VoiceStemInfo& v) { return v.chordToken == chord; });
        // A chord that prepareStemDirections did not list is still drawn, with stemUp at its
        // default of true. For a listed chord with direction 0 the notes decide, and a tie goes
        // up.
        if (found == voices.end())
            std::cout << "ChordState not found" << std::endl;
        else if (found->direction == 0)
            state.chooseStemDirection (true);
        else
            state.stemUp = found->direction == 1;

        // Unless both numbers are set, the ratio stays 1 : 1. With 3 and 2, a duration of 1/12 is
        // written as 1/12 * 3/2 = 1/8.
        if (chord->tupletNum1 != 0 && chord->tupletNum2a != 0)
        {
            state.tupletActual = chord->tupletNum1;
            state.tupletNormal = chord->tupletNum2a;
        }
        state.engrave (*stamp, house, context.preparedGraphics, context.notationTypeface(), &context.fonts);
        chord->workField2 = state.stemUp ? 1 : -1;
        if (engraved != nullptr)
            *engraved = std::move (state);
        return;
    }
    if (auto* clef = dynamic_cast<graph::ClefToken*> (token))
    {
        // Stored even when the house style leaves the clef undrawn, because a following key
        // signature is laid out for staff.clef.
        staff.clef = clef->clef;
        if (house.engraveClef)
            engraveClef (context, *stamp, clef->clef, 1.0f);
        return;
    }
    if (auto* key = dynamic_cast<graph::KeySignatureToken*> (token))
    {
        staff.setKeySignature (key->signatureIndex());
        staff.resetMeasure();
        engraveKeySignature (context, *stamp, key, staff.clef);
        return;
    }
    if (auto* meter = dynamic_cast<graph::MeterToken*> (token))
    {
        if (house.engraveTimeSig)
            Meter::Engrave (context, *stamp, meter);
        return;
    }
    if (auto* barline = dynamic_cast<graph::BarlineToken*> (token))
    {
        engraveBarline (context, *stamp, barline);
        staff.resetMeasure();
        return;
    }
    if (token->getKind() == graph::NodeKind::AnalysisToken)
        engraveAnalysisToken (token, stamp);
}

void Engraver::engraveAnalysisToken (graph::Token* token, Stamp* stamp)
{
    auto* analysis = dynamic_cast<graph::AnalysisToken*> (token);
    if (analysis == nullptr || stamp == nullptr)
        return;
    // The namespace prefix is required: inside the class the plain name finds this member
    // function, which hides the free one.
    modern::engraveAnalysisToken (*analysis, *stamp, AnalysisTokenContext { house, staff, context.fonts });
    if (house.showSonorityNumbers)
        engraveSonorityNumber (analysis, &context.fonts, house);
    if (graph::MarkupTokenContainer* container = analysis->markupContainer())
        engraveNonSpanningMarkupTokens (container, &house, &context.preparedGraphics, &context.fonts);
}
} // namespace modern

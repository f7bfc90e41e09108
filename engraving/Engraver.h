#pragma once

#include "engraving/AccidentalStacking.h"
#include "engraving/ChordState.h"
#include "engraving/EngravingContext.h"
#include "engraving/House.h"
#include "engraving/StaffState.h"
#include "engraving/Stamp.h"
#include "music/graph/MusicGraph.h"

#include <vector>

namespace modern
{
// The engraving context of one row (a staff or the analysis row) during one engraving pass:
// the row's staff state and what the piece shares. Fills the stamp of one island at a time.
class Engraver
{
public:
    Engraver (StaffState& staff, const graph::MusicGraph& music, const House& house,
              const EngravingContext& context);

    // Stem directions, the shift of the lower of two colliding voices, every token, and the
    // island's fermatas.
    void engraveIsland (graph::Island* island, Stamp* stamp);

    // Builds the island's voice list ordered from the lowest chord and gives each chord its
    // voice's stem direction.
    void prepareStemDirections (const std::vector<graph::Token*>& tokens);

    void engraveToken (graph::Token* token, Stamp* stamp);
    // As engraveToken; a chord token leaves its engraved state in engraved when not null.
    void engraveToken (graph::Token* token, Stamp* stamp, ChordState* engraved);

    // The noteheads, rests and accidentals an engraved chord drew, moved right by offset.
    static VoiceAccidentals accidentalsOf (const ChordState& engraved, float offset);

    // Distance a colliding voice moves to the left, in staff spaces.
    static constexpr float collisionShift = -1.4f;
    // Code point of the fermata above.
    static constexpr std::int32_t fermataCode = 0xE4C0;
    static constexpr std::int32_t fermataMark = 769;

    StaffState& staff;
    const graph::MusicGraph& music;
    const House& house;
    const EngravingContext& context;

private:
    // The voice's entry in the direction table; 0 for a voice the table does not hold.
    std::int32_t voiceDirection (std::int32_t voice) const noexcept;
    // The number of voices of a staff index; 0 for a staff the table does not hold.
    int voicesOfStaff (std::int32_t staffIndex) const noexcept;
    // Index into staff.currentVoices of the chord shifted left, or -1.
    int collidingVoiceToShift() const;
    void engraveFermatas (Stamp* stamp, const std::vector<std::int32_t>& directions, std::int32_t staffIndex,
                          float top, float bottom);
    // Hook of the analysis row: the token's analysis text, sonority number and markup.
    void engraveAnalysisToken (graph::Token* token, Stamp* stamp);
};
} // namespace modern

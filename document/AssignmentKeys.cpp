/*
 * Joins the four ids of an attempt into a file stem and splits a stem back into ids. The round
 * trip holds while the course, set and document ids contain no underscore, because the split takes
 * the first three it meets.
 */
#include "document/AssignmentKeys.h"

AssignmentFileKey AssignmentFileKey::fromFileStem (const juce::String& stem)
{
    juce::String parts[3];
    auto rest = stem;

    // "c_s_d_u_v" gives c, s and d and leaves "u_v" as the unique part; "c_s" gives c and s, with
    // the document and unique parts empty.
    for (auto& part : parts)
    {
        auto split = rest.indexOfChar ('_');

        if (split < 0)
        {
            part = rest;
            rest = {};
            continue;
        }

        part = rest.substring (0, split);
        rest = rest.substring (split + 1);
    }

    return { parts[0], parts[1], parts[2], rest };
}

AssignmentFileKey AssignmentFileKey::fromInstanceIds (const InstanceIds& ids)
{
    return { ids.course, ids.assignmentSet, ids.document, ids.unique };
}

InstanceIds AssignmentFileKey::toInstanceIds() const
{
    return { instance.course, instance.assignmentSet, instance.document, unique };
}

juce::String AssignmentFileKey::getFileStem() const
{
    return instance.course + "_" + instance.assignmentSet + "_" + instance.document + "_" + unique;
}

bool AssignmentFileKey::isUsableAsFileName() const
{
    auto stem = getFileStem();

    for (auto c : stem)
        if (c < 32 || c == 127 || c == '/' || c == '\\' || c == ':')
            return false;

    return stem != "." && stem != "..";
}

juce::String makeCacheFileName (const AssignmentInstanceKey& key)
{
    return key.course + "_" + key.assignmentSet + "_" + key.document + "_";
}

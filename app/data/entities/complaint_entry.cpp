#include "app/data/entities/complaint_entry.h"

#include "app/data/entities/clearable.h"

ComplaintEntry ComplaintEntry::copyWith(const Changes& c) const
{
    ComplaintEntry e = *this;
    e.bodyPoints = keepOnNull(bodyPoints, c.bodyPoints);
    e.complaintDuration = keepOnNull(complaintDuration, c.complaintDuration);
    e.operated = keepOnNull(operated, c.operated);
    e.painCharacter = keepOnNull(painCharacter, c.painCharacter);
    e.painLevel = keepOnNull(painLevel, c.painLevel);
    return e;
}

ComplaintEntry ComplaintEntry::withPainCharacterToggled(const QString& character) const
{
    ComplaintEntry e = *this;
    if (e.painCharacter.contains(character))
        e.painCharacter.removeAll(character);
    else
        e.painCharacter.append(character);
    return e;
}

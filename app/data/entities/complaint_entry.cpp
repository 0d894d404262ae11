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

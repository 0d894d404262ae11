/*
 * Turns three used-but-empty checks into 0 or 1 and adds them up, so an empty category outside the
 * roles' use counts nothing.
 */
#include "app/ui/office/screens/leistungen/leistungen_category_count.h"

int emptyLeistungenCategoryCount(bool hasServiceBlocks, bool hasSportTherapies, bool hasTreatments,
                                 const TherapistRoleUsage& roleUsage)
{
    return int(roleUsage.usesTreatments() && !hasTreatments) + int(roleUsage.usesSportTherapies() && !hasSportTherapies)
        + int(roleUsage.usesServiceBlocks() && !hasServiceBlocks);
}

#pragma once

#include "app/data/services/universal/base_universal_service.h"

// The generic service of the 7 child tables whose rows belong to one parent row.
class UniversalOneToManyService : public BaseUniversalService {
public:
    using BaseUniversalService::BaseUniversalService;
};

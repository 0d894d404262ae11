#pragma once

#include "app/data/services/universal/base_universal_service.h"

// The generic service of the 3 many-to-many link tables.
class UniversalAssociationService : public BaseUniversalService {
public:
    using BaseUniversalService::BaseUniversalService;
};

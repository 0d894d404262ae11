#pragma once

#include "app/data/services/universal/base_universal_service.h"

// The generic service of the 27 entity tables.
class UniversalEntityService : public BaseUniversalService {
public:
    using BaseUniversalService::BaseUniversalService;
};

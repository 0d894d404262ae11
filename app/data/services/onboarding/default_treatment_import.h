#pragma once

// Copies the backend's shared catalogue of default treatments (table `default_treatment`, read straight
// from the backend, never mirrored) into a practice's own treatments. Used by the set-up's finishing run,
// the demo practice and the service catalogue. Errors of the read or of an add reach the caller; the
// treatments added before stay.

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/entities/treatment.h"

class BackendClient;
class UniversalEntityService;

// Adds every catalogue entry whose name (trimmed, any case) no live treatment of `existing` has; the
// number of treatments created.
QCoro::Task<int> importDefaultTreatments(std::shared_ptr<BackendClient> client,
                                         std::shared_ptr<UniversalEntityService> entities,
                                         std::vector<Treatment> existing, qint64 officeId);

// Adds sport therapies: first a sport copy of every live non-sport treatment that looks like one; only when
// there is none, the catalogue entries that look like one. The number of treatments created.
QCoro::Task<int> importDefaultSportTherapies(std::shared_ptr<BackendClient> client,
                                             std::shared_ptr<UniversalEntityService> entities,
                                             std::vector<Treatment> existing, qint64 officeId);

// Name and short name together mention device training or sport therapy ("kgg", "gerät", "geraet",
// "sportther", any case).
bool isSportTherapyLikeName(const QString& name, const std::optional<QString>& shortName);

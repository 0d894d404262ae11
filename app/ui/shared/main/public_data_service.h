#pragma once

#include <map>
#include <memory>

#include <QList>
#include <QString>

#include "platform/backend/backend_client.h"
#include "platform/values/row.h"

// Public practice profiles and their therapist lists as the booking pages show them. Nothing in this
// program reads or fills the caches yet; the service holds the client for when something does.
struct PublicOffice {
    Row data = Row::object();
};

struct PublicTherapist {
    Row data = Row::object();
};

class PublicDataService {
public:
    virtual ~PublicDataService() = default;
};

class PublicDataServiceImpl final : public PublicDataService {
public:
    explicit PublicDataServiceImpl(std::shared_ptr<BackendClient> client) : client_(std::move(client)) {}

    const std::map<QString, PublicOffice>& officeCache() const { return offices_; }
    const std::map<QString, QList<PublicTherapist>>& therapistCache() const { return therapists_; }

private:
    std::shared_ptr<BackendClient> client_;
    std::map<QString, PublicOffice> offices_;
    std::map<QString, QList<PublicTherapist>> therapists_;
};

// Registered for the feedback answers an administrator has seen; it keeps nothing in this program.
class AdminFeedbackSeenService {};

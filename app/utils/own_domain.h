#pragma once

// The practice's own mail domain, read from what the master data holds (an e-mail address or a website),
// and the large free-mail services whose domains can never be a practice's own sender domain.

#include <optional>

#include <QString>
#include <QStringList>

namespace own_domain {

// The bare domain of an address or website: lower case, without user part, scheme, path or "www.";
// none when what is left has no dot.
std::optional<QString> extractDomain(const QString& text);
// The domain of the e-mail address, else the website's; none when neither gives one.
std::optional<QString> deriveOwnDomain(const QString& email, const QString& website);
// The 24 free-mail domains (international providers and the German ones with their country variants).
const QStringList& freeMailDomains();
bool isFreeMailDomain(const QString& domain);

} // namespace own_domain

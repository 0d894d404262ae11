/*
 * Reduces an e-mail address or a website to its bare domain by cutting pieces off a lower-cased
 * copy, and looks domains up in a fixed list of free-mail services. The order of the cuts matters,
 * as each pattern expects the earlier pieces to be gone.
 */
#include "app/utils/own_domain.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace own_domain {

std::optional<QString> extractDomain(const QString& text)
{
    QString value = text.trimmed().toLower();
    if (value.isEmpty())
        return std::nullopt;
    if (const qsizetype at = value.lastIndexOf(u'@'); at >= 0)
        value = value.mid(at + 1);
    static const QRegularExpression scheme(u"^https?://"_s);
    static const QRegularExpression www(u"^www\\."_s);
    value.remove(scheme);
    if (const qsizetype slash = value.indexOf(u'/'); slash >= 0)
        value.truncate(slash);
    value.remove(www);
    value = value.trimmed();
    if (!value.contains(u'.'))
        return std::nullopt;
    return value;
}

std::optional<QString> deriveOwnDomain(const QString& email, const QString& website)
{
    if (std::optional<QString> fromEmail = extractDomain(email); fromEmail && !fromEmail->isEmpty())
        return fromEmail;
    return extractDomain(website);
}

const QStringList& freeMailDomains()
{
    static const QStringList domains{
        u"gmail.com"_s,   u"googlemail.com"_s, u"outlook.com"_s, u"outlook.de"_s,  u"hotmail.com"_s, u"hotmail.de"_s,
        u"live.com"_s,    u"live.de"_s,        u"msn.com"_s,     u"yahoo.com"_s,   u"yahoo.de"_s,    u"icloud.com"_s,
        u"me.com"_s,      u"aol.com"_s,        u"gmx.de"_s,      u"gmx.net"_s,     u"gmx.at"_s,      u"gmx.ch"_s,
        u"web.de"_s,      u"t-online.de"_s,    u"freenet.de"_s,  u"posteo.de"_s,   u"mail.de"_s,     u"proton.me"_s,
    };
    return domains;
}

bool isFreeMailDomain(const QString& domain)
{
    // Compares whole domains: "GMX.de " matches, a subdomain such as "mail.gmx.de" does not.
    return freeMailDomains().contains(domain.trimmed().toLower());
}

} // namespace own_domain

/*
 * Turns a list of connectivity results into one line of text, keeping the list's order and
 * duplicates; an empty list gives "[]".
 */
#include "platform/connectivity/connectivity_probe.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

QString connectivityResultName(ConnectivityResult result)
{
    switch (result) {
    case ConnectivityResult::none:
        return u"none"_s;
    case ConnectivityResult::wifi:
        return u"wifi"_s;
    case ConnectivityResult::ethernet:
        return u"ethernet"_s;
    case ConnectivityResult::mobile:
        return u"mobile"_s;
    case ConnectivityResult::bluetooth:
        return u"bluetooth"_s;
    case ConnectivityResult::vpn:
        return u"vpn"_s;
    case ConnectivityResult::other:
        return u"other"_s;
    }
    // Reached only by a value outside the enumerators. The switch has no default label, so a
    // compiler can warn when a new enumerator is left without a name.
    return u"other"_s;
}

} // namespace

QString connectivityResultsText(const std::vector<ConnectivityResult>& results)
{
    QStringList names;
    for (const ConnectivityResult result : results)
        names << connectivityResultName(result);
    return u'[' + names.join(u", "_s) + u']';
}

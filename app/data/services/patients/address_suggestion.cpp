/*
 * Turns elements of a lookup answer into Locality and Street values and thins out repeated street
 * names. Both fromJson functions reject a non-object through objectElement, while textOf is
 * lenient about the fields inside.
 */
#include "app/data/services/patients/address_suggestion.h"

#include <algorithm>

#include "platform/errors/errors.h"

using namespace Qt::StringLiterals;

namespace {

// Returns the same reference it was given, so the element must outlive its use.
const Row& objectElement(const Row& element)
{
    if (!element.is_object())
        throw FormatError(u"address suggestion is not an object: "_s + textForm(element));
    return element;
}

// The value's text; a missing or null value is empty.
QString textOf(const Row& object, const char* key)
{
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? QString() : textForm(*found);
}

} // namespace

Locality Locality::fromJson(const Row& element)
{
    const Row& object = objectElement(element);
    return Locality{textOf(object, "postalCode"), textOf(object, "name")};
}

Street Street::fromJson(const Row& element)
{
    return Street{textOf(objectElement(element), "name")};
}

std::vector<Street> uniqueStreetNames(const std::vector<Street>& streets)
{
    std::vector<Street> unique;
    for (const Street& street : streets) {
        // Names are compared exactly, so spellings that differ in case both stay. Each street is
        // checked against all names kept so far, which grows quadratically with long lists.
        if (std::none_of(unique.begin(), unique.end(), [&](const Street& s) { return s.name == street.name; }))
            unique.push_back(street);
    }
    return unique;
}

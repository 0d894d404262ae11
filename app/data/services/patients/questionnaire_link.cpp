/*
 * Takes the link out of a function answer, and gives none as soon as one check on the call or its
 * data fails.
 */
#include "app/data/services/patients/questionnaire_link.h"

#include "platform/values/row.h"

std::optional<QString> questionnaireLinkFrom(const Outcome<FunctionResponse>& answer)
{
    if (answer.error || !answer.value || answer.value->status != 200 || !answer.value->data.is_object())
        return std::nullopt;
    const Row& data = answer.value->data;
    // The flag must be the boolean true; a text "true" or a missing key is refused.
    if (data.value("ok", Row()) != Row(true) || !data.value("url", Row()).is_string())
        return std::nullopt;
    return rowString(data["url"]);
}

#include "app/data/entities/email_template.h"

#include "app/data/entities/clearable.h"
#include "app/data/entities/email_template_defaults.h"
#include "app/data/entities/row_rules.h"
#include "app/data/entities/entity_tables.h"
#include "app/data/entities/table_spec.h"

template<>
const TableSpec<EmailTemplate>& tableOf<EmailTemplate>()
{
    static const TableSpec<EmailTemplate> description{QStringLiteral("email_templates"), {
        col(&EmailTemplate::id, "id", u"id", ReadAs::optionalInt),
        col(&EmailTemplate::officeId, "office_id", u"office_id", ReadAs::strictInt),
        col(&EmailTemplate::identifier, "identifier", u"identifier", ReadAs::anyText),
        col(&EmailTemplate::title, "title", u"title", ReadAs::anyText.orEmpty(),
            copiedFrom<&EmailTemplate::Changes::title>),
        col(&EmailTemplate::body, "body", u"body", ReadAs::strictText, copiedFrom<&EmailTemplate::Changes::body>),
        col(&EmailTemplate::deleted, "deleted", u"deleted", ReadAs::flagOr(false)),
    }};
    return description;
}

EmailTemplate EmailTemplate::fromJson(const Row& row)
{
    EmailTemplate t = tableOf<EmailTemplate>().fromJson(row);
    // A rule no column expresses: a row without identifier takes the one of its title.
    if (!rd::anyText(row, "identifier").get())
        t.identifier = EmailTemplateDefaults::identifierForTitle(t.title);
    return t;
}

Row EmailTemplate::toJson() const
{
    return tableOf<EmailTemplate>().toJson(*this);
}

EmailTemplate EmailTemplate::copyWith(const Changes& c) const
{
    return tableOf<EmailTemplate>().copyWith(*this, c);
}

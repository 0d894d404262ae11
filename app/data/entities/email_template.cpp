#include "app/data/entities/email_template.h"

#include "app/data/entities/clearable.h"
#include "app/data/entities/email_template_defaults.h"
#include "app/data/entities/row_rules.h"

EmailTemplate EmailTemplate::fromJson(const Row& row)
{
    EmailTemplate t;
    t.id = rd::optionalInt(row, "id").get();
    t.officeId = rd::strictInt(row, "office_id");
    // The title first: a row without identifier takes the one of its title.
    t.title = rd::anyText(row, "title").orDefault(QString());
    const std::optional<QString> identifier = rd::anyText(row, "identifier").get();
    t.identifier = identifier ? *identifier : EmailTemplateDefaults::identifierForTitle(t.title);
    t.body = rd::strictText(row, "body");
    t.deleted = rd::flagWithDefault(row, "deleted", false);
    return t;
}

Row EmailTemplate::toJson() const
{
    Row row = Row::object();
    row["id"] = wr::asIs(id);
    row["office_id"] = wr::asIs(officeId);
    row["identifier"] = wr::asIs(identifier);
    row["title"] = wr::asIs(title);
    row["body"] = wr::asIs(body);
    row["deleted"] = wr::asIs(deleted);
    return row;
}

EmailTemplate EmailTemplate::copyWith(const Changes& c) const
{
    EmailTemplate t = *this;
    t.body = keepOnNull(body, c.body);
    t.title = keepOnNull(title, c.title);
    return t;
}

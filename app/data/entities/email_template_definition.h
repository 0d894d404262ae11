#pragma once

#include <QString>

// One built-in e-mail template: its identifier, title and text in the informal (du) and formal (Sie) form.
struct EmailTemplateDefinition {
    QString identifier;
    QString title;
    QString informalBody;
    QString formalBody;
};

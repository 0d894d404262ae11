#include "app/ui/shared/views/chrome/legal_texts.h"

#include "app/ui/shared/views/documents/practice_document_paper.h"
#include "app/ui/shared/views/documents/practice_documents.h"

QList<QWidget*> privacyPolicySections()
{
    return documentBlockWidgets(practiceDocumentAppendixBlocks(kPrivacyDocumentType));
}

QList<QWidget*> termsSections()
{
    // Every kind other than the privacy information carries the terms of use.
    return documentBlockWidgets(practiceDocumentAppendixBlocks(QStringLiteral("einwilligung")));
}

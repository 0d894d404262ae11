#pragma once

// "Datenschutz & Einwilligungen": whether the patient agreed to the current privacy notice and consent of
// the practice. Office staff see what is open highlighted, with the questionnaire and its QR code to
// collect the signatures.

#include <functional>
#include <optional>
#include <vector>

#include <QList>
#include <QWidget>

#include "app/data/entities/office.h"
#include "app/data/entities/office_document.h"
#include "app/data/entities/patient_signature.h"
#include "app/ui/office/screens/shared/patient_documents_view_model.h"

class ConsentSection final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> openQuestionnaire;
        std::function<void()> showQrCode;
    };

    ConsentSection(Callbacks callbacks, std::vector<PatientSignature> signatures, QList<OfficeDocument> officeDocuments,
                   std::optional<Office> office, bool isOfficeStaff, QWidget* parent = nullptr);

    struct Pill {
        QString label;
        QColor color;
        QString tooltip;
    };
    static Pill pillFor(ConsentStatus status, bool isOfficeStaff);

    int openCount() const { return openCount_; }
    bool isHighlighted() const { return highlighted_; }

private:
    int openCount_ = 0;
    bool highlighted_ = false;
};

#pragma once

// "Nachrichten": the messages and letters the practice sent to the patient, newest first, as a painted
// table. A message that failed and still needs the practice shows a red dot and opens the correction
// dialog; any other opens the sent-message page.

#include <functional>
#include <vector>

#include <QString>
#include <QWidget>

#include "app/data/entities/patient.h"
#include "app/data/entities/sent_email.h"
#include "app/ui/office/screens/shared/sent_email_recipient_info.h"

class CatalogueTable;

namespace patient_detail {

class MessagesTab final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const SentEmail& email)> correct;
        std::function<void(const SentEmail& email, const SentEmailRecipientInfo& recipient)> openDetail;
    };

    explicit MessagesTab(Actions actions, QWidget* parent = nullptr);

    void setValues(std::vector<SentEmail> emails, const Patient& patient);

    // The patient's first and last name, trimmed; "Unbekannter Patient" without.
    static QString patientDisplayName(const Patient& patient);
    // The cells' texts.
    static QString recipientText(const SentEmail& email);
    static QString templateText(const SentEmail& email);
    static QString sentText(const SentEmail& email);
    const std::vector<SentEmail>& rows() const { return rows_; }
    CatalogueTable* table() const { return table_; }
    void tapRow(int row);

private:
    Actions actions_;
    std::vector<SentEmail> rows_;
    QString patientName_;
    CatalogueTable* table_;
};

} // namespace patient_detail

#pragma once

// The communication screen's "Freigabe" tab: the search over held mails, a word on why mails wait here,
// and one row per held mail (patient, kind, subject, appointments still ahead, since when it waits).
// A tap opens the mail's approval page.

#include <functional>
#include <memory>
#include <vector>

#include <QString>
#include <QWidget>

#include "app/data/entities/sent_email.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "platform/time/clock.h"

class CatalogueTable;
class QLabel;

class PendingAppointmentMailsTab final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kExplanation = QStringLiteral(
        "Diese E-Mails gehen erst raus, wenn du sie hier abschickst — so geht nichts an einen Patienten, das "
        "niemand gesehen hat. Den automatischen Versand schaltest du je Art in den Einstellungen ein.");

    struct Options {
        std::shared_ptr<TextController> search;
        // The name shown for a row's patient.
        std::function<QString(const SentEmail&)> patientName;
        std::function<void(const SentEmail& email, const QString& patientName)> onOpen;
        // Which appointments have passed; the system clock when null.
        const Clock* clock = nullptr;
    };

    explicit PendingAppointmentMailsTab(Options options, QWidget* parent = nullptr);

    // The held mails the search keeps, in the order to show.
    void setRows(std::vector<SentEmail> rows);
    const std::vector<SentEmail>& rows() const { return rows_; }
    // The five texts of a shown row, in column order.
    QStringList rowTexts(int row) const;
    void tapRow(int row);

    CatalogueTable* table() const { return table_; }
    QLabel* explanation() const { return explanation_; }

private:
    QString cellText(int row, int column) const;

    Options options_;
    std::vector<SentEmail> rows_;
    CatalogueTable* table_ = nullptr;
    QLabel* explanation_ = nullptr;
};

#pragma once

// The note above the planner that the wizard's prescription step was skipped (or the prescription was just
// created): how many appointments are open and that they are preselected, with a button to close it.

#include <functional>
#include <optional>
#include <vector>

#include <QWidget>

#include "app/data/entities/prescription_with_details.h"

class TextBodyMedium;

class SkippedPrescriptionBanner final : public QWidget {
    Q_OBJECT
public:
    struct Values {
        std::optional<DateTime> prescriptionDate;
        qint64 open = 0;
        qint64 total = 0;
        std::vector<PrescriptionWithDetails> planPrescriptions;
        bool prescriptionJustCreated = false;
    };

    explicit SkippedPrescriptionBanner(std::function<void()> onDismiss, QWidget* parent = nullptr);

    void setValues(const Values& values);
    QString text() const;
    QWidget* dismissButton() const { return dismiss_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TextBodyMedium* text_ = nullptr;
    QWidget* dismiss_ = nullptr;
};

#pragma once

// The statutory billing tab: the IK hint, one section per insurer with its ready prescriptions and the
// button that bills them, and the billing runs with their statuses and files. Renders its view model's
// state; the sections are rebuilt on each change (a handful of insurers and runs).

#include <memory>

#include <QStringList>
#include <QWidget>

#include "app/ui/office/screens/invoice/views/invoice_gkv_view_model.h"

class QScrollArea;
class QStackedLayout;

class InvoiceGkvTab final : public QWidget {
    Q_OBJECT
public:
    explicit InvoiceGkvTab(std::shared_ptr<InvoiceGkvViewModel> viewModel, QWidget* parent = nullptr);
    ~InvoiceGkvTab() override;

    InvoiceGkvViewModel& viewModel() const { return *viewModel_; }
    // The titles of the sections shown, top to bottom.
    QStringList sectionTitles() const { return titles_; }

private:
    void render();
    QWidget* insurerSection(const GkvGroup& group);
    QWidget* runsSection();

    std::shared_ptr<InvoiceGkvViewModel> viewModel_;
    QStackedLayout* stack_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QStringList titles_;
};

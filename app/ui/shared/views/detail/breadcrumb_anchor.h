#pragma once

#include <QPointer>
#include <QWidget>

#include "app/ui/office/navigation/detail_navigation_manager.h"

// Shows its child unchanged and puts the fixed first entry "Patientenauswahl" (id "patient_selection")
// into the breadcrumb trail once it is in place; the entry leads back to the patient selection. It removes
// the entry when it goes, but only when it was the one that added it.
class BreadcrumbAnchor final : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kId = "patient_selection";
    static constexpr const char* kLabel = "Patientenauswahl";

    // The trail of its router when `navigation` is null.
    explicit BreadcrumbAnchor(QWidget* child, DetailNavigationManager* navigation = nullptr, QWidget* parent = nullptr);
    ~BreadcrumbAnchor() override;

    bool hasRegistered() const { return registered_; }

private:
    void registerEntry();

    QPointer<DetailNavigationManager> navigation_;
    bool registered_ = false;
};

#pragma once

#include <functional>

#include <QString>

class QWidget;

// A page that shows child routes as tabs (the main scaffold). The router hands it the way to build a
// tab's page and tells it which tab to show; the host builds each page the first time it shows it.
class TabHost {
public:
    // Builds the page of a child route (a placeholder while its screen is missing).
    using PageFactory = std::function<QWidget*(const QString& childName)>;

    virtual ~TabHost() = default;
    virtual void setPageFactory(PageFactory factory) = 0;
    virtual void showTab(const QString& childName) = 0;
    // The child route shown now; empty before the first.
    virtual QString activeTab() const = 0;
};
